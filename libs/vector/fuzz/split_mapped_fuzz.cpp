// Segments carried through a distortion whose coefficients come from the input (NaN and infinities
// included), at any depth limit.
#include <cmath>
#include <cstdint>
#include <vector>

#include "vector/fuzz/reader.h"
#include "vector/map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vfuzz::Reader in{data, size};
  vector::map::Segment s;
  for (auto& p : s) p = {in.number(), in.number()};
  double k[6];
  for (double& c : k) c = in.byte() & 1 ? in.raw() : (in.byte() - 128) / 1024.0;
  const std::uint32_t depth = in.byte() % 24;
  // A quadratic bend plus a swirl: non-linear enough to split, cheap enough to run often.
  auto warp = [&](geom::Point p) {
    const double r = std::hypot(p.x, p.y);
    const double a = k[4] * r;
    return geom::Point{p.x + k[0] * p.y * p.y + k[1] * std::cos(a) + k[5], p.y + k[2] * p.x * p.x + k[3] * std::sin(a)};
  };
  std::vector<vector::map::Segment> out;
  vector::map::split_mapped(s, warp, depth, out);
  return 0;
}
