// Turning a surface by quarter turns and flips: each destination tile is gathered straight from the
// source bytes, so no pixel is decoded and the result is exact in every format.
#include <atomic>
#include <cstring>

#include "base/pool.h"
#include "engine/allocation.h"
#include "engine/pixel_internal.h"
#include "engine/pixels.h"

namespace engine::pixels {

std::pair<std::int32_t, std::int32_t> Turn::map(std::int32_t x, std::int32_t y) const {
  switch (kind) {
    case 0: return {width - 1 - x, y};
    case 1: return {x, height - 1 - y};
    case 2: return {width - 1 - x, height - 1 - y};
    case 3: return {height - 1 - y, x};
    default: return {y, width - 1 - x};
  }
}

std::pair<std::int32_t, std::int32_t> Turn::source(std::int32_t x, std::int32_t y) const {
  switch (kind) {
    case 0: return {width - 1 - x, y};
    case 1: return {x, height - 1 - y};
    case 2: return {width - 1 - x, height - 1 - y};
    case 3: return {y, height - 1 - x};
    default: return {width - 1 - y, x};
  }
}

Result<raster::Surface> remap_surface(const raster::Surface& src, const Turn& turn) {
  raster::Surface out = src;
  out.tiles.clear();
  const geom::Rect b = src.content_bounds();
  if (b.is_empty()) return out;
  // The destination of the bounds: the rectangle spanned by its two extreme pixels, mapped. Canvas
  // sizes are below 2^31, so the arithmetic stays in range for content near the canvas; content far
  // outside is clamped rather than wrapped.
  auto [ax, ay] = turn.map(b.x0, b.y0);
  auto [bx, by] = turn.map(b.x1 - 1, b.y1 - 1);
  auto sat1 = [](std::int32_t v) { return v == INT32_MAX ? v : v + 1; };
  const geom::Rect d{std::min(ax, bx), std::min(ay, by), sat1(std::max(ax, bx)), sat1(std::max(ay, by))};
  const std::string_view label = "turning pixels";
  auto coords = allocation::capacity<geom::TileCoord>(d.tile_count(), label);
  if (!coords) return std::unexpected(std::move(coords.error()));
  {
    auto all = d.tiles();
    coords->assign(all.begin(), all.end());
  }
  auto made = allocation::capacity<raster::TileRef>(coords->size(), label);
  if (!made) return std::unexpected(std::move(made.error()));
  made->resize(coords->size());
  const std::size_t bpp = src.pixel_format.bytes_per_pixel();
  const std::size_t tile_bytes = raster::Tile::byte_size(src.pixel_format);
  std::atomic<bool> failed{false};
  base::pool::for_each(0, coords->size(), [&](std::size_t i) {
    if (failed.load(std::memory_order_relaxed)) return;
    const geom::TileCoord c = (*coords)[i];
    const geom::Rect t = c.rect();
    const geom::Rect r = geom::Rect::intersect(t, d);
    auto tile = raster::Tile::try_filled(src.pixel_format, src.default_bytes);
    if (!tile) {
      failed.store(true, std::memory_order_relaxed);
      return;
    }
    std::uint8_t* dst = tile->bytes.data();
    bool any = false;
    // The source tile of the last pixel read: consecutive destination pixels mostly share one.
    geom::TileCoord last{INT32_MIN, INT32_MIN};
    const std::uint8_t* last_bytes = nullptr;
    for (std::int32_t y = r.y0; y < r.y1; ++y)
      for (std::int32_t x = r.x0; x < r.x1; ++x) {
        auto [sx, sy] = turn.source(x, y);
        if (sx < b.x0 || sx >= b.x1 || sy < b.y0 || sy >= b.y1) continue;
        const geom::TileCoord sc = geom::TileCoord::of_pixel(sx, sy);
        if (!(sc == last)) {
          last = sc;
          auto it = src.tiles.find(sc);
          last_bytes = it == src.tiles.end() ? nullptr : it->second->bytes.data();
        }
        if (!last_bytes) continue;
        const std::size_t from = (static_cast<std::size_t>(geom::TileCoord::offset_of(sy)) * 256 +
                                  static_cast<std::size_t>(geom::TileCoord::offset_of(sx))) * bpp;
        const std::size_t to = (static_cast<std::size_t>(y - t.y0) * 256 + static_cast<std::size_t>(x - t.x0)) * bpp;
        if (std::memcmp(dst + to, last_bytes + from, bpp) == 0) continue;
        std::memcpy(dst + to, last_bytes + from, bpp);
        any = true;
      }
    if (any) (*made)[i] = raster::TileRef(std::move(*tile));
  });
  if (failed)
    return std::unexpected(
        pixel_detail::while_error(label, fmt::format("not enough memory to allocate {} bytes", tile_bytes)));
  for (std::size_t i = 0; i < coords->size(); ++i)
    if ((*made)[i]) out.tiles.insert_or_assign((*coords)[i], std::move((*made)[i]));
  return out;
}

}  // namespace engine::pixels
