// Moving a surface by an integer offset into a new surface, reusing tiles wherever it can: whole-tile
// offsets rename tiles, flat interior tiles are found uniform once and shared, and destination tiles
// that come out equal to the default pixel are never stored.
#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_map>

#include "raster/internal.h"
#include "raster/surface.h"

namespace raster {

using geom::Rect;
using geom::TileCoord;

namespace {

// The tile coordinates whose pixels can be addressed with 32-bit coordinates.
constexpr std::int32_t MIN_TILE = INT32_MIN >> geom::TILE_SHIFT;
constexpr std::int32_t MAX_TILE = INT32_MAX >> geom::TILE_SHIFT;

bool meets(const Rect& a, const Rect& b) { return !Rect::intersect(a, b).is_empty(); }

// The distinct uniform tiles met during one translation, keyed by source tile identity.
class UniformTiles {
 public:
  explicit UniformTiles(std::size_t bpp) : bpp_(bpp) {}

  // Index of the listed uniform tile with the same pixel as `tile`, or -1 when `tile` is not uniform.
  long index_of(const TileRef& tile) {
    auto [it, inserted] = by_identity_.try_emplace(tile.get(), -1);
    if (!inserted) return it->second;
    std::span<const std::uint8_t> bytes = tile->bytes.span();
    std::span<const std::uint8_t> first = bytes.first(bpp_);
    if (!detail::tile_equals(bytes, detail::RowPattern(first))) return -1;
    for (std::size_t i = 0; i < listed_.size(); ++i)
      if (std::memcmp(listed_[i]->bytes.data(), first.data(), bpp_) == 0) return it->second = static_cast<long>(i);
    listed_.push_back(tile);
    return it->second = static_cast<long>(listed_.size() - 1);
  }

  const TileRef& listed(long index) const { return listed_[static_cast<std::size_t>(index)]; }

 private:
  std::size_t bpp_;
  std::vector<TileRef> listed_;
  std::unordered_map<const Tile*, long> by_identity_;
};

}  // namespace

Surface Surface::translated(std::int32_t dx, std::int32_t dy, const Rect& bounds) const {
  Surface out = new_(pixel_format);
  out.default_bytes = default_bytes;
  const std::int32_t tdx = dx >> geom::TILE_SHIFT, tdy = dy >> geom::TILE_SHIFT;

  if ((dx & 255) == 0 && (dy & 255) == 0) {
    // Whole tiles: the same tile objects under new coordinates. Map order is kept by the shift, so
    // inserting in map order is the stable sort with the later entry winning.
    for (const auto& [t, tile] : tiles) {
      if (!meets(t.rect(), bounds)) continue;
      TileCoord d{detail::sat_add(t.x, tdx), detail::sat_add(t.y, tdy)};
      // A tile pushed beyond the 32-bit pixel plane holds no addressable pixel; keeping it would give
      // tile rectangles that wrap around.
      if (d.x < MIN_TILE || d.x > MAX_TILE || d.y < MIN_TILE || d.y > MAX_TILE) continue;
      out.tiles.insert_or_assign(d, tile);
    }
    return out;
  }

  const Rect tb = detail::moved(bounds, dx, dy);
  std::set<TileCoord> destinations;
  for (const auto& [t, tile] : tiles) {
    if (!meets(t.rect(), bounds)) continue;
    Rect area = Rect::intersect(detail::moved(t.rect(), dx, dy), tb);
    detail::for_each_tile(area, [&](TileCoord d, const Rect&) { destinations.insert(d); });
  }

  const std::size_t bpp = pixel_format.bytes_per_pixel();
  const detail::RowPattern default_row(default_bytes);
  UniformTiles uniform(bpp);
  for (const TileCoord& d : destinations) {
    const Rect r = d.rect();
    const Rect s = detail::moved(r, detail::sat_neg(dx), detail::sat_neg(dy));

    // Uniform shortcut: a full source square inside the bounds, made wholly of stored tiles that
    // hold one and the same pixel, lands as that uniform tile (or as nothing when it is the default).
    if (s.width() == 256 && s.height() == 256 && detail::moved(s, dx, dy) == r && bounds.contains(s)) {
      bool all_stored = true;
      detail::for_each_tile(s, [&](TileCoord c, const Rect&) {
        all_stored = tiles.contains(c);
        return all_stored;
      });
      if (all_stored) {
        long index = -1;
        bool same = true;
        detail::for_each_tile(s, [&](TileCoord c, const Rect&) {
          long i = uniform.index_of(tiles.find(c)->second);
          same = i >= 0 && (index < 0 || i == index);
          index = i;
          return same;
        });
        if (same) {
          const TileRef& tile = uniform.listed(index);
          if (std::memcmp(tile->bytes.data(), default_bytes.data(), bpp) != 0) out.tiles.emplace(d, tile);
          continue;
        }
      }
    }

    // General case: assemble the destination tile from row spans of the source tiles under it.
    Tile fresh = detail::filled_tile(default_bytes);
    detail::for_each_tile(Rect::intersect(s, bounds), [&](TileCoord c, const Rect&) {
      auto it = tiles.find(c);
      if (it == tiles.end()) return;
      const Rect src_rect = c.rect();
      const Rect a = Rect::intersect(src_rect, s);
      // Destination span in 64 bits, clipped to the destination tile, so saturated edges can never
      // place a pixel outside it.
      const std::int64_t x0 = std::max<std::int64_t>(std::int64_t(a.x0) + dx, r.x0);
      const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(a.x1) + dx, r.x1);
      const std::int64_t y0 = std::max<std::int64_t>(std::int64_t(a.y0) + dy, r.y0);
      const std::int64_t y1 = std::min<std::int64_t>(std::int64_t(a.y1) + dy, r.y1);
      if (x0 >= x1 || y0 >= y1) return;
      const std::uint8_t* src = it->second->bytes.data();
      const std::size_t n = static_cast<std::size_t>(x1 - x0) * bpp;
      for (std::int64_t y = y0; y < y1; ++y) {
        const std::int64_t sx = x0 - dx, sy = y - dy;
        const std::size_t so = (std::size_t(sy - src_rect.y0) * 256 + std::size_t(sx - src_rect.x0)) * bpp;
        const std::size_t doff = (std::size_t(y - r.y0) * 256 + std::size_t(x0 - r.x0)) * bpp;
        std::memcpy(fresh.bytes.data() + doff, src + so, n);
      }
    });
    if (!detail::tile_equals(fresh.bytes.span(), default_row)) out.tiles.emplace(d, TileRef(std::move(fresh)));
  }
  return out;
}

}  // namespace raster
