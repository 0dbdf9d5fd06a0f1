// Private helpers of the raster library: contract failures, fallible allocation, the tile walk and
// the row kernels that encode, decode and fill whole spans of samples. Not part of the public API.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "color/color.h"
#include "geom/geom.h"
#include "raster/tile.h"

namespace raster::detail {

static_assert(std::endian::native == std::endian::little, "tiles store samples little-endian, as the host does");

// A broken caller invariant: print the text and stop.
[[noreturn]] void contract_failure(const char* text);
// The infallible forms stop the program when memory runs out.
[[noreturn]] void out_of_memory(std::uint64_t bytes);

// Whether the fault-injection guard of this thread lets the next fallible allocation go ahead.
bool allocation_allowed() noexcept;

// Grows `v` to hold `n` elements (value-initialised), fallibly: OutOfMemory with n * sizeof(T).
template <class T>
std::optional<AllocationError> try_resize(std::vector<T>& v, std::uint64_t n) {
  std::uint64_t bytes = n > std::numeric_limits<std::uint64_t>::max() / sizeof(T) ? std::numeric_limits<std::uint64_t>::max()
                                                                                  : n * sizeof(T);
  if (!allocation_allowed() || n > v.max_size()) return AllocationError::out_of_memory(bytes);
  try {
    v.resize(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    return AllocationError::out_of_memory(bytes);
  } catch (const std::length_error&) {
    return AllocationError::out_of_memory(bytes);
  }
  return std::nullopt;
}

template <class T>
std::optional<AllocationError> try_reserve(std::vector<T>& v, std::uint64_t n) {
  std::uint64_t bytes = n > std::numeric_limits<std::uint64_t>::max() / sizeof(T) ? std::numeric_limits<std::uint64_t>::max()
                                                                                  : n * sizeof(T);
  if (!allocation_allowed() || n > v.max_size()) return AllocationError::out_of_memory(bytes);
  try {
    v.reserve(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    return AllocationError::out_of_memory(bytes);
  } catch (const std::length_error&) {
    return AllocationError::out_of_memory(bytes);
  }
  return std::nullopt;
}

// a * b * c in 64 bits, or none when it overflows.
inline std::optional<std::uint64_t> checked_product(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  std::uint64_t ab, abc;
  if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) return std::nullopt;
  return abc;
}

inline std::int32_t sat_add(std::int32_t a, std::int64_t b) {
  std::int64_t s = std::int64_t(a) + b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(s, INT32_MIN, INT32_MAX));
}

inline std::int32_t sat_neg(std::int32_t a) { return a == INT32_MIN ? INT32_MAX : -a; }

// The rectangle moved by (dx, dy), each edge saturating at the 32-bit limits.
inline geom::Rect moved(const geom::Rect& r, std::int64_t dx, std::int64_t dy) {
  return geom::Rect{sat_add(r.x0, dx), sat_add(r.y0, dy), sat_add(r.x1, dx), sat_add(r.y1, dy)};
}

// Width and height of a rectangle as the region operations count them: 0 when empty.
inline std::uint64_t span_width(const geom::Rect& r) { return r.x1 > r.x0 ? std::uint64_t(std::int64_t(r.x1) - r.x0) : 0; }
inline std::uint64_t span_height(const geom::Rect& r) { return r.y1 > r.y0 ? std::uint64_t(std::int64_t(r.y1) - r.y0) : 0; }

// Index of pixel (x, y) of `rect` in a buffer of `width`-pixel rows, counted in pixels.
inline std::size_t pixel_index(const geom::Rect& rect, std::uint64_t width, std::int32_t x, std::int32_t y) {
  return static_cast<std::size_t>(std::uint64_t(std::int64_t(y) - rect.y0) * width + std::uint64_t(std::int64_t(x) - rect.x0));
}

// Calls f(coord, part) for every tile of `rect` in walk order (rows of tiles top to bottom, each left
// to right), where `part` is the tile's pixel rectangle clipped to `rect`. Walks without building the
// coordinate list, so a huge rectangle costs nothing until f does work. When f answers a bool,
// false ends the walk.
template <class F>
void for_each_tile(const geom::Rect& rect, F&& f) {
  if (rect.is_empty()) return;
  std::int32_t tx0 = rect.x0 >> geom::TILE_SHIFT, tx1 = (rect.x1 - 1) >> geom::TILE_SHIFT;
  std::int32_t ty0 = rect.y0 >> geom::TILE_SHIFT, ty1 = (rect.y1 - 1) >> geom::TILE_SHIFT;
  for (std::int32_t ty = ty0; ty <= ty1; ++ty)
    for (std::int32_t tx = tx0; tx <= tx1; ++tx) {
      geom::TileCoord c{tx, ty};
      geom::Rect part = geom::Rect::intersect(c.rect(), rect);
      if constexpr (std::is_same_v<decltype(f(c, part)), bool>) {
        if (!f(c, part)) return;
      } else {
        f(c, part);
      }
    }
}

// Byte offset of tile-local pixel (x, y) of the pixel plane inside its tile.
inline std::size_t tile_offset(std::int32_t x, std::int32_t y, std::size_t bpp) {
  return (std::size_t(y & 255) * 256 + std::size_t(x & 255)) * bpp;
}

// Fills `count` pixels at dst with copies of one encoded pixel of `bpp` bytes.
inline void fill_pixels(std::uint8_t* dst, std::size_t count, const std::uint8_t* pixel, std::size_t bpp) {
  if (count == 0) return;
  auto fill_as = [&]<class W>(W) {
    W w;
    std::memcpy(&w, pixel, sizeof(W));
    for (std::size_t i = 0; i < count; ++i) std::memcpy(dst + i * sizeof(W), &w, sizeof(W));
  };
  switch (bpp) {
    case 1: std::memset(dst, pixel[0], count); return;
    case 2: fill_as(std::uint16_t{}); return;
    case 4: fill_as(std::uint32_t{}); return;
    case 8: fill_as(std::uint64_t{}); return;
    default: break;
  }
  // Other widths: copy the pixel once, then double the filled prefix.
  std::size_t total = count * bpp, done = bpp;
  std::memcpy(dst, pixel, bpp);
  while (done < total) {
    std::size_t n = std::min(done, total - done);
    std::memcpy(dst + done, dst, n);
    done += n;
  }
}

inline bool is_zero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// The fill rule: a zero-filled buffer, written only when the pixel has a non-zero byte.
inline void fill_tile(TileBytes& bytes, std::span<const std::uint8_t> pixel) {
  if (!is_zero(pixel)) fill_pixels(bytes.data(), Tile::PIXELS, pixel.data(), pixel.size());
}
Tile filled_tile(std::span<const std::uint8_t> pixel);

// One row of 256 copies of a pixel, for comparing tile rows against it with one memcmp.
struct RowPattern {
  std::array<std::uint8_t, 256 * 20> bytes;
  std::size_t size;
  explicit RowPattern(std::span<const std::uint8_t> pixel) : size(256 * pixel.size()) {
    fill_pixels(bytes.data(), 256, pixel.data(), pixel.size());
  }
};

// Whether every pixel of the tile equals the pattern's pixel.
inline bool tile_equals(std::span<const std::uint8_t> tile, const RowPattern& row) {
  for (std::size_t off = 0; off < tile.size(); off += row.size)
    if (std::memcmp(tile.data() + off, row.bytes.data(), row.size) != 0) return false;
  return true;
}

// 8- and 16-bit encoding of whole spans, matching color::encode_u8/encode_u16 bit for bit. The
// scalar clamp to 0..1 works on the float's bits with masks rather than comparisons, so that
// compilers can vectorise it: negatives (-0 and -NaN included) and +NaN give 0, values above 1 and
// +infinity give 1. After the clamp the scaled value lies in 0.5..65535.5, so the truncating
// conversion is always in range.
inline float clamp01_bits(float v) {
  std::int32_t b = std::bit_cast<std::int32_t>(v);
  b &= ~(b >> 31);                 // sign set: 0
  b &= ~((0x7f800000 - b) >> 31);  // positive NaN: 0
  b = std::min(b, 0x3f800000);     // above 1 (and +infinity): 1
  return std::bit_cast<float>(b);
}

inline void encode_u8_span(const float* __restrict src, std::uint8_t* __restrict dst, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // maxps answers its second operand when either is NaN, so max(v, 0) maps NaN to 0 as the scalar
  // rule does; -0 becomes +0, which encodes the same.
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(255.0f),
               half = _mm_set1_ps(0.5f);
  auto codes = [&](const float* p) {
    __m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(p), zero), one);
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, scale), half));
  };
  for (; i + 16 <= n; i += 16) {
    __m128i lo = _mm_packs_epi32(codes(src + i), codes(src + i + 4));
    __m128i hi = _mm_packs_epi32(codes(src + i + 8), codes(src + i + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i)
    dst[i] = static_cast<std::uint8_t>(static_cast<std::int32_t>(clamp01_bits(src[i]) * 255.0f + 0.5f));
}

inline void encode_u16_span(const float* __restrict src, std::uint8_t* __restrict dst, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(65535.0f),
               half = _mm_set1_ps(0.5f);
  const __m128i bias = _mm_set1_epi32(32768), flip = _mm_set1_epi16(std::int16_t(-32768));
  // Codes 0..65535 are biased into the signed range for the saturating pack and flipped back.
  auto codes = [&](const float* p) {
    __m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(p), zero), one);
    return _mm_sub_epi32(_mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, scale), half)), bias);
  };
  for (; i + 8 <= n; i += 8) {
    __m128i packed = _mm_xor_si128(_mm_packs_epi32(codes(src + i), codes(src + i + 4)), flip);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), packed);
  }
#endif
  for (; i < n; ++i) {
    auto c = static_cast<std::uint16_t>(static_cast<std::int32_t>(clamp01_bits(src[i]) * 65535.0f + 0.5f));
    std::memcpy(dst + 2 * i, &c, 2);
  }
}

// Encodes n samples of one sample type; F32 is a plain copy.
inline void encode_span(color::SampleType type, const float* src, std::uint8_t* dst, std::size_t n) {
  switch (type) {
    case color::SampleType::U8: encode_u8_span(src, dst, n); return;
    case color::SampleType::U16: encode_u16_span(src, dst, n); return;
    case color::SampleType::F32: std::memcpy(dst, src, n * 4); return;
  }
}

// Decodes n samples as color::read_sample does: 8- and 16-bit codes divided in single precision.
inline void decode_span(color::SampleType type, const std::uint8_t* __restrict src, float* __restrict dst,
                        std::size_t n) {
  switch (type) {
    case color::SampleType::U8:
      for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<float>(src[i]) / 255.0f;
      return;
    case color::SampleType::U16:
      for (std::size_t i = 0; i < n; ++i) {
        std::uint16_t c;
        std::memcpy(&c, src + 2 * i, 2);
        dst[i] = static_cast<float>(c) / 65535.0f;
      }
      return;
    case color::SampleType::F32: std::memcpy(dst, src, n * 4); return;
  }
}

}  // namespace raster::detail
