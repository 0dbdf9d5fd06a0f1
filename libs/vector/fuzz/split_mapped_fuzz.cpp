// Segments carried through a distortion whose coefficients come from the input (NaN and infinities
// included), at any depth limit, checked for an unbroken chain of pieces.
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
  // Oracle: the pieces run from the mapped start to the mapped end, each beginning where the one before
  // ends (bit for bit: both are the mapping of one split point), at most two per level of depth.
  auto same = [](geom::Point a, geom::Point b) {
    auto eq = [](double u, double v) { return u == v || (std::isnan(u) && std::isnan(v)); };
    return eq(a.x, b.x) && eq(a.y, b.y);
  };
  if (out.empty() || out.size() > (std::size_t{1} << std::min(depth, vector::map::MAX_DEPTH))) __builtin_trap();
  if (!same(out.front()[0], warp(s[0])) || !same(out.back()[3], warp(s[3]))) __builtin_trap();
  for (std::size_t i = 1; i < out.size(); ++i)
    if (!same(out[i - 1][3], out[i][0])) __builtin_trap();
  // A translation (no bend, no swirl) of a modest segment keeps it whole.
  bool modest = true;
  for (const auto& p : s) modest = modest && std::fabs(p.x) < 1e6 && std::fabs(p.y) < 1e6;
  for (double c : {k[1], k[5]}) modest = modest && std::fabs(c) < 1e6;
  if (modest && k[0] == 0 && k[2] == 0 && k[3] == 0 && k[4] == 0 && out.size() != 1) __builtin_trap();
  return 0;
}
