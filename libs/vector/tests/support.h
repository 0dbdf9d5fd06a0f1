// Small builders shared by the vector tests.
#pragma once

#include <tbb/task_arena.h>
#include <time.h>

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

// Processor seconds that `f` costs, run on the calling thread alone. Work budgets are held against this
// rather than the clock on the wall, which a busy machine (a parallel test run, say) stretches at will.
template <class F>
double cpu_seconds(F&& f) {
  tbb::task_arena one(1);
  timespec t0{}, t1{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
  one.execute([&] { f(); });
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
  return static_cast<double>(t1.tv_sec - t0.tv_sec) + 1e-9 * static_cast<double>(t1.tv_nsec - t0.tv_nsec);
}

inline Path path_of(std::initializer_list<Subpath> subs) {
  Path p;
  p.subpaths.assign(subs.begin(), subs.end());
  return p;
}

}  // namespace vtest
