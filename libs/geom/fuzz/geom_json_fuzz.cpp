// Feeds arbitrary bytes to the JSON readers of Rect, Point, Size and Affine, from a parsed tree, from
// buffered content and straight from the text. Whatever reads must write and read back equal, and the
// operations on it must stay defined (the sanitizer build traps overflow and bad casts).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json_form.h"
#include "geom/geom.h"

namespace {

using base::json::Source;

template <class T>
void round_trip(const T& v) {
  // The readers refuse null and the text reader refuses out-of-range numbers: nothing non-finite gets in.
  if (base::json::first_non_finite(v)) std::abort();
  auto text = base::json::from_text<T>(base::json::to_text(v));
  if (!text || !(*text == v)) std::abort();
  for (Source s : {Source::Tree, Source::Buffered}) {
    auto tree = base::json::from_value<T>(base::json::to_value(v), s);
    if (!tree || !(*tree == v)) std::abort();
  }
  if (base::json::debug(v).empty()) std::abort();
}

void exercise(const geom::Rect& r) {
  const geom::Rect other{-300, 5, 1000, 1 << 20};
  const geom::Rect u = geom::Rect::union_(r, other), i = geom::Rect::intersect(r, other);
  if (!r.is_empty() && !u.contains(r)) std::abort();
  if (!i.is_empty() && !(r.contains(i) && other.contains(i))) std::abort();
  if (geom::to_string(r).empty()) std::abort();
  const std::uint64_t n = r.tile_count();
  if (n <= 4096) {
    auto tiles = r.tiles();
    if (tiles.size() != n) std::abort();
    for (const auto& t : tiles) {
      if (!geom::Rect::intersect(t.rect(), r).is_empty()) continue;
      std::abort();
    }
  }
  for (auto [x, y] : {std::pair{r.x0, r.y0}, {r.x1, r.y1}}) {
    // The last tile's rectangle ends at 2147483647 (saturated), so that one pixel lies outside it.
    auto t = geom::TileCoord::of_pixel(x, y);
    if (x < INT32_MAX && y < INT32_MAX && !t.rect().contains(x, y)) std::abort();
  }
}

void exercise(const geom::Affine& a) {
  auto inv = a.inverse();
  (void)geom::Affine::mul(a, a);
  (void)geom::Affine::then(a, inv.value_or(geom::Affine{}));
  (void)a.apply({1.5, -2});
}

void exercise(const geom::Point& p) {
  if (geom::to_string(p).empty()) std::abort();
}

void exercise(const geom::Size&) {}

void exercise(const geom::TileCoord& t) {
  // Tiles of pixel coordinates (-2^23 .. 2^23 - 1) own exact rectangles; others must still not overflow.
  const geom::Rect r = t.rect();
  if (t.x >= -(1 << 23) && t.x < (1 << 23) && r.x0 != t.x * 256) std::abort();
}

template <class T>
void read_all(const base::json::Value* tree, std::string_view text) {
  if (tree)
    for (Source s : {Source::Tree, Source::Buffered}) {
      auto v = base::json::from_value<T>(*tree, s);
      if (!v) {
        if (v.error().message.empty()) std::abort();
        continue;
      }
      round_trip(*v);
      exercise(*v);
    }
  auto t = base::json::from_text<T>(text);
  if (t) {
    round_trip(*t);
    exercise(*t);
  } else if (t.error().message.empty()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tree = base::json::parse(text);
  const base::json::Value* v = tree ? &*tree : nullptr;
  read_all<geom::Rect>(v, text);
  read_all<geom::Point>(v, text);
  read_all<geom::Size>(v, text);
  read_all<geom::Affine>(v, text);
  read_all<geom::TileCoord>(v, text);
  return 0;
}
