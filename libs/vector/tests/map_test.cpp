#include "vector/map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using geom::Point;
using vector::map::Segment;
using vector::map::split_mapped;

const Segment line{Point{0, 0}, Point{10, 0}, Point{20, 0}, Point{30, 0}};
const Segment curve{Point{0, 0}, Point{0, 40}, Point{60, 40}, Point{60, 0}};

TEST(SplitMapped, AffineMappingsNeverSplit) {
  for (auto m : {+[](Point p) { return Point{p.x + 7, p.y - 3}; }, +[](Point p) { return Point{2 * p.x, 3 * p.y}; },
                 +[](Point p) { return Point{0.6 * p.x - 0.8 * p.y, 0.8 * p.x + 0.6 * p.y}; }}) {
    std::vector<Segment> out;
    split_mapped(curve, m, 10, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0][3], m(curve[3]));
  }
}

TEST(SplitMapped, BendingWarpSplitsUntilClose) {
  auto bend = [](Point p) { return Point{p.x, p.y + 0.02 * p.x * p.x}; };
  std::vector<Segment> out;
  split_mapped(line, bend, 12, out);
  ASSERT_GT(out.size(), 1u);
  // The pieces join end to end and follow the mapped curve within 0.1 px at their sample points.
  EXPECT_EQ(out.front()[0], bend(line[0]));
  EXPECT_EQ(out.back()[3], bend(line[3]));
  for (std::size_t i = 0; i + 1 < out.size(); ++i) EXPECT_EQ(out[i][3], out[i + 1][0]);
  for (const Segment& s : out)
    for (double t : {0.25, 0.5, 0.75}) {
      const Point q = vector::map::casteljau(s, t);
      EXPECT_LE(std::fabs(q.y - 0.02 * q.x * q.x), 0.11);
    }
}

TEST(SplitMapped, DepthZeroMapsTheControlPoints) {
  auto bend = [](Point p) { return Point{p.x, p.y + 0.02 * p.x * p.x}; };
  std::vector<Segment> out;
  split_mapped(line, bend, 0, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], (Segment{bend(line[0]), bend(line[1]), bend(line[2]), bend(line[3])}));
}

TEST(SplitMapped, ErrorOfExactlyTheToleranceDoesNotSplit) {
  // Shifting every point except the curve's own samples keeps control points, but moves the sample at
  // t = 0.5 (x = 15) by exactly 0.1.
  auto shift = [](Point p) { return p.x == 15 ? Point{p.x, p.y + 0.1} : p; };
  std::vector<Segment> out;
  split_mapped(line, shift, 5, out);
  EXPECT_EQ(out.size(), 1u);
  auto more = [](Point p) { return p.x == 15 ? Point{p.x, p.y + 0.10000001} : p; };
  out.clear();
  split_mapped(line, more, 1, out);
  EXPECT_EQ(out.size(), 2u);
}

TEST(SplitMapped, NanMappingSplitsToTheDepthLimit) {
  auto bad = [](Point) { return Point{std::numeric_limits<double>::quiet_NaN(), 0}; };
  std::vector<Segment> out;
  split_mapped(curve, bad, 5, out);
  EXPECT_EQ(out.size(), 32u);
  // A limit beyond the cap is held to it.
  out.clear();
  split_mapped(curve, bad, 1000000, out);
  EXPECT_EQ(out.size(), std::size_t{1} << vector::map::MAX_DEPTH);
}

}  // namespace
