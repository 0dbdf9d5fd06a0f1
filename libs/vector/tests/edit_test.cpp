#include "vector/edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support.h"

namespace {

using namespace vtest;
namespace edit = vector::edit;
using edit::Address;
using edit::Hit;

const std::string bad_t = "`t` must be strictly between 0 and 1";

Path curve_path() {
  Subpath s = poly({{0, 0}, {30, 0}, {30, 30}}, false);
  s.knots[0].out_ctrl = {10, -10};
  s.knots[1].in_ctrl = {20, -10};
  s.knots[1].out_ctrl = {40, 10};
  s.knots[1].smooth = true;
  return path_of({s});
}

TEST(Edit, AddAnchorRefusesParametersOutsideTheOpenInterval) {
  for (double t : {0.0, 1.0, -0.0, -1.0, 2.0, std::nan(""), double(INFINITY), -double(INFINITY)}) {
    Path p = curve_path();
    const auto r = edit::add_anchor(p, {7, 7}, t);  // a bad address too: the parameter is checked first
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), bad_t);
    EXPECT_EQ(p, curve_path());
  }
}

TEST(Edit, SegmentLookupErrors) {
  Path p = curve_path();
  EXPECT_EQ(edit::add_anchor(p, {1, 0}, 0.5).error(), "no subpath 1");
  EXPECT_EQ(edit::add_anchor(p, {0, 2}, 0.5).error(), "no segment leaves knot 2 of subpath 0");
  Path one = path_of({poly({{1, 1}}, true)});
  EXPECT_EQ(edit::add_anchor(one, {0, 0}, 0.5).error(), "no segment leaves knot 0 of subpath 0");
  EXPECT_EQ(edit::bend_segment(p, {0, 5}, {1, 1}, 0.5).error(), "no segment leaves knot 5 of subpath 0");
  EXPECT_EQ(edit::move_handle(p, {0, 3}, true, false, {0, 0}).error(), "no knot 3 in subpath 0");
  EXPECT_EQ(edit::convert_point(p, {2, 0}, std::nullopt).error(), "no knot 0 in subpath 2");
  EXPECT_EQ(edit::delete_anchor(p, {0, 9}).error(), "no knot 9 in subpath 0");
  EXPECT_EQ(p, curve_path());
}

TEST(Edit, AddAnchorOnAStraightSegment) {
  Path p = path_of({poly({{0, 0}, {10, 0}}, false)});
  const auto r = edit::add_anchor(p, {0, 0}, 0.5);
  ASSERT_EQ(*r, (Address{0, 1}));
  const Knot& k = p.subpaths[0].knots[1];
  EXPECT_EQ(k, corner(5, 0));
}

TEST(Edit, AddAnchorKeepsTheCurve) {
  const Path before = curve_path();
  Path p = before;
  ASSERT_EQ(*edit::add_anchor(p, {0, 0}, 0.3), (Address{0, 1}));
  ASSERT_EQ(p.subpaths[0].knots.size(), 4u);
  EXPECT_TRUE(p.subpaths[0].knots[1].smooth);
  const auto old = before.subpaths[0].segments()[0];
  const auto segs = p.subpaths[0].segments();
  for (double t : {0.1, 0.5, 0.9}) {
    const Point a = edit::eval(segs[0], t), b = edit::eval(old, 0.3 * t);
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
    const Point c = edit::eval(segs[1], t), d = edit::eval(old, 0.3 + 0.7 * t);
    EXPECT_NEAR(c.x, d.x, 1e-12);
    EXPECT_NEAR(c.y, d.y, 1e-12);
  }
}

TEST(Edit, AddAnchorOnTheClosingSegment) {
  Path p = path_of({rect_sub(0, 0, 10, 10)});
  ASSERT_EQ(*edit::add_anchor(p, {0, 3}, 0.5), (Address{0, 4}));
  EXPECT_EQ(p.subpaths[0].knots[4].anchor, (Point{0, 5}));
}

TEST(Edit, MoveHandle) {
  Path p = curve_path();
  ASSERT_TRUE(edit::move_handle(p, {0, 1}, true, false, {30, 20}));
  const Knot& k = p.subpaths[0].knots[1];
  EXPECT_EQ(k.out_ctrl, (Point{30, 20}));
  const double len = std::hypot(-10, -10);  // the in handle keeps its length, turned opposite
  EXPECT_NEAR(k.in_ctrl.x, 30, 1e-12);
  EXPECT_NEAR(k.in_ctrl.y, -len, 1e-12);
  EXPECT_TRUE(k.smooth);

  ASSERT_TRUE(edit::move_handle(p, {0, 1}, false, true, {0, 0}));
  EXPECT_FALSE(p.subpaths[0].knots[1].smooth);
  EXPECT_EQ(p.subpaths[0].knots[1].out_ctrl, (Point{30, 20}));

  // A smooth knot whose other handle is retracted leaves it retracted.
  Path q = path_of({poly({{0, 0}, {10, 0}}, false)});
  q.subpaths[0].knots[0].smooth = true;
  ASSERT_TRUE(edit::move_handle(q, {0, 0}, true, false, {3, 4}));
  EXPECT_EQ(q.subpaths[0].knots[0].in_ctrl, (Point{0, 0}));
}

TEST(Edit, MoveAnchors) {
  Path p = curve_path();
  const Address list[] = {{0, 1}, {0, 1}, {0, 0}};
  ASSERT_TRUE(edit::move_anchors(p, list, {1, 2}));
  EXPECT_EQ(p.subpaths[0].knots[0].anchor, (Point{1, 2}));
  EXPECT_EQ(p.subpaths[0].knots[1].anchor, (Point{31, 2}));
  EXPECT_EQ(p.subpaths[0].knots[1].in_ctrl, (Point{21, -8}));
  EXPECT_EQ(p.subpaths[0].knots[2].anchor, (Point{30, 30}));
  const Address bad[] = {{0, 0}, {0, 7}};
  const Path before = p;
  EXPECT_EQ(edit::move_anchors(p, bad, {5, 5}).error(), "no knot 7 in subpath 0");
  EXPECT_EQ(p, before);
  EXPECT_TRUE(edit::move_anchors(p, std::span<const Address>{}, {5, 5}));
}

TEST(Edit, BendSegment) {
  Path straight = path_of({poly({{0, 0}, {10, 0}, {20, 5}}, false)});
  ASSERT_TRUE(edit::bend_segment(straight, {0, 0}, {1, 1}, 0.5));
  EXPECT_EQ(straight.subpaths[0].knots[0], corner(1, 1));
  EXPECT_EQ(straight.subpaths[0].knots[1], corner(11, 1));
  EXPECT_EQ(straight.subpaths[0].knots[2], corner(20, 5));

  for (auto [t, tau] : {std::pair{0.3, 0.3}, std::pair{0.0, 0.05}, std::pair{1.0, 0.95}, std::pair{std::nan(""), 0.5}}) {
    Path p = curve_path();
    const Point before = edit::eval(p.subpaths[0].segments()[0], tau);
    ASSERT_TRUE(edit::bend_segment(p, {0, 0}, {2, -3}, t));
    const Point after = edit::eval(p.subpaths[0].segments()[0], tau);
    EXPECT_NEAR(after.x - before.x, 2, 1e-9) << t;
    EXPECT_NEAR(after.y - before.y, -3, 1e-9) << t;
    EXPECT_EQ(p.subpaths[0].knots[0].anchor, (Point{0, 0}));
    // The smooth end knot keeps its handles opposite.
    const Knot& k = p.subpaths[0].knots[1];
    const double cross = (k.in_ctrl.x - k.anchor.x) * (k.out_ctrl.y - k.anchor.y) -
                         (k.in_ctrl.y - k.anchor.y) * (k.out_ctrl.x - k.anchor.x);
    EXPECT_NEAR(cross, 0, 1e-9);
  }
}

TEST(Edit, ConvertPoint) {
  Path p = path_of({poly({{1, 1}, {5, 5}})});
  ASSERT_TRUE(edit::convert_point(p, {0, 0}, Point{3, 4}));
  EXPECT_EQ(p.subpaths[0].knots[0], (Knot{{1, 1}, {-1, -2}, {3, 4}, true}));
  ASSERT_TRUE(edit::convert_point(p, {0, 0}, std::nullopt));
  EXPECT_EQ(p.subpaths[0].knots[0], corner(1, 1));
}

TEST(Edit, DeleteAnchor) {
  Path only = path_of({poly({{1, 1}})});
  EXPECT_EQ(edit::delete_anchor(only, {0, 0}).error(),
            "can't delete the path's only anchor point; delete the path instead");
  Path p = path_of({poly({{1, 1}}), rect_sub(0, 0, 4, 4)});
  EXPECT_EQ(*edit::delete_anchor(p, {1, 2}), false);
  EXPECT_EQ(p.subpaths[1].knots.size(), 3u);
  EXPECT_TRUE(p.subpaths[1].closed);
  EXPECT_EQ(*edit::delete_anchor(p, {0, 0}), true);
  EXPECT_EQ(p.subpaths.size(), 1u);
}

TEST(Edit, Selections) {
  const Path p = path_of({rect_sub(0, 0, 10, 10), poly({{5, 5}, {std::nan(""), 5}})});
  EXPECT_EQ(edit::anchors_in(p, {10, 10}, {5, -1}), (std::vector<Address>{{0, 1}, {0, 2}, {1, 0}}));
  EXPECT_EQ(edit::subpath_anchors(p, 1), (std::vector<Address>{{1, 0}, {1, 1}}));
  EXPECT_TRUE(edit::subpath_anchors(p, 2).empty());
}

TEST(Edit, HitPriorities) {
  Path p = curve_path();
  const edit::HandleRef handles[] = {{0, 1, false}, {0, 9, true}};
  // The in handle of knot 1 is at (20, -10); the anchor (30, 0) is nearer to (24, -5) but handles win.
  EXPECT_EQ(edit::hit(p, handles, {24, -5}, 8), (Hit{edit::HitHandle{0, 1, false}}));
  EXPECT_EQ(edit::hit(p, {}, {24, -5}, 8), (Hit{edit::HitAnchor{0, 1}}));
  EXPECT_EQ(edit::hit(p, {}, {24, -5}, 0), std::nullopt);
  EXPECT_EQ(edit::hit(p, {}, {30, 0}, 0), (Hit{edit::HitAnchor{0, 1}}));
  // Equal distance from two anchors: the first listed.
  Path two = path_of({poly({{0, 0}, {10, 0}}, false)});
  EXPECT_EQ(edit::hit(two, {}, {5, 0}, 5), (Hit{edit::HitAnchor{0, 0}}));
  // Segments: the nearest point's parameter, 0 or 1 at the ends.
  const auto mid = edit::hit(two, {}, {4, 1}, 2);
  ASSERT_TRUE(mid && std::holds_alternative<edit::HitSegment>(*mid));
  // Retracted handles: x(t) = 10 t^2 (3 - 2 t), so x = 4 lies near t = 0.4336.
  EXPECT_NEAR(edit::eval(two.subpaths[0].segments()[0], std::get<edit::HitSegment>(*mid).t).x, 4, 0.05);
  const auto end = edit::hit(two, {}, {11.5, 0}, 1.6);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(*end, (Hit{edit::HitAnchor{0, 1}}));
  const auto past = edit::hit(path_of({poly({{0, 0}, {10, 0}, {10, 10}}, false)}), {}, {12, -1}, 2.3);
  ASSERT_TRUE(past.has_value());
  EXPECT_EQ(*past, (Hit{edit::HitAnchor{0, 1}}));
}

TEST(Edit, CurvatureKnots) {
  const Point two[] = {{0, 0}, {10, 0}};
  const auto k2 = edit::curvature_knots(two, {}, false);
  EXPECT_EQ(k2[0], (edit::CurvatureKnot{{0, 0}, {0, 0}, {0, 0}}));
  EXPECT_EQ(k2[1], (edit::CurvatureKnot{{10, 0}, {10, 0}, {10, 0}}));

  const Point three[] = {{0, 0}, {6, 0}, {12, 0}};
  const auto k3 = edit::curvature_knots(three, {}, false);
  EXPECT_EQ(k3[1].in, (Point{4, 0}));
  EXPECT_EQ(k3[1].out, (Point{8, 0}));
  EXPECT_EQ(k3[0].out, (Point{2, 0}));  // pointing at the middle point's in handle, a third of the way
  EXPECT_EQ(k3[0].in, (Point{0, 0}));
  EXPECT_EQ(k3[2].in, (Point{10, 0}));
  EXPECT_EQ(k3[2].out, (Point{12, 0}));

  const auto corner_mid = edit::curvature_knots(three, {false, true}, false);
  EXPECT_EQ(corner_mid[1], (edit::CurvatureKnot{{6, 0}, {6, 0}, {6, 0}}));

  const Point sq[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const auto closed = edit::curvature_knots(sq, {}, true);
  // Point 0: tangent from point 3 to point 1, handles a third of each neighbour distance.
  EXPECT_NEAR(closed[0].out.x - closed[0].anchor.x, 10 / 3.0 / std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(closed[0].in.y - closed[0].anchor.y, 10 / 3.0 / std::sqrt(2.0), 1e-12);
}

}  // namespace
