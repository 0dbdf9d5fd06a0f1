#include "vector/trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "support.h"
#include "vector/vector.h"

namespace {

using geom::Point;
using geom::Rect;
namespace trace = vector::trace;

// A mask of w x h samples from a predicate on the pixel centre.
template <class F>
std::vector<float> mask(int w, int h, F inside) {
  std::vector<float> m(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) m[static_cast<std::size_t>(y) * w + x] = inside(x + 0.5, y + 0.5) ? 1.0f : 0.0f;
  return m;
}

double signed_area(const std::vector<Point>& c) {
  double a = 0;
  for (std::size_t i = 0; i < c.size(); ++i) a += c[i].x * c[(i + 1) % c.size()].y - c[(i + 1) % c.size()].x * c[i].y;
  return a / 2;
}

TEST(Trace, EmptyMasks) {
  EXPECT_TRUE(trace::trace_mask(std::vector<float>(10, 1.0f), Rect{0, 0, 0, 10}, 0, 1).subpaths.empty());
  EXPECT_TRUE(trace::trace_mask(std::vector<float>(100, 0.4f), Rect{0, 0, 10, 10}, 0, 1).subpaths.empty());
  EXPECT_TRUE(trace::contours({}, Rect{0, 0, 5, 5}, 0).empty());
}

TEST(Trace, SingleSample) {
  const float one[] = {1};
  const auto c = trace::contours(one, Rect{0, 0, 1, 1}, 0);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0], (std::vector<Point>{{0.5, 0}, {0, 0.5}, {0.5, 1}, {1, 0.5}}));
  // Offset rectangles move the points with them.
  const auto moved = trace::contours(one, Rect{10, 20, 11, 21}, 0);
  EXPECT_EQ(moved[0][0], (Point{10.5, 20}));
}

// Two inside samples on one diagonal: the average of the four decides whether the middle joins them
// into one outline or keeps them apart, whichever diagonal it is.
TEST(Trace, SaddleCellsFollowTheAverage) {
  const struct {
    float tl, tr, bl, br;
    std::size_t contours;
  } cases[] = {
      {1.0f, 0.0f, 0.0f, 1.0f, 1},  // TL and BR inside, average 0.5: joined
      {0.6f, 0.0f, 0.0f, 0.6f, 2},  // average 0.3: apart
      {0.0f, 1.0f, 1.0f, 0.0f, 1},  // TR and BL inside, average 0.5: joined
      {0.0f, 0.6f, 0.6f, 0.0f, 2},
      {0.9f, 0.3f, 0.3f, 0.9f, 1},  // average exactly 0.6
  };
  for (const auto& c : cases) {
    const float m[] = {c.tl, c.tr, c.bl, c.br};
    const auto cs = trace::contours(m, Rect{0, 0, 2, 2}, 0);
    EXPECT_EQ(cs.size(), c.contours) << c.tl << " " << c.tr << " " << c.bl << " " << c.br;
    for (const auto& contour : cs) EXPECT_LT(signed_area(contour), 0);  // counter-clockwise on screen
  }
}

TEST(Trace, CrossingsInterpolate) {
  const struct {
    float a, b;
    double x;  // crossing between the centres at 0.5 and 1.5
  } cases[] = {{0.25f, 0.75f, 1.0}, {0.0f, 1.0f, 1.0}, {0.4f, 0.9f, 0.7}};
  for (const auto& c : cases) {
    const float m[] = {c.a, c.b};
    const auto cs = trace::contours(m, Rect{0, 0, 2, 1}, 0);
    ASSERT_EQ(cs.size(), 1u);
    bool found = false;
    for (const Point& p : cs[0])
      if (p.y == 0.5 && p.x < 1.5) {
        EXPECT_NEAR(p.x, c.x, 1e-6) << c.a << " " << c.b;
        found = true;
      }
    EXPECT_TRUE(found);
  }
}

TEST(Trace, HolesWindTheOtherWayAndStayEmpty) {
  const auto m = mask(20, 20, [](double x, double y) {
    const double d = std::hypot(x - 10, y - 10);
    return d < 8 && d > 4;
  });
  const auto cs = trace::contours(m, Rect{0, 0, 20, 20}, 0);
  ASSERT_EQ(cs.size(), 2u);
  EXPECT_LT(signed_area(cs[0]) * signed_area(cs[1]), 0);
  const auto path = trace::trace_mask(m, Rect{0, 0, 20, 20}, 0, 1);
  ASSERT_EQ(path.subpaths.size(), 2u);
  EXPECT_EQ(path.subpaths[0].op, doc::vector::PathOp::Combine);
  EXPECT_EQ(path.subpaths[1].op, doc::vector::PathOp::Join);
  const auto cov = vector::fill_rasterizer(path, 0.01).render(Rect{0, 0, 20, 20});
  EXPECT_EQ(cov[10 * 20 + 10], 0.0f);
  EXPECT_EQ(cov[10 * 20 + 3], 1.0f);
  EXPECT_EQ(cov[0], 0.0f);
}

TEST(Trace, FittingToleranceOfTraceMask) {
  const auto m = mask(30, 30, [](double x, double y) { return std::hypot(x - 15, y - 12) < 9; });
  const auto c = trace::contours(m, Rect{0, 0, 30, 30}, 0);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(trace::trace_mask(m, Rect{0, 0, 30, 30}, 0, 0).subpaths[0], trace::fit_closed(c[0], 0.05, 1.5));
  EXPECT_NE(trace::trace_mask(m, Rect{0, 0, 30, 30}, 0, 0).subpaths[0], trace::fit_closed(c[0], 0.06, 1.5));
  EXPECT_EQ(trace::trace_mask(m, Rect{0, 0, 30, 30}, 0, 2).subpaths[0], trace::fit_closed(c[0], 1.0, 1.5));
}

// A mask shorter than its rectangle reads the missing samples as outside, never past its end.
TEST(Trace, ShortMasksReadMissingSamplesAsOutside) {
  std::vector<float> full(16, 0.0f);
  std::fill_n(full.begin(), 6, 1.0f);
  const std::vector<float> part(6, 1.0f);
  EXPECT_EQ(trace::contours(part, Rect{0, 0, 4, 4}, 0), trace::contours(full, Rect{0, 0, 4, 4}, 0));
  EXPECT_EQ(trace::trace_mask(part, Rect{0, 0, 4, 4}, 0, 1), trace::trace_mask(full, Rect{0, 0, 4, 4}, 0, 1));
  // With an inside outside value, missing samples are inside too.
  std::vector<float> inside_full(16, 1.0f);
  inside_full[2] = 0;
  const std::vector<float> three{1, 1, 0};
  EXPECT_EQ(trace::contours(three, Rect{0, 0, 4, 4}, 1), trace::contours(inside_full, Rect{0, 0, 4, 4}, 1));
  // A huge rectangle with a few samples costs the samples, not the rectangle.
  std::size_t huge = 0;
  EXPECT_LT(vtest::cpu_seconds([&] { huge = trace::contours(three, Rect{0, 0, 2000000000, 2000000000}, 0).size(); }), 2.0);
  EXPECT_EQ(huge, 1u);
  EXPECT_EQ(trace::contours(three, Rect{-5, -5, 2000000000, 7}, 1).size(), 1u);
}

TEST(Trace, Walk) {
  const std::vector<Point> l{{0, 0}, {3, 0}, {3, 4}};
  EXPECT_EQ(trace::walk(l, 0, true, false, 5), (Point{3, 2}));
  EXPECT_EQ(trace::walk(l, 0, true, false, 50), (Point{3, 4}));
  EXPECT_EQ(trace::walk(l, 2, false, false, 50), (Point{0, 0}));
  EXPECT_EQ(trace::walk(l, 2, false, false, 1), (Point{3, 3}));
  const std::vector<Point> sq{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  EXPECT_EQ(trace::walk(sq, 1, true, true, 100), (Point{1, 0}));
  EXPECT_EQ(trace::walk(sq, 0, false, true, 1.5), (Point{0.5, 1}));
}

TEST(Trace, CornersOfASquare) {
  std::vector<Point> sq;
  for (int i = 0; i < 4; ++i) sq.push_back({static_cast<double>(i), 0});
  for (int i = 0; i < 4; ++i) sq.push_back({4, static_cast<double>(i)});
  for (int i = 0; i < 4; ++i) sq.push_back({4.0 - i, 4});
  for (int i = 0; i < 4; ++i) sq.push_back({0, 4.0 - i});
  EXPECT_EQ(trace::corners(sq, true, 1.5), (std::vector<std::size_t>{0, 4, 8, 12}));
  // Open: the ends are never corners.
  EXPECT_EQ(trace::corners(sq, false, 1.5), (std::vector<std::size_t>{4, 8, 12}));
}

TEST(Trace, FitCubicPieces) {
  const std::vector<Point> two{{0, 0}, {9, 0}};
  std::vector<trace::Piece> out;
  trace::fit_cubic(two, {0, 1}, {0, -1}, 0.01, 0, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], (trace::Piece{Point{0, 0}, Point{0, 3}, Point{9, -3}, Point{9, 0}}));
  const double u[] = {0, 1};
  EXPECT_EQ(trace::max_error(two, out[0], u), (std::pair<std::size_t, double>{1, 0.0}));

  // Points on a quarter circle fit one piece within a pixel.
  std::vector<Point> arc;
  for (int i = 0; i <= 30; ++i) {
    const double a = std::numbers::pi / 2 * i / 30;
    arc.push_back({100 * std::cos(a), 100 * std::sin(a)});
  }
  out.clear();
  trace::fit_cubic(arc, {0, 1}, {1, 0}, 1.0, 0, out);
  EXPECT_EQ(out.size(), 1u);
  // A sharp kink cannot: the run is split, pieces in order and joined.
  std::vector<Point> kink;
  for (int i = 0; i <= 20; ++i) kink.push_back({static_cast<double>(i), i < 10 ? 0.0 : (i - 10) * 3.0});
  out.clear();
  trace::fit_cubic(kink, {1, 0}, {-0.3, -0.95}, 0.01, 0, out);
  ASSERT_GT(out.size(), 1u);
  for (std::size_t i = 0; i + 1 < out.size(); ++i) EXPECT_EQ(out[i][3], out[i + 1][0]);
  EXPECT_EQ(out.back()[3], kink.back());
}

TEST(Trace, FitTraceToleranceAndCounts) {
  std::vector<Point> wave;
  for (int i = 0; i < 300; ++i) wave.push_back({i * 0.5, 20 * std::sin(i * 0.03)});
  const auto nan_fit = trace::fit_trace(wave, false, std::nan(""));
  EXPECT_EQ(nan_fit, trace::fit_trace(wave, false, 2));
  EXPECT_EQ(trace::fit_trace(wave, false, 0.01), trace::fit_trace(wave, false, 0.1));
  EXPECT_EQ(trace::fit_trace(wave, false, 1000), trace::fit_trace(wave, false, 100));
  ASSERT_TRUE(nan_fit.has_value());
  EXPECT_FALSE(nan_fit->closed);

  EXPECT_FALSE(trace::fit_trace({}, false, 1).has_value());
  const std::vector<Point> one{{1, 1}, {1.1, 1}, {std::nan(""), 5}, {1e9, 0}};
  EXPECT_FALSE(trace::fit_trace(one, false, 1).has_value());
  const std::vector<Point> two{{0, 0}, {10, 0}, {10.1, 0}};
  EXPECT_FALSE(trace::fit_trace(two, true, 1).has_value());
}

TEST(Trace, NearlyStraightOpenTraceIsOneStraightPiece) {
  std::vector<Point> pts;
  for (int i = 0; i <= 30; ++i) pts.push_back({i * 1.0, (i % 2) * 0.3});
  const auto sp = trace::fit_trace(pts, false, 1);
  ASSERT_TRUE(sp.has_value());
  ASSERT_EQ(sp->knots.size(), 2u);
  const auto& a = sp->knots[0];
  const auto& b = sp->knots[1];
  EXPECT_EQ(a.anchor, (Point{0, 0}));
  EXPECT_EQ(b.anchor, (Point{30, 0}));
  EXPECT_EQ(a.out_ctrl, (Point{10, 0}));
  EXPECT_EQ(b.in_ctrl, (Point{20, 0}));
  EXPECT_EQ(a.in_ctrl, a.anchor);
  EXPECT_EQ(b.out_ctrl, b.anchor);
}

TEST(Trace, ClosedTraceFitsAClosedSubpath) {
  std::vector<Point> circle;
  for (int i = 0; i < 200; ++i) {
    const double a = 2 * std::numbers::pi * i / 200;
    circle.push_back({50 + 40 * std::cos(a), 50 + 40 * std::sin(a)});
  }
  const auto sp = trace::fit_trace(circle, true, 0.5);
  ASSERT_TRUE(sp.has_value());
  EXPECT_TRUE(sp->closed);
  for (const auto& k : sp->knots) {
    EXPECT_TRUE(k.smooth);
    EXPECT_NEAR(std::hypot(k.anchor.x - 50, k.anchor.y - 50), 40, 0.5);
  }
  // Long traces are thinned to about 4096 points.
  std::vector<Point> longer;
  for (int i = 0; i < 100000; ++i) longer.push_back({i * 0.01, std::sin(i * 0.0001) * 30});
  EXPECT_TRUE(trace::fit_trace(longer, false, 0.5).has_value());
}

}  // namespace
