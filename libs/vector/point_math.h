// Plane-vector arithmetic on geom::Point, shared by the outline builders of this library.
#pragma once

#include <cmath>

#include "geom/geom.h"

namespace vector::detail {

inline geom::Point add(geom::Point a, geom::Point b) { return {a.x + b.x, a.y + b.y}; }
inline geom::Point sub(geom::Point a, geom::Point b) { return {a.x - b.x, a.y - b.y}; }
inline geom::Point mul(geom::Point a, double s) { return {a.x * s, a.y * s}; }
inline double dot(geom::Point a, geom::Point b) { return a.x * b.x + a.y * b.y; }
inline double len(geom::Point a) { return std::hypot(a.x, a.y); }
inline double dist(geom::Point a, geom::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
inline geom::Point lerp(geom::Point a, geom::Point b, double t) { return add(a, mul(sub(b, a), t)); }
// The direction of a, or (0, 0) for a vector too short to have one.
inline geom::Point unit(geom::Point a) {
  const double l = len(a);
  return l > 1e-12 ? geom::Point{a.x / l, a.y / l} : geom::Point{0, 0};
}

}  // namespace vector::detail
