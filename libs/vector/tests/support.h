// Small builders shared by the vector tests.
#pragma once

#include <initializer_list>
#include <vector>

#include "doc/vector.h"
#include "vector/vector.h"

namespace vtest {

using doc::vector::Knot;
using doc::vector::Path;
using doc::vector::Subpath;
using geom::Point;

inline Knot corner(double x, double y) { return Knot{{x, y}, {x, y}, {x, y}, false}; }

inline Subpath poly(std::initializer_list<Point> pts, bool closed = true,
                    doc::vector::PathOp op = doc::vector::PathOp::Combine) {
  Subpath s;
  s.closed = closed;
  s.op = op;
  for (const Point& p : pts) s.knots.push_back(corner(p.x, p.y));
  return s;
}

inline Subpath rect_sub(double x0, double y0, double x1, double y1, doc::vector::PathOp op = doc::vector::PathOp::Combine) {
  return poly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true, op);
}

inline Path path_of(std::initializer_list<Subpath> subs) {
  Path p;
  p.subpaths.assign(subs.begin(), subs.end());
  return p;
}

}  // namespace vtest
