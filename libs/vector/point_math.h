// Plane-vector arithmetic on geom::Point and the two evaluations of a cubic segment, shared by the
// outline builders of this library.
#pragma once

#include <array>
#include <cmath>
#include <utility>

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

// A cubic segment: start, start handle, end handle, end.
using Cubic = std::array<geom::Point, 4>;

// The point of the cubic at t in Bernstein form, each coordinate separately, terms in order.
inline geom::Point bezier(const Cubic& s, double t) {
  const double mt = 1 - t;
  const double b0 = mt * mt * mt, b1 = 3 * t * mt * mt, b2 = 3 * t * t * mt, b3 = t * t * t;
  return {b0 * s[0].x + b1 * s[1].x + b2 * s[2].x + b3 * s[3].x, b0 * s[0].y + b1 * s[1].y + b2 * s[2].y + b3 * s[3].y};
}

// The two parts of the cubic either side of t, by de Casteljau's construction; they meet at the point
// the construction gives for t.
inline std::pair<Cubic, Cubic> split(const Cubic& s, double t) {
  const geom::Point a = lerp(s[0], s[1], t), b = lerp(s[1], s[2], t), c = lerp(s[2], s[3], t);
  const geom::Point d = lerp(a, b, t), e = lerp(b, c, t);
  const geom::Point mid = lerp(d, e, t);
  return {Cubic{s[0], a, d, mid}, Cubic{mid, e, c, s[3]}};
}

}  // namespace vector::detail
