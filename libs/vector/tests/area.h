// Reference coverage for the rasteriser tests: the exact area of a simple polygon inside each pixel, by
// clipping the polygon to the pixel square and taking the shoelace area.
#pragma once

#include <cmath>
#include <vector>

#include "geom/geom.h"

namespace vtest {

inline std::vector<geom::Point> clip_half(const std::vector<geom::Point>& in, int axis, double v, bool keep_below) {
  std::vector<geom::Point> out;
  const std::size_t n = in.size();
  auto coord = [&](const geom::Point& p) { return axis == 0 ? p.x : p.y; };
  auto inside = [&](const geom::Point& p) { return keep_below ? coord(p) <= v : coord(p) >= v; };
  for (std::size_t i = 0; i < n; ++i) {
    const geom::Point a = in[i], b = in[(i + 1) % n];
    const bool ia = inside(a), ib = inside(b);
    if (ia) out.push_back(a);
    if (ia != ib) {
      const double t = (v - coord(a)) / (coord(b) - coord(a));
      out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    }
  }
  return out;
}

inline double shoelace(const std::vector<geom::Point>& p) {
  double a = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const auto& u = p[i];
    const auto& w = p[(i + 1) % p.size()];
    a += u.x * w.y - w.x * u.y;
  }
  return a / 2;
}

// |area| of the simple polygon inside pixel (px, py).
inline double pixel_area(const std::vector<geom::Point>& poly, int px, int py) {
  auto p = clip_half(poly, 0, px, false);
  p = clip_half(p, 0, px + 1, true);
  p = clip_half(p, 1, py, false);
  p = clip_half(p, 1, py + 1, true);
  return std::fabs(shoelace(p));
}

}  // namespace vtest
