#include "vector/flatten.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "support.h"
#include "vector/vector.h"

namespace {

using namespace vtest;
using doc::vector::ShapeStroke;
using vector::flatten::flatten_path;
using vector::flatten::flatten_subpath;
using vector::flatten::is_straight;
using vector::flatten::pieces;
using vector::flatten::Segment;
using vector::flatten::validate_shape;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::string message(const Path& p, const std::optional<ShapeStroke>& s = std::nullopt) {
  auto r = validate_shape(p, s);
  return r ? std::string(*r) : std::string("ok");
}

// An open subpath of straight segments: n knots one pixel apart.
Subpath straight_run(std::size_t n, double y = 0) {
  Subpath s;
  for (std::size_t i = 0; i < n; ++i) s.knots.push_back(corner(static_cast<double>(i), y));
  return s;
}

TEST(ShapeLimits, KnotAndSubpathCounts) {
  Path ok;
  for (int i = 0; i < 4096; ++i) ok.subpaths.push_back(straight_run(1, i));
  EXPECT_EQ(message(ok), "ok");

  Path knots = ok;
  knots.subpaths[0].knots.push_back(corner(1, 0));
  EXPECT_EQ(message(knots), "shape path exceeds 4096 knots/subpaths");

  Path subpaths = ok;
  subpaths.subpaths.push_back(Subpath{});
  EXPECT_EQ(message(subpaths), "shape path exceeds 4096 knots/subpaths");
}

TEST(ShapeLimits, Coordinates) {
  const struct {
    double v;
    bool ok;
  } cases[] = {{1000000, true}, {-1000000, true}, {1000000.5, false}, {inf, false}, {-inf, false}, {nan, false}};
  for (const auto& c : cases) {
    for (int field = 0; field < 3; ++field) {
      Path p = path_of({rect_sub(0, 0, 10, 10)});
      Knot& k = p.subpaths[0].knots[1];
      (field == 0 ? k.anchor : field == 1 ? k.in_ctrl : k.out_ctrl).y = c.v;
      EXPECT_EQ(message(p), c.ok ? "ok" : "shape coordinates must be finite and within ±1000000 px") << c.v;
    }
  }
}

TEST(ShapeLimits, StraightPathEstimateIsSubpathsPlusSegments) {
  Path p = path_of({straight_run(10), rect_sub(0, 0, 5, 5), Subpath{}});
  const auto b = vector::flatten::check_path(p);
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->points, 3u + 9u + 4u);
  EXPECT_DOUBLE_EQ(b->control_length, 9 + 20);  // retracted handles: the chords alone
}

TEST(ShapeLimits, PointEstimateBoundary) {
  // A curve whose piece count at the shape tolerance is known, repeated, topped up with straight
  // segments to reach an exact estimate.
  const Segment curve{Point{0, 0}, Point{0, 300}, Point{300, 300}, Point{300, 0}};
  ASSERT_FALSE(is_straight(curve));
  const std::uint32_t per = pieces(curve, 0.01);
  ASSERT_GT(per, 50u);
  auto build = [&](std::uint64_t target) {
    Path p;
    Subpath s;
    s.knots.push_back(corner(0, 0));
    std::uint64_t est = 1;
    double x = 0;
    while (est + per <= target) {
      s.knots.back().out_ctrl = {x, 300};
      Knot k = corner(x + 300, 0);
      k.in_ctrl = {x + 300, 300};
      s.knots.push_back(k);
      x += 300;
      est += per;
      if (s.knots.size() == 4000) {
        p.subpaths.push_back(s);
        s = Subpath{};
        s.knots.push_back(corner(0, 0));
        est += 1;
        x = 0;
      }
    }
    while (est < target) {
      x += 1;
      s.knots.push_back(corner(x, 0));
      est += 1;
    }
    p.subpaths.push_back(s);
    return p;
  };
  EXPECT_EQ(message(build(100000)), "ok");
  EXPECT_EQ(message(build(100001)), "shape tessellation exceeds 100000 points");
}

TEST(ShapeLimits, StrokeChecksFollowThePathChecks) {
  const Path p = path_of({rect_sub(0, 0, 10, 10)});
  ShapeStroke s;
  s.opacity = 7;
  EXPECT_EQ(message(p, s), "stroke opacity must be between 0 and 100%");
  Path bad = p;
  bad.subpaths[0].knots[0].anchor.x = nan;
  EXPECT_EQ(message(bad, s), "shape coordinates must be finite and within ±1000000 px");

  ShapeStroke many;
  many.dashes.assign(33, 1.0f);
  EXPECT_EQ(message(p, many), "dash pattern must contain at most 32 finite lengths between 0 and 10000 widths");
  ShapeStroke empty;
  empty.width = 123;
  EXPECT_EQ(message(p, empty), "ok");
}

TEST(ShapeLimits, DashBudget) {
  // 4000 px of control polygon with a 0.02-width pattern: 200000 dash periods at width 1.
  const Path p = path_of({rect_sub(0, 0, 1000, 1000)});
  ShapeStroke s;
  s.dashes = {0.01f, 0.01f};
  s.width = 0;
  EXPECT_EQ(message(p, s), "ok");
  s.width = 1;
  EXPECT_EQ(message(p, s), "dash pattern is too dense for this path (100000 step budget)");
  s.width = 100;
  EXPECT_EQ(message(p, s), "ok");
}

TEST(Flatten, StraightTest) {
  const struct {
    Segment s;
    bool straight;
  } cases[] = {
      {{Point{0, 0}, Point{3, 0}, Point{7, 0}, Point{10, 0}}, true},           // handles on the chord
      {{Point{0, 0}, Point{0, 0}, Point{10, 0}, Point{10, 0}}, true},          // retracted
      {{Point{0, 0}, Point{-1, 0}, Point{7, 0}, Point{10, 0}}, false},         // behind the start
      {{Point{0, 0}, Point{3, 0}, Point{10.5, 0}, Point{10, 0}}, false},       // beyond the end
      {{Point{0, 0}, Point{3, 1e-6}, Point{7, 0}, Point{10, 0}}, false},       // off the line
      {{Point{5, 5}, Point{5, 5}, Point{5, 5}, Point{5, 5}}, true},            // a point
      {{Point{5, 5}, Point{8, 5}, Point{8, 8}, Point{5, 5}}, false},           // a loop
      {{Point{0, 0}, Point{nan, 0}, Point{7, 0}, Point{10, 0}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_straight(c.s), c.straight) << c.s[1].x << " " << c.s[2].x;
}

TEST(Flatten, Pieces) {
  EXPECT_EQ(pieces({Point{0, 0}, Point{1, 0}, Point{2, 0}, Point{3, 0}}, 0.01), 1u);
  EXPECT_EQ(pieces({Point{0, 0}, Point{0, 1e6}, Point{1e6, 1e6}, Point{1e6, 0}}, 1e-9), 65536u);
  EXPECT_EQ(pieces({Point{0, 0}, Point{nan, 0}, Point{1, 1}, Point{2, 0}}, 0.01), 1u);
  // A NaN tolerance falls back to the 0.1 % bound, which a tiny tolerance also reaches.
  const Segment s{Point{0, 0}, Point{0, 10}, Point{10, 10}, Point{10, 0}};
  EXPECT_EQ(pieces(s, nan), pieces(s, 0.03));
  // n = ceil(sqrt(0.75 M / tau)): M = |(10, -10)| (second differences), tau = 0.01.
  EXPECT_EQ(pieces(s, 0.01), static_cast<std::uint32_t>(std::ceil(std::sqrt(0.75 * std::sqrt(200.0) / 0.01))));
}

TEST(Flatten, ClosedRectangleHasFourAnchorPoints) {
  const auto pl = flatten_subpath(rect_sub(0, 0, 10, 5), 0.01);
  ASSERT_EQ(pl.points.size(), 4u);
  EXPECT_EQ(pl.points[3], (Point{0, 5}));
  EXPECT_EQ(pl.anchors, (std::vector<bool>{true, true, true, true}));
  EXPECT_TRUE(pl.closed);
}

TEST(Flatten, CurveSamplesAndAnchors) {
  Subpath s = poly({{0, 0}, {10, 0}}, false);
  s.knots[0].out_ctrl = {0, 10};
  s.knots[1].in_ctrl = {10, 10};
  const auto pl = flatten_subpath(s, 0.01);
  const std::uint32_t n = pieces({Point{0, 0}, Point{0, 10}, Point{10, 10}, Point{10, 0}}, 0.01);
  ASSERT_EQ(pl.points.size(), n + 1);
  EXPECT_TRUE(pl.anchors.front());
  EXPECT_TRUE(pl.anchors.back());
  for (std::size_t i = 1; i + 1 < pl.points.size(); ++i) EXPECT_FALSE(pl.anchors[i]);
  EXPECT_NEAR(pl.points[n / 2].y, 7.5, 0.05);
  EXPECT_EQ(pl.points.back(), (Point{10, 0}));
}

TEST(Flatten, CollinearHandlesGiveTheEndPointAlone) {
  Subpath s = poly({{0, 0}, {10, 0}}, false);
  s.knots[0].out_ctrl = {2, 0};
  s.knots[1].in_ctrl = {8, 0};
  EXPECT_EQ(flatten_subpath(s, 0.01).points.size(), 2u);
}

TEST(Flatten, LoopIsKeptAndZeroLengthSegmentMarksAnchor) {
  Subpath loop = poly({{5, 5}, {5, 5}}, false);
  loop.knots[0].out_ctrl = {15, 5};
  loop.knots[1].in_ctrl = {15, 15};
  const auto pl = flatten_subpath(loop, 0.01);
  EXPECT_GT(pl.points.size(), 10u);
  EXPECT_TRUE(pl.anchors.back());

  // (0,0) -> (10,0) -> (10,0): the repeated knot adds no point but marks the sample as an anchor.
  Subpath z = poly({{0, 0}, {10, 0}, {10, 0}}, false);
  const auto pz = flatten_subpath(z, 0.01);
  ASSERT_EQ(pz.points.size(), 2u);
  EXPECT_TRUE(pz.anchors[1]);
}

TEST(Flatten, EmptyAndSingleKnot) {
  EXPECT_TRUE(flatten_subpath(Subpath{}, 0.01).points.empty());
  EXPECT_EQ(flatten_subpath(poly({{3, 4}}), 0.01).points, (std::vector<Point>{{3, 4}}));
  const auto all = flatten_path(path_of({Subpath{}, poly({{3, 4}})}), 0.01);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(all[0].points.empty());
}

// Paths from files and masks get the same limits as command input before anything is flattened.
TEST(Flatten, PathsBeyondTheLimitsFlattenToNothing) {
  Path many;
  many.subpaths.push_back(straight_run(5000));
  EXPECT_TRUE(flatten_path(many, 0.01).empty());
  EXPECT_TRUE(flatten_subpath(many.subpaths[0], 0.01).points.empty());

  // Few knots, but each curve spans the coordinate range at the finest tolerance: far more points than
  // the estimate allows.
  Subpath huge = poly({{-1e6, -1e6}, {1e6, 1e6}, {-1e6, 1e6}, {1e6, -1e6}, {-1e6, -1e6}, {1e6, 1e6}, {-1e6, 1e6}}, true);
  for (auto& k : huge.knots) {
    k.out_ctrl = {k.anchor.x, -k.anchor.y};
    k.in_ctrl = {-k.anchor.x, k.anchor.y};
  }
  EXPECT_EQ(message(path_of({huge})), "shape tessellation exceeds 100000 points");
  EXPECT_TRUE(flatten_path(path_of({huge}), 0.0001).empty());
  EXPECT_TRUE(flatten_subpath(huge, 0.0001).points.empty());

  Path bad = path_of({rect_sub(0, 0, 1, 1)});
  bad.subpaths[0].knots[2].in_ctrl.x = inf;
  EXPECT_TRUE(flatten_path(bad, 0.01).empty());
}

// The limit check bounds what flattening really makes at the tolerance asked, not only at the shape
// tolerance: fifteen tall curves fit 100,000 points at 0.01 px and ten times that at the finest.
TEST(Flatten, LimitCheckBoundsThePointsAtEveryTolerance) {
  Subpath tall;
  for (int k = 0; k <= 15; ++k) {
    const double x = 100.0 * k;
    tall.knots.push_back(Knot{{x, 0}, {x, 540000}, {x, 540000}, false});
  }
  const Path path = path_of({tall});
  ASSERT_EQ(message(path), "ok");
  for (double tolerance : {1.0, 0.01, 0.001, 0.0001, 0.0, nan}) {
    std::size_t points = 0;
    for (const auto& line : flatten_path(path, tolerance)) points += line.points.size();
    EXPECT_LE(points, vector::flatten::MAX_POINTS) << tolerance;
    EXPECT_LE(flatten_subpath(tall, tolerance).points.size(), vector::flatten::MAX_POINTS) << tolerance;
    EXPECT_LE(vector::fill_rasterizer(path, tolerance).edges.size(), vector::flatten::MAX_POINTS) << tolerance;
  }
  std::size_t at_shape_tolerance = 0;
  for (const auto& line : flatten_path(path, vector::flatten::SHAPE_TOLERANCE)) at_shape_tolerance += line.points.size();
  EXPECT_GT(at_shape_tolerance, 90000u);
}

}  // namespace
