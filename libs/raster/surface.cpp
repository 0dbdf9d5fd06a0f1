#include "raster/surface.h"

#include <algorithm>
#include <cstring>

#include "raster/internal.h"

namespace raster {

using geom::Rect;
using geom::TileCoord;

void encode_pixel(const color::PixelFormat& format, std::span<const float> values, std::span<std::uint8_t> out) {
  std::size_t n = std::min(format.channels(), values.size());
  if (n * color::bytes(format.sample) > out.size()) detail::contract_failure("pixel buffer too short for its samples");
  for (std::size_t i = 0; i < n; ++i) color::write_sample(out, format.sample, i, values[i]);
}

// ---- TileMap ----

bool TileMap::held_by_many(const key_type& k) const {
  if (!tree_) return false;
  auto it = tree_->find(k);
  if (it == tree_->end()) return false;
  // A tree shared with another map holds each of its tiles for every map that shares it, though the
  // tile's own count says one.
  return tree_.use_count() > 1 || it->second.use_count() > 1;
}

TileMap::Map& TileMap::own() {
  if (!tree_) {
    tree_ = std::make_shared<Map>();
  } else if (tree_.use_count() > 1) {
    tree_ = std::make_shared<Map>(*tree_);
  } else {
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  return *tree_;
}

TileMap::Map& TileMap::own_keeping(const_iterator& pos) {
  // The old tree stays alive here until `pos` has been read, whoever else lets go of it meanwhile.
  const std::shared_ptr<Map> before = tree_;
  Map& m = own();
  if (&m != before.get()) {
    const bool at_end = !before || pos == before->cend();
    pos = at_end ? m.cend() : m.find(pos->first);
  }
  return m;
}

TileMap::const_iterator TileMap::erase(const_iterator it) {
  Map& m = own_keeping(it);
  if (it == m.cend()) detail::contract_failure("erase of a tile map's end");
  return m.erase(it);
}

TileRef TileMap::take(const key_type& k) {
  if (!contains(k)) return TileRef();
  auto node = own().extract(k);
  return std::move(node.mapped());
}

TileRef* TileMap::handle_mut(const key_type& k) {
  if (!contains(k)) return nullptr;
  return &own().find(k)->second;
}

// ---- Surface ----

Surface Surface::new_(const color::PixelFormat& format) { return Surface(format); }

Surface Surface::with_default(const color::PixelFormat& format, std::span<const float> values) {
  Surface s = new_(format);
  encode_pixel(format, values, s.default_bytes);
  return s;
}

std::vector<float> Surface::default_pixel() const {
  std::vector<float> out(pixel_format.channels());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = color::read_sample(default_bytes, pixel_format.sample, i);
  return out;
}

std::span<std::uint8_t> Surface::tile_mut(TileCoord coord) {
  if (!tiles.contains(coord)) {
    TileRef fresh(detail::filled_tile(default_bytes));
    std::span<std::uint8_t> bytes = fresh.make_mut().bytes.span();  // the single holder: nothing copied
    tiles.insert_or_assign(coord, std::move(fresh));
    return bytes;
  }
  if (tiles.held_by_many(coord)) {
    TileRef copy(Tile{TileBytes::copy_of(tiles.at(coord)->bytes.span())});
    std::span<std::uint8_t> bytes = copy.make_mut().bytes.span();
    tiles.insert_or_assign(coord, std::move(copy));
    return bytes;
  }
  // Held here alone; make_mut still copies should a watcher have taken a strong reference meanwhile,
  // and moves the buffer away from watchers.
  return tiles.handle_mut(coord)->make_mut().bytes.span();
}

std::expected<std::span<std::uint8_t>, AllocationError> Surface::try_tile_mut(TileCoord coord) {
  auto stored = tiles.find(coord);
  if (stored == tiles.end() || tiles.held_by_many(coord)) {
    std::expected<Tile, AllocationError> tile = Tile{};
    if (stored == tiles.end()) {
      tile = Tile::try_filled(pixel_format, default_bytes);
    } else if (auto copy = TileBytes::try_copy_of(stored->second->bytes.span())) {
      tile = Tile{std::move(*copy)};
    } else {
      tile = std::unexpected(copy.error());
    }
    if (!tile) return std::unexpected(tile.error());
    TileRef fresh(std::move(*tile));
    std::span<std::uint8_t> bytes = fresh.make_mut().bytes.span();
    tiles.insert_or_assign(coord, std::move(fresh));
    return bytes;
  }
  auto tile = tiles.handle_mut(coord)->try_make_mut();
  if (!tile) return std::unexpected(tile.error());
  return (*tile)->bytes.span();
}

TileRef Surface::solid_tile(std::span<const float> values) const {
  std::vector<std::uint8_t> pixel(pixel_format.bytes_per_pixel(), 0);
  encode_pixel(pixel_format, values, pixel);
  return TileRef(detail::filled_tile(pixel));
}

std::vector<TileEntry> Surface::take_tiles(const Rect& rect) {
  std::vector<TileEntry> out;
  out.reserve(rect.tile_count());
  TileRef fill;
  detail::for_each_tile(rect, [&](TileCoord c, const Rect&) {
    if (TileRef stored = tiles.take(c)) {
      out.emplace_back(c, std::move(stored));
      return;
    }
    if (!fill) fill = TileRef(detail::filled_tile(default_bytes));
    out.emplace_back(c, fill);
  });
  return out;
}

std::expected<std::vector<TileEntry>, AllocationError> Surface::try_take_tiles(const Rect& rect) {
  std::vector<TileEntry> out;
  const std::uint64_t count = rect.tile_count();
  if (auto err = detail::try_reserve(out, count)) return std::unexpected(*err);
  // Look for a gap before removing anything, so that the fill tile is had or the call fails cleanly.
  bool gap = false;
  if (count > tiles.size()) {
    gap = true;  // more coordinates than stored tiles
  } else {
    detail::for_each_tile(rect, [&](TileCoord c, const Rect&) {
      gap = !tiles.contains(c);
      return !gap;
    });
  }
  TileRef fill;
  if (gap) {
    auto tile = Tile::try_filled(pixel_format, default_bytes);
    if (!tile) return std::unexpected(tile.error());
    fill = TileRef(std::move(*tile));
  }
  detail::for_each_tile(rect, [&](TileCoord c, const Rect&) {
    if (TileRef stored = tiles.take(c)) out.emplace_back(c, std::move(stored));
    else out.emplace_back(c, fill);
  });
  return out;
}

void Surface::put_tile(TileCoord coord, TileRef tile) {
  // Cheap guard of the tile-size invariant: a wrong-sized tile would let later writes run off its end.
  if (!tile || tile->bytes.size() != Tile::byte_size(pixel_format))
    detail::contract_failure("tile does not match the surface's pixel format");
  tiles.insert_or_assign(coord, std::move(tile));
}

void Surface::put_tiles(TileEntry entry) { put_tile(entry.first, std::move(entry.second)); }

void Surface::prune() {
  const detail::RowPattern row(default_bytes);
  erase_if(tiles, [&](const auto& kv) { return detail::tile_equals(kv.second->bytes.span(), row); });
}

Rect Surface::content_bounds() const {
  if (tiles.empty()) return Rect{};
  std::int32_t min_x = INT32_MAX, max_x = INT32_MIN, min_y = INT32_MAX, max_y = INT32_MIN;
  for (const auto& [c, t] : tiles) {
    min_x = std::min(min_x, c.x);
    max_x = std::max(max_x, c.x);
    min_y = std::min(min_y, c.y);
    max_y = std::max(max_y, c.y);
  }
  // Outer rings first: they decide the bounds, and inner tiles then mostly fall inside and are skipped.
  struct Entry {
    std::int64_t ring;
    TileCoord coord;
    const Tile* tile;
  };
  std::vector<Entry> order;
  order.reserve(tiles.size());
  for (const auto& [c, t] : tiles) {
    std::int64_t ring = std::min({std::int64_t(c.x) - min_x, std::int64_t(max_x) - c.x, std::int64_t(c.y) - min_y,
                                  std::int64_t(max_y) - c.y});
    order.push_back(Entry{ring, c, t.get()});
  }
  // Ties stay in map order, which is coordinate order (a plain sort with that tie-break, as clang flags
  // the temporary buffer of libstdc++'s stable sort).
  std::sort(order.begin(), order.end(),
            [](const Entry& a, const Entry& b) { return a.ring < b.ring || (a.ring == b.ring && a.coord < b.coord); });

  Rect bounds{};
  for (const Entry& e : order) {
    Rect r = e.coord.rect();
    if (!bounds.is_empty() && bounds.contains(r)) continue;
    auto local = e.tile->content_bounds(default_bytes);
    if (!local) continue;
    auto add = [](std::int32_t base, std::uint16_t off) {
      return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(base) + off, INT32_MAX));
    };
    Rect moved{add(r.x0, (*local)[0]), add(r.y0, (*local)[1]), add(r.x0, (*local)[2]), add(r.y0, (*local)[3])};
    bounds = Rect::union_(bounds, moved);
  }
  return bounds;
}

Rect Surface::tile_bounds() const {
  Rect bounds{};
  for (const auto& [c, t] : tiles) bounds = Rect::union_(bounds, c.rect());
  return bounds;
}

bool Surface::has_tiles_in(const Rect& rect) const {
  if (rect.is_empty()) return false;
  // The answer only depends on whether a stored coordinate lies in the tile range, so a range larger
  // than the map is answered from the map rather than by looking up every coordinate.
  if (rect.tile_count() > tiles.size()) {
    const std::int32_t tx0 = rect.x0 >> geom::TILE_SHIFT, tx1 = (rect.x1 - 1) >> geom::TILE_SHIFT;
    const std::int32_t ty0 = rect.y0 >> geom::TILE_SHIFT, ty1 = (rect.y1 - 1) >> geom::TILE_SHIFT;
    return std::any_of(tiles.begin(), tiles.end(), [&](const auto& kv) {
      return kv.first.x >= tx0 && kv.first.x <= tx1 && kv.first.y >= ty0 && kv.first.y <= ty1;
    });
  }
  bool found = false;
  detail::for_each_tile(rect, [&](TileCoord c, const Rect&) {
    found = tiles.contains(c);
    return !found;
  });
  return found;
}

bool operator==(const Surface& a, const Surface& b) {
  if (a.pixel_format != b.pixel_format || a.default_bytes != b.default_bytes || a.tiles.size() != b.tiles.size())
    return false;
  // Identity first: a surface and its copy share their tile map, or at least every tile, and compare
  // without reading a pixel.
  if (a.tiles.shares_tree_with(b.tiles)) return true;
  return std::equal(a.tiles.begin(), a.tiles.end(), b.tiles.begin(), [](const auto& x, const auto& y) {
    return x.first == y.first && (x.second == y.second || x.second->bytes == y.second->bytes);
  });
}

const std::uint8_t* Surface::tile_data(TileCoord coord) const {
  auto it = tiles.find(coord);
  return it == tiles.end() ? nullptr : it->second->bytes.data();
}

}  // namespace raster
