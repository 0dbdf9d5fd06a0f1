#include "geom/warp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using geom::Point;
using geom::warp::BezierMesh;
using geom::warp::StyleWarp;
using geom::warp::Warp;
using geom::warp::WarpStyle;
using base::json::Source;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

void expect_near(Point a, Point b, double tol, const std::string& what = {}) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
}

std::array<Point, 16> identity_net() {
  std::array<Point, 16> p;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) p[4 * i + j] = {j / 3.0, i / 3.0};
  return p;
}

std::optional<StyleWarp> patch(WarpStyle s, double bend, double h = 0, double v = 0, bool vertical = false,
                               std::array<double, 4> bounds = {0, 0, 300, 200}) {
  return StyleWarp::new_(s, vertical, bounds, bend, h, v);
}

// ---------------------------------------------------------------------------------------------------
// Style names

TEST(WarpStyle, IdentifiersAndDescriptorNames) {
  EXPECT_EQ(geom::warp::id(WarpStyle::ArcLower), "arcLower");
  EXPECT_EQ(geom::warp::id(WarpStyle::None), "none");
  EXPECT_EQ(geom::warp::descriptor_name(WarpStyle::ArcLower), "warpArcLower");
  EXPECT_EQ(geom::warp::descriptor_name(WarpStyle::Twist), "warpTwist");
  for (std::size_t k = 0; k < geom::warp::WARP_STYLE_COUNT; ++k) {
    auto s = static_cast<WarpStyle>(k);
    // The identifier is the descriptor name without "warp", first letter lower-cased.
    std::string d = geom::warp::descriptor_name(s).substr(4);
    d[0] = static_cast<char>(d[0] - 'A' + 'a');
    EXPECT_EQ(geom::warp::id(s), d);
    EXPECT_EQ(geom::warp::parse(geom::warp::id(s)), s);
    EXPECT_EQ(geom::warp::parse(geom::warp::descriptor_name(s)), s);
  }
}

TEST(WarpStyle, LooseParsing) {
  struct Case {
    const char* text;
    std::optional<WarpStyle> style;
  };
  const Case cases[] = {
      {"Warp Arc Lower", WarpStyle::ArcLower},
      {"  Warp Fish Eye  ", WarpStyle::Fisheye},
      {"fish", WarpStyle::Fish},
      {"FISHEYE", WarpStyle::Fisheye},
      {"warpnone", WarpStyle::None},
      {"s h e l l\tu p p e r\n", WarpStyle::ShellUpper},
      {"\u3000arc\u00a0lower\u2003", WarpStyle::ArcLower},
      {"\u0085twist\u2029\u202f\u205f\u1680\u000b\u000c", WarpStyle::Twist},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"arc-lower", std::nullopt},
      {"warp_arc", std::nullopt},
      {"warpwarparc", std::nullopt},
      {"arcwarp", std::nullopt},
      {"\u200barc", std::nullopt},  // zero-width space is not White_Space
      {"\xc3\x89", std::nullopt},
      {"arc\xe2\x80", std::nullopt},  // a truncated sequence stays in the text
  };
  for (const auto& c : cases) EXPECT_EQ(geom::warp::parse(c.text), c.style) << c.text;
}

// ---------------------------------------------------------------------------------------------------
// StyleWarp construction

TEST(StyleWarp, AbsentWhenThereIsNothingToWarp) {
  EXPECT_FALSE(patch(WarpStyle::None, 50));
  EXPECT_FALSE(patch(WarpStyle::Custom, 50));
  EXPECT_FALSE(patch(WarpStyle::Arc, 0, 0, 0));
  EXPECT_FALSE(patch(WarpStyle::Arc, kNaN, 0, 0));
  EXPECT_FALSE(patch(WarpStyle::Arc, kInf, -kInf, kNaN));
  EXPECT_FALSE(patch(WarpStyle::Flag, -0.0, 0, 0));
  for (auto b : {std::array<double, 4>{0, 0, 0, 100}, {0, 0, 100, 0}, {10, 0, 5, 100}, {0, kNaN, 10, 10},
                 {kNaN, 0, 10, 10}})
    EXPECT_FALSE(patch(WarpStyle::Bulge, 50, 0, 0, false, b));
  EXPECT_TRUE(patch(WarpStyle::Flag, 1e-300));
  EXPECT_TRUE(patch(WarpStyle::Flag, 0, 0, -5));
}

TEST(StyleWarp, AmountsAreClampedToAHundredPercent) {
  for (auto s : {WarpStyle::Arc, WarpStyle::Flag, WarpStyle::Twist, WarpStyle::Bulge}) {
    EXPECT_EQ(*patch(s, 150, 300, -1e9), *patch(s, 100, 100, -100));
    EXPECT_EQ(*patch(s, -150), *patch(s, -100));
    // A non-finite amount counts as none beside finite ones.
    EXPECT_EQ(*patch(s, 40, kNaN, kInf), *patch(s, 40, 0, 0));
  }
}

TEST(StyleWarp, FlagNetAndMapping) {
  auto p = patch(WarpStyle::Flag, 50);
  ASSERT_TRUE(p);
  auto expected = identity_net();
  for (int i = 0; i < 4; ++i) {
    expected[4 * i + 1].y = i / 3.0 - 1;
    expected[4 * i + 2].y = i / 3.0 + 1;
  }
  for (int k = 0; k < 16; ++k) expect_near(p->points[k], expected[k], 1e-15, std::to_string(k));
  EXPECT_EQ(p->origin, (Point{0, 0}));
  EXPECT_EQ(p->size, (Point{300, 200}));
  Warp w{WarpStyle::Flag, 50, 0, 0, false, {0, 0, 300, 200}, std::nullopt};
  expect_near(w.map({150, 100}), {150, 100}, 1e-12);
  expect_near(w.map({100, 100}), {100, 100 - 400.0 / 9}, 1e-12);
  // Outside the bounds the cubic is extrapolated, not clamped: y = 100 + 200 * (-(b1 - b2)) at s = -0.5.
  double s = -0.5, b1 = 3 * s * (1 - s) * (1 - s), b2 = 3 * s * s * (1 - s);
  expect_near(w.map({-150, 100}), {-150, 100 + 200 * (b2 - b1)}, 1e-9);
}

TEST(StyleWarp, LinearStylesMoveTheNamedPoints) {
  // Displacements from the identity net, per unit of the bend fraction B.
  struct Move {
    int i, j;
    double dx, dy;
  };
  struct Case {
    WarpStyle style;
    double bend;
    std::vector<Move> moves;
  };
  const double t = 1.0 / 3, n = 1.0 / 9, tt = 2.0 / 3;
  const std::vector<Case> cases = {
      {WarpStyle::Flag, 0.3, {{0, 1, 0, -2}, {1, 1, 0, -2}, {2, 1, 0, -2}, {3, 1, 0, -2},
                              {0, 2, 0, 2}, {1, 2, 0, 2}, {2, 2, 0, 2}, {3, 2, 0, 2}}},
      {WarpStyle::Wave, 0.3, {{1, 1, 0, 4 * t}, {2, 1, 0, 4 * t}, {1, 2, 0, -4 * t}, {2, 2, 0, -4 * t}}},
      {WarpStyle::Fish, 0.3, {{0, 1, 0, -2}, {1, 1, 0, -tt}, {2, 1, 0, tt}, {3, 1, 0, 2},
                              {0, 2, 0, 2}, {1, 2, 0, tt}, {2, 2, 0, -tt}, {3, 2, 0, -2}}},
      {WarpStyle::Rise, 0.3, {{0, 0, 0, 2}, {1, 0, 0, 2}, {2, 0, 0, 2}, {3, 0, 0, 2},
                              {0, 1, 0, 2}, {1, 1, 0, 2}, {2, 1, 0, 2}, {3, 1, 0, 2}}},
      {WarpStyle::Fisheye, 0.3, {{1, 1, -tt, -tt}, {1, 2, tt, -tt}, {2, 1, -tt, tt}, {2, 2, tt, tt}}},
      {WarpStyle::Inflate, 0.3, {{0, 1, 0, -t}, {0, 2, 0, -t}, {3, 1, 0, t}, {3, 2, 0, t},
                                 {1, 0, -t, 0}, {2, 0, -t, 0}, {1, 3, t, 0}, {2, 3, t, 0},
                                 {1, 1, -n, -n}, {1, 2, n, -n}, {2, 1, -n, n}, {2, 2, n, n}}},
      {WarpStyle::Squeeze, 0.3, {{0, 1, 0, -t}, {0, 2, 0, -t}, {3, 1, 0, t}, {3, 2, 0, t},
                                 {1, 0, t, 0}, {2, 0, t, 0}, {1, 3, -t, 0}, {2, 3, -t, 0},
                                 {1, 1, n, -n}, {1, 2, -n, -n}, {2, 1, n, n}, {2, 2, -n, n}}},
      {WarpStyle::Twist, 0.3, {{1, 1, 1, 0}, {1, 2, 0, 1}, {2, 2, -1, 0}, {2, 1, 0, -1}}},
      // The coefficients are per unit of the signed B: Twist's negative case moves other points.
      {WarpStyle::Twist, -0.3, {{1, 1, 0, -1}, {2, 1, -1, 0}, {2, 2, 0, 1}, {1, 2, 1, 0}}},
  };
  for (const auto& c : cases) {
    auto p = patch(c.style, c.bend * 100);
    ASSERT_TRUE(p);
    auto expected = identity_net();
    for (const auto& m : c.moves) {
      expected[4 * m.i + m.j].x += m.dx * c.bend;
      expected[4 * m.i + m.j].y += m.dy * c.bend;
    }
    for (int k = 0; k < 16; ++k)
      expect_near(p->points[k], expected[k], 1e-15, geom::warp::descriptor_name(c.style) + " " + std::to_string(k));
  }
}

TEST(StyleWarp, ArcLikeStyles) {
  const double bend = 0.5, aspect = 200.0 / 300.0;
  const double phi = bend * std::numbers::pi / 2;
  const double a = (2.0 / 3) * std::tan(phi / 2) * std::cos(phi) / std::sin(phi);
  const double e = (2.0 / 3) * std::tan(phi / 2) / aspect;

  auto lower = patch(WarpStyle::ArcLower, 50);
  auto upper = patch(WarpStyle::ArcUpper, 50);
  auto arch = patch(WarpStyle::Arch, 50);
  auto bulge = patch(WarpStyle::Bulge, 50);
  ASSERT_TRUE(lower && upper && arch && bulge);
  auto id = identity_net();
  for (int i = 0; i < 4; ++i) {
    // Columns 0 and 3 keep their identity places in all four.
    for (int j : {0, 3}) {
      EXPECT_EQ(lower->points[4 * i + j], id[4 * i + j]);
      EXPECT_EQ(arch->points[4 * i + j], id[4 * i + j]);
    }
    const double wl = i / 3.0, wu = (3 - i) / 3.0;
    expect_near(lower->points[4 * i + 1], {1.0 / 3 + (a - 1.0 / 3) * wl, i / 3.0 + e * wl}, 1e-15);
    expect_near(lower->points[4 * i + 2], {2.0 / 3 - (a - 1.0 / 3) * wl, i / 3.0 + e * wl}, 1e-15);
    expect_near(upper->points[4 * i + 1], {1.0 / 3 + (a - 1.0 / 3) * wu, i / 3.0 - e * wu}, 1e-15);
    expect_near(upper->points[4 * i + 2], {2.0 / 3 - (a - 1.0 / 3) * wu, i / 3.0 - e * wu}, 1e-15);
    expect_near(arch->points[4 * i + 1], {a, i / 3.0 - e}, 1e-15);
    expect_near(arch->points[4 * i + 2], {1 - a, i / 3.0 - e}, 1e-15);
    const double d[4] = {-e, -e / 3, e / 3, e};
    expect_near(bulge->points[4 * i + 1], {a, i / 3.0 + d[i]}, 1e-15);
    expect_near(bulge->points[4 * i + 2], {1 - a, i / 3.0 + d[i]}, 1e-15);
  }
  // The top row of ArcLower and the bottom row of ArcUpper are left as they are.
  for (int j = 0; j < 4; ++j) {
    expect_near(lower->points[j], id[j], 1e-15);
    expect_near(upper->points[12 + j], id[12 + j], 1e-15);
  }
  // A negative bend flips the y offsets.
  auto neg = patch(WarpStyle::Arch, -50);
  expect_near(neg->points[1], {a, 0 + e}, 1e-15);

  // Arc is the arc net; the shells take one edge of it.
  auto arc = patch(WarpStyle::Arc, 50);
  auto grid = geom::warp::arc_grid(0.5, aspect);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(arc->points[k], grid[k]);
  auto shell_upper = patch(WarpStyle::ShellUpper, 50);
  auto shell_lower = patch(WarpStyle::ShellLower, 50);
  auto flipped = geom::warp::arc_grid(-0.5, aspect);
  for (int k = 0; k < 16; ++k) {
    const int i = k / 4, j = k % 4;
    const bool upper_taken = i == 0 || (i == 1 && (j == 0 || j == 3));
    const bool lower_taken = i == 3 || (i == 2 && (j == 0 || j == 3));
    EXPECT_EQ(shell_upper->points[k], upper_taken ? grid[k] : id[k]) << k;
    EXPECT_EQ(shell_lower->points[k], lower_taken ? flipped[k] : id[k]) << k;
  }
}

TEST(StyleWarp, TinyBendKeepsTheIdentityBaseNet) {
  // |B| < 1e-9: only the column step acts.
  auto p = patch(WarpStyle::Arc, 1e-10, 20);
  ASSERT_TRUE(p);
  for (int j = 0; j < 4; ++j) {
    const double f = 1 + 0.2 * (2.0 * j / 3 - 1);
    for (int i = 0; i < 4; ++i)
      expect_near(p->points[4 * i + j], {j / 3.0, 0.5 + (i / 3.0 - 0.5) * f}, 1e-15, std::to_string(4 * i + j));
  }
  for (auto s : {WarpStyle::ArcLower, WarpStyle::ArcUpper, WarpStyle::Arch, WarpStyle::Bulge, WarpStyle::ShellLower,
                 WarpStyle::ShellUpper}) {
    auto q = patch(s, 1e-10, 20);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->points, p->points) << geom::warp::id(s);
  }
}

TEST(StyleWarp, Distortions) {
  // V > 0: the top row shrinks about its midpoint, the bottom row grows, the middle rows blend.
  auto v = patch(WarpStyle::Flag, 0, 0, 50);
  ASSERT_TRUE(v);
  for (int j = 0; j < 4; ++j) {
    const double x = j / 3.0;
    expect_near(v->points[j], {0.5 + (x - 0.5) * 0.5, 0}, 1e-15);
    expect_near(v->points[12 + j], {0.5 + (x - 0.5) * 1.5, 1}, 1e-15);
    const double d0 = (x - 0.5) * -0.5, d3 = (x - 0.5) * 0.5;
    expect_near(v->points[4 + j], {x + (2.0 / 3) * d0 + (1.0 / 3) * d3, 1.0 / 3}, 1e-15);
    expect_near(v->points[8 + j], {x + (1.0 / 3) * d0 + (2.0 / 3) * d3, 2.0 / 3}, 1e-15);
  }
  // H > 0: the left side shrinks and the right side grows, each column about its own midpoint.
  auto h = patch(WarpStyle::Flag, 0, 50, 0);
  ASSERT_TRUE(h);
  const double f[4] = {0.5, 1 - 0.5 / 3, 1 + 0.5 / 3, 1.5};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) expect_near(h->points[4 * i + j], {j / 3.0, 0.5 + (i / 3.0 - 0.5) * f[j]}, 1e-15);
}

TEST(StyleWarp, VerticalIsTheTurnedNet) {
  // A vertical warp over W x H is the horizontal warp over H x W with rows and columns, x and y exchanged:
  // the aspect, the row and the column distortions all swap with it.
  for (auto s : {WarpStyle::Flag, WarpStyle::Arc, WarpStyle::Bulge, WarpStyle::ShellLower, WarpStyle::Twist}) {
    auto vert = patch(s, 40, 30, -20, true, {0, 0, 300, 200});
    auto horiz = patch(s, 40, -20, 30, false, {0, 0, 200, 300});
    ASSERT_TRUE(vert && horiz);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        const Point hp = horiz->points[4 * j + i];
        EXPECT_EQ(vert->points[4 * i + j], (Point{hp.y, hp.x})) << geom::warp::id(s) << " " << i << "," << j;
      }
  }
}

TEST(StyleWarp, ArcGrid) {
  // Bend 1 on a square frame: half circles; the last row keeps its corners at (0, 1) and (1, 1).
  auto g = geom::warp::arc_grid(1, 1);
  expect_near(g[12], {0, 1}, 1e-15);
  expect_near(g[15], {1, 1}, 1e-15);
  expect_near(g[13], {0, 1.0 / 3}, 1e-15);  // handle 4/3 * 0.5 straight up
  expect_near(g[14], {1, 1.0 / 3}, 1e-15);
  // Every row is symmetric about x = 0.5 with its end points level.
  for (double b : {0.7, -0.4, 0.05}) {
    auto p = geom::warp::arc_grid(b, 0.6);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(p[4 * i].x + p[4 * i + 3].x, 1, 1e-12);
      EXPECT_NEAR(p[4 * i + 1].x + p[4 * i + 2].x, 1, 1e-12);
      EXPECT_NEAR(p[4 * i].y, p[4 * i + 3].y, 1e-12);
      EXPECT_NEAR(p[4 * i + 1].y, p[4 * i + 2].y, 1e-12);
    }
    // The fixed row: the last for a positive bend, the first for a negative one.
    const int fixed = b > 0 ? 12 : 0;
    expect_near(p[fixed], {0, b > 0 ? 1.0 : 0.0}, 1e-12);
    expect_near(p[fixed + 3], {1, b > 0 ? 1.0 : 0.0}, 1e-12);
    // Rows bow towards smaller y for a positive bend: the handles sit above the end points.
    EXPECT_EQ(p[1].y < p[0].y, b > 0);
    // The sides are radial: both side points of every row lie on one line through the first row's.
    const Point d0{p[12].x - p[0].x, p[12].y - p[0].y};
    const Point d1{p[4].x - p[0].x, p[4].y - p[0].y};
    EXPECT_NEAR(d0.x * d1.y - d0.y * d1.x, 0, 1e-12);
  }
  EXPECT_EQ(geom::warp::arc_grid(5e-10, 1), identity_net());
  EXPECT_EQ(geom::warp::arc_grid(-5e-10, 3), identity_net());
}

TEST(StyleWarp, MeshIsTheSameSurface) {
  for (auto s : {WarpStyle::Arc, WarpStyle::Wave, WarpStyle::Fisheye, WarpStyle::ShellUpper}) {
    auto p = patch(s, -35, 10, 25, false, {10, -20, 110, 60});
    ASSERT_TRUE(p);
    BezierMesh m = p->mesh();
    EXPECT_TRUE(m.is_valid());
    EXPECT_EQ(m.us, (std::vector<double>{0, 1}));
    EXPECT_EQ(m.vs, (std::vector<double>{0, 1}));
    for (double u : {0.0, 0.25, 0.5, 1.0})
      for (double v : {0.0, 0.6, 1.0})
        expect_near(m.eval(u, v), p->apply({10 + 100 * u, -20 + 80 * v}), 1e-9, std::string(geom::warp::id(s)));
  }
}

// ---------------------------------------------------------------------------------------------------
// Warp

TEST(Warp, MapLeavesPointsAloneWithoutAWarp) {
  const Point pts[] = {{0, 0}, {-50, 13}, {1e6, -1e6}};
  const Warp warps[] = {
      Warp{},
      Warp{WarpStyle::Custom, 0, 0, 0, false, {0, 0, 100, 100}, std::nullopt},
      Warp{WarpStyle::Custom, 0, 0, 0, false, {0, 0, 0, 100}, BezierMesh::identity({0, 0}, {50, 50}, 1, 1)},
      Warp{WarpStyle::Custom, 0, 0, 0, false, {0, 0, 100, -5}, BezierMesh::identity({0, 0}, {50, 50}, 1, 1)},
      Warp{WarpStyle::Custom, 0, 0, 0, false, {kNaN, 0, 100, 100}, BezierMesh::identity({0, 0}, {50, 50}, 1, 1)},
      // A mesh whose points do not match its knots has no surface to map through.
      Warp{WarpStyle::Custom, 0, 0, 0, false, {0, 0, 100, 100}, BezierMesh{{0, 1}, {0, 1}, {{1, 1}}}},
      Warp{WarpStyle::Arc, 0, 0, 0, false, {0, 0, 100, 100}, std::nullopt},
      Warp{WarpStyle::Flag, 50, 0, 0, false, {0, 0, 0, 100}, std::nullopt},
      Warp{WarpStyle::Twist, kNaN, kInf, 0, true, {0, 0, 100, 100}, std::nullopt},
  };
  for (const auto& w : warps)
    for (const auto& p : pts) EXPECT_EQ(w.map(p), p) << geom::warp::to_string(w);
}

TEST(Warp, CustomMapsThroughTheMeshOverTheBounds) {
  // A mesh over 0..1 parameters spanning bounds (100, 50)..(300, 150), shifted 10 right.
  BezierMesh m = BezierMesh::identity({110, 50}, {310, 150}, 2, 2);
  Warp w{WarpStyle::Custom, 0, 0, 0, false, {100, 50, 300, 150}, m};
  expect_near(w.map({200, 100}), {210, 100}, 1e-9);
  expect_near(w.map({100, 50}), {110, 50}, 1e-9);
  // A point left of the bounds lands on the mesh's left border curve.
  expect_near(w.map({-500, 75}), {110, 75}, 1e-9);
  expect_near(w.map({1000, 1000}), {310, 150}, 1e-9);
}

TEST(Warp, IdentityTest) {
  const std::array<double, 4> b{0, 0, 300, 200};
  EXPECT_TRUE(Warp{}.is_identity());
  EXPECT_TRUE((Warp{WarpStyle::Flag, 0, 0, 0, false, b, std::nullopt}).is_identity());
  EXPECT_TRUE((Warp{WarpStyle::Flag, kNaN, 0, 0, false, b, std::nullopt}).is_identity());
  EXPECT_TRUE((Warp{WarpStyle::Flag, 50, 0, 0, false, {0, 0, 0, 100}, std::nullopt}).is_identity());
  EXPECT_FALSE((Warp{WarpStyle::Flag, 0.001, 0, 0, false, b, std::nullopt}).is_identity());
  EXPECT_FALSE((Warp{WarpStyle::Twist, 0, 0, -10, true, b, std::nullopt}).is_identity());
  EXPECT_TRUE((Warp{WarpStyle::Custom, 0, 0, 0, false, b, std::nullopt}).is_identity());

  Warp c{WarpStyle::Custom, 0, 0, 0, false, b, BezierMesh::identity({0, 0}, {300, 200}, 3, 2)};
  EXPECT_TRUE(c.is_identity());
  c.mesh->points[11].y += 5e-10;
  EXPECT_TRUE(c.is_identity());
  c.mesh->points[11].y += 1.5e-9;
  EXPECT_FALSE(c.is_identity());
  // The reference uses the mesh's own knots, uneven ones included.
  c.mesh = BezierMesh::fit([](double u, double v) { return Point{300 * u, 200 * v}; }, {0, 0.1, 1}, {0, 0.8, 1});
  EXPECT_TRUE(c.is_identity());
  c.mesh->points.back().x += 1;
  EXPECT_FALSE(c.is_identity());
  // Other bounds: the same mesh is not the identity.
  c.mesh->points.back().x -= 1;
  c.bounds = {0, 0, 300, 201};
  EXPECT_FALSE(c.is_identity());
  // A NaN point is not close to anything.
  c.bounds = b;
  c.mesh->points[3].x = kNaN;
  EXPECT_FALSE(c.is_identity());
}

TEST(Warp, IdentityTestComparesUpToTheShorterList) {
  const std::array<double, 4> b{0, 0, 300, 200};
  BezierMesh m = BezierMesh::identity({0, 0}, {300, 200}, 2, 2);
  m.points.resize(20);
  EXPECT_TRUE((Warp{WarpStyle::Custom, 0, 0, 0, false, b, m}).is_identity());
  m.points.push_back({1, 1});  // index 20 is not the reference's point
  EXPECT_FALSE((Warp{WarpStyle::Custom, 0, 0, 0, false, b, m}).is_identity());
  // Fewer than two knots: the reference points all stay at the origin.
  EXPECT_TRUE((Warp{WarpStyle::Custom, 0, 0, 0, false, b, BezierMesh{{0}, {0}, {{0, 0}, {5, 5}}}}).is_identity());
  EXPECT_FALSE((Warp{WarpStyle::Custom, 0, 0, 0, false, b, BezierMesh{{0}, {0}, {{1, 0}}}}).is_identity());
  EXPECT_TRUE((Warp{WarpStyle::Custom, 0, 0, 0, false, b, BezierMesh{}}).is_identity());
}

TEST(Warp, IdentityTestNeverSizesABufferFromTheKnotCounts) {
  // 400,000 knots each way would be a reference of 1.4e12 points; the test looks at the 16 there are.
  std::vector<double> many(400000);
  for (std::size_t k = 0; k < many.size(); ++k) many[k] = double(k) / double(many.size() - 1);
  BezierMesh m{many, many, std::vector<Point>(16)};
  Warp w{WarpStyle::Custom, 0, 0, 0, false, {0, 0, 300, 200}, m};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(w.is_identity());
  m.points.clear();
  w.mesh = m;
  EXPECT_TRUE(w.is_identity());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(Warp, ToMeshOfAStyle) {
  Warp w{WarpStyle::Bulge, 40, -15, 20, false, {10, 20, 310, 220}, std::nullopt};
  auto one = w.to_mesh(0, 0);
  EXPECT_EQ(one.points.size(), 16u);
  EXPECT_EQ(one, StyleWarp::new_(w.style, w.vertical, w.bounds, w.bend, w.h_distort, w.v_distort)->mesh());

  auto m = w.to_mesh(100, 2);
  ASSERT_EQ(m.us.size(), 65u);
  for (std::size_t k = 0; k <= 64; ++k) EXPECT_EQ(m.us[k], k / 64.0);
  EXPECT_EQ(m.vs, (std::vector<double>{0, 0.5, 1}));
  EXPECT_EQ(m.points.size(), 193u * 7u);
  EXPECT_TRUE(m.is_valid());
  // The same surface as the patch.
  for (double u : {0.0, 0.013, 0.4, 0.77, 1.0})
    for (double v : {0.0, 0.3, 0.5, 0.9})
      expect_near(m.eval(u, v), w.map({10 + 300 * u, 20 + 200 * v}), 1e-9);
  auto g = w.to_mesh(3, 5);
  EXPECT_EQ(g.us, (std::vector<double>{0, 1.0 / 3, 2.0 / 3, 1}));
  EXPECT_EQ(g.vs, (std::vector<double>{0, 0.2, 0.4, 0.6, 0.8, 1}));
  for (double u : {0.1, 0.5, 0.9})
    for (double v : {0.1, 0.5, 0.7}) expect_near(g.eval(u, v), w.map({10 + 300 * u, 20 + 200 * v}), 1e-9);
}

TEST(Warp, ToMeshWithoutAStyle) {
  const std::array<double, 4> b{10, 20, 310, 220};
  const BezierMesh expected = BezierMesh::identity({10, 20}, {310, 220}, 4, 3);
  for (const Warp& w : {Warp{WarpStyle::None, 0, 0, 0, false, b, std::nullopt},
                        Warp{WarpStyle::Custom, 0, 0, 0, false, b, std::nullopt},
                        Warp{WarpStyle::Wave, 0, 0, 0, false, b, std::nullopt}}) {
    auto m = w.to_mesh(4, 3);
    EXPECT_EQ(m.us, expected.us);
    EXPECT_EQ(m.vs, expected.vs);
    ASSERT_EQ(m.points.size(), expected.points.size());
    for (std::size_t k = 0; k < m.points.size(); ++k) expect_near(m.points[k], expected.points[k], 1e-9);
  }
  // A custom mesh comes back as it is, whatever the counts and however malformed.
  BezierMesh odd{{0, 2}, {}, {{1, 2}}};
  Warp c{WarpStyle::Custom, 0, 0, 0, false, b, odd};
  EXPECT_EQ(c.to_mesh(7, 7), odd);
  // Empty bounds: the degenerate fitted mesh, every point on the corner.
  Warp e{WarpStyle::Arc, 50, 0, 0, false, {5, 5, 5, 5}, std::nullopt};
  auto d = e.to_mesh(2, 2);
  EXPECT_EQ(d.points.size(), 49u);
  for (const auto& p : d.points) expect_near(p, {5, 5}, 1e-12);
}

// ---------------------------------------------------------------------------------------------------
// JSON form and text

template <class T>
std::string read_error(const std::string& text, Source source = Source::Tree) {
  auto v = base::json::parse(text);
  if (!v) return "parse: " + v.error().to_string();
  auto r = base::json::from_value<T>(*v, source);
  return r ? "ok" : r.error().to_string();
}

TEST(WarpJson, ReadingDefaults) {
  auto w = base::json::from_text<Warp>(R"({"style": "twist", "bounds": [0, 0, 10, 10]})");
  ASSERT_TRUE(w);
  EXPECT_EQ(*w, (Warp{WarpStyle::Twist, 0, 0, 0, false, {0, 0, 10, 10}, std::nullopt}));
  auto full = base::json::from_text<Warp>(
      R"({"style": {"arc": null}, "bend": 50, "hDistort": -2.5, "vDistort": 1e2, "vertical": true,
          "bounds": [1, 2, 3.5, 4], "mesh": null, "other": [1, 2]})");
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, (Warp{WarpStyle::Arc, 50, -2.5, 100, true, {1, 2, 3.5, 4}, std::nullopt}));
  auto arr = base::json::from_text<Warp>(R"(["flag", 10, 0, 0, false, [0, 0, 1, 1]])");
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->style, WarpStyle::Flag);
  EXPECT_FALSE(arr->mesh);
  auto with_mesh = base::json::from_text<Warp>(
      R"(["custom", 0, 0, 0, false, [0, 0, 1, 1], {"us": [0, 1], "vs": [0, 1], "points": [[0, 0]]}])");
  ASSERT_TRUE(with_mesh);
  ASSERT_TRUE(with_mesh->mesh);
  EXPECT_EQ(with_mesh->mesh->points.size(), 1u);  // read as it is; users test is_valid
}

TEST(WarpJson, ReadingErrors) {
  auto unknown = [](const std::string& name) {
    return "unknown variant `" + name +
           "`, expected one of `none`, `custom`, `arc`, `arcLower`, `arcUpper`, `arch`, `bulge`, `shellLower`, "
           "`shellUpper`, `flag`, `wave`, `fish`, `rise`, `fisheye`, `inflate`, `squeeze`, `twist`";
  };
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {R"({"style": "Twist", "bounds": [0, 0, 10, 10]})", unknown("Twist")},
      {R"({"style": "warpTwist", "bounds": [0, 0, 10, 10]})", unknown("warpTwist")},
      {R"({"style": {"Arc": null}, "bounds": [0, 0, 10, 10]})", unknown("Arc")},
      {R"({"style": "twist"})", "missing field `bounds`"},
      {R"({"bounds": [0, 0, 10, 10]})", "missing field `style`"},
      {R"({"style": "twist", "bounds": [0, 0, 10]})", "invalid length 3, expected an array of length 4"},
      {R"({"style": "twist", "bounds": [0, 0, 10, 10, 1]})", "invalid length 5, expected fewer elements in array"},
      {R"({"style": "twist", "bounds": [0, null, 10, 10]})", "invalid type: null, expected f64"},
      {R"({"style": "twist", "bend": null, "bounds": [0, 0, 10, 10]})", "invalid type: null, expected f64"},
      {R"({"style": "twist", "vertical": 1, "bounds": [0, 0, 10, 10]})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"style": "twist", "bounds": [0, 0, 10, 10], "mesh": {"us": [0, 1], "vs": [0, 1]}})",
       "missing field `points`"},
      {R"({"style": {"twist": 1}, "bounds": [0, 0, 10, 10]})", "invalid type: integer `1`, expected unit"},
      {R"({"style": 3, "bounds": [0, 0, 10, 10]})", "invalid type: integer `3`, expected string or map"},
      {R"(["twist", 0, 0, 0, false])", "invalid length 5, expected struct Warp with 7 elements"},
      {R"(["twist"])", "invalid length 1, expected struct Warp with 7 elements"},
      {R"(["twist", 0, 0, 0, false, [0, 0, 1, 1], null, 8])", "invalid length 8, expected fewer elements in array"},
      {"\"twist\"", "invalid type: string \"twist\", expected struct Warp"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<Warp>(c.text), c.error) << c.text;
  EXPECT_EQ(read_error<Warp>(R"(["twist", 0, 0, 0, false, [0, 0, 1, 1], null, 8])", Source::Buffered),
            "invalid length 8, expected 7 elements in sequence");
  EXPECT_EQ(read_error<Warp>(R"({"style": {"arc": {}}, "bounds": [0, 0, 1, 1]})", Source::Buffered), "ok");

  auto dup = base::json::from_text<Warp>(R"({"style": "arc", "bounds": [0, 0, 1, 1], "bend": 1, "bend": 2})");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message, "duplicate field `bend`");
}

TEST(WarpJson, WritingAndText) {
  Warp w{WarpStyle::ArcLower, 12.5, kNaN, -3, true, {0, 0, 10, 20}, std::nullopt};
  EXPECT_EQ(base::json::to_text(w, false),
            R"({"style":"arcLower","bend":12.5,"hDistort":null,"vDistort":-3.0,"vertical":true,)"
            R"("bounds":[0.0,0.0,10.0,20.0],"mesh":null})");
  EXPECT_EQ(geom::warp::to_string(w),
            "Warp { style: ArcLower, bend: 12.5, h_distort: NaN, v_distort: -3.0, vertical: true, "
            "bounds: [0.0, 0.0, 10.0, 20.0], mesh: None }");
  EXPECT_EQ(base::json::first_non_finite(w), "hDistort");
  // The written warp does not read back with its null.
  EXPECT_FALSE(base::json::from_text<Warp>(base::json::to_text(w)));

  Warp c{WarpStyle::Custom, 0, 0, 0, false, {0, 0, 1, 1}, BezierMesh{{0, 1}, {0, 1}, {{0.5, 1}}}};
  EXPECT_EQ(base::json::to_text(c, false),
            R"({"style":"custom","bend":0.0,"hDistort":0.0,"vDistort":0.0,"vertical":false,)"
            R"("bounds":[0.0,0.0,1.0,1.0],"mesh":{"us":[0.0,1.0],"vs":[0.0,1.0],"points":[[0.5,1.0]]}})");
  EXPECT_EQ(geom::warp::to_string(c),
            "Warp { style: Custom, bend: 0.0, h_distort: 0.0, v_distort: 0.0, vertical: false, bounds: [0.0, 0.0, "
            "1.0, 1.0], mesh: Some(BezierMesh { us: [0.0, 1.0], vs: [0.0, 1.0], points: [[0.5, 1.0]] }) }");

  // Round trips through the text and the tree, both sources.
  const Warp warps[] = {
      c,
      Warp{WarpStyle::Fisheye, -250, 1e-300, 0.1, false, {-1e10, 0.5, 1e10, 2}, std::nullopt},
      Warp{WarpStyle::Custom, 1, 2, 3, true, {0, 0, 640, 480},
           Warp{WarpStyle::Arc, 30, 0, 0, false, {0, 0, 640, 480}, std::nullopt}.to_mesh(3, 2)},
  };
  for (const auto& x : warps) {
    EXPECT_EQ(*base::json::from_text<Warp>(base::json::to_text(x)), x);
    EXPECT_EQ(*base::json::from_value<Warp>(base::json::to_value(x)), x);
    EXPECT_EQ(*base::json::from_value<Warp>(base::json::to_value(x), Source::Buffered), x);
  }
  EXPECT_EQ(base::json::to_text(WarpStyle::ShellUpper, false), "\"shellUpper\"");
}

TEST(WarpJson, Equality) {
  Warp a{WarpStyle::Arc, 10, 0, 0, false, {0, 0, 1, 1}, std::nullopt};
  Warp b = a;
  EXPECT_EQ(a, b);
  b.bend = kNaN;
  EXPECT_NE(b, b);
  b = a;
  b.mesh = BezierMesh{};
  EXPECT_NE(a, b);
  a.mesh = BezierMesh{};
  EXPECT_EQ(a, b);
  a.mesh->us.push_back(0);
  EXPECT_NE(a, b);
}

}  // namespace
