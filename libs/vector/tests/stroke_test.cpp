#include "vector/stroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "area.h"
#include "support.h"

namespace {

using doc::vector::LineCap;
using doc::vector::LineJoin;
using geom::Point;
using vector::flatten::Polyline;
using vector::stroke::dash_polyline;
using vector::stroke::Outline;
using vector::stroke::stroke_one;
using vector::stroke::stroke_polygons;
using vector::stroke::StrokeStyle;

Polyline line(std::vector<Point> pts, bool closed = false, std::vector<bool> anchors = {}) {
  Polyline p;
  p.points = std::move(pts);
  p.anchors = anchors.empty() ? std::vector<bool>(p.points.size(), true) : std::move(anchors);
  p.closed = closed;
  return p;
}

StrokeStyle style(double width, LineCap cap = LineCap::Butt, LineJoin join = LineJoin::Miter, double limit = 10) {
  StrokeStyle s;
  s.width = width;
  s.cap = cap;
  s.join = join;
  s.miter_limit = limit;
  return s;
}

Outline stroke(const Polyline& p, const StrokeStyle& s) {
  Outline o;
  stroke_one(p, s, o, 0.01);
  return o;
}

double total_area(const Outline& o) {
  double a = 0;
  for (const auto& poly : o) a += vtest::shoelace(poly);
  return a;
}

TEST(Stroke, EveryPolygonHasPositiveArea) {
  // A zig-zag open path, drawn both ways round, with every join and cap.
  for (bool flip : {false, true})
    for (LineJoin j : {LineJoin::Miter, LineJoin::Round, LineJoin::Bevel})
      for (LineCap c : {LineCap::Butt, LineCap::Round, LineCap::Square}) {
        std::vector<Point> pts{{0, 0}, {10, 0}, {10, 10}, {20, 3}, {5, 20}};
        if (flip) std::reverse(pts.begin(), pts.end());
        for (const auto& poly : stroke(line(pts), style(3, c, j))) EXPECT_GT(vtest::shoelace(poly), 0);
      }
}

TEST(Stroke, Dots) {
  const Polyline dot = line({{5, 5}});
  EXPECT_TRUE(stroke(dot, style(4, LineCap::Butt)).empty());
  const Outline sq = stroke(dot, style(4, LineCap::Square));
  ASSERT_EQ(sq.size(), 1u);
  EXPECT_EQ(sq[0], (std::vector<Point>{{3, 3}, {7, 3}, {7, 7}, {3, 7}}));
  const Outline round = stroke(dot, style(4, LineCap::Round));
  ASSERT_EQ(round.size(), 1u);
  EXPECT_NEAR(total_area(round), std::numbers::pi * 4, 1e-9);  // the polygon keeps the circle's area
  EXPECT_GE(round[0].size(), 8u);
}

TEST(Stroke, StraightButtLineIsOneRectangle) {
  const Outline o = stroke(line({{0, 0}, {10, 0}}), style(2));
  ASSERT_EQ(o.size(), 1u);
  ASSERT_EQ(o[0].size(), 4u);
  EXPECT_NEAR(total_area(o), 20, 1e-12);
}

TEST(Stroke, ClosedTwoPointLineIsStrokedOpenWithCaps) {
  const Outline o = stroke(line({{0, 0}, {10, 0}}, true), style(2, LineCap::Square));
  EXPECT_EQ(o.size(), 3u);  // the run and two caps
  EXPECT_NEAR(total_area(o), 24, 1e-12);
}

TEST(Stroke, MiterLimit) {
  const Polyline corner = line({{0, 0}, {10, 0}, {10, 10}});
  // 1 / cos 45° = 1.41421...: a limit just below bevels, just above miters.
  const Outline bevel = stroke(corner, style(2, LineCap::Butt, LineJoin::Miter, 1.414));
  const Outline miter = stroke(corner, style(2, LineCap::Butt, LineJoin::Miter, 1.5));
  ASSERT_EQ(bevel.size(), 3u);
  ASSERT_EQ(miter.size(), 3u);
  EXPECT_EQ(bevel[1].size(), 3u);
  EXPECT_EQ(miter[1].size(), 4u);
  EXPECT_NEAR(total_area({miter[1]}), 1.0, 1e-12);
  EXPECT_NEAR(total_area({bevel[1]}), 0.5, 1e-12);
  // A sharp turn whose miter ratio lies between 500 and 1000: limits above 500 act as 500.
  const double a = 2 * std::asin(1.0 / 700);  // turn leaves a half-angle with 1/cos = 700
  const Polyline sharp = line({{0, 0}, {10, 0}, {10 - 10 * std::cos(a), 10 * std::sin(a)}});
  EXPECT_EQ(stroke(sharp, style(2, LineCap::Butt, LineJoin::Miter, 1000)), stroke(sharp, style(2, LineCap::Butt, LineJoin::Miter, 500)));
  EXPECT_EQ(stroke(sharp, style(2, LineCap::Butt, LineJoin::Miter, 1000))[1].size(), 3u);
}

TEST(Stroke, CurveSamplesAreContinuedOrMitered) {
  // Gentle turns at samples continue the run: one ring for the whole polyline.
  std::vector<Point> arc;
  for (int i = 0; i <= 20; ++i) arc.push_back({50 * std::cos(i * 0.05), 50 * std::sin(i * 0.05)});
  std::vector<bool> flags(arc.size(), false);
  flags.front() = flags.back() = true;
  EXPECT_EQ(stroke(line(arc, false, flags), style(4, LineCap::Butt, LineJoin::Bevel)).size(), 1u);
  // A sharp turn at a sample is mitered without limit even under a bevel style.
  const Outline sharp = stroke(line({{0, 0}, {10, 0}, {0, 1}}, false, {true, false, true}), style(2, LineCap::Butt, LineJoin::Bevel));
  ASSERT_EQ(sharp.size(), 3u);
  EXPECT_EQ(sharp[1].size(), 4u);
}

TEST(Stroke, Reversal) {
  const Polyline back = line({{0, 0}, {10, 0}, {0, 0}});
  const Outline round = stroke(back, style(2, LineCap::Butt, LineJoin::Round));
  ASSERT_EQ(round.size(), 3u);
  EXPECT_NEAR(total_area({round[1]}), std::numbers::pi / 2, 1e-2);  // half a circle of radius 1
  double max_x = 0;
  for (const Point& p : round[1]) max_x = std::max(max_x, p.x);
  EXPECT_NEAR(max_x, 11, 1e-2);  // swept round the far side
  EXPECT_EQ(stroke(back, style(2, LineCap::Butt, LineJoin::Miter)).size(), 2u);
  EXPECT_EQ(stroke(back, style(2, LineCap::Butt, LineJoin::Bevel)).size(), 2u);
}

TEST(Stroke, BadStylesGiveNothing) {
  const std::vector<Polyline> lines{line({{0, 0}, {10, 0}})};
  const double nan = std::nan("");
  for (const StrokeStyle& s : {style(0), style(-1), style(nan), style(INFINITY), style(2, LineCap::Butt, LineJoin::Miter, 0.5),
                               style(2, LineCap::Butt, LineJoin::Miter, nan)})
    EXPECT_TRUE(stroke_polygons(lines, s, 0.01).empty());
  EXPECT_FALSE(stroke_polygons(lines, style(2), 0.01).empty());
  EXPECT_TRUE(stroke_polygons(std::vector<Polyline>{line({{0, 0}, {nan, 0}})}, style(2), 0.01).empty());
}

std::vector<std::pair<double, double>> spans(const std::vector<Polyline>& pieces) {
  std::vector<std::pair<double, double>> out;
  for (const auto& p : pieces) out.push_back({p.points.front().x, p.points.back().x});
  return out;
}

TEST(Dash, PatternsRepeatAndOffsetsWrap) {
  const Polyline l = line({{0, 0}, {30, 0}});
  const double five[] = {5}, five_five[] = {5, 5}, odd[] = {2, 3, 4}, odd2[] = {2, 3, 4, 2, 3, 4}, ten[] = {4, 6};
  EXPECT_EQ(spans(dash_polyline(l, five, 0)), spans(dash_polyline(l, five_five, 0)));
  EXPECT_EQ(spans(dash_polyline(l, odd, 0)), spans(dash_polyline(l, odd2, 0)));
  EXPECT_EQ(spans(dash_polyline(l, ten, 10)), spans(dash_polyline(l, ten, 0)));
  // An offset of -1 with total 10 starts 9 into the pattern: 1 pixel of gap, then a dash.
  const auto neg = spans(dash_polyline(l, ten, -1));
  ASSERT_FALSE(neg.empty());
  EXPECT_NEAR(neg[0].first, 1, 1e-12);
  EXPECT_NEAR(neg[0].second, 5, 1e-12);
  EXPECT_EQ(spans(dash_polyline(l, five_five, 0)), (std::vector<std::pair<double, double>>{{0, 5}, {10, 15}, {20, 25}}));
  const double empty[] = {0};
  EXPECT_TRUE(dash_polyline(l, std::span<const double>(empty, 0), 0).size() == 1);
}

TEST(Dash, BadPatternsAndTheStepBudget) {
  const Polyline l = line({{0, 0}, {1000, 0}});
  const double neg[] = {1, -1}, zero[] = {0, 0}, nan_[] = {1, std::nan("")}, ok[] = {1, 1};
  EXPECT_TRUE(dash_polyline(l, neg, 0).empty());
  EXPECT_TRUE(dash_polyline(l, zero, 0).empty());
  EXPECT_TRUE(dash_polyline(l, nan_, 0).empty());
  EXPECT_TRUE(dash_polyline(l, ok, INFINITY).empty());
  std::vector<double> many(33, 1.0);
  EXPECT_TRUE(dash_polyline(l, many, 0).empty());
  EXPECT_EQ(dash_polyline(l, ok, 0).size(), 500u);
  // 0.01 px dashes over 1000 px: 100000 steps would be exceeded, so nothing is dashed at all.
  const double tiny[] = {0.005, 0.005};
  EXPECT_TRUE(dash_polyline(l, tiny, 0).empty());
}

TEST(Dash, ClosedPathsJoinAtTheStart) {
  const Polyline sq = line({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
  const double pat[] = {5, 5};
  EXPECT_EQ(dash_polyline(sq, pat, 0).size(), 4u);
  // Starting 3 into a dash, the last dash runs into the start and continues as the first: one piece
  // from (0, 3) round the corner to (2, 0).
  const auto shifted = dash_polyline(sq, pat, 3);
  ASSERT_EQ(shifted.size(), 4u);
  EXPECT_EQ(shifted[0].points.front(), (Point{0, 3}));
  EXPECT_EQ(shifted[0].points.back(), (Point{2, 0}));
  EXPECT_FALSE(shifted[0].closed);
  Outline o3;
  stroke_one(shifted[0], style(2, LineCap::Square), o3, 0.01);
  EXPECT_EQ(o3.size(), 5u);  // two runs, the corner join and the two caps: none at the start point
  // One dash longer than the whole outline: one closed piece, stroked without caps.
  const double whole[] = {100, 1};
  const auto one = dash_polyline(sq, whole, 0);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_TRUE(one[0].closed);
  Outline o;
  stroke_one(one[0], style(2, LineCap::Square), o, 0.01);
  Outline plain;
  stroke_one(sq, style(2, LineCap::Square), plain, 0.01);
  EXPECT_NEAR(total_area(o), total_area(plain), 1e-9);
}

TEST(Dash, ZeroLengthDashesAreDots) {
  StrokeStyle s = style(2, LineCap::Round);
  s.dashes = {0, 10};
  const std::vector<Polyline> l{line({{0, 0}, {35, 0}})};
  const Outline round = stroke_polygons(l, s, 0.01);
  ASSERT_EQ(round.size(), 4u);  // dots at 0, 10, 20, 30
  EXPECT_NEAR(total_area(round), 4 * std::numbers::pi, 1e-9);
  s.cap = LineCap::Square;
  const Outline sq = stroke_polygons(l, s, 0.01);
  ASSERT_EQ(sq.size(), 4u);
  EXPECT_EQ(sq[1], (std::vector<Point>{{9, -1}, {11, -1}, {11, 1}, {9, 1}}));
  s.cap = LineCap::Butt;
  EXPECT_TRUE(stroke_polygons(l, s, 0.01).empty());
}

TEST(Stroke, DegeneratePolygonsAreNotEmitted) {
  Outline o;
  vector::stroke::emit(o, {{0, 0}, {5, 0}, {10, 0}});
  vector::stroke::emit(o, {});
  EXPECT_TRUE(o.empty());
  vector::stroke::emit(o, {{0, 0}, {0, 1}, {1, 1}});  // negative orientation is turned round
  ASSERT_EQ(o.size(), 1u);
  EXPECT_GT(vtest::shoelace(o[0]), 0);
}

TEST(Stroke, CircleVertexCounts) {
  EXPECT_EQ(vector::stroke::circle({0, 0}, 1, 10).size(), 8u);
  EXPECT_EQ(vector::stroke::circle({0, 0}, 1e6, 1e-9).size(), 629u);
  EXPECT_LE(vector::stroke::circle({0, 0}, 1, std::nan("")).size(), 629u);
}

}  // namespace
