// Geometry value types passed everywhere: integer pixel rectangles, float points, integer sizes, 2 x 3
// affine matrices and the coordinates of the 256 x 256 pixel tiles of surfaces.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json_form.h"

namespace geom {

inline constexpr std::int32_t TILE_SIZE = 256;
inline constexpr int TILE_SHIFT = 8;

struct TileCoord;

// A half-open integer pixel rectangle: x0 <= x < x1, y0 <= y < y1; empty when x0 >= x1 or y0 >= y1.
// Nothing normalises an empty rectangle; operations with no area to report answer {0, 0, 0, 0}.
struct Rect {
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;

  // The far edges saturate at the 32-bit range rather than wrap.
  static constexpr Rect from_origin_size(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    auto edge = [](std::int32_t o, std::int32_t len) {
      return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(o) + len, INT32_MIN, INT32_MAX));
    };
    return Rect{x, y, edge(x, w), edge(y, h)};
  }

  constexpr bool is_empty() const { return x0 >= x1 || y0 >= y1; }
  // Meaningful for non-empty rectangles only; computed in 64 bits so extreme edges cannot overflow.
  constexpr std::int64_t width() const { return std::int64_t(x1) - x0; }
  constexpr std::int64_t height() const { return std::int64_t(y1) - y0; }
  constexpr std::int64_t area() const { return is_empty() ? 0 : width() * height(); }
  constexpr bool contains(std::int32_t x, std::int32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
  // Whether `inner` lies inside this rectangle (edge for edge).
  constexpr bool contains(const Rect& inner) const {
    return x0 <= inner.x0 && y0 <= inner.y0 && inner.x1 <= x1 && inner.y1 <= y1;
  }

  // Bounding box of the non-empty operands; an empty operand never enlarges the other.
  static constexpr Rect union_(const Rect& a, const Rect& b) {
    if (!a.is_empty() && !b.is_empty())
      return Rect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
    return a.is_empty() ? b : a;
  }
  constexpr Rect union_with(const Rect& b) const { return union_(*this, b); }
  // Overlap of the two; empty when they do not overlap (callers test emptiness).
  static constexpr Rect intersect(const Rect& a, const Rect& b) {
    return Rect{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  }
  constexpr Rect intersect_with(const Rect& b) const { return intersect(*this, b); }

  // The tiles the rectangle touches, row by row (y outer, x inner); none for an empty rectangle.
  std::vector<TileCoord> tiles() const;
  // Number of tiles `tiles()` yields, without building the list.
  std::uint64_t tile_count() const;

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
  double x = 0;
  double y = 0;
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend constexpr bool operator==(const Size&, const Size&) = default;
};

// A 2 x 3 matrix mapping (x, y) to (m0 x + m2 y + m4, m1 x + m3 y + m5).
struct Affine {
  std::array<double, 6> m{1, 0, 0, 1, 0, 0};

  static constexpr Affine identity() { return Affine{}; }
  static constexpr Affine translate(double tx, double ty) { return Affine{{1, 0, 0, 1, tx, ty}}; }
  static constexpr Affine scale(double sx, double sy) { return Affine{{sx, 0, 0, sy, 0, 0}}; }

  // a x b: maps a point by b first, then by a.
  static Affine mul(const Affine& a, const Affine& b);
  // The matrix that applies a first and b afterwards.
  static Affine then(const Affine& a, const Affine& b) { return mul(b, a); }
  // None when |det| < 1e-12 or the determinant is not a number.
  std::optional<Affine> inverse() const;
  Point apply(Point p) const { return Point{m[0] * p.x + m[2] * p.y + m[4], m[1] * p.x + m[3] * p.y + m[5]}; }

  friend constexpr bool operator==(const Affine&, const Affine&) = default;
};

// Index of one tile: the pixel (px, py) lies in tile (px >> 8, py >> 8). Ordered by x, then y.
struct TileCoord {
  std::int32_t x = 0;
  std::int32_t y = 0;

  static constexpr TileCoord of_pixel(std::int32_t px, std::int32_t py) { return {px >> TILE_SHIFT, py >> TILE_SHIFT}; }
  // The offset of a pixel coordinate within its tile, 0..255 (negative coordinates included).
  static constexpr std::int32_t offset_of(std::int32_t p) { return p & (TILE_SIZE - 1); }
  // The tile's pixel rectangle. The near edge is the index shifted left by 8 (bits shifted out are lost,
  // as for any shift); the far edge adds 256 to it, saturating at the largest 32-bit value, so the last
  // tile of the coordinate range ends at 2147483647 instead of wrapping round.
  constexpr Rect rect() const {
    auto edge = [](std::int32_t t) {
      auto lo = static_cast<std::int32_t>(static_cast<std::uint32_t>(t) << TILE_SHIFT);
      std::int32_t hi = lo > INT32_MAX - TILE_SIZE ? INT32_MAX : lo + TILE_SIZE;
      return std::pair<std::int32_t, std::int32_t>(lo, hi);
    };
    auto [ax, bx] = edge(x);
    auto [ay, by] = edge(y);
    return Rect{ax, ay, bx, by};
  }

  friend constexpr auto operator<=>(const TileCoord&, const TileCoord&) = default;
  friend constexpr bool operator==(const TileCoord&, const TileCoord&) = default;
};

// Diagnostic text: Rect { x0: 0, y0: 0, x1: 256, y1: 256 }, Point { x: 1.5, y: 2.0 }.
std::string to_string(const Rect& r);
std::string to_string(const Point& p);

}  // namespace geom

template <>
struct std::hash<geom::TileCoord> {
  std::size_t operator()(const geom::TileCoord& c) const noexcept {
    return std::hash<std::uint64_t>()((std::uint64_t(std::uint32_t(c.x)) << 32) | std::uint32_t(c.y));
  }
};

namespace base::json {

template <>
struct Form<geom::Rect> : RecordForm<geom::Rect> {
  static constexpr std::string_view name = "Rect";
  static constexpr auto fields = std::make_tuple(field<&geom::Rect::x0>("x0"), field<&geom::Rect::y0>("y0"),
                                                 field<&geom::Rect::x1>("x1"), field<&geom::Rect::y1>("y1"));
};

template <>
struct Form<geom::Point> : RecordForm<geom::Point> {
  static constexpr std::string_view name = "Point";
  static constexpr auto fields = std::make_tuple(field<&geom::Point::x>("x"), field<&geom::Point::y>("y"));
};

template <>
struct Form<geom::Size> : RecordForm<geom::Size> {
  static constexpr std::string_view name = "Size";
  static constexpr auto fields =
      std::make_tuple(field<&geom::Size::width>("width"), field<&geom::Size::height>("height"));
};

template <>
struct Form<geom::Affine> : RecordForm<geom::Affine> {
  static constexpr std::string_view name = "Affine";
  static constexpr auto fields = std::make_tuple(field<&geom::Affine::m>("m"));
};

template <>
struct Form<geom::TileCoord> : RecordForm<geom::TileCoord> {
  static constexpr std::string_view name = "TileCoord";
  static constexpr auto fields = std::make_tuple(field<&geom::TileCoord::x>("x"), field<&geom::TileCoord::y>("y"));
};

}  // namespace base::json
