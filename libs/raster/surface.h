// The sparse tiled raster that holds every pixel of the editor: an unbounded plane of one pixel
// format, stored as shared copy-on-write tiles of 256 x 256 pixels over a default pixel.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "color/color.h"
#include "geom/geom.h"
#include "raster/tile.h"

namespace raster {

// Encodes the first min(channels, values.size()) samples of one pixel into `out`; the rest of `out`
// keeps its bytes. `out` must hold the samples written.
void encode_pixel(const color::PixelFormat& format, std::span<const float> values, std::span<std::uint8_t> out);

using TileEntry = std::pair<geom::TileCoord, TileRef>;

// The ordered map from tile coordinates to tiles of one surface. Copies share one tree until one of
// them changes, so that copying a surface, or a document of thousands of them, costs a reference
// count whatever the tile count.
//
// Reading, through a const or a non-const map alike, never changes anything, so any number of threads
// may read one map while copies of it live elsewhere; it hands out const iterators and references
// only. Changing goes through the named members below, each of which first makes the tree this map's
// own. An iterator taken before that (before a copy, say) still names its entry: `erase` and
// `emplace_hint` find the entry's key in the new tree rather than apply an iterator of the old one.
// Iterators and references stay valid until the map is next changed, as with the standard map.
class TileMap {
 public:
  using Map = std::map<geom::TileCoord, TileRef>;
  using key_type = Map::key_type;
  using mapped_type = Map::mapped_type;
  using value_type = Map::value_type;
  using size_type = Map::size_type;
  using iterator = Map::const_iterator;
  using const_iterator = Map::const_iterator;

  TileMap() = default;
  TileMap(std::initializer_list<value_type> entries) : tree_(std::make_shared<Map>(entries)) {}

  // ---- Reading ----
  const Map& map() const noexcept { return tree_ ? *tree_ : empty_map(); }
  const_iterator begin() const noexcept { return map().begin(); }
  const_iterator end() const noexcept { return map().end(); }
  const_iterator cbegin() const noexcept { return map().begin(); }
  const_iterator cend() const noexcept { return map().end(); }
  const_iterator find(const key_type& k) const { return map().find(k); }
  const mapped_type& at(const key_type& k) const { return map().at(k); }
  bool contains(const key_type& k) const { return map().contains(k); }
  size_type count(const key_type& k) const { return map().count(k); }
  size_type size() const noexcept { return map().size(); }
  bool empty() const noexcept { return map().empty(); }
  // Whether both maps are one shared tree (then they are equal without looking).
  bool shares_tree_with(const TileMap& other) const noexcept { return tree_ == other.tree_; }
  // Whether another map shares this one's tree.
  bool is_shared() const noexcept { return tree_ && tree_.use_count() > 1; }

  // Whether the tile stored at `k` is held by more than one holder: by another map, whether through a
  // tree shared with this one or a reference of its own, at another coordinate, or by a work list or
  // cache. Such a tile is never written in place; writes copy it first. False when nothing is stored
  // at `k`. Weak watchers do not count (they only make a write move the buffer to a new tile).
  bool held_by_many(const key_type& k) const;

  // ---- Changing: each makes the tree this map's own first ----
  template <class... A>
  std::pair<const_iterator, bool> try_emplace(const key_type& k, A&&... a) {
    return own().try_emplace(k, std::forward<A>(a)...);
  }
  template <class... A>
  std::pair<const_iterator, bool> emplace(A&&... a) {
    return own().emplace(std::forward<A>(a)...);
  }
  // `hint` may come from before the tree was made this map's own (it is then looked up by key).
  template <class... A>
  const_iterator emplace_hint(const_iterator hint, A&&... a) {
    Map& m = own_keeping(hint);
    return m.emplace_hint(hint, std::forward<A>(a)...);
  }
  template <class M>
  std::pair<const_iterator, bool> insert_or_assign(const key_type& k, M&& m) {
    return own().insert_or_assign(k, std::forward<M>(m));
  }
  // Removes the entry `it` names (which must be an entry of this map, not its end) and answers the
  // entry after it, so the usual erase-while-iterating loop works whether or not the tree was shared.
  const_iterator erase(const_iterator it);
  size_type erase(const key_type& k) { return own().erase(k); }
  // Removes the entry at `k` and hands over its tile (an empty handle when none was stored).
  TileRef take(const key_type& k);
  // The handle stored at `k`, for replacing its tile or for `TileRef::make_mut`; null when nothing is
  // stored there. Valid until the map next changes or is copied: a copy shares the handle again.
  TileRef* handle_mut(const key_type& k);
  void clear() noexcept { tree_.reset(); }

  template <class Pred>
  friend size_type erase_if(TileMap& m, Pred pred) {
    return std::erase_if(m.own(), pred);
  }

 private:
  static const Map& empty_map() noexcept {
    static const Map empty;
    return empty;
  }
  // The tree, made this map's alone first. Seeing a count of one, the acquire fence orders our changes
  // after the last reads of any copy that has since let go of it.
  Map& own();
  // As own, moving `pos` (an iterator of the tree before) into the tree after when they differ.
  Map& own_keeping(const_iterator& pos);

  std::shared_ptr<Map> tree_;  // null: no tiles
};

// A plane of pixels addressed by signed 32-bit coordinates, without bounds of its own. Where no tile
// is stored every pixel is the default pixel. Copying shares the tile map and so every tile; the map
// is copied when either copy changes it, and a tile only when written while someone else can see it.
//
// The fields are open: renderers and the native format walk `tiles`, and operations may insert
// finished tiles. Whoever inserts keeps every tile at Tile::byte_size(pixel_format) bytes; whoever
// writes a tile obtains it through tile_mut/try_tile_mut (or `tiles.handle_mut` and
// TileRef::make_mut), which copy a tile held by many first (TileMap::held_by_many).
//
// No lock: any number of threads may read one surface; a change needs exclusive access.
class Surface {
 public:
  color::PixelFormat pixel_format;
  // The encoded default pixel: exactly pixel_format.bytes_per_pixel() bytes.
  std::vector<std::uint8_t> default_bytes;
  TileMap tiles;

  // An 8-bit RGB surface without tiles and with an all-zero default pixel.
  Surface() : Surface(color::PixelFormat{}) {}
  // As new_.
  explicit Surface(const color::PixelFormat& format)
      : pixel_format(format), default_bytes(format.bytes_per_pixel(), 0) {}

  // No tiles; the default pixel is all zero bytes (transparent black with alpha).
  static Surface new_(const color::PixelFormat& format);
  // No tiles; the default pixel encoded from `values` (missing samples stay zero).
  static Surface with_default(const color::PixelFormat& format, std::span<const float> values);

  // The default pixel decoded: channels() floats.
  std::vector<float> default_pixel() const;

  // ---- Tiles ----

  // The bytes of the tile at `coord` for writing: a missing tile is created filled with the default
  // pixel, a shared or watched one is made this surface's own first. Valid until the next change.
  std::span<std::uint8_t> tile_mut(geom::TileCoord coord);
  // As tile_mut with fallible buffers; on OutOfMemory the surface is unchanged.
  std::expected<std::span<std::uint8_t>, AllocationError> try_tile_mut(geom::TileCoord coord);

  // A new shared tile filled with the pixel encoded from `values`; the surface is unchanged.
  TileRef solid_tile(std::span<const float> values) const;

  // Removes the tiles of `rect`'s tile range and returns them in walk order; coordinates without a
  // tile come with one fill tile (the default pixel) shared between them all.
  std::vector<TileEntry> take_tiles(const geom::Rect& rect);
  // As take_tiles, but every allocation is made first; on error nothing is removed.
  std::expected<std::vector<TileEntry>, AllocationError> try_take_tiles(const geom::Rect& rect);

  // Inserts each tile at its coordinate in sequence order, replacing what is there. Takes one pair,
  // or any range of pairs or of optional pairs (absent entries are skipped).
  void put_tiles(TileEntry entry);
  template <std::ranges::input_range R>
  void put_tiles(R&& entries);

  // Removes every tile whose pixels all equal the default pixel.
  void prune();

  // The smallest rectangle holding every pixel that differs from the default pixel; {0, 0, 0, 0}
  // when there is none.
  geom::Rect content_bounds() const;
  // The union of the stored tiles' rectangles, whatever their content; {0, 0, 0, 0} without tiles.
  geom::Rect tile_bounds() const;
  // Whether any tile of `rect`'s tile range is stored (false for an empty rectangle).
  bool has_tiles_in(const geom::Rect& rect) const;

  // Storage equality: formats, default pixels and tile maps, a tile equal when it is the same shared
  // tile or has equal bytes.
  friend bool operator==(const Surface& a, const Surface& b);

  // ---- Region access ----
  // Region buffers hold channels() normalised floats per pixel, rows top to bottom, pixels left to
  // right; interleaved buffers hold the pixels' bytes exactly as tiles store them.

  std::vector<float> read_region(const geom::Rect& rect) const;
  // Resizes `out` to the region buffer, reusing its storage.
  void read_region_into(const geom::Rect& rect, std::vector<float>& out) const;
  // TooLarge when the float count overflows or reaches 2^62, OutOfMemory when it cannot be had.
  std::expected<std::vector<float>, AllocationError> try_read_region(const geom::Rect& rect) const;

  // `values` must hold exactly channels() x width x height floats ("region data length mismatch").
  void write_region(const geom::Rect& rect, std::span<const float> values);
  // Fallible and all-or-nothing: a wrong value count gives LengthMismatch, an impossible size
  // TooLarge, a failed allocation OutOfMemory, each with the surface unchanged.
  std::expected<void, AllocationError> try_write_region(const geom::Rect& rect, std::span<const float> values);

  // Fills the first min(out.size(), channels()) floats with the pixel's samples.
  void read_pixel(std::int32_t x, std::int32_t y, std::span<float> out) const;
  // Takes the pixel's tile for writing (even with no values) and encodes the first
  // min(values.size(), channels()) values into the pixel.
  void write_pixel(std::int32_t x, std::int32_t y, std::span<const float> values);

  // Fills the rectangle with one colour (at least channels() values). Whole tiles covered share one
  // solid tile.
  void fill_rect(const geom::Rect& rect, std::span<const float> color);

  std::vector<std::uint8_t> to_interleaved(const geom::Rect& rect) const;
  // `bytes` must hold exactly bytes_per_pixel() x width x height ("interleaved length mismatch").
  void write_interleaved(const geom::Rect& rect, std::span<const std::uint8_t> bytes);
  static Surface from_interleaved(const color::PixelFormat& format, const geom::Rect& rect,
                                  std::span<const std::uint8_t> bytes);

  // out[i] = sample `channel` of pixel (start_x + i * step, y), decoded; a step below 1 counts as 1.
  void sample_row_strided(std::int32_t y, std::int32_t start_x, std::int32_t step, std::size_t channel,
                          std::span<float> out) const;
  // Channel 0 of pixel (x, y), decoded.
  float sample_channel(std::int32_t x, std::int32_t y) const;

  // ---- Translation ----

  // A copy whose pixels have moved by (dx, dy), carrying the source area `bounds` (normally the
  // content bounds). Reuses source tiles wherever it can and stores no tile equal to the default pixel.
  Surface translated(std::int32_t dx, std::int32_t dy, const geom::Rect& bounds) const;

  // ---- Conversion and RGBA exchange (convert.cpp) ----
  // RGBA is straight sRGB with alpha, not clamped; CMYK converts through the calling thread's current
  // CMYK space (color::convert). RGBA buffers hold one entry per pixel of the rectangle, rows top to
  // bottom; a buffer with fewer than width x height entries stops the program.

  // Pixel (x, y) as RGBA.
  std::array<float, 4> rgba(std::int32_t x, std::int32_t y) const;
  void read_rgba_into(const geom::Rect& rect, std::span<std::array<float, 4>> out) const;
  // As above into a flat buffer of four floats per pixel.
  void read_rgba_into(const geom::Rect& rect, std::span<float> out) const;
  // Each component clamped to 0..1 (NaN 0) and rounded half up to 8 bits, in the order r, g, b, a.
  void read_rgba8_into(const geom::Rect& rect, std::span<std::array<std::uint8_t, 4>> out) const;
  // As above into a flat buffer of four bytes per pixel.
  void read_rgba8_into(const geom::Rect& rect, std::span<std::uint8_t> out) const;

  // A new surface of `target` format with every pixel and the default pixel converted as convert_pixel
  // does. Each distinct tile is converted once, so tiles shared between coordinates stay shared.
  Surface convert(const color::PixelFormat& target) const;
  // As convert; OutOfMemory when a buffer cannot be had, with nothing kept of the partial result.
  std::expected<Surface, AllocationError> try_convert(const color::PixelFormat& target) const;

 private:
  void put_tile(geom::TileCoord coord, TileRef tile);
  // The bytes of a tile already stored at `coord` (null if none), for reading.
  const std::uint8_t* tile_data(geom::TileCoord coord) const;
};

template <std::ranges::input_range R>
void Surface::put_tiles(R&& entries) {
  using E = std::remove_cvref_t<std::ranges::range_reference_t<R>>;
  constexpr bool owned = !std::is_lvalue_reference_v<R> && !std::ranges::view<std::remove_cvref_t<R>>;
  for (auto&& e : entries) {
    if constexpr (std::is_same_v<E, std::optional<TileEntry>>) {
      if (!e) continue;
      if constexpr (owned) put_tile(e->first, std::move(e->second));
      else put_tile(e->first, e->second);
    } else {
      if constexpr (owned) put_tile(e.first, std::move(e.second));
      else put_tile(e.first, e.second);
    }
  }
}

// ---- Conversion and RGBA exchange (convert.cpp) ----
// Pixel values are a format's normalised channel values (colour channels in mode order, then alpha);
// RGBA is four floats r, g, b, a in sRGB terms, alpha 1 for formats without alpha. Nothing is clamped.

// One pixel to RGBA. `values` holds at least format.channels() floats, else the program stops.
std::array<float, 4> to_rgba(const color::PixelFormat& format, std::span<const float> values);
// RGBA to the format's channel values (channels() of them).
std::vector<float> from_rgba(const color::PixelFormat& format, const std::array<float, 4>& rgba);
// As from_rgba into the front of `out`, without allocating; answers channels(). Only the format's
// mode and alpha flag matter. A buffer of 5 fits every format; a shorter one than needed stops the
// program.
std::size_t from_rgba_into(const color::PixelFormat& format, const std::array<float, 4>& rgba, std::span<float> out);
// One pixel between formats: within one mode the colour values are copied (alpha added as 1 or
// dropped as needed); across modes it goes through RGBA.
std::vector<float> convert_pixel(const color::PixelFormat& src, const color::PixelFormat& dst,
                                 std::span<const float> values);

}  // namespace raster
