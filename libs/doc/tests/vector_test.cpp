#include "doc/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json_support.h"

namespace {

using base::json::from_value;
using base::json::Source;
using doc::vector::FillRule;
using doc::vector::Knot;
using doc::vector::Path;
using doc::vector::PathOp;
using doc::vector::Subpath;
using geom::Point;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

Knot knot(double x, double y) { return Knot{{x, y}, {x, y}, {x, y}, false}; }

using dtest::read;
using dtest::read_error;

Path sample_path() {
  Path p;
  p.fill_rule = FillRule::EvenOdd;
  p.inverted = true;
  p.subpaths.push_back(Subpath{true, {Knot{{0, 0}, {-5, 0}, {5, 3}, true}, knot(10, 10), knot(0, 10)}, PathOp::Combine});
  p.subpaths.push_back(Subpath{false, {knot(1.5, -2.25), Knot{{3, 4}, {0.1, 1e-300}, {-0.0, 7}, false}}, PathOp::Join});
  return p;
}

TEST(VectorPath, ControlBounds) {
  EXPECT_FALSE(Path{}.control_bounds());
  Path empty;
  empty.subpaths = {Subpath{}, Subpath{true, {}, PathOp::Subtract}};
  EXPECT_FALSE(empty.control_bounds());

  Path one;
  one.subpaths = {Subpath{}, Subpath{false, {Knot{{0, 0}, {-5, 0}, {5, 3}, false}}, PathOp::Combine}};
  auto b = one.control_bounds();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->first, (Point{-5, 0}));
  EXPECT_EQ(b->second, (Point{5, 3}));

  // A NaN anchor x is ignored in favour of the handles' x.
  Path nan;
  nan.subpaths = {Subpath{false, {Knot{{NaN, 1}, {-2, 1}, {4, 1}, false}}, PathOp::Combine}};
  b = nan.control_bounds();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->first.x, -2);
  EXPECT_EQ(b->second.x, 4);
  // Only NaN in a coordinate gives NaN there.
  nan.subpaths[0].knots[0] = Knot{{NaN, 1}, {NaN, 2}, {NaN, 3}, false};
  b = nan.control_bounds();
  ASSERT_TRUE(b);
  EXPECT_TRUE(std::isnan(b->first.x));
  EXPECT_EQ(b->first.y, 1);
  EXPECT_EQ(b->second.y, 3);

  b = sample_path().control_bounds();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->first, (Point{-5, -2.25}));
  EXPECT_EQ(b->second, (Point{10, 10}));
}

TEST(VectorPath, Segments) {
  Subpath s{true, {knot(0, 0)}, PathOp::Combine};
  EXPECT_TRUE(s.segments().empty());
  s.knots = {Knot{{0, 0}, {0, -1}, {1, 0}, false}, Knot{{5, 5}, {4, 5}, {6, 5}, false}};
  auto closed = s.segments();
  ASSERT_EQ(closed.size(), 2u);
  EXPECT_EQ(closed[0], (doc::vector::Segment{Point{0, 0}, Point{1, 0}, Point{4, 5}, Point{5, 5}}));
  EXPECT_EQ(closed[1], (doc::vector::Segment{Point{5, 5}, Point{6, 5}, Point{0, -1}, Point{0, 0}}));
  s.closed = false;
  auto open = s.segments();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0], closed[0]);
  // Zero-length segments are kept.
  Subpath same{true, {knot(1, 1), knot(1, 1), knot(1, 1)}, PathOp::Combine};
  EXPECT_EQ(same.segments().size(), 3u);
}

TEST(VectorPath, Transform) {
  Path p = sample_path();
  EXPECT_EQ(p.transform(geom::Affine::identity()), p);

  // A mirroring shear keeps every flag and op.
  Path t = p.transform(geom::Affine{{-1, 0.5, 0.25, 2, 10, -3}});
  ASSERT_EQ(t.subpaths.size(), 2u);
  EXPECT_EQ(t.fill_rule, FillRule::EvenOdd);
  EXPECT_TRUE(t.inverted);
  EXPECT_TRUE(t.subpaths[0].closed);
  EXPECT_TRUE(t.subpaths[0].knots[0].smooth);
  EXPECT_EQ(t.subpaths[1].op, PathOp::Join);
  // (5, 3): x' = (-5 + 0.75) + 10, y' = (2.5 + 6) - 3.
  EXPECT_EQ(t.subpaths[0].knots[0].out_ctrl, (Point{5.75, 5.5}));
  // The source is left alone.
  EXPECT_EQ(p, sample_path());

  // Each product is rounded on its own: 0.1 * 3 + 0.2 * 3 differs from a fused evaluation.
  Path q;
  q.subpaths = {Subpath{false, {knot(3, 3)}, PathOp::Combine}};
  auto r = q.transform(geom::Affine{{0.1, 0, 0.2, 1, 0.3, 0}});
  double x = 0.1 * 3.0;
  double y = 0.2 * 3.0;
  EXPECT_EQ(r.subpaths[0].knots[0].anchor.x, (x + y) + 0.3);
}

TEST(VectorPath, Equality) {
  Path a = sample_path();
  Path b = a;
  EXPECT_EQ(a, b);
  b.subpaths[1].knots[1].out_ctrl.x = 0.0;  // -0 against 0
  EXPECT_EQ(a, b);
  b.subpaths[0].knots[0].smooth = false;
  EXPECT_NE(a, b);
  b = a;
  b.subpaths[1].op = PathOp::Combine;
  EXPECT_NE(a, b);
  b = a;
  b.subpaths[0].knots.pop_back();
  EXPECT_NE(a, b);
  b = a;
  b.subpaths[0].knots[1].anchor.x = NaN;
  EXPECT_NE(b, b);
}

TEST(VectorPath, ReadsDefaultsAndForms) {
  Path empty = read<Path>(R"({"subpaths": []})");
  EXPECT_EQ(empty, Path{});
  EXPECT_EQ(read<FillRule>(R"({"EvenOdd": null})"), FillRule::EvenOdd);

  for (Source src : {Source::Tree, Source::Buffered}) {
    auto s = read<Subpath>(R"({"closed": true, "knots": [], "name": "x"})", src);
    EXPECT_EQ(s.op, PathOp::Combine);
    EXPECT_TRUE(s.closed);
    auto k = read<Knot>(R"({"anchor": {"x": 1, "y": 2}, "in_ctrl": [3, 4], "out_ctrl": {"y": 6, "x": 5}})", src);
    EXPECT_EQ(k, (Knot{{1, 2}, {3, 4}, {5, 6}, false}));
    auto k3 = read<Knot>("[[1, 2], [3, 4], [5, 6]]", src);
    EXPECT_EQ(k3, k);
  }
  // A path as an array of its subpaths alone.
  Path arr = read<Path>(R"([[[true, [[[0, 0], [0, 0], [1, 1], true]], "Subtract"]]])");
  ASSERT_EQ(arr.subpaths.size(), 1u);
  EXPECT_EQ(arr.subpaths[0].op, PathOp::Subtract);
  EXPECT_TRUE(arr.subpaths[0].knots[0].smooth);
  EXPECT_EQ(arr.fill_rule, FillRule::NonZero);
}

TEST(VectorPath, ReadErrors) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case paths[] = {
      {R"({"fill_rule": "EvenOdd"})", "missing field `subpaths`"},
      {R"({"subpaths": [], "fill_rule": "evenodd"})", "unknown variant `evenodd`, expected `NonZero` or `EvenOdd`"},
      {R"({"subpaths": [], "fill_rule": null})", "invalid type: null, expected string or map"},
      {R"({"subpaths": [], "fill_rule": {"EvenOdd": null, "NonZero": null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"subpaths": [], "inverted": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"subpaths": {}})", "invalid type: map, expected a sequence"},
      {"[]", "invalid length 0, expected struct Path with 3 elements"},
      {"[[], \"NonZero\", false, 1]", "invalid length 4, expected fewer elements in array"},
      {"\"path\"", "invalid type: string \"path\", expected struct Path"},
      {R"({"subpaths": [{"knots": []}]})", "missing field `closed`"},
      {R"({"subpaths": [{"closed": false}]})", "missing field `knots`"},
      {R"({"subpaths": [{"closed": false, "knots": [], "op": "Union"}]})",
       "unknown variant `Union`, expected one of `Combine`, `Subtract`, `Intersect`, `Exclude`, `Join`"},
      {R"({"subpaths": [7]})", "invalid type: integer `7`, expected struct Subpath"},
      {R"({"subpaths": [[false]]})", "invalid length 1, expected struct Subpath with 3 elements"},
      {R"({"subpaths": [[false, [[[0, 0], [0, 0]]]]]})", "invalid length 2, expected struct Knot with 4 elements"},
      {R"({"subpaths": [[false, [[[0, 0], [0, 0], [0, 0], false, 1]]]]})",
       "invalid length 5, expected fewer elements in array"},
      {R"({"subpaths": [[false, [{"anchor": [0, 0], "in_ctrl": [0, 0]}]]]})", "missing field `out_ctrl`"},
      {R"({"subpaths": [[false, [null]]]})", "invalid type: null, expected struct Knot"},
      {R"({"subpaths": [[false, [[[0], [0, 0], [0, 0]]]]]})",
       "invalid length 1, expected struct Point with 2 elements"},
      {R"({"subpaths": [[false, [[{"x": 0}, [0, 0], [0, 0]]]]]})", "missing field `y`"},
  };
  for (const auto& c : paths) EXPECT_EQ(read_error<Path>(c.text), c.error) << c.text;

  // Buffered content of an enclosing record follows the same presence rules.
  EXPECT_EQ(read_error<Subpath>(R"({"op": "Join"})", Source::Buffered), "missing field `closed`");
  EXPECT_EQ(read_error<Subpath>(R"({"closed": true})", Source::Buffered), "missing field `knots`");
}

TEST(VectorPath, DuplicateKeysFromText) {
  auto r = base::json::from_text<Path>(R"({"subpaths": [], "inverted": false, "inverted": true})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "duplicate field `inverted`");
}

TEST(VectorPath, WritersAndFiniteCheck) {
  Path p = sample_path();
  // The manifest's writer: declaration order, every key.
  Path tiny;
  tiny.subpaths = {Subpath{false, {Knot{{1, 2}, {3, 4}, {5, 6}, false}}, PathOp::Combine}};
  EXPECT_EQ(base::json::to_text(tiny, false),
            R"({"subpaths":[{"closed":false,"knots":[{"anchor":{"x":1.0,"y":2.0},"in_ctrl":{"x":3.0,"y":4.0},)"
            R"("out_ctrl":{"x":5.0,"y":6.0},"smooth":false}],"op":"Combine"}],"fill_rule":"NonZero","inverted":false})");
  // The in-memory value sorts the path's keys.
  auto tree = base::json::to_string(base::json::to_value(tiny));
  EXPECT_LT(tree.find("\"fill_rule\""), tree.find("\"inverted\""));
  EXPECT_LT(tree.find("\"inverted\""), tree.find("\"subpaths\""));

  for (bool text : {true, false}) {
    auto v = text ? base::json::to_text_value(p) : base::json::to_value(p);
    auto again = base::json::parse(base::json::to_string(v));
    ASSERT_TRUE(again);
    for (Source src : {Source::Tree, Source::Buffered}) {
      auto back = from_value<Path>(*again, src);
      ASSERT_TRUE(back);
      EXPECT_EQ(*back, p);
    }
  }

  EXPECT_EQ(base::json::first_non_finite(p, "work_path"), std::nullopt);
  p.subpaths[0].knots[2].in_ctrl.x = Inf;
  EXPECT_EQ(base::json::first_non_finite(p, "work_path"), "work_path.subpaths[0].knots[2].in_ctrl.x");
  EXPECT_EQ(base::json::first_non_finite(p), "subpaths[0].knots[2].in_ctrl.x");
}

TEST(VectorPath, DebugText) {
  Path p;
  p.subpaths = {Subpath{true, {Knot{{1, 2}, {0, 0}, {0, 0}, true}}, PathOp::Exclude}};
  EXPECT_EQ(base::json::debug(p),
            "Path { subpaths: [Subpath { closed: true, knots: [Knot { anchor: Point { x: 1.0, y: 2.0 }, in_ctrl: "
            "Point { x: 0.0, y: 0.0 }, out_ctrl: Point { x: 0.0, y: 0.0 }, smooth: true }], op: Exclude }], "
            "fill_rule: NonZero, inverted: false }");
}

TEST(VectorPath, Limits) {
  auto with_knots = [](std::size_t subpaths, std::size_t knots_each) {
    Path p;
    p.subpaths.assign(subpaths, Subpath{false, std::vector<Knot>(knots_each, knot(0, 0)), PathOp::Combine});
    return p;
  };
  EXPECT_EQ(with_knots(4096, 1).check_limits(), std::nullopt);
  EXPECT_EQ(with_knots(1, 4096).check_limits(), std::nullopt);
  EXPECT_EQ(with_knots(1, 4097).check_limits(), "shape path exceeds 4096 knots/subpaths");
  EXPECT_EQ(with_knots(4097, 0).check_limits(), "shape path exceeds 4096 knots/subpaths");
  EXPECT_EQ(with_knots(2, 2049).check_limits(), "shape path exceeds 4096 knots/subpaths");

  struct Case {
    double v;
    bool ok;
  };
  const Case coords[] = {{1e6, true}, {-1e6, true}, {1000000.5, false}, {-1000000.5, false}, {Inf, false},
                         {-Inf, false}, {NaN, false}};
  const char* msg = "shape coordinates must be finite and within ±1000000 px";
  for (const auto& c : coords) {
    for (int place = 0; place < 6; ++place) {
      Path p = with_knots(1, 2);
      Knot& k = p.subpaths[0].knots[1];
      double* slots[] = {&k.anchor.x, &k.anchor.y, &k.in_ctrl.x, &k.in_ctrl.y, &k.out_ctrl.x, &k.out_ctrl.y};
      *slots[place] = c.v;
      if (c.ok)
        EXPECT_EQ(p.check_limits(), std::nullopt) << c.v;
      else
        EXPECT_EQ(p.check_limits(), msg) << c.v << " at " << place;
    }
  }
}

}  // namespace

namespace {

using doc::Fill;
using doc::vector::ClippingPath;
using doc::vector::LineCap;
using doc::vector::LineJoin;
using doc::vector::LiveShape;
using doc::vector::NamedPath;
using doc::vector::ShapeLayer;
using doc::vector::ShapeStroke;
using doc::vector::StrokeAlign;
using doc::vector::VectorMask;

constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float Inff = std::numeric_limits<float>::infinity();

TEST(ShapeStroke, Validate) {
  const char* width = "stroke width must be finite and between 0 and 1000000 px";
  const char* opacity = "stroke opacity must be between 0 and 100%";
  const char* miter = "miter limit must be between 1 and 500";
  const char* offset = "dash offset must be finite and within ±1000000 widths";
  const char* pattern = "dash pattern must contain at most 32 finite lengths between 0 and 10000 widths";
  const char* total = "dash pattern total must be at least 0.01 widths";
  struct Case {
    void (*edit)(ShapeStroke&);
    const char* error;  // nullptr: valid
  };
  const Case cases[] = {
      {[](ShapeStroke&) {}, nullptr},
      {[](ShapeStroke& s) { s.width = 0; }, nullptr},
      {[](ShapeStroke& s) { s.width = 1000000; }, nullptr},
      {[](ShapeStroke& s) { s.width = 1000064; }, width},
      {[](ShapeStroke& s) { s.width = -0.5f; }, width},
      // A bad width wins over every other bad field.
      {[](ShapeStroke& s) { s = {NaNf, {}, 7, {}, {}, {}, 0, {-1}, Inff}; }, width},
      {[](ShapeStroke& s) { s.width = Inff; }, width},
      {[](ShapeStroke& s) { s.opacity = 1; }, nullptr},
      {[](ShapeStroke& s) { s.opacity = 0; }, nullptr},
      {[](ShapeStroke& s) { s.opacity = 1.01f; }, opacity},
      {[](ShapeStroke& s) { s.opacity = NaNf; }, opacity},
      {[](ShapeStroke& s) { s.miter_limit = 1; }, nullptr},
      {[](ShapeStroke& s) { s.miter_limit = 500; }, nullptr},
      {[](ShapeStroke& s) { s.miter_limit = 0.5f; }, miter},
      {[](ShapeStroke& s) { s.miter_limit = 501; }, miter},
      {[](ShapeStroke& s) { s.dash_offset = -1000000; }, nullptr},
      {[](ShapeStroke& s) { s.dash_offset = 1000000; }, nullptr},
      {[](ShapeStroke& s) { s.dash_offset = 1000064; }, offset},
      {[](ShapeStroke& s) { s.dash_offset = NaNf, s.dashes = {-1}; }, offset},
      {[](ShapeStroke& s) { s.dashes.assign(32, 1); }, nullptr},
      {[](ShapeStroke& s) { s.dashes.assign(33, 1); }, pattern},
      {[](ShapeStroke& s) { s.dashes = {1, 10000}; }, nullptr},
      {[](ShapeStroke& s) { s.dashes = {1, 10000.001f}; }, pattern},
      {[](ShapeStroke& s) { s.dashes = {1, -0.5f}; }, pattern},
      {[](ShapeStroke& s) { s.dashes = {1, NaNf}; }, pattern},
      {[](ShapeStroke& s) { s.dashes = {0, 0}; }, total},
      {[](ShapeStroke& s) { s.dashes = {0.005f, 0.005f}; }, nullptr},
      {[](ShapeStroke& s) { s.dashes = {0.004f, 0.005f}; }, total},
  };
  int i = 0;
  for (const auto& c : cases) {
    ShapeStroke s;
    c.edit(s);
    auto got = s.validate();
    if (c.error)
      EXPECT_EQ(got, c.error) << "case " << i;
    else
      EXPECT_EQ(got, std::nullopt) << "case " << i;
    ++i;
  }
}

TEST(ShapeStroke, Reading) {
  ShapeStroke def = read<ShapeStroke>("{}");
  EXPECT_EQ(def, ShapeStroke{});
  EXPECT_EQ(def.width, 3);
  EXPECT_EQ(def.miter_limit, 100);
  EXPECT_EQ(std::get<color::Color>(def.paint), (color::Color{color::ColorMode::Rgb, {0, 0, 0, 0}, 1}));
  EXPECT_EQ(def.align, StrokeAlign::Center);
  EXPECT_EQ(def.cap, LineCap::Butt);
  EXPECT_EQ(def.join, LineJoin::Miter);

  ShapeStroke five = read<ShapeStroke>("[5]");
  EXPECT_EQ(five.width, 5);
  EXPECT_EQ(five.opacity, 1);
  EXPECT_EQ(read<ShapeStroke>(R"({"color": "red", "width": 2})").width, 2);

  // Limits are not checked on reading.
  ShapeStroke loud = read<ShapeStroke>(R"({"opacity": 7})");
  EXPECT_EQ(loud.opacity, 7);
  EXPECT_EQ(loud.validate(), "stroke opacity must be between 0 and 100%");

  ShapeStroke full = read<ShapeStroke>(
      R"({"width": 2.5, "paint": {"Pattern": {"name": "Dots", "scale": 1}}, "opacity": 0.5, "align": "Inside",
          "cap": {"Round": null}, "join": "Bevel", "miter_limit": 4, "dashes": [1, 2], "dash_offset": -1})");
  EXPECT_EQ(full.align, StrokeAlign::Inside);
  EXPECT_EQ(full.cap, LineCap::Round);
  EXPECT_EQ(full.join, LineJoin::Bevel);
  EXPECT_EQ(full.dashes, (std::vector<float>{1, 2}));
  const auto& pat = std::get<doc::FillPattern>(full.paint);
  EXPECT_EQ(pat.name, "Dots");
  EXPECT_TRUE(pat.link);
  EXPECT_EQ(pat.angle, 0);

  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"[1, {\"Solid\": {\"mode\": \"Rgb\", \"c\": [0, 0, 0, 0], \"alpha\": 1}}, 1, \"Center\", \"Butt\", \"Miter\", 4, "
       "[], 0, 1]",
       "invalid length 10, expected fewer elements in array"},
      {R"({"align": "center"})", "unknown variant `center`, expected one of `Inside`, `Center`, `Outside`"},
      {R"({"cap": "Flat"})", "unknown variant `Flat`, expected one of `Butt`, `Round`, `Square`"},
      {R"({"join": 1})", "invalid type: integer `1`, expected string or map"},
      {R"({"width": "3"})", "invalid type: string \"3\", expected f32"},
      {R"({"width": null})", "invalid type: null, expected f32"},
      {R"({"dashes": [1, true]})", "invalid type: boolean `true`, expected f32"},
      {R"({"dashes": 1})", "invalid type: integer `1`, expected a sequence"},
      {"3", "invalid type: integer `3`, expected struct ShapeStroke"},
      {R"({"paint": "Solid"})", "invalid type: unit variant, expected newtype variant"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<ShapeStroke>(c.text), c.error) << c.text;

  auto dup = base::json::from_text<ShapeStroke>(R"({"width": 1, "width": 2})");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message, "duplicate field `width`");
}

TEST(ShapeStroke, WritingAndEquality) {
  ShapeStroke s;
  s.dashes = {2, 1};
  EXPECT_EQ(base::json::to_text(s, false),
            R"({"width":3.0,"paint":{"Solid":{"mode":"Rgb","c":[0.0,0.0,0.0,0.0],"alpha":1.0}},"opacity":1.0,)"
            R"("align":"Center","cap":"Butt","join":"Miter","miter_limit":100.0,"dashes":[2.0,1.0],"dash_offset":0.0})");
  for (bool text : {true, false}) {
    auto v = text ? base::json::to_text_value(s) : base::json::to_value(s);
    EXPECT_EQ(*from_value<ShapeStroke>(*base::json::parse(base::json::to_string(v))), s);
  }
  ShapeStroke n;
  n.width = NaNf;
  ShapeStroke m = n;
  EXPECT_NE(n, m);
  ShapeStroke d = s;
  d.dashes.push_back(0);
  EXPECT_NE(d, s);
}

TEST(Fill, FormAndErrors) {
  auto g = read<Fill>(R"({"Gradient": {"stops": [[0, {"mode": "Rgb", "c": [1, 0, 0, 0], "alpha": 1}]], "angle": 90,
                          "scale": 1, "style": "Radial", "reverse": false}})");
  const auto& gr = std::get<doc::FillGradient>(g);
  EXPECT_TRUE(gr.opacity_stops.empty());
  EXPECT_TRUE(gr.midpoints.empty());
  EXPECT_EQ(gr.offset, (std::pair<float, float>{0, 0}));
  EXPECT_FALSE(gr.dither);
  EXPECT_TRUE(gr.align);
  EXPECT_EQ(gr.style, doc::effects::GradientStyle::Radial);
  for (bool text : {true, false}) {
    auto v = text ? base::json::to_text_value(g) : base::json::to_value(g);
    auto back = from_value<Fill>(*base::json::parse(base::json::to_string(v)));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, g);
  }
  EXPECT_NE(read<Fill>(R"({"Pattern": {"name": "a", "scale": 1}})"), read<Fill>(R"({"Pattern": {"name": "b", "scale": 1}})"));

  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"4", "invalid type: integer `4`, expected string or map"},
      {R"({"Solid": null, "Pattern": null})", "invalid value: map, expected map with a single key"},
      {R"({"Hatch": null})", "unknown variant `Hatch`, expected one of `Solid`, `Gradient`, `Pattern`"},
      {R"("Gradient")", "invalid type: unit variant, expected struct variant"},
      {R"({"Pattern": 1})", "invalid type: integer `1`, expected struct variant"},
      {R"({"Gradient": {"stops": [], "scale": 1, "style": "Linear", "reverse": false}})", "missing field `angle`"},
      {R"({"Pattern": {"name": "a", "scale": 1, "link": "yes"}})", "invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<Fill>(c.text), c.error) << c.text;

  doc::FillGradient nan_angle;
  nan_angle.angle = NaNf;
  Fill bad = nan_angle;
  EXPECT_NE(bad, Fill(bad));
  EXPECT_EQ(base::json::first_non_finite(bad, "fill"), "fill.Gradient.angle");
}

TEST(LiveShape, Reading) {
  auto e = read<LiveShape>(R"({"rect": [0, 0, 10, 10], "kind": "ellipse"})");
  ASSERT_TRUE(std::holds_alternative<LiveShape::Ellipse>(e));
  EXPECT_EQ(std::get<LiveShape::Ellipse>(e).rect, (std::array<double, 4>{0, 0, 10, 10}));
  auto l = read<LiveShape>(R"(["line", [0, 0], [10, 0], 2])");
  EXPECT_EQ(std::get<LiveShape::Line>(l), (LiveShape::Line{{0, 0}, {10, 0}, 2}));
  auto p = read<LiveShape>(R"({"kind": 2, "rect": [1, 2, 3, 4], "sides": 5, "star_ratio": 0.5, "other": 1})");
  EXPECT_EQ(std::get<LiveShape::Polygon>(p), (LiveShape::Polygon{{1, 2, 3, 4}, 5, 0.5}));

  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"({"kind": "ellipse"})", "missing field `rect`"},
      {R"({"rect": [0, 0, 10, 10]})", "missing field `kind`"},
      {R"({"kind": "square"})", "unknown variant `square`, expected one of `rect`, `ellipse`, `polygon`, `line`"},
      {R"({"kind": "Rect", "rect": [0, 0, 1, 1], "radii": [0, 0, 0, 0]})",
       "unknown variant `Rect`, expected one of `rect`, `ellipse`, `polygon`, `line`"},
      {R"({"kind": "rect", "rect": [0, 0, 1, 1]})", "missing field `radii`"},
      {R"({"kind": "polygon", "rect": [0, 0, 1, 1], "sides": 5.5, "star_ratio": 0})",
       "invalid type: floating point `5.5`, expected u32"},
      {R"({"kind": "polygon", "rect": [0, 0, 1, 1], "sides": -1, "star_ratio": 0})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"kind": "polygon", "rect": [0, 0, 1, 1], "sides": 4294967296, "star_ratio": 0})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"kind": "ellipse", "rect": [0, 0, 1]})", "invalid length 3, expected an array of length 4"},
      {R"({"kind": "line", "from": [0, 0], "to": [1, "a"], "weight": 1})",
       "invalid type: string \"a\", expected f64"},
      {R"(["line", [0, 0], [10, 0]])", "invalid length 2, expected struct variant LiveShape::Line with 3 elements"},
      {R"(["line", [0, 0], [10, 0], 2, 3])", "invalid length 4, expected 3 elements in sequence"},
      {"4", "invalid type: integer `4`, expected internally tagged enum LiveShape"},
      {"[]", "missing field `kind`"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<LiveShape>(c.text), c.error) << c.text;

  auto dup = base::json::from_text<LiveShape>(R"({"kind": "ellipse", "rect": [0, 0, 1, 1], "rect": [0, 0, 1, 1]})");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message, "duplicate field `rect`");
}

TEST(LiveShape, WritingAndEquality) {
  LiveShape r = LiveShape::Rect{{0, 0, 4, 3}, {1, 1, 0, 0}};
  EXPECT_EQ(base::json::to_text(r, false), R"({"kind":"rect","rect":[0.0,0.0,4.0,3.0],"radii":[1.0,1.0,0.0,0.0]})");
  LiveShape p = LiveShape::Polygon{{0, 0, 4, 3}, 6, 0.5};
  EXPECT_EQ(base::json::to_text(p, false), R"({"kind":"polygon","rect":[0.0,0.0,4.0,3.0],"sides":6,"star_ratio":0.5})");
  for (const LiveShape& s : {r, p, LiveShape{LiveShape::Line{{1, 2}, {3, 4}, 0.25}}, LiveShape{LiveShape::Ellipse{}}}) {
    for (bool text : {true, false}) {
      auto v = text ? base::json::to_text_value(s) : base::json::to_value(s);
      auto back = from_value<LiveShape>(*base::json::parse(base::json::to_string(v)));
      ASSERT_TRUE(back);
      EXPECT_EQ(*back, s);
    }
  }
  EXPECT_NE(r, LiveShape(LiveShape::Ellipse{{0, 0, 4, 3}}));
  LiveShape nan = LiveShape::Line{{0, 0}, {1, 1}, NaN};
  EXPECT_NE(nan, LiveShape(nan));
  EXPECT_EQ(base::json::debug(p), "Polygon { rect: [0.0, 0.0, 4.0, 3.0], sides: 6, star_ratio: 0.5 }");
}

TEST(ShapeLayer, EqualityAndSharing) {
  ShapeLayer a;
  a.path = sample_path();
  a.stroke = ShapeStroke{};
  a.psd_raw = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
  ShapeLayer b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.psd_raw.get(), b.psd_raw.get());  // shared, not copied
  b.psd_raw = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
  EXPECT_EQ(a, b);
  b.psd_raw = nullptr;
  EXPECT_NE(a, b);
  b = a;
  b.psd_raw = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 4});
  EXPECT_NE(a, b);

  b = a;
  b.live = LiveShape{LiveShape::Ellipse{}};
  EXPECT_NE(a, b);
  b = a;
  b.fill = Fill{};
  EXPECT_NE(a, b);

  // The stored rendering compares by pixels.
  raster::Surface s = raster::Surface::new_(color::PixelFormat{color::ColorMode::Rgb, color::SampleType::U8, true});
  const float red[] = {1, 0, 0, 1};
  s.write_pixel(3, 4, red);
  a.cache = s;
  b = a;
  EXPECT_EQ(a, b);
  const float blue[] = {0, 0, 1, 1};
  b.cache->write_pixel(3, 4, blue);
  EXPECT_NE(a, b);
  b.cache = std::nullopt;
  EXPECT_NE(a, b);

  std::string dbg = doc::vector::debug_text(a);
  EXPECT_EQ(dbg.rfind("ShapeLayer { path: Path {", 0), 0u) << dbg;
  EXPECT_NE(dbg.find("psd_raw: Some(3 bytes)"), std::string::npos) << dbg;
}

TEST(VectorMask, FormAndEquality) {
  std::string path = base::json::to_string(base::json::to_value(sample_path()));
  auto m = from_value<VectorMask>(*base::json::parse("[" + path + ", true, false, 1, 0]"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->path, sample_path());
  EXPECT_TRUE(m->enabled);
  EXPECT_FALSE(m->linked);
  EXPECT_EQ(m->density, 1.0f);
  EXPECT_EQ(m->feather, 0.0f);

  for (Source src : {Source::Tree, Source::Buffered}) {
    auto obj = from_value<VectorMask>(
        *base::json::parse(R"({"path": {"subpaths": []}, "enabled": false, "linked": true, "density": 1, "feather": 2.5,
                               "note": "x"})"),
        src);
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->density, 1.0f);
    EXPECT_EQ(obj->feather, 2.5f);
    EXPECT_EQ(read_error<VectorMask>(R"({"path": {"subpaths": []}, "enabled": false, "linked": true, "density": 1})", src),
              "missing field `feather`");
    EXPECT_EQ(read_error<VectorMask>(("[" + path + ", true, false, 1]").c_str(), src),
              "invalid length 4, expected struct VectorMask with 5 elements");
    EXPECT_EQ(read_error<VectorMask>(R"({"path": {"subpaths": []}, "enabled": 1, "linked": true, "density": 1, "feather": 0})",
                                   src),
              "invalid type: integer `1`, expected a boolean");
  }
  EXPECT_EQ(read_error<VectorMask>("null"), "invalid type: null, expected struct VectorMask");
  EXPECT_EQ(*from_value<std::optional<VectorMask>>(*base::json::parse("null")), std::nullopt);

  VectorMask a{sample_path(), true, true, 0.5f, 1};
  VectorMask b = a;
  b.path.subpaths[1].knots[1].out_ctrl.x = 0.0;  // -0 against 0
  EXPECT_EQ(a, b);
  b.density = NaNf;
  EXPECT_NE(b, b);
  EXPECT_EQ(base::json::debug(VectorMask{Path{}, true, false, 1, 0}),
            "VectorMask { path: Path { subpaths: [], fill_rule: NonZero, inverted: false }, enabled: true, "
            "linked: false, density: 1.0, feather: 0.0 }");
  EXPECT_EQ(base::json::to_text(VectorMask{Path{}, true, false, 1, 0}, false),
            R"({"path":{"subpaths":[],"fill_rule":"NonZero","inverted":false},"enabled":true,"linked":false,)"
            R"("density":1.0,"feather":0.0})");
}

TEST(NamedPath, Equality) {
  NamedPath a{"Path 1", sample_path(), nullptr};
  NamedPath b = a;
  EXPECT_EQ(a, b);
  b.psd_raw = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{9, 9});
  EXPECT_NE(a, b);
  a.psd_raw = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{9, 9});
  EXPECT_EQ(a, b);
  b.name = "Path 2";
  EXPECT_NE(a, b);
  std::vector<NamedPath> l1{a}, l2{a, a};
  EXPECT_NE(l1, l2);
}

TEST(ClippingPath, Form) {
  auto c = from_value<std::optional<ClippingPath>>(*base::json::parse(R"({"name": "Path 1", "flatness": 0})"));
  ASSERT_TRUE(c && *c);
  EXPECT_EQ(**c, (ClippingPath{"Path 1", 0}));
  EXPECT_EQ(*from_value<std::optional<ClippingPath>>(*base::json::parse("null")), std::nullopt);
  EXPECT_EQ(read_error<ClippingPath>(R"({"name": "a"})"), "missing field `flatness`");
  EXPECT_EQ(read_error<ClippingPath>(R"(["a"])"), "invalid length 1, expected struct ClippingPath with 2 elements");
  EXPECT_EQ(read_error<ClippingPath>(R"({"name": 1, "flatness": 0})"), "invalid type: integer `1`, expected a string");
  EXPECT_EQ(read_error<ClippingPath>("true"), "invalid type: boolean `true`, expected struct ClippingPath");
  EXPECT_EQ(base::json::to_text(ClippingPath{"p", 0.5f}, false), R"({"name":"p","flatness":0.5})");
  EXPECT_NE((ClippingPath{"p", NaNf}), (ClippingPath{"p", NaNf}));
}

}  // namespace
