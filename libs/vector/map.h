// Carrying cubic segments through a non-linear point mapping (a warp or another distortion): the
// segment is halved until its mapped control points follow the mapped curve within 0.1 px.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "doc/vector.h"
#include "geom/geom.h"

namespace vector::map {

using Segment = doc::vector::Segment;

// The largest distance, in pixels, between the mapped curve and the curve of the mapped control points
// that is still accepted.
inline constexpr double MAX_ERROR = 0.1;
// Deeper limits act as this one: a segment yields at most 2^16 pieces, and the recursion stays shallow
// whatever a caller asks for.
inline constexpr std::uint32_t MAX_DEPTH = 16;

// The point at t by de Casteljau's construction (repeated a + (b - a) t).
geom::Point casteljau(const Segment& s, double t);

// The two halves of the segment at t = 0.5, by de Casteljau's construction.
std::pair<Segment, Segment> halves(const Segment& s);

// Appends the mapped pieces of `s`, in curve order. The mapping is called as m(geom::Point) and returns
// a geom::Point. A mapping that gives NaN counts as missing the tolerance, so such a segment is split
// down to the depth limit.
template <class Map>
void split_mapped(const Segment& s, Map&& m, std::uint32_t depth, std::vector<Segment>& out) {
  depth = std::min(depth, MAX_DEPTH);
  const Segment q{m(s[0]), m(s[1]), m(s[2]), m(s[3])};
  bool fits = true;
  if (depth > 0) {
    for (double t : {0.25, 0.5, 0.75}) {
      const geom::Point a = m(casteljau(s, t));
      const geom::Point b = casteljau(q, t);
      const double err = std::hypot(a.x - b.x, a.y - b.y);
      if (!(err <= MAX_ERROR)) {
        fits = false;
        break;
      }
    }
  }
  if (fits) {
    out.push_back(q);
    return;
  }
  const auto [first, second] = halves(s);
  split_mapped(first, m, depth - 1, out);
  split_mapped(second, m, depth - 1, out);
}

}  // namespace vector::map
