#include "vector/shapes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using doc::vector::Knot;
using doc::vector::Path;
using geom::Point;
namespace shapes = vector::shapes;

std::vector<Point> anchors(const Path& p) {
  std::vector<Point> out;
  for (const Knot& k : p.subpaths.at(0).knots) out.push_back(k.anchor);
  return out;
}

void expect_outline_form(const Path& p) {
  ASSERT_EQ(p.subpaths.size(), 1u);
  EXPECT_TRUE(p.subpaths[0].closed);
  EXPECT_EQ(p.subpaths[0].op, doc::vector::PathOp::Combine);
  EXPECT_EQ(p.fill_rule, doc::vector::FillRule::NonZero);
  EXPECT_FALSE(p.inverted);
}

TEST(Shapes, PlainRectangle) {
  const Path p = shapes::live_path(doc::vector::LiveShape{doc::vector::LiveRect{{5, 6, 10, 20}, {0, 0, 0, 0}}});
  expect_outline_form(p);
  EXPECT_EQ(anchors(p), (std::vector<Point>{{5, 6}, {15, 6}, {15, 26}, {5, 26}}));
  for (const Knot& k : p.subpaths[0].knots) {
    EXPECT_EQ(k.in_ctrl, k.anchor);
    EXPECT_EQ(k.out_ctrl, k.anchor);
    EXPECT_FALSE(k.smooth);
  }
}

TEST(Shapes, OverfullRadiiAreScaledAndMerged) {
  const Path p = shapes::rounded_rect({50, 50, 50, 50}, 0, 0, 100, 40);
  expect_outline_form(p);
  // Radii scale to 20: the left and right sides vanish, the top and bottom keep 60 px.
  EXPECT_EQ(anchors(p), (std::vector<Point>{{20, 0}, {80, 0}, {100, 20}, {80, 40}, {20, 40}, {0, 20}}));
  const auto& k = p.subpaths[0].knots;
  const double h = 20 * shapes::KAPPA;
  EXPECT_EQ(k[1].out_ctrl, (Point{80 + h, 0}));
  EXPECT_EQ(k[2].in_ctrl, (Point{100, 20 - h}));
  EXPECT_EQ(k[2].out_ctrl, (Point{100, 20 + h}));  // the merged knot takes the later knot's out handle
  EXPECT_EQ(k[0].in_ctrl, (Point{20 - h, 0}));
  EXPECT_EQ(k[5].in_ctrl, (Point{0, 20 + h}));
  for (const Knot& kn : k) EXPECT_FALSE(kn.smooth);
}

TEST(Shapes, RadiiAndBoxNormalisation) {
  EXPECT_EQ(shapes::rounded_rect({-5, 10, -1, std::nan("")}, 0, 0, 100, 100),
            shapes::rounded_rect({0, 10, 0, 0}, 0, 0, 100, 100));
  EXPECT_EQ(shapes::rounded_rect({3, 4, 5, 6}, 50, 0, -100, 30), shapes::rounded_rect({3, 4, 5, 6}, -50, 0, 100, 30));
  const Path one = shapes::rounded_rect({0, 10, 0, 0}, 0, 0, 100, 100);
  EXPECT_EQ(anchors(one), (std::vector<Point>{{0, 0}, {90, 0}, {100, 10}, {100, 100}, {0, 100}}));
}

TEST(Shapes, Ellipse) {
  const Path p = shapes::ellipse(0, 0, 10, 20);
  expect_outline_form(p);
  EXPECT_EQ(anchors(p), (std::vector<Point>{{5, 0}, {10, 10}, {5, 20}, {0, 10}}));
  const auto& k = p.subpaths[0].knots;
  EXPECT_TRUE(k[0].smooth);
  EXPECT_EQ(k[0].out_ctrl, (Point{5 + 5 * shapes::KAPPA, 0}));
  EXPECT_EQ(k[1].out_ctrl, (Point{10, 10 + 10 * shapes::KAPPA}));
}

TEST(Shapes, PolygonsAndStars) {
  for (std::uint32_t sides : {0u, 1u, 2u, 3u}) EXPECT_EQ(shapes::polygon(sides, 0, 0, 10, 10, 0).subpaths[0].knots.size(), 3u);
  EXPECT_EQ(shapes::polygon(500, 0, 0, 10, 10, 0).subpaths[0].knots.size(), 100u);
  for (double ratio : {0.0, 1.0, std::nan("")}) EXPECT_EQ(shapes::polygon(5, 0, 0, 10, 10, ratio).subpaths[0].knots.size(), 5u);
  const Path star = shapes::polygon(5, 0, 0, 100, 100, 0.5);
  const auto a = anchors(star);
  ASSERT_EQ(a.size(), 10u);
  EXPECT_NEAR(a[0].x, 50, 1e-12);
  EXPECT_NEAR(a[0].y, 0, 1e-12);
  for (std::size_t i = 0; i < a.size(); ++i)
    EXPECT_NEAR(std::hypot(a[i].x - 50, a[i].y - 50), i % 2 ? 25 : 50, 1e-9) << i;
  EXPECT_GT(a[1].x, 50);  // clockwise on screen
}

TEST(Shapes, Lines) {
  EXPECT_EQ(anchors(shapes::line({0, 0}, {10, 0}, 4)), (std::vector<Point>{{0, 2}, {10, 2}, {10, -2}, {0, -2}}));
  EXPECT_EQ(anchors(shapes::line({3, 3}, {3, 3}, 4)), (std::vector<Point>{{3, 5}, {3, 5}, {3, 1}, {3, 1}}));
  EXPECT_EQ(anchors(shapes::line({0, 0}, {10, 0}, -4)), (std::vector<Point>{{0, 0}, {10, 0}, {10, 0}, {0, 0}}));
  EXPECT_EQ(anchors(shapes::line({0, 0}, {10, 0}, std::nan(""))), (std::vector<Point>{{0, 0}, {10, 0}, {10, 0}, {0, 0}}));
}

TEST(Shapes, LivePathDispatch) {
  using doc::vector::LiveShape;
  EXPECT_EQ(shapes::live_path(LiveShape{doc::vector::LiveEllipse{{0, 0, 10, 20}}}), shapes::ellipse(0, 0, 10, 20));
  EXPECT_EQ(shapes::live_path(LiveShape{doc::vector::LivePolygon{{1, 2, 3, 4}, 6, 0.3}}), shapes::polygon(6, 1, 2, 3, 4, 0.3));
  EXPECT_EQ(shapes::live_path(LiveShape{doc::vector::LiveLine{{1, 2}, {3, 4}, 5}}), shapes::line({1, 2}, {3, 4}, 5));
}

}  // namespace
