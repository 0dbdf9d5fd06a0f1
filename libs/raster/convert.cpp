// The RGBA exchange of every pixel format, RGBA reads of surfaces, and the conversion of whole surfaces
// to another pixel format. CMYK and Lab go through color::convert, so CMYK uses the calling thread's
// current CMYK space.
#include <cstring>
#include <unordered_map>

#include "color_convert/convert.h"
#include "raster/internal.h"
#include "raster/surface.h"

namespace raster {

using color::ColorMode;
using color::PixelFormat;
using geom::Rect;
using geom::TileCoord;
using Rgba = std::array<float, 4>;

static_assert(sizeof(Rgba) == 4 * sizeof(float) && sizeof(std::array<std::uint8_t, 4>) == 4,
              "RGBA entries are laid out as flat buffers of four samples");

namespace {

constexpr std::size_t MAX_SPP = 5;
constexpr std::size_t ROW = 256;

using color::convert::mode_to_rgb;
using color::convert::rgb_to_mode;

inline Rgba rgba_of(const PixelFormat& f, const float* s) {
  Rgba out;
  mode_to_rgb(f.mode, s, out.data());
  out[3] = f.alpha ? s[color::channels(f.mode)] : 1.0f;
  return out;
}

inline std::size_t rgba_into(const PixelFormat& f, const Rgba& c, float* out) {
  std::size_t n = rgb_to_mode(f.mode, c[0], c[1], c[2], out);
  if (f.alpha) out[n++] = c[3];
  return n;
}

// The modes whose conversion costs a colour transform or powers and roots: worth remembering the
// last pixel's answer, since images hold long runs of equal pixels.
inline bool costly(ColorMode m) { return m == ColorMode::Cmyk || m == ColorMode::Lab; }

inline bool same_values(const float* a, const float* b, std::size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

// One pixel between formats, without checks or allocation. When given, `memo_in` and `memo_out` hold
// the colour channels of the last pixel converted through RGB and of its result (once `*memo_valid`),
// so that a run of equal colours converts once.
inline void convert_values(const PixelFormat& src, const PixelFormat& dst, const float* in, float* out, float* memo_in,
                           float* memo_out, bool* memo_valid) {
  const std::size_t ns = color::channels(src.mode), nd = color::channels(dst.mode);
  if (src.mode == dst.mode) {
    std::memcpy(out, in, ns * sizeof(float));
  } else if (memo_in && *memo_valid && same_values(in, memo_in, ns)) {
    std::memcpy(out, memo_out, nd * sizeof(float));
  } else {
    float rgb[3];
    mode_to_rgb(src.mode, in, rgb);
    rgb_to_mode(dst.mode, rgb[0], rgb[1], rgb[2], out);
    if (memo_in) {
      std::memcpy(memo_in, in, ns * sizeof(float));
      std::memcpy(memo_out, out, nd * sizeof(float));
      *memo_valid = true;
    }
  }
  if (dst.alpha) out[nd] = src.alpha ? in[ns] : 1.0f;
}

// RGBA of `px` stored pixels of one tile row span into out (4 floats each).
void rgba_span(const PixelFormat& f, const std::uint8_t* data, std::size_t px, float* out) {
  using color::SampleType;
  if (f.sample == SampleType::U8 && f.alpha && f.mode == ColorMode::Rgb) {
    for (std::size_t i = 0; i < 4 * px; ++i) out[i] = static_cast<float>(data[i]) / 255.0f;
    return;
  }
  if (f.sample == SampleType::U8 && f.alpha && f.mode == ColorMode::Grayscale) {
    for (std::size_t i = 0; i < px; ++i) {
      const float g = static_cast<float>(data[2 * i]) / 255.0f;
      out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = g;
      out[4 * i + 3] = static_cast<float>(data[2 * i + 1]) / 255.0f;
    }
    return;
  }
  const std::size_t spp = f.channels(), n = color::channels(f.mode);
  float s[ROW * MAX_SPP];
  detail::decode_span(f.sample, data, s, px * spp);
  if (!costly(f.mode)) {
    for (std::size_t i = 0; i < px; ++i) {
      const Rgba c = rgba_of(f, s + i * spp);
      std::memcpy(out + 4 * i, c.data(), sizeof c);
    }
    return;
  }
  // Equal decoded values mean equal stored samples, so a run of equal pixels converts once.
  for (std::size_t i = 0; i < px; ++i) {
    const float* p = s + i * spp;
    float* o = out + 4 * i;
    if (i > 0 && same_values(p, p - spp, n)) {
      o[0] = o[-4], o[1] = o[-3], o[2] = o[-2];
    } else {
      mode_to_rgb(f.mode, p, o);
    }
    o[3] = f.alpha ? p[n] : 1.0f;
  }
}

std::uint64_t pixel_count(const Rect& rect) {
  auto n = detail::checked_product(detail::span_width(rect), detail::span_height(rect), 1);
  return n ? *n : std::numeric_limits<std::uint64_t>::max();
}

}  // namespace

// ---- Pixels ----

Rgba to_rgba(const PixelFormat& format, std::span<const float> values) {
  if (values.size() < format.channels()) detail::contract_failure("pixel has fewer values than its format needs");
  return rgba_of(format, values.data());
}

std::size_t from_rgba_into(const PixelFormat& format, const Rgba& rgba, std::span<float> out) {
  if (out.size() < format.channels()) detail::contract_failure("buffer too short for the pixel's samples");
  return rgba_into(format, rgba, out.data());
}

std::vector<float> from_rgba(const PixelFormat& format, const Rgba& rgba) {
  float v[MAX_SPP];
  const std::size_t n = rgba_into(format, rgba, v);
  return std::vector<float>(v, v + n);
}

std::vector<float> convert_pixel(const PixelFormat& src, const PixelFormat& dst, std::span<const float> values) {
  const std::size_t needed = color::channels(src.mode) + (src.alpha && dst.alpha ? 1 : 0);
  if (values.size() < needed) detail::contract_failure("pixel has fewer values than its format needs");
  float out[MAX_SPP];
  convert_values(src, dst, values.data(), out, nullptr, nullptr, nullptr);
  return std::vector<float>(out, out + dst.channels());
}

// ---- RGBA reads ----

Rgba Surface::rgba(std::int32_t x, std::int32_t y) const {
  std::array<float, MAX_SPP> v{};
  read_pixel(x, y, std::span<float>(v.data(), pixel_format.channels()));
  return rgba_of(pixel_format, v.data());
}

void Surface::read_rgba_into(const Rect& rect, std::span<float> out) const {
  const std::uint64_t n = pixel_count(rect);
  if (out.size() / 4 < n) detail::contract_failure("RGBA buffer holds fewer pixels than the rectangle");
  if (n == 0) return;
  const std::uint64_t w = detail::span_width(rect);
  const std::vector<float> def = default_pixel();
  const Rgba fill = rgba_of(pixel_format, def.data());
  const std::size_t bpp = pixel_format.bytes_per_pixel();
  detail::for_each_tile(rect, [&](TileCoord c, const Rect& part) {
    const std::uint8_t* data = tile_data(c);
    const auto px = static_cast<std::size_t>(part.width());
    for (std::int32_t y = part.y0; y < part.y1; ++y) {
      float* dst = out.data() + 4 * detail::pixel_index(rect, w, part.x0, y);
      if (data) {
        rgba_span(pixel_format, data + detail::tile_offset(part.x0, y, bpp), px, dst);
      } else {
        detail::fill_pixels(reinterpret_cast<std::uint8_t*>(dst), px, reinterpret_cast<const std::uint8_t*>(fill.data()),
                            sizeof fill);
      }
    }
  });
}

void Surface::read_rgba_into(const Rect& rect, std::span<Rgba> out) const {
  read_rgba_into(rect, std::span<float>(reinterpret_cast<float*>(out.data()), 4 * out.size()));
}

void Surface::read_rgba8_into(const Rect& rect, std::span<std::uint8_t> out) const {
  const std::uint64_t n = pixel_count(rect);
  if (out.size() / 4 < n) detail::contract_failure("RGBA buffer holds fewer pixels than the rectangle");
  if (n == 0) return;
  const std::uint64_t w = detail::span_width(rect);
  const std::vector<float> def = default_pixel();
  const Rgba fill = rgba_of(pixel_format, def.data());
  std::uint8_t fill8[4];
  detail::encode_u8_span(fill.data(), fill8, 4);
  const bool copy = pixel_format == PixelFormat{ColorMode::Rgb, color::SampleType::U8, true};
  const std::size_t bpp = pixel_format.bytes_per_pixel();
  float scratch[4 * ROW];
  detail::for_each_tile(rect, [&](TileCoord c, const Rect& part) {
    const std::uint8_t* data = tile_data(c);
    const auto px = static_cast<std::size_t>(part.width());
    for (std::int32_t y = part.y0; y < part.y1; ++y) {
      std::uint8_t* dst = out.data() + 4 * detail::pixel_index(rect, w, part.x0, y);
      if (!data) {
        detail::fill_pixels(dst, px, fill8, 4);
      } else if (copy) {
        std::memcpy(dst, data + detail::tile_offset(part.x0, y, bpp), 4 * px);
      } else {
        rgba_span(pixel_format, data + detail::tile_offset(part.x0, y, bpp), px, scratch);
        detail::encode_u8_span(scratch, dst, 4 * px);
      }
    }
  });
}

void Surface::read_rgba8_into(const Rect& rect, std::span<std::array<std::uint8_t, 4>> out) const {
  read_rgba8_into(rect, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(out.data()), 4 * out.size()));
}

// ---- Surface conversion ----

namespace {

// The pixels of one source tile converted into `out`, a tile buffer of the target format.
void convert_tile(const PixelFormat& src, const PixelFormat& dst, const std::uint8_t* in, std::uint8_t* out,
                  float* memo_in) {
  const std::size_t ss = src.channels(), ds = dst.channels();
  const std::size_t sbpp = src.bytes_per_pixel(), dbpp = dst.bytes_per_pixel();
  float a[ROW * MAX_SPP], b[ROW * MAX_SPP];
  // Only a change of sample type: decode and encode whole rows.
  const bool direct = src.mode == dst.mode && src.alpha == dst.alpha;
  const bool remember = src.mode != dst.mode && (costly(src.mode) || costly(dst.mode));
  float memo_out[MAX_SPP];
  bool memo_valid = false;
  for (std::size_t row = 0; row < ROW; ++row) {
    detail::decode_span(src.sample, in + row * ROW * sbpp, a, ROW * ss);
    if (direct) {
      detail::encode_span(dst.sample, a, out + row * ROW * dbpp, ROW * ds);
      continue;
    }
    for (std::size_t i = 0; i < ROW; ++i)
      convert_values(src, dst, a + i * ss, b + i * ds, remember ? memo_in : nullptr, memo_out, &memo_valid);
    detail::encode_span(dst.sample, b, out + row * ROW * dbpp, ROW * ds);
  }
}

std::expected<Surface, AllocationError> convert_surface(const Surface& s, const PixelFormat& target, bool fallible) {
  const PixelFormat& src = s.pixel_format;
  // The pixel scratch: it remembers the source colour of the last converted pixel.
  std::vector<float> memo;
  if (fallible) {
    if (auto e = detail::try_resize(memo, src.channels())) return std::unexpected(*e);
  } else {
    memo.resize(src.channels());
  }
  const std::vector<float> def = s.default_pixel();
  float def_out[MAX_SPP];
  convert_values(src, target, def.data(), def_out, nullptr, nullptr, nullptr);
  Surface result = Surface::with_default(target, std::span<const float>(def_out, target.channels()));

  const std::size_t size = Tile::byte_size(target);
  std::unordered_map<const Tile*, TileRef> done;
  done.reserve(s.tiles.size());
  for (const auto& [coord, tile] : s.tiles) {
    auto [it, fresh] = done.try_emplace(tile.get());
    if (fresh) {
      TileBytes bytes;
      if (fallible) {
        auto b = TileBytes::try_for_overwrite(size);
        if (!b) return std::unexpected(b.error());
        bytes = std::move(*b);
      } else {
        bytes = TileBytes::for_overwrite(size);
      }
      convert_tile(src, target, tile->bytes.data(), bytes.data(), memo.data());
      it->second = TileRef(Tile{std::move(bytes)});
    }
    result.tiles.emplace_hint(result.tiles.end(), coord, it->second);
  }
  return result;
}

}  // namespace

Surface Surface::convert(const PixelFormat& target) const {
  // Decoding and encoding in one format give back the same bytes, so the tiles can stay shared.
  if (target == pixel_format) return *this;
  return *convert_surface(*this, target, false);
}

std::expected<Surface, AllocationError> Surface::try_convert(const PixelFormat& target) const {
  if (target == pixel_format) return *this;
  return convert_surface(*this, target, true);
}

}  // namespace raster
