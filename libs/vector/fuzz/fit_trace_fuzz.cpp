// Freehand traces, with NaN, infinite and huge points, into corner detection and curve fitting.
#include <cstdint>
#include <vector>

#include "vector/fuzz/reader.h"
#include "vector/trace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vfuzz::Reader in{data, size};
  const bool closed = in.byte() & 1;
  const double tolerance = in.byte() & 1 ? in.raw() : in.byte() / 16.0;
  std::vector<geom::Point> points;
  while (!in.empty() && points.size() < 20000) points.push_back({in.number(), in.number()});
  (void)vector::trace::fit_trace(points, closed, tolerance);
  if (points.size() >= 2 && points.size() < 2000) {
    (void)vector::trace::corners(points, closed, 1.5);
    std::vector<vector::trace::Piece> pieces;
    vector::trace::fit_cubic(points, {1, 0}, {-1, 0}, 0.25, 0, pieces);
  }
  return 0;
}
