// Runs a sequence of surface operations decoded from the input against a plain dense copy of a window
// of the plane, then checks that the surface reads back exactly as the copy: bytes, decoded floats,
// strided samples and content bounds. The window sits at the origin, across tile borders at negative
// coordinates, or against either end of the 32-bit plane; every pixel format is used. Along the way a
// copy taken earlier must keep its pixels, a failed fallible write must change nothing, and a translation
// there and back must give the same pixels. The reads are held against the copy too: single pixels,
// RGBA as floats and 8-bit, fallible region reads and tile takes (with allocations made to fail),
// a surface built from interleaved bytes, and conversion to any other format, pixel by pixel against
// convert_pixel.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <limits>
#include <optional>
#include <vector>

#include "color/color.h"
#include "raster/raster.h"

// A failed check: the line tells which one.
#define FAIL() (std::fprintf(stderr, "ops_fuzz: check at line %d failed\n", __LINE__), std::abort())

namespace {

using color::PixelFormat;
using geom::Rect;
using raster::Surface;

constexpr std::int32_t W = 300, H = 300;  // holds one whole tile and crosses a tile border wherever placed
constexpr std::int32_t kOrigins[] = {0, -300, -256, std::numeric_limits<std::int32_t>::max() - W,
                                     std::numeric_limits<std::int32_t>::min()};

struct Input {
  const std::uint8_t* p;
  std::size_t n;
  std::size_t i = 0;
  bool done() const { return i >= n; }
  std::uint8_t u8() { return i < n ? p[i++] : 0; }
  std::uint32_t u16() {
    const std::uint32_t lo = u8();
    return lo | (std::uint32_t(u8()) << 8);
  }
  // A sample value: the ends, the specials the encoders must handle, and plain fractions.
  float value() {
    const std::uint8_t b = u8();
    switch (b % 8) {
      case 0: return 0.0f;
      case 1: return 1.0f;
      case 2: return -0.25f;
      case 3: return 1.5f;
      case 4: return std::numeric_limits<float>::quiet_NaN();
      case 5: return b & 8 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
      default: return static_cast<float>(b) / 251.0f;
    }
  }
};

// A dense copy of the window: the encoded bytes of every pixel.
struct Model {
  Rect window;
  std::size_t bpp;
  std::vector<std::uint8_t> bytes;
  std::uint8_t* at(std::int32_t x, std::int32_t y) {
    return bytes.data() + (std::size_t(std::int64_t(y) - window.y0) * W + std::size_t(std::int64_t(x) - window.x0)) * bpp;
  }
};

// A rectangle inside the window, at most `max_w` x `max_h`; possibly empty.
Rect rect_in(Input& in, const Rect& win, std::int32_t max_w, std::int32_t max_h) {
  const std::int32_t x = static_cast<std::int32_t>(in.u16() % W), y = static_cast<std::int32_t>(in.u16() % H);
  const std::int32_t w = static_cast<std::int32_t>(in.u16() % (max_w + 1)), h = static_cast<std::int32_t>(in.u16() % (max_h + 1));
  const std::int32_t x0 = win.x0 + x, y0 = win.y0 + y;
  return Rect{x0, y0, x0 + std::min(w, W - x), y0 + std::min(h, H - y)};
}

void check_equal(const Surface& s, Model& m) {
  if (s.to_interleaved(m.window) != m.bytes) FAIL();
}

// The model's decoded pixel: channels() floats.
std::vector<float> decoded(const PixelFormat& f, Model& m, std::int32_t x, std::int32_t y) {
  std::vector<float> out(f.channels());
  for (std::size_t c = 0; c < out.size(); ++c) out[c] = color::read_sample(std::span(m.at(x, y), m.bpp), f.sample, c);
  return out;
}

// Bit for bit, so that NaN compares equal to the same NaN.
bool same_floats(std::span<const float> a, std::span<const float> b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// RGBA reads against to_rgba of the model's pixels: one pixel, float buffers of both shapes, 8-bit
// buffers of both shapes (each component quantised as encode_u8 does); a longer buffer keeps its tail.
void check_rgba(const Surface& s, Model& m, const Rect& r) {
  const PixelFormat& f = s.pixel_format;
  const std::size_t n = r.is_empty() ? 0 : std::size_t(r.area());
  std::vector<std::array<float, 4>> quads(n + 1, std::array<float, 4>{7, 7, 7, 7});
  std::vector<float> flat(4 * n);
  std::vector<std::array<std::uint8_t, 4>> bytes(n + 1, std::array<std::uint8_t, 4>{7, 7, 7, 7});
  std::vector<std::uint8_t> flat8(4 * n);
  s.read_rgba_into(r, std::span(quads));
  s.read_rgba_into(r, std::span(flat));
  s.read_rgba8_into(r, std::span(bytes));
  s.read_rgba8_into(r, std::span(flat8));
  if (quads[n] != std::array<float, 4>{7, 7, 7, 7} || bytes[n] != std::array<std::uint8_t, 4>{7, 7, 7, 7}) FAIL();
  std::size_t k = 0;
  for (std::int32_t y = r.y0; y < r.y1 && n; ++y)
    for (std::int32_t x = r.x0; x < r.x1; ++x, ++k) {
      const std::array<float, 4> want = raster::to_rgba(f, decoded(f, m, x, y));
      if (!same_floats(want, quads[k]) || !same_floats(want, std::span(flat).subspan(4 * k, 4))) FAIL();
      if (!same_floats(want, s.rgba(x, y))) FAIL();
      for (std::size_t c = 0; c < 4; ++c)
        if (bytes[k][c] != color::encode_u8(want[c]) || flat8[4 * k + c] != bytes[k][c]) FAIL();
    }
}

// The surface converted to `target` against convert_pixel of the model's pixels over `r`; the
// conversion keeps tile sharing and the tile map's coordinates, and try_convert, made to fail after
// `allow` allocations, either fails with OutOfMemory or gives the same surface.
void check_convert(const Surface& s, Model& m, const PixelFormat& target, const Rect& r, std::size_t allow) {
  const PixelFormat& f = s.pixel_format;
  const Surface c = s.convert(target);
  std::vector<std::uint8_t> def(target.bytes_per_pixel(), 0);
  raster::encode_pixel(target, raster::convert_pixel(f, target, s.default_pixel()), def);
  if (c.pixel_format != target || c.default_bytes != def || c.tiles.size() != s.tiles.size()) FAIL();
  for (auto a = s.tiles.begin(), b = c.tiles.begin(); a != s.tiles.end(); ++a, ++b) {
    if (a->first != b->first) FAIL();
    // Tiles shared between two coordinates of the source stay shared in the result.
    auto first = std::find_if(s.tiles.begin(), a, [&](const auto& e) { return e.second == a->second; });
    if (first != a && !(c.tiles.at(first->first) == b->second)) FAIL();
  }
  const std::vector<std::uint8_t> got = c.to_interleaved(r);
  const std::size_t dbpp = target.bytes_per_pixel();
  std::vector<std::uint8_t> px(dbpp);
  std::size_t k = 0;
  for (std::int32_t y = r.y0; y < r.y1 && !r.is_empty(); ++y)
    for (std::int32_t x = r.x0; x < r.x1; ++x, k += dbpp) {
      std::fill(px.begin(), px.end(), 0);
      raster::encode_pixel(target, raster::convert_pixel(f, target, decoded(f, m, x, y)), px);
      if (std::memcmp(px.data(), &got[k], dbpp) != 0) FAIL();
    }
  raster::testing::FailAllocations fail(allow);
  auto tried = s.try_convert(target);
  if (tried ? !(*tried == c) : !std::holds_alternative<raster::AllocationError::OutOfMemory>(tried.error().kind))
    FAIL();
}

std::optional<Rect> model_bounds(Model& m, const std::vector<std::uint8_t>& def) {
  std::int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  for (std::int32_t yy = 0; yy < H; ++yy)
    for (std::int32_t xx = 0; xx < W; ++xx) {
      const std::int32_t x = m.window.x0 + xx, y = m.window.y0 + yy;
      if (std::memcmp(m.at(x, y), def.data(), m.bpp) == 0) continue;
      x0 = std::min<std::int64_t>(x0, x);
      y0 = std::min<std::int64_t>(y0, y);
      x1 = std::max<std::int64_t>(x1, std::int64_t(x) + 1);
      y1 = std::max<std::int64_t>(y1, std::int64_t(y) + 1);
    }
  if (x0 == INT64_MAX) return std::nullopt;
  return Rect{std::int32_t(x0), std::int32_t(y0), std::int32_t(x1), std::int32_t(y1)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  const std::uint8_t f = in.u8();
  const PixelFormat format{static_cast<color::ColorMode>(f % 8), static_cast<color::SampleType>((f / 8) % 3),
                           (f / 24) % 2 == 1};
  const std::size_t spp = format.channels(), bpp = format.bytes_per_pixel();
  const std::int32_t ox = kOrigins[in.u8() % std::size(kOrigins)], oy = kOrigins[in.u8() % std::size(kOrigins)];
  const Rect window{ox, oy, ox + W, oy + H};

  Surface s = Surface::new_(format);
  if (in.u8() & 1) {
    std::vector<float> def(in.u8() % (spp + 2));
    for (float& x : def) x = in.value();
    s = Surface::with_default(format, def);
  }
  Model m{window, bpp, {}};
  m.bytes.resize(std::size_t(W) * H * bpp);
  for (std::size_t k = 0; k < m.bytes.size(); k += bpp) std::memcpy(&m.bytes[k], s.default_bytes.data(), bpp);

  std::optional<Surface> snapshot;
  std::vector<std::uint8_t> snapshot_bytes;
  auto apply_region = [&](const Rect& r, const std::vector<float>& values) {
    std::size_t k = 0;
    for (std::int32_t y = r.y0; y < r.y1; ++y)
      for (std::int32_t x = r.x0; x < r.x1; ++x, k += spp)
        raster::encode_pixel(format, std::span(values).subspan(k, spp), std::span(m.at(x, y), bpp));
  };

  bool converted = false;  // one conversion per input: CMYK converts through a colour transform
  for (int step = 0; step < 24 && !in.done(); ++step) {
    switch (in.u8() % 15) {
      case 0: {  // one pixel, with any number of values
        const Rect r = rect_in(in, window, 1, 1);
        std::vector<float> values(in.u8() % (spp + 2));
        for (float& x : values) x = in.value();
        s.write_pixel(r.x0, r.y0, values);
        raster::encode_pixel(format, values, std::span(m.at(r.x0, r.y0), bpp));
        break;
      }
      case 1: {  // a float region, small or a whole tile's worth
        const Rect r = rect_in(in, window, in.u8() & 1 ? W : 24, 24);
        std::vector<float> values(spp * std::size_t(r.width() > 0 ? r.width() : 0) * std::size_t(r.height() > 0 ? r.height() : 0));
        for (float& x : values) x = in.value();
        s.write_region(r, values);
        if (!r.is_empty()) apply_region(r, values);
        break;
      }
      case 2: {  // a fill of any size inside the window
        const Rect r = rect_in(in, window, W, H);
        std::vector<float> colour(spp + in.u8() % 2);
        for (float& x : colour) x = in.value();
        s.fill_rect(r, colour);
        std::vector<std::uint8_t> px(bpp, 0);
        raster::encode_pixel(format, colour, px);
        for (std::int32_t y = r.y0; y < r.y1; ++y)
          for (std::int32_t x = r.x0; x < r.x1; ++x) std::memcpy(m.at(x, y), px.data(), bpp);
        break;
      }
      case 3: {  // encoded bytes
        const Rect r = rect_in(in, window, 40, 40);
        std::vector<std::uint8_t> bytes(bpp * std::size_t(r.is_empty() ? 0 : r.area()));
        for (auto& b : bytes) b = in.u8();
        s.write_interleaved(r, bytes);
        std::size_t k = 0;
        for (std::int32_t y = r.y0; y < r.y1 && !r.is_empty(); ++y)
          for (std::int32_t x = r.x0; x < r.x1; ++x, k += bpp) std::memcpy(m.at(x, y), &bytes[k], bpp);
        break;
      }
      case 4:  // a copy that later writes must not reach
        snapshot = s;
        snapshot_bytes = m.bytes;
        break;
      case 5: {  // tiles taken out and put back unchanged
        const Rect r = rect_in(in, window, W, H);
        auto taken = s.take_tiles(r);
        if (s.has_tiles_in(r)) FAIL();
        s.put_tiles(std::move(taken));
        break;
      }
      case 6:
        s.prune();
        break;
      case 7: {  // a fallible write that may fail part-way and must then leave everything as it was
        const Rect r = rect_in(in, window, W, H);
        std::vector<float> values(spp * std::size_t(r.is_empty() ? 0 : r.area()));
        for (float& x : values) x = in.value();
        const Surface before = s;
        raster::testing::FailAllocations fail(in.u8() % 4);
        if (s.try_write_region(r, values)) {
          if (!r.is_empty()) apply_region(r, values);
        } else if (!(s == before)) {
          FAIL();
        }
        break;
      }
      case 8: {  // moved away and back along the content bounds
        const std::int32_t dx = static_cast<std::int32_t>(in.u16()) - 32768, dy = (in.u8() & 1) ? 256 * (in.u8() % 5) : in.u8();
        const Rect b = s.content_bounds();
        const bool fits = std::int64_t(b.x0) + dx >= INT32_MIN && std::int64_t(b.x1) + dx <= INT32_MAX &&
                          std::int64_t(b.y0) + dy >= INT32_MIN && std::int64_t(b.y1) + dy <= INT32_MAX;
        Surface moved = s.translated(dx, dy, b);
        if (!fits) break;
        if (!b.is_empty() && moved.content_bounds() != Rect{b.x0 + dx, b.y0 + dy, b.x1 + dx, b.y1 + dy}) FAIL();
        Surface back = moved.translated(-dx, -dy, moved.content_bounds());
        check_equal(back, m);
        if (back.content_bounds() != b) FAIL();
        break;
      }
      case 9: {  // strided samples of one row
        const Rect r = rect_in(in, window, 1, 1);
        const std::int32_t stride = static_cast<std::int32_t>(in.u8() % 80) - 4;
        const std::size_t channel = in.u8() % spp;
        std::vector<float> out(in.u8() % 40);
        s.sample_row_strided(r.y0, r.x0, stride, channel, out);
        const std::int32_t st = std::max(stride, 1);
        for (std::size_t i = 0; i < out.size(); ++i) {
          const std::int64_t x = std::int64_t(r.x0) + std::int64_t(i) * st;
          if (x >= window.x1) break;
          const float want = color::read_sample(std::span(m.at(std::int32_t(x), r.y0), bpp), format.sample, channel);
          if (std::memcmp(&want, &out[i], 4) != 0) FAIL();
        }
        break;
      }
      case 10: {  // single pixels into buffers of any length; what lies past the samples stays
        const Rect r = rect_in(in, window, 1, 1);
        std::vector<float> out(in.u8() % (spp + 3), -7.0f);
        s.read_pixel(r.x0, r.y0, out);
        const std::vector<float> want = decoded(format, m, r.x0, r.y0);
        for (std::size_t c = 0; c < out.size(); ++c)
          if (c < spp ? !same_floats(std::span(&out[c], 1), std::span(&want[c], 1)) : out[c] != -7.0f) FAIL();
        break;
      }
      case 11:  // RGBA reads
        check_rgba(s, m, rect_in(in, window, 40, 8));
        break;
      case 12: {  // fallible reads: the same floats, or OutOfMemory when made to fail; far too large is TooLarge
        const Rect r = rect_in(in, window, 64, 64);
        const std::size_t allow = in.u8() % 2;
        std::expected<std::vector<float>, raster::AllocationError> got;
        {
          raster::testing::FailAllocations fail(allow);
          got = s.try_read_region(r);
        }
        if (got ? !same_floats(*got, s.read_region(r)) : !std::holds_alternative<raster::AllocationError::OutOfMemory>(got.error().kind))
          FAIL();
        const Rect huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
        auto too = s.try_read_region(huge);
        if (too || !std::holds_alternative<raster::AllocationError::TooLarge>(too.error().kind)) FAIL();
        // Tiles taken fallibly: all of them, or none and the surface as it was.
        const Rect t = rect_in(in, window, W, H);
        const Surface before = s;
        std::expected<std::vector<raster::TileEntry>, raster::AllocationError> taken;
        {
          raster::testing::FailAllocations fail(in.u8() % 3);
          taken = s.try_take_tiles(t);
        }
        if (!taken) {
          if (!(s == before)) FAIL();
        } else {
          if (s.has_tiles_in(t) || taken->size() != t.tile_count()) FAIL();
          s.put_tiles(std::move(*taken));
        }
        break;
      }
      case 13: {  // a surface built from the model's bytes of a part of the window
        const Rect r = rect_in(in, window, 80, 80);
        std::vector<std::uint8_t> bytes;
        for (std::int32_t y = r.y0; y < r.y1 && !r.is_empty(); ++y)
          bytes.insert(bytes.end(), m.at(r.x0, y), m.at(r.x0, y) + std::size_t(r.width()) * bpp);
        const Surface built = Surface::from_interleaved(format, r, bytes);
        if (built.to_interleaved(r) != bytes || built.default_bytes != std::vector<std::uint8_t>(bpp, 0)) FAIL();
        if (!r.is_empty() && !r.contains(built.content_bounds()) && !built.content_bounds().is_empty()) FAIL();
        if (r.is_empty() && !built.tiles.empty()) FAIL();
        break;
      }
      case 14: {  // conversion to any format
        const std::uint8_t t = in.u8();
        const Rect r = rect_in(in, window, 48, 48);
        const std::size_t allow = in.u8() % 4;
        if (converted) break;
        converted = true;
        const PixelFormat target{static_cast<color::ColorMode>(t % 8), static_cast<color::SampleType>((t / 8) % 3),
                                 (t / 24) % 2 == 1};
        check_convert(s, m, target, r, allow);
        break;
      }
    }
  }

  check_equal(s, m);
  if (snapshot && snapshot->to_interleaved(window) != snapshot_bytes) FAIL();
  // Decoded floats agree with the bytes, bit for bit.
  const Rect part{window.x0 + 180, window.y0 + 200, window.x0 + 300, window.y0 + 270};
  const std::vector<float> floats = s.read_region(part);
  std::size_t k = 0;
  for (std::int32_t y = part.y0; y < part.y1; ++y)
    for (std::int32_t x = part.x0; x < part.x1; ++x)
      for (std::size_t c = 0; c < spp; ++c, ++k) {
        const float want = color::read_sample(std::span(m.at(x, y), bpp), format.sample, c);
        if (std::memcmp(&want, &floats[k], 4) != 0) FAIL();
      }
  // Every change stayed inside the window, so the content bounds are the model's.
  const auto want = model_bounds(m, s.default_bytes);
  if (s.content_bounds() != want.value_or(Rect{})) FAIL();
  Surface pruned = s;
  pruned.prune();
  check_equal(pruned, m);
  if (pruned.content_bounds() != s.content_bounds()) FAIL();
  return 0;
}
