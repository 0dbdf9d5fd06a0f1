// Moving pixels between surfaces and caller buffers: float regions, single pixels, fills,
// interleaved bytes and strided channel runs. Every operation works tile by tile and, inside a
// tile, row span by row span.
#include <algorithm>
#include <cstring>

#include "raster/internal.h"
#include "raster/surface.h"

namespace raster {

using geom::Rect;
using geom::TileCoord;
using detail::pixel_index;

namespace {

constexpr std::uint64_t MAX_REGION_FLOATS = std::uint64_t(1) << 62;

bool covers_tile(const Rect& part) { return part.width() == 256 && part.height() == 256; }

// Whether writing `part` of the tile at `c` needs a new buffer that nobody else sees: the tile is
// missing or held elsewhere too, by another map or by a copy of the surface sharing this map.
bool needs_fresh(const Surface& s, TileCoord c) { return !s.tiles.contains(c) || s.tiles.held_by_many(c); }

// The tile at `c` for a write of `part`. A write that covers the whole tile replaces a missing or
// shared tile with an uninitialised buffer, rather than filling or copying bytes that are about to
// be overwritten.
std::uint8_t* writable(Surface& s, TileCoord c, const Rect& part) {
  if (covers_tile(part) && needs_fresh(s, c)) {
    TileRef fresh(Tile{TileBytes::for_overwrite(Tile::byte_size(s.pixel_format))});
    std::uint8_t* data = fresh.make_mut().bytes.data();
    s.tiles.insert_or_assign(c, std::move(fresh));
    return data;
  }
  return s.tile_mut(c).data();
}

}  // namespace

// ---- Float regions ----

void Surface::read_region_into(const Rect& rect, std::vector<float>& out) const {
  const std::size_t spp = pixel_format.channels();
  const std::uint64_t w = detail::span_width(rect), h = detail::span_height(rect);
  auto n = detail::checked_product(spp, w, h);
  // A size that cannot be represented could only be met by running out of memory.
  if (!n || *n > out.max_size()) detail::contract_failure("requested surface allocation is too large");
  out.clear();
  out.resize(static_cast<std::size_t>(*n));
  if (*n == 0) return;

  const std::vector<float> fill = default_pixel();
  const color::SampleType type = pixel_format.sample;
  const std::size_t bpp = pixel_format.bytes_per_pixel();
  detail::for_each_tile(rect, [&](TileCoord c, const Rect& part) {
    const std::uint8_t* data = tile_data(c);
    const std::size_t px = static_cast<std::size_t>(part.width());
    for (std::int32_t y = part.y0; y < part.y1; ++y) {
      float* dst = out.data() + spp * pixel_index(rect, w, part.x0, y);
      if (data) {
        detail::decode_span(type, data + detail::tile_offset(part.x0, y, bpp), dst, px * spp);
      } else {
        detail::fill_pixels(reinterpret_cast<std::uint8_t*>(dst), px,
                            reinterpret_cast<const std::uint8_t*>(fill.data()), spp * sizeof(float));
      }
    }
  });
}

std::vector<float> Surface::read_region(const Rect& rect) const {
  std::vector<float> out;
  read_region_into(rect, out);
  return out;
}

std::expected<std::vector<float>, AllocationError> Surface::try_read_region(const Rect& rect) const {
  auto n = detail::checked_product(pixel_format.channels(), detail::span_width(rect), detail::span_height(rect));
  if (!n || *n >= MAX_REGION_FLOATS) return std::unexpected(AllocationError::too_large());
  std::vector<float> out;
  if (auto err = detail::try_resize(out, *n)) return std::unexpected(*err);
  read_region_into(rect, out);  // keeps the storage just allocated
  return out;
}

void Surface::write_region(const Rect& rect, std::span<const float> values) {
  const std::size_t spp = pixel_format.channels();
  const std::uint64_t w = detail::span_width(rect), h = detail::span_height(rect);
  auto n = detail::checked_product(spp, w, h);
  if (!n || *n != values.size()) detail::contract_failure("region data length mismatch");

  const color::SampleType type = pixel_format.sample;
  const std::size_t bpp = pixel_format.bytes_per_pixel();
  detail::for_each_tile(rect, [&](TileCoord c, const Rect& part) {
    std::uint8_t* data = writable(*this, c, part);
    const std::size_t px = static_cast<std::size_t>(part.width());
    for (std::int32_t y = part.y0; y < part.y1; ++y)
      detail::encode_span(type, values.data() + spp * pixel_index(rect, w, part.x0, y),
                          data + detail::tile_offset(part.x0, y, bpp), px * spp);
  });
}

std::expected<void, AllocationError> Surface::try_write_region(const Rect& rect, std::span<const float> values) {
  const std::size_t spp = pixel_format.channels();
  const std::uint64_t w = detail::span_width(rect), h = detail::span_height(rect);
  auto n = detail::checked_product(spp, w, h);
  if (!n) return std::unexpected(AllocationError::too_large());
  if (*n != values.size()) return std::unexpected(AllocationError::length_mismatch());

  // First every buffer the write needs (new tiles, copies of shared ones) is allocated without
  // touching the surface, so that a failure leaves it as it was; only then are tiles replaced and
  // written.
  std::vector<TileEntry> fresh;
  std::optional<AllocationError> failure;
  const std::size_t tile_bytes = Tile::byte_size(pixel_format);
  detail::for_each_tile(rect, [&](TileCoord c, const Rect& part) {
    if (!needs_fresh(*this, c)) return true;  // this surface's own (watched tiles move their buffer)
    std::expected<Tile, AllocationError> tile = Tile{};
    if (covers_tile(part)) {
      auto bytes = TileBytes::try_for_overwrite(tile_bytes);
      if (bytes) tile = Tile{std::move(*bytes)};
      else tile = std::unexpected(bytes.error());
    } else if (auto it = tiles.find(c); it == tiles.end()) {
      tile = Tile::try_filled(pixel_format, default_bytes);
    } else {
      auto copy = TileBytes::try_copy_of(it->second->bytes.span());
      if (copy) tile = Tile{std::move(*copy)};
      else tile = std::unexpected(copy.error());
    }
    if (!tile) {
      failure = tile.error();
      return false;
    }
    fresh.emplace_back(c, TileRef(std::move(*tile)));
    return true;
  });
  if (failure) return std::unexpected(*failure);
  for (auto& [c, t] : fresh) tiles.insert_or_assign(c, std::move(t));
  fresh.clear();

  const color::SampleType type = pixel_format.sample;
  const std::size_t bpp = pixel_format.bytes_per_pixel();
  detail::for_each_tile(rect, [&](TileCoord c, const Rect& part) {
    // Each tile is now this surface's own, so this copies nothing (unless a weak watcher took a
    // strong reference meanwhile, when it copies as any write must).
    std::uint8_t* data = tiles.handle_mut(c)->make_mut().bytes.data();
    const std::size_t px = static_cast<std::size_t>(part.width());
    for (std::int32_t y = part.y0; y < part.y1; ++y)
      detail::encode_span(type, values.data() + spp * pixel_index(rect, w, part.x0, y),
                          data + detail::tile_offset(part.x0, y, bpp), px * spp);
  });
  return {};
}

// ---- Single pixels ----

void Surface::read_pixel(std::int32_t x, std::int32_t y, std::span<float> out) const {
  const std::size_t bpp = pixel_format.bytes_per_pixel();
  const std::size_t n = std::min(out.size(), pixel_format.channels());
  const std::uint8_t* data = tile_data(TileCoord::of_pixel(x, y));
  std::span<const std::uint8_t> pixel =
      data ? std::span<const std::uint8_t>(data + detail::tile_offset(x, y, bpp), bpp) : std::span(default_bytes);
  for (std::size_t i = 0; i < n; ++i) out[i] = color::read_sample(pixel, pixel_format.sample, i);
}

void Surface::write_pixel(std::int32_t x, std::int32_t y, std::span<const float> values) {
  const std::size_t bpp = pixel_format.bytes_per_pixel();
  std::span<std::uint8_t> bytes = tile_mut(TileCoord::of_pixel(x, y));
  encode_pixel(pixel_format, values, bytes.subspan(detail::tile_offset(x, y, bpp), bpp));
}

// ---- Fill ----

void Surface::fill_rect(const Rect& rect, std::span<const float> color) {
  const std::size_t spp = pixel_format.channels();
  if (color.size() < spp) detail::contract_failure("fill colour has fewer values than the pixel has samples");
  const std::size_t bpp = pixel_format.bytes_per_pixel();
  std::vector<std::uint8_t> pixel(bpp, 0);
  encode_pixel(pixel_format, color, pixel);

  TileRef solid;
  detail::for_each_tile(rect, [&](TileCoord c, const Rect& part) {
    // Only a full 256 x 256 part takes the solid tile. The tiles at the top end of the plane have
    // rectangles clamped to 255 pixels, and a solid tile there would also paint the pixels at
    // 2147483647, which lie outside every rectangle and so outside the fill.
    if (covers_tile(part)) {
      if (!solid) solid = TileRef(detail::filled_tile(pixel));
      tiles.insert_or_assign(c, solid);
      return;
    }
    std::uint8_t* data = tile_mut(c).data();
    const std::size_t px = static_cast<std::size_t>(part.width());
    for (std::int32_t y = part.y0; y < part.y1; ++y)
      detail::fill_pixels(data + detail::tile_offset(part.x0, y, bpp), px, pixel.data(), bpp);
  });
}

// ---- Interleaved bytes ----

std::vector<std::uint8_t> Surface::to_interleaved(const Rect& rect) const {
  const std::size_t bpp = pixel_format.bytes_per_pixel();
  const std::uint64_t w = detail::span_width(rect), h = detail::span_height(rect);
  auto n = detail::checked_product(bpp, w, h);
  std::vector<std::uint8_t> out;
  if (!n || *n > out.max_size()) detail::contract_failure("requested surface allocation is too large");
  out.resize(static_cast<std::size_t>(*n));
  detail::for_each_tile(rect, [&](TileCoord c, const Rect& part) {
    const std::uint8_t* data = tile_data(c);
    const std::size_t px = static_cast<std::size_t>(part.width());
    for (std::int32_t y = part.y0; y < part.y1; ++y) {
      std::uint8_t* dst = out.data() + bpp * pixel_index(rect, w, part.x0, y);
      if (data) std::memcpy(dst, data + detail::tile_offset(part.x0, y, bpp), px * bpp);
      else detail::fill_pixels(dst, px, default_bytes.data(), bpp);
    }
  });
  return out;
}

void Surface::write_interleaved(const Rect& rect, std::span<const std::uint8_t> bytes) {
  const std::size_t bpp = pixel_format.bytes_per_pixel();
  const std::uint64_t w = detail::span_width(rect), h = detail::span_height(rect);
  auto n = detail::checked_product(bpp, w, h);
  if (!n || *n != bytes.size()) detail::contract_failure("interleaved length mismatch");
  detail::for_each_tile(rect, [&](TileCoord c, const Rect& part) {
    std::uint8_t* data = writable(*this, c, part);
    const std::size_t px = static_cast<std::size_t>(part.width());
    for (std::int32_t y = part.y0; y < part.y1; ++y)
      std::memcpy(data + detail::tile_offset(part.x0, y, bpp), bytes.data() + bpp * pixel_index(rect, w, part.x0, y),
                  px * bpp);
  });
}

Surface Surface::from_interleaved(const color::PixelFormat& format, const Rect& rect,
                                  std::span<const std::uint8_t> bytes) {
  Surface s = new_(format);
  s.write_interleaved(rect, bytes);
  return s;
}

// ---- Channel samples ----

void Surface::sample_row_strided(std::int32_t y, std::int32_t start_x, std::int32_t step, std::size_t channel,
                                 std::span<float> out) const {
  const std::size_t spp = pixel_format.channels();
  if (channel >= spp) detail::contract_failure("channel index out of range for the pixel format");
  if (step < 1) step = 1;
  const color::SampleType type = pixel_format.sample;
  const std::size_t bpp = pixel_format.bytes_per_pixel();
  const float fill = color::read_sample(default_bytes, type, channel);

  std::size_t i = 0;
  while (i < out.size()) {
    // Positions advance in wrapping 32-bit arithmetic; the run length is worked out in 64 bits so
    // that a large step cannot overflow it.
    const auto x = static_cast<std::int32_t>(static_cast<std::uint32_t>(start_x) +
                                             static_cast<std::uint32_t>(i) * static_cast<std::uint32_t>(step));
    std::int64_t run = ((std::int64_t(x) & ~std::int64_t(255)) + 255 + step - x) / step;
    std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(run, 1)), out.size() - i);
    const std::uint8_t* data = tile_data(TileCoord::of_pixel(x, y));
    if (!data) {
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(i), count, fill);
    } else {
      std::span<const std::uint8_t> tile(data, Tile::PIXELS * bpp);
      for (std::size_t k = 0; k < count; ++k) {
        const auto px = static_cast<std::int32_t>(std::int64_t(x) + std::int64_t(k) * step);
        const std::size_t index = (std::size_t(y & 255) * 256 + std::size_t(px & 255)) * spp + channel;
        out[i + k] = color::read_sample(tile, type, index);
      }
    }
    i += count;
  }
}

float Surface::sample_channel(std::int32_t x, std::int32_t y) const {
  const std::size_t bpp = pixel_format.bytes_per_pixel();
  const std::uint8_t* data = tile_data(TileCoord::of_pixel(x, y));
  if (!data) return color::read_sample(default_bytes, pixel_format.sample, 0);
  return color::read_sample(std::span<const std::uint8_t>(data + detail::tile_offset(x, y, bpp), bpp),
                            pixel_format.sample, 0);
}

}  // namespace raster
