#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geom/warp.h"

namespace {

using geom::Point;
using geom::warp::BezierMesh;
using base::json::Source;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void expect_near(Point a, Point b, double tol, const std::string& what = {}) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
}

// A one-patch mesh whose control points are small exact numbers, bent out of the lattice.
BezierMesh bent_patch() {
  BezierMesh m;
  m.us = {0, 1};
  m.vs = {0, 1};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.points.push_back({c * 4.0 + (r == 1 ? 2 : 0), r * 4.0 + (c == 2 ? -1 : 0)});
  return m;
}

// A 3 x 2 patch mesh over 0..300 x 0..200 with uneven knots and a few points moved.
BezierMesh uneven_mesh() {
  auto m = BezierMesh::fit([](double u, double v) { return Point{300 * u, 200 * v}; }, {0, 0.2, 0.7, 1}, {0, 0.4, 1});
  m.points[10].x += 7;
  m.points[30].y -= 5;
  m.points[41].x += 3;
  return m;
}

// ---------------------------------------------------------------------------------------------------
// Construction

TEST(BezierMesh, IdentityCountsAreClamped) {
  auto a = BezierMesh::identity({0, 0}, {1, 1}, 0, 0);
  EXPECT_EQ(a.us, (std::vector<double>{0, 1}));
  EXPECT_EQ(a.vs, (std::vector<double>{0, 1}));
  EXPECT_EQ(a.points.size(), 16u);
  auto b = BezierMesh::identity({0, 0}, {640, 70}, 70, 2);
  ASSERT_EQ(b.us.size(), 65u);
  EXPECT_EQ(b.vs, (std::vector<double>{0, 0.5, 1}));
  EXPECT_EQ(b.points.size(), 193u * 7u);
  for (std::size_t k = 0; k < 64; ++k) EXPECT_EQ(b.us[k], k / 64.0);
  EXPECT_EQ(b.us.back(), 1.0);
  // 1/3 is not a double: the last knot is set to exactly 1, not accumulated.
  auto c = BezierMesh::identity({0, 0}, {1, 1}, 3, 7);
  EXPECT_EQ(c.us.back(), 1.0);
  EXPECT_EQ(c.vs.back(), 1.0);
  EXPECT_EQ(c.us[1], 1.0 / 3);
}

TEST(BezierMesh, IdentityPointsLieOnTheThirdLattice) {
  auto m = BezierMesh::identity({10, 20}, {310, 220}, 3, 2);
  const std::size_t q = m.row_length();
  ASSERT_EQ(q, 10u);
  ASSERT_EQ(m.row_count(), 7u);
  for (std::size_t r = 0; r < 7; ++r)
    for (std::size_t c = 0; c < q; ++c)
      expect_near(m.points[r * q + c], {10 + 300.0 * c / 9, 20 + 200.0 * r / 6}, 1e-9,
                  std::to_string(r) + "," + std::to_string(c));
  EXPECT_TRUE(m.is_valid());
  for (std::uint32_t n : {1u, 2u, 5u, 64u, 65u, 1000u})
    EXPECT_TRUE(BezierMesh::identity({-3, 5}, {4, 9}, n, 65 - std::min(n, 64u)).is_valid()) << n;
}

TEST(BezierMesh, FitReproducesABilinearMap) {
  // Bilinear but not affine: the uv term survives into every patch.
  auto map = [](double u, double v) { return Point{5 + 100 * u + 40 * u * v, -2 + 50 * v - 30 * u * v}; };
  auto m = BezierMesh::fit(map, {0, 0.3, 1}, {0, 0.5, 0.75, 1});
  EXPECT_TRUE(m.is_valid());
  for (double u : {0.0, 0.1, 0.3, 0.55, 0.99, 1.0})
    for (double v : {0.0, 0.2, 0.5, 0.6, 1.0}) expect_near(m.eval(u, v), map(u, v), 1e-11);
  // Bilinear in each patch's own parameters too, so every control point is the map at that patch's
  // 1/3 lattice (degree elevation of a bilinear patch).
  const std::size_t q = m.row_length();
  for (std::size_t j = 0; j + 1 < m.vs.size(); ++j)
    for (std::size_t i = 0; i + 1 < m.us.size(); ++i)
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
          double u = m.us[i] + (m.us[i + 1] - m.us[i]) * c / 3, v = m.vs[j] + (m.vs[j + 1] - m.vs[j]) * r / 3;
          expect_near(m.points[(3 * j + r) * q + 3 * i + c], map(u, v), 1e-11);
        }
}

TEST(BezierMesh, FitWithTooFewKnotsHasNoPatches) {
  auto one = BezierMesh::fit([](double, double) { return Point{9, 9}; }, {0}, {0, 0.5, 1});
  EXPECT_EQ(one.points.size(), 7u);
  for (const auto& p : one.points) EXPECT_EQ(p, (Point{0, 0}));
  // No knots at all: no points either (rather than a count that wraps round).
  auto none = BezierMesh::fit([](double, double) { return Point{9, 9}; }, {}, {0, 1});
  EXPECT_TRUE(none.points.empty());
  EXPECT_FALSE(none.is_valid());
}

// ---------------------------------------------------------------------------------------------------
// Evaluation and inversion

TEST(BezierMesh, EvalClampsToTheBorder) {
  auto m = BezierMesh::identity({10, 20}, {310, 220}, 1, 1);
  expect_near(m.eval(0.5, 0.25), {160, 70}, 1e-9);
  expect_near(m.eval(-1, 2), {10, 220}, 1e-9);
  expect_near(m.eval(7, -0.5), {310, 20}, 1e-9);
  // Vertices lie on the surface.
  auto u = uneven_mesh();
  const std::size_t q = u.row_length();
  for (std::size_t l = 0; l < u.vs.size(); ++l)
    for (std::size_t k = 0; k < u.us.size(); ++k) EXPECT_EQ(u.eval(u.us[k], u.vs[l]), u.points[3 * l * q + 3 * k]);
}

TEST(BezierMesh, ParamAtInvertsEval) {
  auto m = uneven_mesh();
  for (auto [u, v] : {std::pair{0.3, 0.7}, {0.05, 0.95}, {0.5, 0.5}, {0.69, 0.41}, {0.9, 0.1}}) {
    auto [pu, pv] = m.param_at(m.eval(u, v));
    EXPECT_NEAR(pu, u, 1e-7) << u << "," << v;
    EXPECT_NEAR(pv, v, 1e-7) << u << "," << v;
  }
  // Outside the mesh the answer is clamped to the border.
  auto id = BezierMesh::identity({0, 0}, {100, 100}, 2, 2);
  // Below the mesh the v difference step is clamped away, the Jacobian is singular and the lattice
  // search's answer stands.
  auto [bu, bv] = id.param_at({40, 500});
  EXPECT_EQ(bu, 19 / 48.0);
  EXPECT_EQ(bv, 1.0);
  auto [lu, lv] = id.param_at({-30, 25});
  EXPECT_EQ(lu, 0.0);
  EXPECT_NEAR(lv, 0.25, 1e-9);
}

// ---------------------------------------------------------------------------------------------------
// Grid changes

TEST(BezierMesh, SplitKeepsTheSurfaceAndRemoveRestoresIt) {
  const BezierMesh before = bent_patch();
  BezierMesh m = before;
  ASSERT_TRUE(m.split_u(0.5));
  EXPECT_EQ(m.us, (std::vector<double>{0, 0.5, 1}));
  EXPECT_EQ(m.row_length(), 7u);
  EXPECT_EQ(m.points.size(), 28u);
  for (double u : {0.0, 0.2, 0.5, 0.77, 1.0})
    for (double v : {0.0, 0.4, 1.0}) expect_near(m.eval(u, v), before.eval(u, v), 1e-12);
  ASSERT_TRUE(m.remove_split_u(1));
  EXPECT_EQ(m, before);

  // An uneven split of a multi-patch mesh keeps the surface too.
  BezierMesh w = uneven_mesh();
  const BezierMesh w0 = w;
  ASSERT_TRUE(w.split_u(0.45));
  EXPECT_EQ(w.us, (std::vector<double>{0, 0.2, 0.45, 0.7, 1}));
  EXPECT_TRUE(w.is_valid());
  for (double u : {0.1, 0.3, 0.45, 0.6, 0.8})
    for (double v : {0.1, 0.4, 0.9}) expect_near(w.eval(u, v), w0.eval(u, v), 1e-9);
  ASSERT_TRUE(w.remove_split_u(2));
  ASSERT_EQ(w.points.size(), w0.points.size());
  for (std::size_t k = 0; k < w.points.size(); ++k) expect_near(w.points[k], w0.points[k], 1e-9);
}

TEST(BezierMesh, SplitRefusals) {
  const BezierMesh before = bent_patch();
  for (double u : {0.005, 0.995, 0.0, 1.0, -3.0, 4.0, kNaN}) {
    BezierMesh m = before;
    EXPECT_FALSE(m.split_u(u)) << u;
    EXPECT_EQ(m, before) << u;
  }
  BezierMesh m = before;
  EXPECT_TRUE(m.split_u(0.01));
  EXPECT_TRUE(m.split_u(0.99));
  // Exactly on an existing knot of a multi-patch mesh.
  BezierMesh w = uneven_mesh();
  EXPECT_FALSE(w.split_u(0.2));
  EXPECT_FALSE(w.split_u(0.7 + 0.002));
}

TEST(BezierMesh, RemoveRefusesNonInteriorKnots) {
  BezierMesh w = uneven_mesh();
  const BezierMesh w0 = w;
  for (std::size_t k : {std::size_t(0), std::size_t(3), std::size_t(4), std::size_t(1000), SIZE_MAX}) {
    EXPECT_FALSE(w.remove_split_u(k)) << k;
    EXPECT_EQ(w, w0);
  }
  BezierMesh one = bent_patch();
  EXPECT_FALSE(one.remove_split_u(1));
}

TEST(BezierMesh, TransposeExchangesTheParameters) {
  const BezierMesh m = uneven_mesh();
  BezierMesh t = m;
  t.transpose();
  EXPECT_EQ(t.us, m.vs);
  EXPECT_EQ(t.vs, m.us);
  EXPECT_TRUE(t.is_valid());
  for (double u : {0.0, 0.3, 0.8})
    for (double v : {0.1, 0.5, 1.0}) expect_near(t.eval(v, u), m.eval(u, v), 1e-12);
  // A split in v is a transposed split in u.
  t.split_u(0.6);
  t.transpose();
  EXPECT_EQ(t.vs, (std::vector<double>{0, 0.4, 0.6, 1}));
  for (double u : {0.0, 0.3, 0.8})
    for (double v : {0.1, 0.5, 1.0}) expect_near(t.eval(u, v), m.eval(u, v), 1e-9);
  t.transpose();
  t.transpose();
  EXPECT_EQ(t.us, m.us);
}

TEST(BezierMesh, MapPointsKeepsTheKnots) {
  const BezierMesh m = uneven_mesh();
  // A projective map, as the engine passes.
  auto projective = [](Point p) {
    double w = 0.001 * p.x + 0.002 * p.y + 1;
    return Point{(2 * p.x + 3) / w, (p.y - p.x) / w};
  };
  BezierMesh out = m.map_points(projective);
  EXPECT_EQ(out.us, m.us);
  EXPECT_EQ(out.vs, m.vs);
  ASSERT_EQ(out.points.size(), m.points.size());
  for (std::size_t k = 0; k < m.points.size(); ++k) EXPECT_EQ(out.points[k], projective(m.points[k]));
}

// ---------------------------------------------------------------------------------------------------
// Gestures

std::vector<std::size_t> moved(const BezierMesh& a, const std::vector<Point>& base) {
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k < base.size(); ++k)
    if (!(a.points[k] == base[k])) out.push_back(k);
  return out;
}

TEST(BezierMesh, DragPointMovesItsDependants) {
  // 3 x 3 patches with knots 0, 0.25, 0.5, 1 in u: 10 points per row, 10 rows.
  BezierMesh m = BezierMesh::fit([](double u, double v) { return Point{100 * u, 100 * v}; }, {0, 0.25, 0.5, 1},
                                 {0, 0.5, 0.75, 1});
  const std::vector<Point> base = m.points;
  const std::size_t q = 10;
  auto idx = [&](std::size_t r, std::size_t c) { return r * q + c; };
  const Point d{4, -2};

  struct Case {
    const char* what;
    std::size_t index;
    std::vector<std::size_t> moved;
  };
  const Case cases[] = {
      {"interior point", idx(1, 1), {idx(1, 1)}},
      {"interior vertex", idx(3, 3), {idx(2, 2), idx(2, 3), idx(2, 4), idx(3, 2), idx(3, 3), idx(3, 4), idx(4, 2),
                                      idx(4, 3), idx(4, 4)}},
      {"corner vertex", idx(0, 0), {idx(0, 0), idx(0, 1), idx(1, 0), idx(1, 1)}},
      {"u handle beside the first knot, border row", idx(0, 1), {idx(0, 1), idx(1, 1)}},
      {"u handle beside the last knot, inner row", idx(3, 8), {idx(2, 8), idx(3, 8), idx(4, 8)}},
      {"v handle beside the first knot, border column", idx(1, 0), {idx(1, 0), idx(1, 1)}},
      {"u handle right of knot 1", idx(3, 4),
       {idx(2, 2), idx(2, 4), idx(3, 2), idx(3, 4), idx(4, 2), idx(4, 4)}},
      {"v handle below knot 2", idx(5, 3), {idx(5, 2), idx(5, 3), idx(5, 4), idx(7, 2), idx(7, 3), idx(7, 4)}},
  };
  for (const auto& c : cases) {
    m.drag_point(base, c.index, d);
    EXPECT_EQ(moved(m, base), c.moved) << c.what;
    EXPECT_EQ(m.points[c.index], (Point{base[c.index].x + d.x, base[c.index].y + d.y})) << c.what;
  }

  // The opposite handle moves by -delta times the span ratio, keeping the pair collinear through the knot.
  m.drag_point(base, idx(3, 4), d);  // right of knot 1: spans 0.25 | 0.25
  expect_near(m.points[idx(3, 2)], {base[idx(3, 2)].x - 4, base[idx(3, 2)].y + 2}, 1e-12);
  m.drag_point(base, idx(3, 5), d);  // left of knot 2: spans 0.25 | 0.5, the right one moves twice as far
  expect_near(m.points[idx(3, 7)], {base[idx(3, 7)].x - 8, base[idx(3, 7)].y + 4}, 1e-12);
  m.drag_point(base, idx(7, 3), d);  // v handle below knot 2 (vs spans 0.25 | 0.25)
  expect_near(m.points[idx(5, 3)], {base[idx(5, 3)].x - 4, base[idx(5, 3)].y + 2}, 1e-12);
  m.drag_point(base, idx(4, 3), d);  // v handle below knot 1 (vs spans 0.5 | 0.25): the upper one moves twice
  expect_near(m.points[idx(2, 3)], {base[idx(2, 3)].x - 8, base[idx(2, 3)].y + 4}, 1e-12);

  // Repeated calls in one drag replace, not accumulate.
  m.drag_point(base, idx(1, 1), d);
  m.drag_point(base, idx(1, 1), {2 * d.x, 2 * d.y});
  EXPECT_EQ(moved(m, base), std::vector<std::size_t>{idx(1, 1)});
  EXPECT_EQ(m.points[idx(1, 1)].x, base[idx(1, 1)].x + 8);
}

TEST(BezierMesh, DragPointRefusals) {
  BezierMesh m = uneven_mesh();
  std::vector<Point> base = m.points;
  base[0].x += 100;  // so that a refused call visibly keeps the current points, not the base
  const BezierMesh before = m;
  m.drag_point(base, base.size(), {1, 1});
  EXPECT_EQ(m, before);
  m.drag_point(base, 3, {kNaN, 0});
  EXPECT_EQ(m, before);
  m.drag_point(base, 3, {0, std::numeric_limits<double>::infinity()});
  EXPECT_EQ(m, before);
  std::vector<Point> short_base(base.begin(), base.end() - 1);
  m.drag_point(short_base, 3, {1, 1});
  EXPECT_EQ(m, before);
  // The mesh's own points as the base.
  m.drag_point(m.points, 1, {1, 0});
  EXPECT_EQ(m.points[1].x, before.points[1].x + 1);
}

TEST(BezierMesh, PullAtTheCentreOfOnePatch) {
  const BezierMesh m0 = BezierMesh::identity({0, 0}, {300, 200}, 1, 1);
  BezierMesh m = m0;
  const Point d{25, -40};
  m.pull(m0.points, d, 0.5, 0.5);
  Point p0 = m0.eval(0.5, 0.5);
  expect_near(m.eval(0.5, 0.5), {p0.x + d.x, p0.y + d.y}, 1e-9);
  for (std::size_t k : {0u, 3u, 12u, 15u}) EXPECT_EQ(m.points[k], m0.points[k]) << k;
  // Only the four interior points carry the move.
  for (std::size_t k : {1u, 2u, 4u, 7u, 8u, 11u, 13u, 14u}) EXPECT_EQ(m.points[k], m0.points[k]) << k;
  for (std::size_t k : {5u, 6u, 9u, 10u}) EXPECT_NE(m.points[k], m0.points[k]) << k;
}

TEST(BezierMesh, PullNearTheBorderMovesTheBorderHandles) {
  const BezierMesh m0 = BezierMesh::identity({0, 0}, {300, 200}, 1, 1);
  BezierMesh m = m0;
  m.pull(m0.points, {-10, 5}, 0.05, 0.5);
  Point p0 = m0.eval(0.05, 0.5);
  expect_near(m.eval(0.05, 0.5), {p0.x - 10, p0.y + 5}, 1e-9);
  EXPECT_NE(m.points[4], m0.points[4]);  // (1, 0): handles on the left border
  EXPECT_NE(m.points[8], m0.points[8]);
  for (std::size_t k : {0u, 3u, 12u, 15u}) EXPECT_EQ(m.points[k], m0.points[k]) << k;
}

TEST(BezierMesh, PullOnAGridReachesTheTargetAndKeepsKnotTangents) {
  const BezierMesh m0 = BezierMesh::identity({0, 0}, {400, 400}, 4, 4);
  BezierMesh m = m0;
  const double u = 0.4, v = 0.6;
  const Point d{30, 12};
  m.pull(m0.points, d, u, v);
  Point p0 = m0.eval(u, v);
  expect_near(m.eval(u, v), {p0.x + d.x, p0.y + d.y}, 1e-6);
  // Far vertices stay (the fall-off radius is 1.8 patch widths).
  EXPECT_EQ(m.points[0], m0.points[0]);
  EXPECT_EQ(m.points.back(), m0.points.back());
  // On the knot rows near the pulled patch, the handles either side of each knot column stay collinear
  // with their vertex.
  const std::size_t q = m.row_length();
  for (std::size_t k : {1u, 2u, 3u}) {
    for (std::size_t r : {3u, 6u, 9u, 12u}) {
      const Point a = m.points[r * q + 3 * k - 1], vtx = m.points[r * q + 3 * k], c = m.points[r * q + 3 * k + 1];
      double cross = (vtx.x - a.x) * (c.y - vtx.y) - (vtx.y - a.y) * (c.x - vtx.x);
      EXPECT_NEAR(cross, 0, 1e-6) << k << "," << r;
    }
  }
  // Repeated calls replace.
  m.pull(m0.points, d, u, v);
  expect_near(m.eval(u, v), {p0.x + d.x, p0.y + d.y}, 1e-6);
  m.pull(m0.points, {0, 0}, u, v);
  EXPECT_EQ(m, m0);
}

TEST(BezierMesh, PullRefusals) {
  const BezierMesh m0 = BezierMesh::identity({0, 0}, {300, 200}, 2, 2);
  std::vector<Point> base = m0.points;
  base[0].x += 1;
  struct Case {
    Point delta;
    double u, v;
    std::size_t base_len;
  };
  const Case cases[] = {
      {{kNaN, 1}, 0.5, 0.5, base.size()},
      {{1, std::numeric_limits<double>::infinity()}, 0.5, 0.5, base.size()},
      {{1, 1}, kNaN, 0.5, base.size()},
      {{1, 1}, 0.5, -std::numeric_limits<double>::infinity(), base.size()},
      {{1, 1}, 0.5, 0.5, base.size() - 1},
  };
  for (const auto& c : cases) {
    BezierMesh m = m0;
    m.pull(std::span<const Point>(base.data(), c.base_len), c.delta, c.u, c.v);
    EXPECT_EQ(m, m0);
  }
}

// ---------------------------------------------------------------------------------------------------
// Validity, and safety on meshes that are not valid

TEST(BezierMesh, Validity) {
  auto with = [](auto change) {
    BezierMesh m = BezierMesh::identity({0, 0}, {10, 10}, 2, 1);
    change(m);
    return m.is_valid();
  };
  EXPECT_TRUE(with([](BezierMesh&) {}));
  EXPECT_FALSE(with([](BezierMesh& m) { m.us = {0, 1, 1}; }));
  EXPECT_FALSE(with([](BezierMesh& m) { m.us = {0.0001, 0.5, 1}; }));
  EXPECT_FALSE(with([](BezierMesh& m) { m.us = {0, 0.5, 0.9999}; }));
  EXPECT_FALSE(with([](BezierMesh& m) { m.us = {0, 0.7, 0.5, 1}; }));
  EXPECT_FALSE(with([](BezierMesh& m) { m.us = {0, kNaN, 1}; }));
  EXPECT_FALSE(with([](BezierMesh& m) { m.points[5].y = kNaN; }));
  EXPECT_FALSE(with([](BezierMesh& m) { m.points[5].x = -std::numeric_limits<double>::infinity(); }));
  EXPECT_FALSE(with([](BezierMesh& m) { m.points.pop_back(); }));
  EXPECT_FALSE(with([](BezierMesh& m) { m.points.push_back({}); }));
  EXPECT_FALSE(with([](BezierMesh& m) { m.vs = {0}; }));
  EXPECT_FALSE(with([](BezierMesh& m) { m.vs.clear(); }));
}

TEST(BezierMesh, OperationsOnMalformedMeshesStayInBounds) {
  // Shapes a reader accepts: counts that disagree with the knots, missing knots, knot lists whose grid
  // would be enormous. Every operation must leave them alone or answer plainly; the sanitizer build
  // catches any read outside.
  std::vector<BezierMesh> meshes;
  meshes.push_back({});
  meshes.push_back({{0, 1}, {0, 1}, {}});
  meshes.push_back({{0, 1}, {0, 1}, std::vector<Point>(15)});
  meshes.push_back({{0, 1}, {0, 1}, std::vector<Point>(17)});
  meshes.push_back({{0}, {0, 1}, std::vector<Point>(4)});
  meshes.push_back({{}, {0, 1}, std::vector<Point>(4)});
  meshes.push_back({{0, 0.5, 1}, {0, 1}, std::vector<Point>(16)});
  std::vector<double> many(300000);
  for (std::size_t k = 0; k < many.size(); ++k) many[k] = double(k) / double(many.size() - 1);
  meshes.push_back({many, many, std::vector<Point>(16)});

  for (const auto& m0 : meshes) {
    const std::string what = std::to_string(m0.us.size()) + "x" + std::to_string(m0.vs.size()) + ":" +
                             std::to_string(m0.points.size());
    EXPECT_FALSE(m0.has_grid()) << what;
    EXPECT_FALSE(m0.is_valid()) << what;
    Point e = m0.eval(0.5, 0.5);
    EXPECT_TRUE(std::isnan(e.x) && std::isnan(e.y)) << what;
    auto [pu, pv] = m0.param_at({1, 1});
    EXPECT_TRUE(std::isnan(pu) && std::isnan(pv)) << what;
    BezierMesh m = m0;
    EXPECT_FALSE(m.split_u(0.3)) << what;
    EXPECT_FALSE(m.remove_split_u(1)) << what;
    m.transpose();
    m.drag_point(m0.points, 0, {1, 1});
    m.drag_point(m0.points, m0.points.size() ? m0.points.size() - 1 : 0, {1, 1});
    m.pull(m0.points, {1, 1}, 0.5, 0.5);
    m.pull(m0.points, {1, 1}, 0.0, 1.0);
    EXPECT_EQ(m, m0) << what;
    BezierMesh mapped = m0.map_points([](Point p) { return Point{p.x + 1, p.y}; });
    EXPECT_EQ(mapped.points.size(), m0.points.size());
  }
}

TEST(BezierMesh, OperationsOnValidShapesWithBadNumbersStayInBounds) {
  // The grid matches, but the knots run backwards, repeat or hold NaN, and points hold NaN.
  const std::vector<std::vector<double>> knot_lists = {
      {1, 0.5, 0}, {0, 0, 1}, {0, kNaN, 1}, {kNaN, kNaN, kNaN}, {-5, 2, 7}, {0, 1e-300, 1}};
  for (const auto& k : knot_lists) {
    BezierMesh m = BezierMesh::identity({0, 0}, {10, 10}, 2, 2);
    m.us = k;
    m.vs = k;
    m.points[8].x = kNaN;
    const std::vector<Point> base = m.points;
    (void)m.eval(0.3, 0.7);
    (void)m.param_at({4, 4});
    for (std::size_t i = 0; i < base.size(); i += 5) m.drag_point(base, i, {1, 2});
    m.pull(base, {1, 2}, 0.3, 0.7);
    m.pull(base, {1, 2}, 0.0, 0.0);
    BezierMesh s = m;
    s.split_u(0.5);
    s.split_u(0.25);
    s.remove_split_u(1);
    s.transpose();
    s.remove_split_u(1);
    EXPECT_EQ(s.points.size(), s.row_length() * s.row_count());
  }
}

// ---------------------------------------------------------------------------------------------------
// JSON form and text

template <class T>
std::string read_error(const char* text, Source source = Source::Tree) {
  auto v = base::json::parse(text);
  if (!v) return "parse: " + v.error().to_string();
  auto r = base::json::from_value<T>(*v, source);
  return r ? "ok" : r.error().to_string();
}

TEST(BezierMeshJson, Reading) {
  std::string pts;
  for (int k = 0; k < 16; ++k) pts += (k ? ", [" : "[") + std::to_string(k % 4) + ", " + std::to_string(k / 4) + "]";
  const std::string object = R"({"us": [0, 1], "vs": [0, 1], "points": [)" + pts + "], \"extra\": {}}";
  auto m = base::json::from_text<BezierMesh>(object);
  ASSERT_TRUE(m) << m.error().to_string();
  EXPECT_TRUE(m->is_valid());
  EXPECT_EQ(m->points[6], (Point{2, 1}));
  auto a = base::json::from_text<BezierMesh>("[[0, 1], [0, 1], [" + pts + "]]");
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, *m);

  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"({"us": [0, 1], "vs": [0, 1]})", "missing field `points`"},
      {R"({"vs": [0, 1], "points": []})", "missing field `us`"},
      {R"({"us": [0, 1], "vs": [0, 1], "points": [[1, 2, 3]]})", "invalid length 3, expected fewer elements in array"},
      {R"({"us": [0, 1], "vs": [0, 1], "points": [[1]]})", "invalid length 1, expected an array of length 2"},
      {R"({"us": [0, 1], "vs": [0, 1], "points": [{"x": 1, "y": 2}]})",
       "invalid type: map, expected an array of length 2"},
      {R"({"us": [0, null], "vs": [0, 1], "points": []})", "invalid type: null, expected f64"},
      {R"({"us": 0, "vs": [0, 1], "points": []})", "invalid type: integer `0`, expected a sequence"},
      {"[[0, 1], [0, 1]]", "invalid length 2, expected struct BezierMesh with 3 elements"},
      {"[[0, 1], [0, 1], [], 4]", "invalid length 4, expected fewer elements in array"},
      {"\"mesh\"", "invalid type: string \"mesh\", expected struct BezierMesh"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<BezierMesh>(c.text), c.error) << c.text;
  EXPECT_EQ(read_error<BezierMesh>(R"({"us": [0, 1], "vs": [0, 1], "points": [[1, 2, 3]]})", Source::Buffered),
            "invalid length 3, expected 2 elements in sequence");

  auto dup = base::json::from_text<BezierMesh>(R"({"us": [0, 1], "us": [0, 1], "vs": [0, 1], "points": []})");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message, "duplicate field `us`");
  // Reading does not check the mesh.
  auto bad = base::json::from_text<BezierMesh>(R"({"us": [1, 0.5], "vs": [], "points": [[0, 0]]})");
  ASSERT_TRUE(bad);
  EXPECT_FALSE(bad->is_valid());
}

TEST(BezierMeshJson, WritingAndText) {
  BezierMesh m{{0, 1}, {0, 0.5, 1}, {{1.5, -2}, {kNaN, 3}}};
  EXPECT_EQ(base::json::to_text(m, false), R"({"us":[0.0,1.0],"vs":[0.0,0.5,1.0],"points":[[1.5,-2.0],[null,3.0]]})");
  EXPECT_EQ(base::json::first_non_finite(m), "points[1][0]");
  EXPECT_EQ(geom::warp::to_string(m),
            "BezierMesh { us: [0.0, 1.0], vs: [0.0, 0.5, 1.0], points: [[1.5, -2.0], [NaN, 3.0]] }");
  const BezierMesh u = uneven_mesh();
  EXPECT_EQ(*base::json::from_text<BezierMesh>(base::json::to_text(u)), u);
  EXPECT_EQ(*base::json::from_value<BezierMesh>(base::json::to_value(u), Source::Buffered), u);
}

}  // namespace
