#include "vector/raster.h"

#include <gtest/gtest.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "area.h"
#include "support.h"

namespace {

using doc::vector::FillRule;
using doc::vector::PathOp;
using geom::Point;
using geom::Rect;
using vector::raster::Rasterizer;
using vector::raster::Ring;

Rasterizer one(std::vector<Ring> rings, FillRule rule = FillRule::NonZero, bool inverted = false) {
  Rasterizer r(inverted);
  r.add_component(rings, PathOp::Combine, rule);
  return r;
}

Ring square(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }
Ring reversed(Ring r) {
  std::reverse(r.begin(), r.end());
  return r;
}

float at(const vector::raster::Coverage& c, const Rect& r, int x, int y) {
  return c[static_cast<std::size_t>((y - r.y0) * r.width() + (x - r.x0))];
}

TEST(Rasterizer, UnitSquareAndQuarters) {
  const Rect r{0, 0, 5, 5};
  const auto a = one({square(2, 2, 3, 3)}).render(r);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(at(a, r, x, y), x == 2 && y == 2 ? 1.0f : 0.0f) << x << "," << y;
  const auto b = one({square(0.5, 0.5, 1.5, 1.5)}).render(r);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(at(b, r, x, y), x < 2 && y < 2 ? 0.25f : 0.0f) << x << "," << y;
}

TEST(Rasterizer, Triangle) {
  const Rect r{0, 0, 5, 5};
  const auto c = one({{{0, 0}, {4, 0}, {0, 4}}}).render(r);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      const float want = x + y < 3 ? 1.0f : (x + y == 3 ? 0.5f : 0.0f);
      EXPECT_EQ(at(c, r, x, y), want) << x << "," << y;
    }
}

TEST(Rasterizer, FillRulesAndOrientation) {
  const Rect r{0, 0, 6, 1};
  const Ring a = square(0, 0, 4, 1), b = square(2, 0, 6, 1);
  const struct {
    Ring second;
    FillRule rule;
    float overlap;
  } cases[] = {{b, FillRule::NonZero, 1}, {reversed(b), FillRule::NonZero, 0}, {b, FillRule::EvenOdd, 0}};
  for (const auto& c : cases) {
    const auto v = one({a, c.second}, c.rule).render(r);
    EXPECT_EQ(v, (vector::raster::Coverage{1, 1, c.overlap, c.overlap, 1, 1}));
  }
}

TEST(Rasterizer, ComponentOperations) {
  const Rect r{0, 0, 6, 1};
  const Ring a = square(0, 0, 4, 1), b = square(2, 0, 6, 1);
  const struct {
    PathOp op;
    vector::raster::Coverage want;
  } cases[] = {
      {PathOp::Combine, {1, 1, 1, 1, 1, 1}},   {PathOp::Join, {1, 1, 1, 1, 1, 1}},
      {PathOp::Subtract, {1, 1, 0, 0, 0, 0}},  {PathOp::Intersect, {0, 0, 1, 1, 0, 0}},
      {PathOp::Exclude, {1, 1, 0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    for (PathOp first : {PathOp::Combine, PathOp::Subtract, PathOp::Intersect}) {
      Rasterizer ras;
      ras.add_component(std::vector<Ring>{a}, first, FillRule::NonZero);
      ras.add_component(std::vector<Ring>{b}, c.op, FillRule::NonZero);
      EXPECT_EQ(ras.all_combine, c.op == PathOp::Combine);
      EXPECT_EQ(ras.render(r), c.want) << int(c.op) << " after " << int(first);
    }
  }
}

TEST(Rasterizer, Inversion) {
  const Rect r{-2, -2, 8, 8};
  const auto plain = one({{{0.5, 0.5}, {4, 1}, {2, 5}}}).render(r);
  const auto inv = one({{{0.5, 0.5}, {4, 1}, {2, 5}}}, FillRule::NonZero, true).render(r);
  ASSERT_EQ(plain.size(), inv.size());
  for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_NEAR(inv[i], 1 - plain[i], 1e-6) << i;
  EXPECT_EQ(inv.front(), 1.0f);
  EXPECT_EQ(inv.back(), 1.0f);
  // Without any edge an inverted rasteriser covers everything.
  EXPECT_EQ(Rasterizer(true).render(Rect{0, 0, 2, 2}), (vector::raster::Coverage{1, 1, 1, 1}));
}

TEST(Rasterizer, BowTieIsSplitAtTheCrossing) {
  const Rect r{0, 0, 4, 4};
  const auto c = one({{{0, 0}, {4, 4}, {4, 0}, {0, 4}}}).render(r);
  const std::vector<Point> left{{0, 0}, {2, 2}, {0, 4}}, right{{4, 0}, {4, 4}, {2, 2}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_NEAR(at(c, r, x, y), vtest::pixel_area(left, x, y) + vtest::pixel_area(right, x, y), 1e-6) << x << "," << y;
}

TEST(Rasterizer, ExactAreaOfRandomStarPolygons) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> rad(2, 15), jitter(-0.3, 0.3);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<Point> poly;
    const int n = 5 + trial;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * std::numbers::pi * (i + 0.5 + jitter(rng)) / n;
      const double rr = rad(rng);
      poly.push_back({16.3 + rr * std::cos(a), 15.7 + rr * std::sin(a)});
    }
    const Rect r{0, 0, 33, 32};
    const auto c = one({poly}, trial % 2 ? FillRule::EvenOdd : FillRule::NonZero).render(r);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 33; ++x) ASSERT_NEAR(at(c, r, x, y), vtest::pixel_area(poly, x, y), 2e-6) << x << "," << y;
  }
}

TEST(Rasterizer, NonFiniteCoordinatesDropOnlyTheirSegments) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Rasterizer r;
  r.add_component(std::vector<Ring>{{{0, 0}, {4, 0}, {nan, 2}, {4, 4}, {0, 4}}}, PathOp::Combine, FillRule::NonZero);
  // The two segments touching the NaN point are gone; the right edge of the square with them.
  EXPECT_EQ(r.edges.size(), 1u);
  EXPECT_EQ(*r.bounds, (vector::raster::Box{0, 0, 4, 4}));
}

TEST(Rasterizer, HorizontalSegmentsAndSinglePoints) {
  Rasterizer r;
  r.add_component(std::vector<Ring>{{{0, 3}, {10, 3}}}, PathOp::Combine, FillRule::NonZero);
  EXPECT_TRUE(r.edges.empty());
  EXPECT_EQ(*r.bounds, (vector::raster::Box{0, 3, 10, 3}));
  // A ring of one point adds nothing, yet its component takes part: intersecting with it leaves nothing.
  Rasterizer s;
  s.add_component(std::vector<Ring>{square(0, 0, 2, 2)}, PathOp::Combine, FillRule::NonZero);
  s.add_component(std::vector<Ring>{{{1, 1}}}, PathOp::Intersect, FillRule::NonZero);
  EXPECT_FALSE(s.bounds->max_x > 2);
  EXPECT_EQ(s.render(Rect{0, 0, 2, 2}), (vector::raster::Coverage{0, 0, 0, 0}));
}

TEST(Rasterizer, ThresholdAndClamp) {
  // A sliver of area 1e-7 is dropped; many overlapping edges never push a pixel above 1.
  EXPECT_EQ(one({square(0, 0, 1e-7, 1)}).render(Rect{0, 0, 1, 1}), (vector::raster::Coverage{0}));
  // A strip whose height is the float nearest 0.000001, which lies below it, covers nothing; the next
  // float up is kept. (The strip spans the pixel sideways, so its area is its height exactly.)
  const double below = static_cast<double>(0.000001f), above = static_cast<double>(std::nextafter(0.000001f, 1.0f));
  ASSERT_LT(below, 0.000001);
  EXPECT_EQ(one({square(-10, 0.5, 10, 0.5 + below)}).render(Rect{0, 0, 1, 1}), (vector::raster::Coverage{0}));
  EXPECT_EQ(one({square(-10, 0.5, 10, 0.5 + above)}).render(Rect{0, 0, 1, 1}),
            (vector::raster::Coverage{static_cast<float>(above)}));
  std::vector<Ring> many;
  for (int i = 0; i < 50; ++i) many.push_back(square(0.1 * (i % 7), 0.013 * i, 3 + 0.07 * i, 3.3));
  for (float v : one(many).render(Rect{0, 0, 4, 4})) {
    EXPECT_LE(v, 1.0f);
    EXPECT_GE(v, 0.0f);
  }
}

TEST(Rasterizer, RegionsBeyondTheRectangle) {
  const auto c = one({square(-10.5, 0, 2.5, 1)}).render(Rect{0, 0, 4, 1});
  EXPECT_EQ(c, (vector::raster::Coverage{1, 1, 0.5, 0}));
  const auto d = one({square(1.25, 0, 100, 1)}).render(Rect{0, 0, 4, 1});
  EXPECT_EQ(d, (vector::raster::Coverage{0, 0.75, 1, 1}));
  // A slanted edge starting left of the rectangle.
  const auto e = one({{{-2, 0}, {2, 0}, {2, 1}, {-1, 1}}}).render(Rect{0, 0, 2, 1});
  EXPECT_EQ(e, (vector::raster::Coverage{1, 1}));
}

TEST(Rasterizer, EmptyRectangles) {
  const Rasterizer r = one({square(0, 0, 5, 5)});
  EXPECT_TRUE(r.render(Rect{3, 0, 3, 5}).empty());
  EXPECT_TRUE(r.render(Rect{3, 0, 1, 5}).empty());
  EXPECT_TRUE(r.render(Rect{0, 2, 5, 2}).empty());
}

// A polygon with many crossings: a star polygon over a jittered circle.
Ring crossing_star(int n, int step, double cx, double cy, double radius, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> j(0.85, 1.0);
  Ring out;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * ((i * step) % n) / n;
    const double rr = radius * j(rng);
    out.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
  }
  return out;
}

TEST(Rasterizer, ParallelBandsGiveExactlyTheSequentialPixels) {
  Rasterizer r;
  r.add_component(std::vector<Ring>{crossing_star(301, 97, 400, 300, 290, 3)}, PathOp::Combine, FillRule::NonZero);
  r.add_component(std::vector<Ring>{square(100.3, 120.7, 520.2, 400.1)}, PathOp::Exclude, FillRule::EvenOdd);
  for (const Rect& rect : {Rect{0, 0, 2000, 33}, Rect{-17, 5, 803, 611}, Rect{0, 0, 100000, 32}, Rect{0, 0, 256, 256}}) {
    const auto par = r.render(rect);
    std::vector<float> seq(par.size());
    r.render_into(rect, seq);
    ASSERT_EQ(par.size(), seq.size());
    EXPECT_TRUE(std::equal(par.begin(), par.end(), seq.begin())) << rect.x1 << "x" << rect.y1;
  }
}

// Every entry point gives the same values: into a buffer of garbage, into one of zeros (which writes
// only what is not 0), and through render; rows above, below and beside the outline included.
TEST(Rasterizer, ZeroedOutputGivesTheSameValues) {
  Rasterizer subtracted;
  subtracted.add_component(std::vector<Ring>{square(3.5, 10.25, 30, 20)}, PathOp::Combine, FillRule::NonZero);
  subtracted.add_component(std::vector<Ring>{square(10, 12, 12.5, 40)}, PathOp::Subtract, FillRule::NonZero);
  const struct {
    Rasterizer r;
    Rect rect;
  } cases[] = {
      {one({crossing_star(31, 7, 20, 30, 12, 4)}), Rect{-3, -10, 50, 60}},
      {one({crossing_star(31, 7, 20, 30, 12, 4)}, FillRule::EvenOdd, true), Rect{-3, -10, 50, 60}},
      {one({square(5, 5, 6, 6)}, FillRule::NonZero, true), Rect{0, 0, 9, 9}},
      {one({square(5.5, 50.5, 6, 56)}), Rect{0, 0, 9, 40}},  // entirely below the rectangle
      {one({square(5.5, -50.5, 6, -6)}), Rect{0, 0, 9, 40}},  // entirely above it
      {subtracted, Rect{0, 0, 40, 45}},
      {Rasterizer(), Rect{0, 0, 4, 4}},
  };
  for (const auto& c : cases) {
    const std::size_t n = static_cast<std::size_t>(c.rect.width()) * static_cast<std::size_t>(c.rect.height());
    std::vector<float> garbage(n, 0.37f), zeros(n, 0.0f);
    c.r.render_into(c.rect, garbage);
    c.r.render_into_zeroed(c.rect, zeros);
    const auto rendered = c.r.render(c.rect);
    EXPECT_EQ(garbage, zeros);
    EXPECT_TRUE(std::equal(rendered.begin(), rendered.end(), zeros.begin(), zeros.end()));
  }
}

// Long chains of operations: pixel-aligned rectangles make every pixel all in or all out, so the result
// can be folded per pixel centre by hand.
TEST(Rasterizer, ChainsOfOperations) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> coord(0, 12), opd(0, 4);
  for (int trial = 0; trial < 20; ++trial) {
    const int n = 2 + trial * 3;
    std::vector<std::array<int, 4>> boxes;
    std::vector<PathOp> ops;
    Rasterizer r(trial % 3 == 0);
    for (int i = 0; i < n; ++i) {
      int x0 = coord(rng), x1 = coord(rng), y0 = coord(rng), y1 = coord(rng);
      if (x0 > x1) std::swap(x0, x1);
      if (y0 > y1) std::swap(y0, y1);
      boxes.push_back({x0, y0, x1, y1});
      ops.push_back(static_cast<PathOp>(opd(rng)));
      r.add_component(std::vector<Ring>{square(x0, y0, x1, y1)}, ops.back(), FillRule::NonZero);
    }
    const auto c = r.render(Rect{0, 0, 12, 12});
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        auto in = [&](int i) { return x >= boxes[i][0] && x < boxes[i][2] && y >= boxes[i][1] && y < boxes[i][3]; };
        bool l = in(0);
        for (int i = 1; i < n; ++i) {
          switch (ops[i]) {
            case PathOp::Combine:
            case PathOp::Join: l = l || in(i); break;
            case PathOp::Subtract: l = l && !in(i); break;
            case PathOp::Intersect: l = l && in(i); break;
            case PathOp::Exclude: l = l != in(i); break;
          }
        }
        if (r.inverted) l = !l;
        ASSERT_EQ(c[y * 12 + x], l ? 1.0f : 0.0f) << "trial " << trial << " at " << x << "," << y;
      }
  }
}

// United components are swept: each edge contributes once per run of constant toggle, with crossings as
// swaps of neighbours. Adding an empty component with another operation sends the same geometry through
// the strip recursion, so the two engines can be held against each other on tangled input.
// Each case twice: with the sweep's order in an array, as rows of few edges keep it, and in the tree.
class RasterizerOrders : public ::testing::TestWithParam<std::size_t> {
 protected:
  vector::raster::detail::SweepArrayLimit limit{GetParam()};
};
INSTANTIATE_TEST_SUITE_P(ArrayAndTree, RasterizerOrders, ::testing::Values(std::size_t{4096}, std::size_t{0}));

TEST_P(RasterizerOrders, SweepAgreesWithTheStripRecursion) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> u(-3, 43), frac(0, 1);
  for (int trial = 0; trial < 40; ++trial) {
    const int components = 1 + trial % 3;
    std::vector<std::vector<Ring>> comps(components);
    for (auto& rings : comps) {
      const int nrings = 1 + static_cast<int>(frac(rng) * 3);
      for (int k = 0; k < nrings; ++k) {
        Ring ring;
        const int n = 3 + static_cast<int>(frac(rng) * 12);
        for (int i = 0; i < n; ++i) {
          // Some vertices on whole and half pixels, where events and crossings coincide.
          double x = u(rng), y = u(rng);
          if (frac(rng) < 0.3) y = std::round(y * 2) / 2;
          if (frac(rng) < 0.2) x = std::round(x);
          ring.push_back({x, y});
        }
        if (frac(rng) < 0.2) ring.push_back({ring[0].x, ring[1].y});  // a horizontal run
        rings.push_back(ring);
      }
    }
    const FillRule rule = trial % 2 ? FillRule::EvenOdd : FillRule::NonZero;
    const bool inverted = trial % 5 == 0;
    Rasterizer swept(inverted), strips(inverted);
    for (const auto& rings : comps) {
      swept.add_component(rings, PathOp::Combine, rule);
      strips.add_component(rings, PathOp::Combine, rule);
    }
    strips.add_component(std::vector<Ring>{{{0, 0}}}, PathOp::Subtract, rule);
    ASSERT_TRUE(swept.all_combine);
    ASSERT_FALSE(strips.all_combine);
    const Rect r{-5, -5, 47, 47};
    const auto a = swept.render(r), b = strips.render(r);
    for (std::size_t i = 0; i < a.size(); ++i)
      ASSERT_NEAR(a[i], b[i], 2e-5) << "trial " << trial << " pixel " << i % 52 - 5 << "," << i / 52 - 5;
  }
}

// Coverage of cairo's anti-aliased fill of the same polygon, read from an A8 surface.
std::vector<float> cairo_fill(const Ring& ring, FillRule rule, int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_fill_rule(cr, rule == FillRule::NonZero ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_move_to(cr, ring[0].x, ring[0].y);
  for (std::size_t i = 1; i < ring.size(); ++i) cairo_line_to(cr, ring[i].x, ring[i].y);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_surface_flush(s);
  const unsigned char* d = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  std::vector<float> out(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out[static_cast<std::size_t>(y) * w + x] = d[y * stride + x] / 255.0f;
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return out;
}

// Pixels where cairo's scan converter approximates: it samples 15 sub-scanlines per row and takes an
// edge's x at each, which is exact only while the covered part of a pixel changes linearly down the row.
// That fails in rows holding a vertex or a crossing of two edges, and in the pixels an edge runs through
// sideways across a column boundary within one row. Vertices are on cairo's 1/256 grid, so positions
// agree exactly elsewhere.
std::vector<bool> approximated(const Ring& ring, int w, int h) {
  std::vector<bool> skip(static_cast<std::size_t>(w) * h, false);
  auto row = [&](double y) {
    const int r = static_cast<int>(std::floor(y));
    if (r >= 0 && r < h) std::fill_n(skip.begin() + static_cast<std::ptrdiff_t>(r) * w, w, true);
  };
  const std::size_t n = ring.size();
  for (const Point& p : ring) row(p.y);
  for (std::size_t i = 0; i < n; ++i) {
    const Point a = ring[i], b = ring[(i + 1) % n];
    for (std::size_t j = i + 1; j < n; ++j) {
      const Point c = ring[j], d = ring[(j + 1) % n];
      const double den = (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
      if (std::fabs(den) < 1e-12) continue;
      const double t = ((c.x - a.x) * (d.y - c.y) - (c.y - a.y) * (d.x - c.x)) / den;
      const double u = ((c.x - a.x) * (b.y - a.y) - (c.y - a.y) * (b.x - a.x)) / den;
      if (t > 0 && t < 1 && u > 0 && u < 1) row(a.y + (b.y - a.y) * t);
    }
    if (a.y == b.y) continue;
    const Point& top = a.y < b.y ? a : b;
    const Point& bot = a.y < b.y ? b : a;
    const double dxdy = (bot.x - top.x) / (bot.y - top.y);
    for (int y = std::max(0, static_cast<int>(std::floor(top.y))); y < std::min(h, static_cast<int>(std::ceil(bot.y))); ++y) {
      const double y0 = std::max<double>(y, top.y), y1 = std::min<double>(y + 1, bot.y);
      const double x0 = top.x + (y0 - top.y) * dxdy, x1 = top.x + (y1 - top.y) * dxdy;
      const int c0 = static_cast<int>(std::floor(std::min(x0, x1))), c1 = static_cast<int>(std::floor(std::max(x0, x1)));
      if (c0 == c1) continue;
      for (int x = std::max(c0, 0); x <= std::min(c1, w - 1); ++x) skip[static_cast<std::size_t>(y) * w + x] = true;
    }
  }
  return skip;
}

// Our coverage is the exact area, crossings included: held against an independent reference that
// integrates each pixel row between all heights where the picture changes.
TEST(Rasterizer, ExactAreaOfSelfIntersectingPolygons) {
  const Ring shapes[] = {crossing_star(61, 23, 48, 48, 45, 11), crossing_star(5, 2, 48, 48, 46, 5),
                         crossing_star(17, 7, 40.3, 52.1, 44, 2)};
  for (const Ring& ring : shapes)
    for (FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
      const auto ours = one({ring}, rule).render(Rect{0, 0, 96, 96});
      const auto exact = vtest::exact_coverage({ring}, rule == FillRule::EvenOdd, 96, 96);
      for (std::size_t i = 0; i < ours.size(); ++i)
        ASSERT_NEAR(ours[i], std::min(exact[i], 1.0), 2e-6) << ring.size() << " points, rule " << int(rule) << ", pixel " << i;
    }
}

// A horizontal side that rounding has tilted by one unit in the last place (common after transforms and
// in stroke outlines) is an edge whose x runs across the whole side within one representable step of y:
// its crossings with other edges all fall between two adjacent doubles. The coverage stays exact.
TEST(Rasterizer, SidesTiltedByOneUlpCrossingOtherEdges) {
  auto tilt = [](double v) { return std::nextafter(v, 0.0); };
  for (double top : {26.5136, 26.25, 5.3, 12.9})
    for (bool clockwise : {false, true})
      for (FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
        const double bottom = top + 3.85;
        Ring band{{29.4, tilt(top)}, {13.4, top}, {13.4, bottom}, {29.4, tilt(bottom)}};
        if (clockwise) band = reversed(band);
        const Ring slanted{{12.8, top + 7.9}, {16.7, top - 9.3}, {20.5, top - 8.4}, {16.6, top + 8.8}};
        const auto ours = one({band, slanted}, rule).render(Rect{0, 0, 40, 48});
        const auto exact = vtest::exact_coverage({band, slanted}, rule == FillRule::EvenOdd, 40, 48);
        for (std::size_t i = 0; i < ours.size(); ++i)
          ASSERT_NEAR(ours[i], std::min(exact[i], 1.0), 2e-6)
              << "top " << top << (clockwise ? " clockwise" : "") << ", rule " << int(rule) << ", pixel "
              << i % 40 << "," << i / 40;
      }
}

// Cairo's coverage in the pixels where its scan converter computes areas (see `approximated`), against
// ours. Ours is the exact area (the test above), so every difference is cairo's own: its bytes count
// area in 256ths of a pixel from edge positions held on a 1/256 px grid, read here as levels of 255
// (up to one level: a vertical edge at 507/512 of a pixel gives 254 where the area is 252.5 levels),
// then rounded to 8 bits (half a level). Summing its sample rows adds a little more: at most 0.004
// level on these shapes, so 0.1 level of margin is left on top of the one and a half.
TEST(Rasterizer, AgreesWithCairoAwayFromItsApproximations) {
  const int w = 192, h = 192;
  auto snap = [](Ring r) {
    for (Point& p : r) p = {std::round(p.x * 256) / 256, std::round(p.y * 256) / 256};
    return r;
  };
  const Ring shapes[] = {snap(crossing_star(61, 23, 96, 96, 90, 11)), snap(crossing_star(5, 2, 96, 96, 93, 5)),
                         snap(crossing_star(40, 1, 96, 96, 80, 9))};
  for (const Ring& ring : shapes) {
    for (FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
      const auto ours = one({ring}, rule).render(Rect{0, 0, w, h});
      const auto exact = vtest::exact_coverage({ring}, rule == FillRule::EvenOdd, w, h);
      const auto ref = cairo_fill(ring, rule, w, h);
      const auto skip = approximated(ring, w, h);
      double worst = 0;
      std::size_t compared = 0;
      for (std::size_t i = 0; i < ours.size(); ++i) {
        ASSERT_NEAR(ours[i], std::min(exact[i], 1.0), 2e-6) << ring.size() << " points, rule " << int(rule) << ", pixel " << i;
        if (skip[i]) continue;
        worst = std::max(worst, static_cast<double>(std::fabs(ours[i] - ref[i])));
        ++compared;
      }
      EXPECT_GT(compared, 5000u);
      EXPECT_LE(worst, (1.0 + 0.5 + 0.1) / 255) << ring.size() << " points, rule " << int(rule);
    }
  }
}

}  // namespace

namespace {

// A regular star polygon {n/step}: n corners on a circle, each joined to the one `step` further on.
Ring star_polygon(int n, int step, double cx, double cy, double radius) {
  Ring out;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * ((static_cast<long>(i) * step) % n) / n + 0.1;
    out.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
  }
  return out;
}

// Rows where tens of thousands of edge pairs cross: every crossing is taken, however many there are.
TEST(Rasterizer, DenselyCrossingStarsAreExact) {
  const struct {
    Ring ring;
    int size;
  } cases[] = {{star_polygon(401, 200, 16, 16, 15.5), 32}, {crossing_star(401, 200, 16.2, 15.9, 15.7, 8), 32},
               {star_polygon(257, 128, 20, 12, 11.5), 40}};
  for (const auto& c : cases) {
    const auto both = vtest::exact_coverage_both({c.ring}, c.size, c.size);
    for (FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
      const auto ours = one({c.ring}, rule).render(Rect{0, 0, c.size, c.size});
      const auto& exact = both[rule == FillRule::EvenOdd ? 1 : 0];
      int wrong = 0;
      double worst = 0;
      for (std::size_t i = 0; i < ours.size(); ++i) {
        const double d = std::fabs(ours[i] - std::min(exact[i], 1.0));
        worst = std::max(worst, d);
        wrong += d > 2e-6;
      }
      EXPECT_EQ(wrong, 0) << c.ring.size() << " corners, rule " << int(rule) << ", worst " << worst;
    }
  }
}

// A row where many edges begin and end, each at a height of its own: the sweep keeps a row of thousands
// in a search tree rather than an array (here every row, whatever its size), and must give the exact
// areas there too, for united and subtracted components alike, and the same pixels in bands as in
// sequence.
TEST(Rasterizer, RowsOfManyEventsAreExact) {
  const vector::raster::detail::SweepArrayLimit tree_always(0);
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> jitter(0, 0.1);
  Ring zigzag;
  const int n = 700;
  for (int i = 0; i < n; ++i) zigzag.push_back({1 + 28.0 * i / n, 4.2 + (i % 2) * 0.5 + jitter(rng)});
  zigzag.push_back({29, 7.5});
  zigzag.push_back({1, 7.5});
  const Ring bar = square(6.5, 2.5, 9.25, 9);
  const int w = 32, h = 10;
  for (FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
    const auto ours = one({zigzag}, rule).render(Rect{0, 0, w, h});
    const auto exact = vtest::exact_coverage({zigzag}, rule == FillRule::EvenOdd, w, h);
    for (std::size_t i = 0; i < ours.size(); ++i)
      ASSERT_NEAR(ours[i], std::min(exact[i], 1.0), 2e-6) << "rule " << int(rule) << " pixel " << i % w << "," << i / w;
  }
  for (bool inverted : {false, true}) {
    Rasterizer r(inverted);
    r.add_component(std::vector<Ring>{zigzag}, PathOp::Combine, FillRule::NonZero);
    r.add_component(std::vector<Ring>{bar}, PathOp::Subtract, FillRule::NonZero);
    const auto ours = r.render(Rect{0, 0, w, h});
    const auto exact = vtest::exact_folded({zigzag, bar}, {PathOp::Combine, PathOp::Subtract}, inverted, w, h);
    for (std::size_t i = 0; i < ours.size(); ++i)
      ASSERT_NEAR(ours[i], std::clamp(exact[i], 0.0, 1.0), 2e-6) << inverted << " pixel " << i % w << "," << i / w;
  }
  // Bands of one row each, so that the row of events is a band's first row.
  Ring tall = zigzag;
  for (Point& p : tall) p.x *= 100;
  Rasterizer t;
  t.add_component(std::vector<Ring>{tall}, PathOp::Combine, FillRule::NonZero);
  const Rect area{0, 0, 3000, 40};
  std::vector<float> sequential(static_cast<std::size_t>(area.area()));
  t.render_into(area, sequential);
  const auto banded = t.render(area);
  ASSERT_EQ(banded.size(), sequential.size());
  for (std::size_t i = 0; i < banded.size(); ++i) ASSERT_EQ(banded[i], sequential[i]) << i;
}

// Bands start their first row afresh while a sequential rendering arrives there from the row above:
// neither the order of the edges nor the order of the float sums may depend on that. Outlines of united
// components go through the sweep, so these cases reach it (unlike an Exclude component).
TEST_P(RasterizerOrders, ParallelBandsOfUnitedComponentsGiveTheSequentialPixels) {
  std::mt19937 rng(400);
  std::uniform_real_distribution<double> ux(0, 2000), uy(0, 33);
  Ring random_polygon;
  for (int i = 0; i < 400; ++i) random_polygon.push_back({ux(rng), uy(rng)});
  // Many vertices exactly on band boundaries, where edges end together.
  Ring on_boundaries;
  for (int i = 0; i < 300; ++i) on_boundaries.push_back({ux(rng), 32.0 * static_cast<int>(uy(rng) / 16)});
  Rasterizer a;
  a.add_component(std::vector<Ring>{random_polygon}, PathOp::Combine, FillRule::NonZero);
  Rasterizer b;
  b.add_component(std::vector<Ring>{random_polygon}, PathOp::Combine, FillRule::EvenOdd);
  b.add_component(std::vector<Ring>{on_boundaries}, PathOp::Combine, FillRule::NonZero);
  b.add_component(std::vector<Ring>{crossing_star(301, 97, 400, 20, 19, 3)}, PathOp::Combine, FillRule::NonZero);
  Rasterizer c;  // general operations, now swept as well
  c.add_component(std::vector<Ring>{random_polygon}, PathOp::Combine, FillRule::NonZero);
  c.add_component(std::vector<Ring>{on_boundaries}, PathOp::Subtract, FillRule::EvenOdd);
  c.add_component(std::vector<Ring>{crossing_star(301, 97, 400, 20, 19, 3)}, PathOp::Exclude, FillRule::NonZero);
  for (const Rasterizer* r : {&a, &b, &c})
    for (const Rect& rect : {Rect{0, 0, 2000, 33}, Rect{-3, 0, 2001, 70}}) {
      const auto par = r->render(rect);
      std::vector<float> seq(par.size());
      r->render_into(rect, seq);
      ASSERT_EQ(par.size(), seq.size());
      std::size_t diff = 0;
      for (std::size_t i = 0; i < seq.size(); ++i) diff += par[i] != seq[i];
      EXPECT_EQ(diff, 0u) << r->components.size() << " components, " << rect.y1 << " rows";
    }
}

// Components combined by every operation against the exact area of the folded region: the reference
// integrates each component's winding separately in strips between every height where any edge begins,
// ends or crosses another.
TEST_P(RasterizerOrders, GeneralOperationsAreExact) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(-2, 26);
  for (int trial = 0; trial < 24; ++trial) {
    const int n = 2 + trial % 4;
    std::vector<Ring> rings;
    std::vector<PathOp> ops;
    Rasterizer r(trial % 5 == 1);
    for (int i = 0; i < n; ++i) {
      Ring ring;
      const int corners = 3 + static_cast<int>(u(rng) + 2) % 7;
      for (int k = 0; k < corners; ++k) ring.push_back({u(rng), u(rng)});
      rings.push_back(ring);
      ops.push_back(static_cast<PathOp>((trial + i) % 5));
      r.add_component(std::vector<Ring>{ring}, ops.back(), i % 2 ? FillRule::EvenOdd : FillRule::NonZero);
    }
    const int w = 24, h = 24;
    const auto ours = r.render(Rect{0, 0, w, h});
    const auto exact = vtest::exact_folded(rings, ops, r.inverted, w, h);
    for (std::size_t i = 0; i < ours.size(); ++i)
      ASSERT_NEAR(ours[i], std::clamp(exact[i], 0.0, 1.0), 2e-6) << "trial " << trial << " pixel " << i % w << "," << i / w;
  }
}

// Work that grows with the edges and crossings of a row, never with their product: each case took
// seconds to minutes when a vertex event or a crossing cost a pass over the whole row.
TEST(Rasterizer, BoundedWork) {
  using vtest::cpu_seconds;
  // A {1001/500} star with one small subtracted square: half a million crossings through the strips.
  Rasterizer star;
  star.add_component(std::vector<Ring>{star_polygon(1001, 500, 32, 32, 31.5)}, PathOp::Combine, FillRule::NonZero);
  star.add_component(std::vector<Ring>{square(3, 3, 5, 5)}, PathOp::Subtract, FillRule::NonZero);
  EXPECT_LT(cpu_seconds([&] { (void)star.render(Rect{0, 0, 64, 64}); }), 5.0);
  // Twenty thousand short edges starting and ending inside one row, the pieces of a curve: each event
  // once cost a pass over all of them, with and without subtraction.
  Ring wave;
  const int pieces = 60000;
  for (int i = 0; i <= pieces; ++i) wave.push_back({0.4 * i, 10.2 + 0.5 * std::sin(i * 0.37) * (i % 2 ? 1 : 0.3)});
  wave.push_back({24000, 10.9});
  for (PathOp op : {PathOp::Combine, PathOp::Subtract}) {
    Rasterizer r(op == PathOp::Subtract);
    r.add_component(std::vector<Ring>{square(-5, 0, 25000, 10.5)}, PathOp::Combine, FillRule::NonZero);
    r.add_component(std::vector<Ring>{wave}, op, FillRule::NonZero);
    EXPECT_LT(cpu_seconds([&] { (void)r.render(Rect{0, 0, 24001, 16}); }), 5.0) << int(op);
  }
  // The same number of edges in one short row, every vertex at a height of its own: each event once
  // shifted and renumbered the whole order behind it.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> jitter(0, 0.1);
  Ring zigzag;
  for (int i = 0; i < pieces; ++i) zigzag.push_back({0.001 * i, 10.2 + (i % 2) * 0.5 + jitter(rng)});
  zigzag.push_back({60, 12});
  zigzag.push_back({0, 12});
  const Rasterizer z = one({zigzag});
  std::vector<float> out(64 * 64);
  EXPECT_LT(cpu_seconds([&] { z.render_into(Rect{0, 0, 64, 64}, out); }), 1.5);
}

TEST(Coverage, NewElementsAreZero) {
  for (std::size_t n : {std::size_t{100}, std::size_t{3} << 20}) {
    { vector::raster::Coverage dirty(n, 0.75f); }
    vector::raster::Coverage c(n);
    EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](float v) { return v == 0.0f; })) << n;
    c.assign(n, 0.5f);
    c.resize(n + 1000);
    EXPECT_TRUE(std::all_of(c.begin() + static_cast<std::ptrdiff_t>(n), c.end(), [](float v) { return v == 0.0f; })) << n;
  }
}

}  // namespace
