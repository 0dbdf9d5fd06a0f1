#include "doc/effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/tests/counting_allocator.h"
#include "json_support.h"

namespace {

using base::json::Array;
using base::json::from_value;
using base::json::Source;
using base::json::Value;
using color::Color;
using color::ColorMode;
using color::blend::BlendMode;
using doc::adjust::CurvePoint;
using namespace doc::effects;

using dtest::kInf;
using dtest::kNaN;
using dtest::parse;

template <class T>
std::string error_of(const Value& v, Source source = Source::Tree) {
  auto r = from_value<T>(v, source);
  return r ? "ok" : r.error().to_string();
}

template <class T>
std::string text_error_of(std::string_view text, Source source = Source::Tree) {
  return error_of<T>(parse(text), source);
}

struct ErrorCase {
  Value input;
  Source source;
  std::string error;
};

template <class T>
void expect_errors(const std::vector<ErrorCase>& cases) {
  for (const auto& c : cases)
    EXPECT_EQ(error_of<T>(c.input, c.source), c.error)
        << base::json::to_string(c.input) << (c.source == Source::Buffered ? " (buffered)" : "");
}

// The tree writer's value, as a parsed tree holds it.
template <class T>
Value tree(const T& x) {
  return base::json::to_value(x);
}

Value with(Value v, std::string_view key, Value value) {
  v[key] = std::move(value);
  v.normalize();
  return v;
}

Value without(Value v, std::initializer_list<std::string_view> keys) {
  auto& o = v.as_object();
  std::erase_if(o, [&](const base::json::Member& m) {
    for (auto k : keys)
      if (m.key == k) return true;
    return false;
  });
  return v;
}

// The fields in declaration order, as the array form holds them.
template <class T>
Array array_form(const T& x) {
  Array a;
  Value v = base::json::to_text_value(x);
  for (auto& m : v.as_object()) a.push_back(m.value);
  return a;
}

Array resized(Array a, std::size_t n) {
  a.resize(n);  // new elements are null
  return a;
}

// Both writers, printed compact and pretty, read back by both sources.
template <class T>
void expect_round_trip(const T& x) {
  for (bool to_tree : {false, true}) {
    Value v = to_tree ? base::json::to_value(x) : base::json::to_text_value(x);
    for (bool pretty : {false, true}) {
      std::string text = pretty ? base::json::to_pretty_string(v) : base::json::to_string(v);
      for (Source s : {Source::Tree, Source::Buffered}) {
        auto back = from_value<T>(parse(text), s);
        ASSERT_TRUE(back) << text << "\n" << back.error().to_string();
        EXPECT_EQ(*back, x) << text;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Fixtures

FxCommon common(bool enabled = true, BlendMode blend = BlendMode::Multiply, float opacity = 0.75f) {
  return {enabled, blend, opacity};
}

Contour cone() { return Contour::Custom{"Cone", {{0, 0}, {0.5f, 1}, {1, 0}}, {false, true}}; }

Gradient gradient() {
  Gradient g;
  g.stops = {{0, Color::rgb(1, 0, 0)}, {0.4f, Color::rgb(0, 1, 0, 0.5f)}, {1, Color::gray(0.25f)}};
  g.opacity_stops = {{0, 1}, {1, 0.1f}};
  g.style = GradientStyle::Radial;
  g.angle = 45;
  g.scale = 1.5f;
  g.reverse = true;
  g.align = false;
  g.offset = {0.25f, -0.1f};
  return g;
}

Shadow shadow() { return {common(), Color::rgb(0, 0, 0, 1), 120, true, 5, 0.1f, 7.5f, cone(), true, 0.05f, true}; }

Glow glow(FxPaint paint = Color::rgb(1, 1, 0.75f)) {
  return {common(true, BlendMode::Screen),
          std::move(paint),
          GlowTechnique::Precise,
          0.2f,
          9,
          Contour::Linear{},
          false,
          0.5f,
          0.25f,
          0.125f,
          GlowSource::Edge};
}

StrokeFx stroke(FxPaint paint = PatternPaint{"Dots", "pat-1", 0.5f}) {
  return {common(true, BlendMode::Normal, 1), 3, StrokePosition::Center, std::move(paint)};
}

Satin satin() { return {common(false), Color::rgb(0.2f, 0.3f, 0.4f), 19, 11, 14, cone(), true, false}; }

BevelTexture texture() { return {"Stone", "pat-2", 1, -0.5f, true, false, {3, 4}}; }

Bevel bevel(bool with_extras) {
  Bevel b;
  b.enabled = true;
  b.style = BevelStyle::PillowEmboss;
  b.technique = BevelTechnique::ChiselSoft;
  b.depth = 1;
  b.up = false;
  b.size = 5;
  b.soften = 0.5f;
  b.angle = 120;
  b.altitude = 30;
  b.use_global_light = true;
  b.gloss_contour = cone();
  b.highlight = common(true, BlendMode::Screen, 0.75f);
  b.highlight_color = Color::rgb(1, 1, 1);
  b.shadow = common(true, BlendMode::Multiply, 0.75f);
  b.shadow_color = Color::rgb(0, 0, 0);
  if (with_extras) {
    b.contour = BevelContour{Contour::Linear{}, 0.5f, true};
    b.texture = texture();
  }
  return b;
}

PatternOverlay pattern_overlay() { return {common(), "Dots", "pat-1", 2.5f, 45, false, {1, -2}}; }

// One effect of every kind, in kind order.
std::vector<Effect> all_kinds() {
  return {DropShadow{shadow()},
          InnerShadow{shadow()},
          OuterGlow{glow()},
          InnerGlow{glow(gradient())},
          stroke(),
          ColorOverlay{common(), Color{ColorMode::Cmyk, {0.1f, 0.2f, 0.3f, 0.4f}, 1}},
          GradientOverlay{common(), gradient(), true},
          pattern_overlay(),
          satin(),
          bevel(true)};
}

// ---------------------------------------------------------------------------------------------------
// Common settings and global light

TEST(FxCommon, ReadsObjectAndArrayForms) {
  auto a = from_value<FxCommon>(parse(R"({"opacity": 0.75, "enabled": false, "blend": "Screen", "extra": [1, 2]})"));
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, (FxCommon{false, BlendMode::Screen, 0.75f}));
  for (Source s : {Source::Tree, Source::Buffered}) {
    auto b = from_value<FxCommon>(parse(R"([false, "Multiply", 0.5])"), s);
    auto c = from_value<FxCommon>(parse(R"({"enabled": false, "blend": {"Multiply": null}, "opacity": 0.5})"), s);
    ASSERT_TRUE(b && c);
    EXPECT_EQ(*b, *c);
    EXPECT_EQ(b->blend, BlendMode::Multiply);
  }
  // No range is checked: percentages are the commands' business.
  EXPECT_EQ(from_value<FxCommon>(parse(R"([true, "Normal", 75])"))->opacity, 75.0f);
  EXPECT_EQ(from_value<FxCommon>(parse(R"([true, "Normal", -1])"))->opacity, -1.0f);
}

TEST(FxCommon, RefusesWithTheReadersTexts) {
  std::string all_modes;
  for (auto n : color::blend::blend_mode_names) all_modes += (all_modes.empty() ? "`" : ", `") + std::string(n) + "`";
  expect_errors<FxCommon>({
      {parse(R"({"enabled": true, "blend": "Normal"})"), Source::Tree, "missing field `opacity`"},
      {parse(R"({"opacity": 0.5})"), Source::Tree, "missing field `enabled`"},
      {parse("{}"), Source::Tree, "missing field `enabled`"},
      {parse("1"), Source::Tree, "invalid type: integer `1`, expected struct FxCommon"},
      {parse(R"([true, "Normal"])"), Source::Tree, "invalid length 2, expected struct FxCommon with 3 elements"},
      {parse(R"([true, "Normal", 1, 0])"), Source::Tree, "invalid length 4, expected fewer elements in array"},
      {parse(R"([true, "Normal", 1, 0])"), Source::Buffered, "invalid length 4, expected 3 elements in sequence"},
      {parse(R"({"enabled": 1, "blend": "Normal", "opacity": 1})"), Source::Tree,
       "invalid type: integer `1`, expected a boolean"},
      {parse(R"({"enabled": true, "blend": "Normal", "opacity": null})"), Source::Tree,
       "invalid type: null, expected f32"},
      {parse(R"({"enabled": true, "blend": "Add", "opacity": 1})"), Source::Tree,
       "unknown variant `Add`, expected one of " + all_modes},
      {parse(R"({"enabled": true, "blend": "multiply", "opacity": 1})"), Source::Tree,
       "unknown variant `multiply`, expected one of " + all_modes},
      {parse(R"({"enabled": true, "blend": {"Normal": {}}, "opacity": 1})"), Source::Tree,
       "invalid type: map, expected unit"},
      {parse(R"({"enabled": true, "blend": {"Normal": {}}, "opacity": 1})"), Source::Buffered, "ok"},
      // Of several bad members the first in key order is reported, and bad values before absent keys.
      {parse(R"({"enabled": 1, "opacity": "x", "blend": 3})"), Source::Tree,
       "invalid type: integer `3`, expected string or map"},
      {parse(R"({"opacity": "x"})"), Source::Tree, "invalid type: string \"x\", expected f32"},
  });
}

TEST(FxCommon, WritersDifferInOrderAndFloatWidth) {
  FxCommon c{true, BlendMode::LinearDodge, 0.1f};
  EXPECT_EQ(base::json::to_text(c, false), R"({"enabled":true,"blend":"LinearDodge","opacity":0.1})");
  EXPECT_EQ(base::json::to_string(tree(c)), R"({"blend":"LinearDodge","enabled":true,"opacity":0.10000000149011612})");
  expect_round_trip(c);
  expect_round_trip(FxCommon{false, BlendMode::PaintNetColorDodge, 1e-30f});

  FxCommon nan{true, BlendMode::Normal, kNaN};
  FxCommon copy = nan;
  EXPECT_NE(copy, nan);
  EXPECT_EQ(base::json::to_text(nan, false), R"({"enabled":true,"blend":"Normal","opacity":null})");
  EXPECT_EQ(text_error_of<FxCommon>(base::json::to_text(nan)), "invalid type: null, expected f32");
  EXPECT_EQ(base::json::first_non_finite(nan, "common"), "common.opacity");
  EXPECT_EQ((FxCommon{true, BlendMode::Normal, 0.0f}), (FxCommon{true, BlendMode::Normal, -0.0f}));

  EXPECT_EQ(base::json::debug(FxCommon{true, BlendMode::Multiply, 1}),
            "FxCommon { enabled: true, blend: Multiply, opacity: 1.0 }");
  EXPECT_EQ(base::json::debug(FxCommon{false, BlendMode::Xor, 0.5f}, true),
            "FxCommon {\n    enabled: false,\n    blend: Xor,\n    opacity: 0.5,\n}");
}

TEST(GlobalLight, ReadsWritesAndChecks) {
  EXPECT_EQ(GlobalLight{}, (GlobalLight{120, 30}));
  for (const char* text :
       {R"({"altitude": 30, "angle": 120})", "[120, 30]", R"({"angle": 120, "altitude": 30, "x": 0})"}) {
    auto g = from_value<GlobalLight>(parse(text));
    ASSERT_TRUE(g) << text;
    EXPECT_EQ(*g, (GlobalLight{120, 30})) << text;
  }
  expect_errors<GlobalLight>({
      {parse(R"({"angle": 120})"), Source::Tree, "missing field `altitude`"},
      {parse("{}"), Source::Tree, "missing field `angle`"},
      {parse("true"), Source::Tree, "invalid type: boolean `true`, expected struct GlobalLight"},
      {parse("[120]"), Source::Tree, "invalid length 1, expected struct GlobalLight with 2 elements"},
      {parse("[120, 30, 0]"), Source::Tree, "invalid length 3, expected fewer elements in array"},
      {parse(R"({"angle": 120, "altitude": true})"), Source::Tree, "invalid type: boolean `true`, expected f32"},
      // "altitude" is read first, so its fault wins over an absent angle.
      {parse(R"({"altitude": "30"})"), Source::Tree, "invalid type: string \"30\", expected f32"},
  });
  EXPECT_EQ(base::json::to_text(GlobalLight{}, false), R"({"angle":120.0,"altitude":30.0})");
  expect_round_trip(GlobalLight{-179.5f, 89.25f});
  EXPECT_EQ(base::json::first_non_finite(GlobalLight{kInf, kNaN}, "global_light"), "global_light.angle");
  EXPECT_EQ(base::json::first_non_finite(GlobalLight{0, kNaN}, "global_light"), "global_light.altitude");
  EXPECT_NE((GlobalLight{120, 30}), (GlobalLight{120, 31}));
}

// ---------------------------------------------------------------------------------------------------
// Contours

TEST(Contour, ReadsBothKindsByEitherSource) {
  for (Source s : {Source::Tree, Source::Buffered}) {
    for (const char* text : {R"("Linear")", R"({"Linear": null})"}) {
      auto c = from_value<Contour>(parse(text), s);
      ASSERT_TRUE(c) << text;
      EXPECT_EQ(*c, Contour{Contour::Linear{}});
    }
    auto cone = from_value<Contour>(parse(R"({"Custom": {"name": "Cone", "points": []}})"), s);
    ASSERT_TRUE(cone);
    EXPECT_EQ(*cone, Contour{(Contour::Custom{"Cone", {}, {}})});

    auto mixed = from_value<Contour>(
        parse(R"({"Custom": {"name": "x", "points": [[0, 0], {"input": 1, "output": 1}], "extra": {"a": [5]}}})"), s);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(*mixed, Contour{(Contour::Custom{"x", {{0, 0}, {1, 1}}, {}})});

    // Kept as given: unsorted, outside 0..1, more flags than points.
    auto odd = from_value<Contour>(
        parse(R"({"Custom": {"name": "", "points": [[1, 2], [-1, 0.5]], "corners": [true, false, true]}})"), s);
    ASSERT_TRUE(odd);
    EXPECT_EQ(*odd, Contour{(Contour::Custom{"", {{1, 2}, {-1, 0.5f}}, {true, false, true}})});
  }
  auto linear = from_value<Contour>(parse(R"({"Linear": {}})"), Source::Buffered);
  ASSERT_TRUE(linear);
  EXPECT_EQ(*linear, Contour{});
  auto arr = from_value<Contour>(parse(R"({"Custom": ["x", [], [true]]})"), Source::Buffered);
  ASSERT_TRUE(arr);
  EXPECT_EQ(*arr, Contour{(Contour::Custom{"x", {}, {true}})});
  auto two = from_value<Contour>(parse(R"({"Custom": ["x", [[0.5, 0.25]]]})"), Source::Buffered);
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, Contour{(Contour::Custom{"x", {{0.5f, 0.25f}}, {}})});
}

TEST(Contour, RefusesWithTheReadersTexts) {
  expect_errors<Contour>({
      {parse("null"), Source::Tree, "invalid type: null, expected string or map"},
      {parse("[]"), Source::Tree, "invalid type: sequence, expected string or map"},
      {parse("1"), Source::Buffered, "invalid type: integer `1`, expected string or map"},
      {parse("{}"), Source::Tree, "invalid value: map, expected map with a single key"},
      {parse(R"({"Linear": null, "Custom": {"name": "x", "points": []}})"), Source::Tree,
       "invalid value: map, expected map with a single key"},
      {parse(R"("Curve")"), Source::Tree, "unknown variant `Curve`, expected `Linear` or `Custom`"},
      {parse(R"({"custom": {}})"), Source::Tree, "unknown variant `custom`, expected `Linear` or `Custom`"},
      {parse(R"({"LINEAR": null})"), Source::Tree, "unknown variant `LINEAR`, expected `Linear` or `Custom`"},
      {parse(R"({"Linear": true})"), Source::Tree, "invalid type: boolean `true`, expected unit"},
      {parse(R"({"Linear": 0})"), Source::Tree, "invalid type: integer `0`, expected unit"},
      {parse(R"({"Linear": {}})"), Source::Tree, "invalid type: map, expected unit"},
      {parse(R"({"Linear": []})"), Source::Buffered, "invalid type: sequence, expected unit"},
      {parse(R"("Custom")"), Source::Tree, "invalid type: unit variant, expected struct variant"},
      {parse(R"("Custom")"), Source::Buffered, "invalid type: unit variant, expected struct variant"},
      {parse(R"({"Custom": null})"), Source::Tree, "invalid type: null, expected struct variant"},
      {parse(R"({"Custom": ["x", []]})"), Source::Tree, "invalid type: sequence, expected struct variant"},
      {parse(R"({"Custom": "x"})"), Source::Buffered, "invalid type: string \"x\", expected struct variant"},
      {parse(R"({"Custom": ["x"]})"), Source::Buffered,
       "invalid length 1, expected struct variant Contour::Custom with 3 elements"},
      {parse(R"({"Custom": []})"), Source::Buffered,
       "invalid length 0, expected struct variant Contour::Custom with 3 elements"},
      {parse(R"({"Custom": ["x", [], [], 1]})"), Source::Buffered, "invalid length 4, expected 3 elements in sequence"},
      {parse(R"({"Custom": {}})"), Source::Tree, "missing field `name`"},
      {parse(R"({"Custom": {"points": []}})"), Source::Tree, "missing field `name`"},
      {parse(R"({"Custom": {"name": "x"}})"), Source::Tree, "missing field `points`"},
      {parse(R"({"Custom": {"name": 5, "points": []}})"), Source::Tree, "invalid type: integer `5`, expected a string"},
      {parse(R"({"Custom": {"name": "x", "points": {}}})"), Source::Tree, "invalid type: map, expected a sequence"},
      {parse(R"({"Custom": {"name": "x", "points": [], "corners": null}})"), Source::Tree,
       "invalid type: null, expected a sequence"},
      {parse(R"({"Custom": {"name": "x", "points": [], "corners": [true, 0]}})"), Source::Tree,
       "invalid type: integer `0`, expected a boolean"},
      {parse(R"({"Custom": {"name": "x", "points": [], "corners": [null]}})"), Source::Tree,
       "invalid type: null, expected a boolean"},
      // Faults inside a point are the point's own.
      {parse(R"({"Custom": {"name": "x", "points": [[0]]}})"), Source::Tree,
       "invalid length 1, expected struct CurvePoint with 2 elements"},
      {parse(R"({"Custom": {"name": "x", "points": [{"input": 0}]}})"), Source::Tree, "missing field `output`"},
      {parse(R"({"Custom": {"name": "x", "points": [[0, "1"]]}})"), Source::Tree,
       "invalid type: string \"1\", expected f32"},
      {parse(R"({"Custom": {"name": "x", "points": [[0, 1, 2]]}})"), Source::Buffered,
       "invalid length 3, expected 2 elements in sequence"},
  });
}

TEST(Contour, WritesCornersOnlyWhenThereAreAny) {
  EXPECT_EQ(base::json::to_text(Contour{}, false), R"("Linear")");
  EXPECT_EQ(base::json::to_text(Contour{(Contour::Custom{"Cone", {}, {}})}, false),
            R"({"Custom":{"name":"Cone","points":[]}})");
  EXPECT_EQ(base::json::to_text(Contour{(Contour::Custom{"x", {{0.1f, 1}}, {false}})}, false),
            R"({"Custom":{"name":"x","points":[{"input":0.1,"output":1.0}],"corners":[false]}})");
  EXPECT_EQ(base::json::to_string(tree(Contour{(Contour::Custom{"x", {{0.1f, 1}}, {true}})})),
            R"({"Custom":{"corners":[true],"name":"x","points":[{"input":0.10000000149011612,"output":1.0}]}})");
  expect_round_trip(Contour{});
  expect_round_trip(cone());
  expect_round_trip(Contour{(Contour::Custom{"\"quoted\" \\ \n", {{2, -1}, {0, 0}}, {true, true, true, false}})});

  Contour bad = Contour::Custom{"x", {{0, kNaN}}, {}};
  EXPECT_EQ(base::json::to_text(bad, false), R"({"Custom":{"name":"x","points":[{"input":0.0,"output":null}]}})");
  EXPECT_EQ(base::json::first_non_finite(bad, "contour"), "contour.Custom.points[0].output");
}

TEST(Contour, EqualityIsFieldByField) {
  Contour straight = Contour::Custom{"Linear", {{0, 0}, {1, 1}}, {}};
  EXPECT_NE(straight, Contour{});
  EXPECT_EQ(Contour{}, Contour{Contour::Linear{}});
  EXPECT_NE((Contour{Contour::Custom{"x", {}, {}}}), (Contour{Contour::Custom{"x", {}, {false}}}));
  EXPECT_NE((Contour{Contour::Custom{"x", {}, {}}}), (Contour{Contour::Custom{"X", {}, {}}}));
  EXPECT_NE((Contour{Contour::Custom{"x", {{0, 0}}, {}}}), (Contour{Contour::Custom{"x", {{0, 0}, {0, 0}}, {}}}));
  EXPECT_EQ((Contour{Contour::Custom{"x", {{0, 0}}, {}}}), (Contour{Contour::Custom{"x", {{-0.0f, 0}}, {}}}));
  Contour nan = Contour::Custom{"x", {{kNaN, 0}}, {}};
  Contour copy = nan;
  EXPECT_NE(copy, nan);

  // A copy owns its lists.
  Contour a = cone();
  Contour b = a;
  std::get<Contour::Custom>(b).points[0].output = 0.5f;
  std::get<Contour::Custom>(b).name += "!";
  EXPECT_EQ(a, cone());
  EXPECT_NE(a, b);

  EXPECT_EQ(base::json::debug(Contour{}), "Linear");
  EXPECT_EQ(base::json::debug(Contour{Contour::Custom{"C\"1", {{0, 1}}, {true}}}),
            R"(Custom { name: "C\"1", points: [CurvePoint { input: 0.0, output: 1.0 }], corners: [true] })");
}

TEST(BevelContour, ReadsOptionalRecord) {
  using Opt = std::optional<BevelContour>;
  auto none = from_value<Opt>(parse("null"));
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  for (Source s : {Source::Tree, Source::Buffered}) {
    auto a = from_value<Opt>(parse(R"({"contour": "Linear", "range": 50, "anti_alias": false, "x": 1})"), s);
    ASSERT_TRUE(a && *a);
    EXPECT_EQ(**a, (BevelContour{Contour{}, 50, false}));
    auto b = from_value<Opt>(parse(R"(["Linear", 0.5, true])"), s);
    ASSERT_TRUE(b && *b);
    EXPECT_EQ(**b, (BevelContour{Contour{}, 0.5f, true}));
  }
  expect_errors<Opt>({
      {parse(R"(["Linear", 0.5])"), Source::Tree, "invalid length 2, expected struct BevelContour with 3 elements"},
      {parse(R"(["Linear", 0.5, true, null])"), Source::Tree, "invalid length 4, expected fewer elements in array"},
      {parse(R"(["Linear", 0.5, true, null])"), Source::Buffered, "invalid length 4, expected 3 elements in sequence"},
      {parse(R"({"contour": "Linear", "range": "0.5", "anti_alias": true})"), Source::Tree,
       "invalid type: string \"0.5\", expected f32"},
      {parse(R"({"range": 0.5, "anti_alias": true})"), Source::Tree, "missing field `contour`"},
      {parse(R"({"contour": "Linear", "anti_alias": true})"), Source::Tree, "missing field `range`"},
      {parse(R"({"contour": "Linear", "range": 1})"), Source::Tree, "missing field `anti_alias`"},
      {parse(R"({"contour": "Linear", "range": 1, "anti_alias": "yes"})"), Source::Tree,
       "invalid type: string \"yes\", expected a boolean"},
      {parse(R"({"contour": null, "range": 1, "anti_alias": true})"), Source::Tree,
       "invalid type: null, expected string or map"},
      {parse("5"), Source::Tree, "invalid type: integer `5`, expected struct BevelContour"},
      {parse(R"("Linear")"), Source::Tree, "invalid type: string \"Linear\", expected struct BevelContour"},
  });

  BevelContour bc{cone(), 0.5f, true};
  EXPECT_EQ(base::json::debug(BevelContour{Contour{}, 0.5f, true}),
            "BevelContour { contour: Linear, range: 0.5, anti_alias: true }");
  EXPECT_NE(bc, (BevelContour{cone(), 0.5f, false}));
  EXPECT_EQ(Opt{}, Opt{});
  EXPECT_NE(Opt{}, Opt{bc});
  expect_round_trip(Opt{bc});
  expect_round_trip(Opt{});
  EXPECT_EQ(base::json::to_text(Opt{}, false), "null");
  EXPECT_EQ(base::json::first_non_finite(Opt{BevelContour{Contour{}, kInf, true}}, "contour"), "contour.range");
}

// ---------------------------------------------------------------------------------------------------
// Paints and gradients

TEST(Gradient, ReadsObjectAndArrayForms) {
  Value obj = tree(gradient());
  for (Source s : {Source::Tree, Source::Buffered}) {
    auto a = from_value<Gradient>(with(obj, "unknown", parse(R"({"a": [null]})")), s);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, gradient());
    auto b = from_value<Gradient>(Value(array_form(gradient())), s);
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, gradient());
  }
  auto c = from_value<Gradient>(parse(R"([[], [], "Radial", 45, 1, true, false, [0, 0]])"));
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, (Gradient{{}, {}, GradientStyle::Radial, 45, 1, true, false, {0, 0}}));
  // Integers read as floats, and stops keep their order.
  auto d = from_value<Gradient>(
      with(with(obj, "angle", Value(90)), "stops", parse(R"([[1, {"mode": "Rgb", "c": [1, 0, 0, 0], "alpha": 1}],
                                               [0, {"mode": "Lab", "c": [0, 0, 0, 0], "alpha": 0}]])")));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->angle, 90.0f);
  ASSERT_EQ(d->stops.size(), 2u);
  EXPECT_EQ(d->stops[0].first, 1.0f);
  EXPECT_EQ(d->stops[1].second.mode, ColorMode::Lab);
  auto r = from_value<GradientStyle>(parse(R"({"Radial": null})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, GradientStyle::Radial);
}

TEST(Gradient, RefusesWithTheReadersTexts) {
  Value g = tree(gradient());
  Array a = array_form(gradient());
  expect_errors<Gradient>({
      {without(g, {"offset"}), Source::Tree, "missing field `offset`"},
      {without(g, {"angle", "stops"}), Source::Tree, "missing field `stops`"},
      {parse("{}"), Source::Tree, "missing field `stops`"},
      {Value(resized(a, 7)), Source::Tree, "invalid length 7, expected struct Gradient with 8 elements"},
      {Value(resized(a, 9)), Source::Tree, "invalid length 9, expected fewer elements in array"},
      {Value(resized(a, 9)), Source::Buffered, "invalid length 9, expected 8 elements in sequence"},
      {parse(R"("Linear")"), Source::Tree, "invalid type: string \"Linear\", expected struct Gradient"},
      {parse("null"), Source::Tree, "invalid type: null, expected struct Gradient"},
      {with(g, "angle", "90"), Source::Tree, "invalid type: string \"90\", expected f32"},
      {with(g, "scale", nullptr), Source::Tree, "invalid type: null, expected f32"},
      {with(g, "reverse", 1), Source::Tree, "invalid type: integer `1`, expected a boolean"},
      {with(g, "align", nullptr), Source::Tree, "invalid type: null, expected a boolean"},
      {with(g, "style", "linear"), Source::Tree,
       "unknown variant `linear`, expected one of `Linear`, `Radial`, `Angle`, `Reflected`, `Diamond`"},
      {with(g, "style", parse(R"({"Radial": true})")), Source::Tree, "invalid type: boolean `true`, expected unit"},
      {with(g, "style", parse(R"({"Radial": {}})")), Source::Tree, "invalid type: map, expected unit"},
      {with(g, "style", parse(R"({"Radial": {}})")), Source::Buffered, "ok"},
      {with(g, "style", parse("{}")), Source::Tree, "invalid value: map, expected map with a single key"},
      {with(g, "style", 1), Source::Tree, "invalid type: integer `1`, expected string or map"},
      {with(g, "stops", 5), Source::Tree, "invalid type: integer `5`, expected a sequence"},
      {with(g, "stops", parse("[5]")), Source::Tree, "invalid type: integer `5`, expected a tuple of size 2"},
      {with(g, "stops", parse("[[0]]")), Source::Tree, "invalid length 1, expected a tuple of size 2"},
      {with(g, "stops", parse(R"([["0", {}]])")), Source::Tree, "invalid type: string \"0\", expected f32"},
      {with(g, "stops", parse(R"([[0, {"mode": "Rgb", "c": [0, 0, 0, 0], "alpha": 1}, 1]])")), Source::Tree,
       "invalid length 3, expected fewer elements in array"},
      {with(g, "stops", parse(R"([[0, {"mode": "Rgb", "c": [0, 0, 0, 0], "alpha": 1}, 1]])")), Source::Buffered,
       "invalid length 3, expected 2 elements in sequence"},
      {with(g, "stops", parse(R"([[0, {"mode": "Rgb", "c": [0, 0, 0], "alpha": 1}]])")), Source::Tree,
       "invalid length 3, expected an array of length 4"},
      {with(g, "stops", parse(R"([[0, {"mode": "Rgb", "c": [0, 0, 0, 0]}]])")), Source::Tree, "missing field `alpha`"},
      {with(g, "opacity_stops", parse("[[0, null]]")), Source::Tree, "invalid type: null, expected f32"},
      {with(g, "offset", parse("[0]")), Source::Tree, "invalid length 1, expected a tuple of size 2"},
      {with(g, "offset", parse("{}")), Source::Tree, "invalid type: map, expected a tuple of size 2"},
      {with(g, "offset", parse("[0, 0, 0]")), Source::Tree, "invalid length 3, expected fewer elements in array"},
      {with(g, "offset", parse("[0, 0, 0]")), Source::Buffered, "invalid length 3, expected 2 elements in sequence"},
  });
}

TEST(Gradient, WritesEveryKeyAndChecksNumbersInOrder) {
  Gradient g{{{0, Color::gray(0.5f)}}, {{1, 0.5f}}, GradientStyle::Diamond, 90, 1, false, true, {0.1f, 0}};
  EXPECT_EQ(base::json::to_text(g, false),
            R"({"stops":[[0.0,{"mode":"Grayscale","c":[0.5,0.0,0.0,0.0],"alpha":1.0}]],"opacity_stops":[[1.0,0.5]],)"
            R"("style":"Diamond","angle":90.0,"scale":1.0,"reverse":false,"align":true,"offset":[0.1,0.0]})");
  EXPECT_EQ(base::json::to_string(tree(g)),
            R"({"align":true,"angle":90.0,"offset":[0.10000000149011612,0.0],"opacity_stops":[[1.0,0.5]],)"
            R"("reverse":false,"scale":1.0,"stops":[[0.0,{"alpha":1.0,"c":[0.5,0.0,0.0,0.0],"mode":"Grayscale"}]],)"
            R"("style":"Diamond"})");
  expect_round_trip(gradient());
  expect_round_trip(Gradient{});

  struct Case {
    void (*spoil)(Gradient&);
    const char* path;
  };
  const Case cases[] = {
      {[](Gradient& x) { x.stops[1].first = kNaN; }, "g.stops[1][0]"},
      {[](Gradient& x) { x.stops[2].second.c[3] = kInf; }, "g.stops[2][1].c[3]"},
      {[](Gradient& x) { x.stops[0].second.alpha = -kInf; }, "g.stops[0][1].alpha"},
      {[](Gradient& x) { x.opacity_stops[1].second = kNaN; }, "g.opacity_stops[1][1]"},
      {[](Gradient& x) { x.angle = kNaN; }, "g.angle"},
      {[](Gradient& x) { x.scale = kInf; }, "g.scale"},
      {[](Gradient& x) { x.offset.second = kNaN; }, "g.offset[1]"},
      // The first in writing order is the one reported.
      {[](Gradient& x) { x.offset.first = kNaN, x.opacity_stops[0].first = kNaN; }, "g.opacity_stops[0][0]"},
  };
  for (const auto& c : cases) {
    Gradient x = gradient();
    c.spoil(x);
    EXPECT_EQ(base::json::first_non_finite(x, "g"), c.path);
  }
  EXPECT_EQ(base::json::first_non_finite(gradient(), "g"), std::nullopt);

  Gradient nan = gradient();
  nan.angle = kNaN;
  Gradient copy = nan;
  EXPECT_NE(copy, nan);
  auto text = base::json::to_text(nan);
  EXPECT_NE(text.find("\"angle\": null"), std::string::npos) << text;
  EXPECT_EQ(text_error_of<Gradient>(text), "invalid type: null, expected f32");
}

TEST(Gradient, EqualityAndDebugText) {
  Gradient a = gradient();
  Gradient b = a;
  b.stops[1].second.c[0] = 0.5f;
  EXPECT_NE(a, b);
  b = a;
  b.opacity_stops.pop_back();
  EXPECT_NE(a, b);
  b = a;
  b.offset.second = 0;
  EXPECT_NE(a, b);
  b = a;
  b.offset.first = -0.0f;
  a.offset.first = 0.0f;
  EXPECT_EQ(a, b);
  EXPECT_EQ(
      base::json::debug(Gradient{{{0, Color::gray(1)}}, {{0, 1}}, GradientStyle::Angle, 90, 1, false, true, {0, 0}}),
      "Gradient { stops: [(0.0, Color { mode: Grayscale, c: [1.0, 0.0, 0.0, 0.0], alpha: 1.0 })], "
      "opacity_stops: [(0.0, 1.0)], style: Angle, angle: 90.0, scale: 1.0, reverse: false, align: true, "
      "offset: (0.0, 0.0) }");
}

TEST(FxPaint, ReadsEachKind) {
  for (Source s : {Source::Tree, Source::Buffered}) {
    auto p = from_value<FxPaint>(parse(R"({"Pattern": {"name": "Dots", "id": "p1", "scale": 0.5, "x": 1}})"), s);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, FxPaint{(PatternPaint{"Dots", "p1", 0.5f})});
    auto c = from_value<FxPaint>(parse(R"({"Color": {"mode": "Rgb", "c": [1, 0, 0, 0], "alpha": 1}})"), s);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, FxPaint{Color::rgb(1, 0, 0)});
    auto g = from_value<FxPaint>(Value(base::json::Object{{"Gradient", tree(gradient()), 0}}), s);
    ASSERT_TRUE(g);
    EXPECT_EQ(*g, FxPaint{gradient()});
  }
  auto arr = from_value<FxPaint>(parse(R"({"Pattern": ["Dots", "p1", 2]})"), Source::Buffered);
  ASSERT_TRUE(arr);
  EXPECT_EQ(*arr, FxPaint{(PatternPaint{"Dots", "p1", 2})});
}

TEST(FxPaint, RefusesWithTheReadersTexts) {
  expect_errors<FxPaint>({
      {parse(R"("Color")"), Source::Tree, "invalid type: unit variant, expected newtype variant"},
      {parse(R"("Gradient")"), Source::Buffered, "invalid type: unit variant, expected newtype variant"},
      {parse(R"("Pattern")"), Source::Tree, "invalid type: unit variant, expected struct variant"},
      {parse(R"({"Pattern": ["a", "b", 1]})"), Source::Tree, "invalid type: sequence, expected struct variant"},
      {parse(R"({"Pattern": 1})"), Source::Buffered, "invalid type: integer `1`, expected struct variant"},
      {parse(R"({"Pattern": ["a", "b"]})"), Source::Buffered,
       "invalid length 2, expected struct variant FxPaint::Pattern with 3 elements"},
      {parse(R"({"Pattern": ["a", "b", 1, 2]})"), Source::Buffered,
       "invalid length 4, expected 3 elements in sequence"},
      {parse(R"({"Pattern": {"name": "a", "id": "b"}})"), Source::Tree, "missing field `scale`"},
      {parse(R"({"Pattern": {"scale": 1}})"), Source::Tree, "missing field `name`"},
      {parse(R"({"Pattern": {"name": "a", "id": 7, "scale": 1}})"), Source::Tree,
       "invalid type: integer `7`, expected a string"},
      {parse(R"({"Pattern": {"name": "a", "id": "b", "scale": "1"}})"), Source::Tree,
       "invalid type: string \"1\", expected f32"},
      {parse(R"({"Brush": null})"), Source::Tree,
       "unknown variant `Brush`, expected one of `Color`, `Gradient`, `Pattern`"},
      {parse(R"({"color": {}})"), Source::Tree,
       "unknown variant `color`, expected one of `Color`, `Gradient`, `Pattern`"},
      {parse("{}"), Source::Tree, "invalid value: map, expected map with a single key"},
      {parse(R"({"Color": {}, "Pattern": {}})"), Source::Tree, "invalid value: map, expected map with a single key"},
      {parse("5"), Source::Tree, "invalid type: integer `5`, expected string or map"},
      {parse("null"), Source::Tree, "invalid type: null, expected string or map"},
      {parse(R"({"Color": 5})"), Source::Tree, "invalid type: integer `5`, expected struct Color"},
      {parse(R"({"Gradient": []})"), Source::Tree, "invalid length 0, expected struct Gradient with 8 elements"},
  });
}

TEST(FxPaint, WritesOneKeyObjectsAndComparesByKind) {
  EXPECT_EQ(base::json::to_text(FxPaint{PatternPaint{"D", "p", 0.5f}}, false),
            R"({"Pattern":{"name":"D","id":"p","scale":0.5}})");
  EXPECT_EQ(base::json::to_string(tree(FxPaint{PatternPaint{"D", "p", 0.1f}})),
            R"({"Pattern":{"id":"p","name":"D","scale":0.10000000149011612}})");
  EXPECT_EQ(base::json::to_text(FxPaint{Color::rgb(1, 0, 0)}, false),
            R"({"Color":{"mode":"Rgb","c":[1.0,0.0,0.0,0.0],"alpha":1.0}})");
  for (const FxPaint& p :
       {FxPaint{Color::rgb(0.1f, 0.2f, 0.3f)}, FxPaint{gradient()}, FxPaint{PatternPaint{"", "", 1}}})
    expect_round_trip(p);

  EXPECT_NE((FxPaint{PatternPaint{"D", "p", 1}}), (FxPaint{PatternPaint{"D", "q", 1}}));
  EXPECT_NE(FxPaint{Color::rgb(0, 0, 0)}, FxPaint{Gradient{}});
  EXPECT_NE(FxPaint{Gradient{}}, FxPaint{PatternPaint{}});
  EXPECT_EQ(FxPaint{gradient()}, FxPaint{gradient()});

  EXPECT_EQ(base::json::first_non_finite(FxPaint{PatternPaint{"", "", kNaN}}, "paint"), "paint.Pattern.scale");
  EXPECT_EQ(base::json::first_non_finite(FxPaint{Color::rgb(0, kInf, 0)}, "paint"), "paint.Color.c[1]");
  Gradient g = gradient();
  g.stops[0].first = kNaN;
  EXPECT_EQ(base::json::first_non_finite(FxPaint{g}, "paint"), "paint.Gradient.stops[0][0]");

  EXPECT_EQ(base::json::debug(FxPaint{PatternPaint{"D\n", "p", 1}}), R"(Pattern { name: "D\n", id: "p", scale: 1.0 })");
  EXPECT_EQ(base::json::debug(FxPaint{Color::gray(0)}),
            "Color(Color { mode: Grayscale, c: [0.0, 0.0, 0.0, 0.0], alpha: 1.0 })");
}

// ---------------------------------------------------------------------------------------------------
// Effect records

TEST(Shadow, ReadsBothFormsAndRoundTrips) {
  Shadow s = shadow();
  expect_round_trip(s);
  expect_round_trip(Shadow{});
  for (Source src : {Source::Tree, Source::Buffered}) {
    auto a = from_value<Shadow>(Value(array_form(s)), src);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, s);
    auto b = from_value<Shadow>(with(tree(s), "shade", parse("[1, {}]")), src);
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, s);
  }
  // No range is checked.
  auto c = from_value<Shadow>(with(with(tree(s), "distance", -3), "spread", 2.5));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->distance, -3.0f);
  EXPECT_EQ(c->spread, 2.5f);
  // A magnitude beyond the float range reads as an infinity of its sign.
  auto d = from_value<Shadow>(with(tree(s), "size", -1e39));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->size, -kInf);

  EXPECT_TRUE(base::json::to_string(tree(s)).starts_with(R"({"angle":120.0,"anti_alias":true,"color")"));
  auto text = base::json::to_text(s, false);
  EXPECT_TRUE(text.starts_with(R"({"common":{"enabled":true,"blend":"Multiply","opacity":0.75},"color")")) << text;
  EXPECT_NE(text.find(R"("contour":{"Custom":{"name":"Cone")"), std::string::npos);
}

TEST(Shadow, RefusesWithTheReadersTexts) {
  Value s = tree(shadow());
  Array a = array_form(shadow());
  expect_errors<Shadow>({
      {without(s, {"knocks_out"}), Source::Tree, "missing field `knocks_out`"},
      {without(s, {"noise", "color"}), Source::Tree, "missing field `color`"},
      {parse("{}"), Source::Buffered, "missing field `common`"},
      {without(with(s, "Angle", 5), {"angle"}), Source::Tree, "missing field `angle`"},
      {parse("5"), Source::Tree, "invalid type: integer `5`, expected struct Shadow"},
      {parse(R"("DropShadow")"), Source::Tree, "invalid type: string \"DropShadow\", expected struct Shadow"},
      {Value(resized(a, 10)), Source::Tree, "invalid length 10, expected struct Shadow with 11 elements"},
      {Value(Array{}), Source::Tree, "invalid length 0, expected struct Shadow with 11 elements"},
      {Value(resized(a, 12)), Source::Tree, "invalid length 12, expected fewer elements in array"},
      {Value(resized(a, 12)), Source::Buffered, "invalid length 12, expected 11 elements in sequence"},
      {with(s, "size", nullptr), Source::Tree, "invalid type: null, expected f32"},
      {with(s, "spread", "50"), Source::Tree, "invalid type: string \"50\", expected f32"},
      {with(s, "knocks_out", 1), Source::Tree, "invalid type: integer `1`, expected a boolean"},
      {with(s, "use_global_light", "true"), Source::Tree, "invalid type: string \"true\", expected a boolean"},
      {with(s, "contour", nullptr), Source::Tree, "invalid type: null, expected string or map"},
      {with(s, "common", 1), Source::Tree, "invalid type: integer `1`, expected struct FxCommon"},
      {with(s, "color", parse(R"({"mode": "RGB", "c": [0, 0, 0, 0], "alpha": 1})")), Source::Tree,
       "unknown variant `RGB`, expected one of `Bitmap`, `Grayscale`, `Indexed`, `Rgb`, `Cmyk`, `Lab`, "
       "`Multichannel`, `Duotone`"},
      // The first bad member in key order wins; absent keys come last.
      {without(with(with(s, "size", "x"), "angle", true), {"common"}), Source::Tree,
       "invalid type: boolean `true`, expected f32"},
  });
}

TEST(Shadow, EqualityAndNonFiniteNumbers) {
  Shadow a = shadow();
  Shadow b = a;
  b.angle = 0;
  EXPECT_NE(a, b);  // also when both follow the global light
  b = a;
  b.knocks_out = !a.knocks_out;
  EXPECT_NE(a, b);
  b = a;
  std::get<Contour::Custom>(b.contour).corners.push_back(false);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, shadow());

  Shadow nan = shadow();
  nan.noise = kNaN;
  Shadow copy = nan;
  EXPECT_NE(copy, nan);

  Shadow inf = shadow();
  inf.distance = kInf;
  auto text = base::json::to_text(inf);
  EXPECT_NE(text.find("\"distance\": null"), std::string::npos);
  EXPECT_EQ(text_error_of<Shadow>(text), "invalid type: null, expected f32");
  EXPECT_EQ(base::json::first_non_finite(inf), "distance");

  EXPECT_EQ(base::json::debug(Shadow{common(), Color::gray(0), 120, true, 5, 0, 3, Contour{}, false, 0, true}),
            "Shadow { common: FxCommon { enabled: true, blend: Multiply, opacity: 0.75 }, "
            "color: Color { mode: Grayscale, c: [0.0, 0.0, 0.0, 0.0], alpha: 1.0 }, angle: 120.0, "
            "use_global_light: true, distance: 5.0, spread: 0.0, size: 3.0, contour: Linear, anti_alias: false, "
            "noise: 0.0, knocks_out: true }");
}

TEST(Glow, ReadsWritesAndRefuses) {
  expect_round_trip(glow());
  expect_round_trip(glow(gradient()));
  expect_round_trip(glow(PatternPaint{"P", "id", 1}));
  for (Source src : {Source::Tree, Source::Buffered}) {
    auto a = from_value<Glow>(Value(array_form(glow())), src);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, glow());
  }
  auto t = from_value<Glow>(with(with(tree(glow()), "technique", parse(R"({"Precise": null})")), "size", 1.5));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->technique, GlowTechnique::Precise);
  EXPECT_EQ(t->size, 1.5f);

  EXPECT_TRUE(base::json::to_string(tree(glow())).starts_with(R"({"anti_alias":false,"common":{)"));
  const char* order[] = {"\"common\"",     "\"paint\"", "\"technique\"", "\"spread\"", "\"size\"",  "\"contour\"",
                         "\"anti_alias\"", "\"range\"", "\"jitter\"",    "\"noise\"",  "\"source\""};
  auto text = base::json::to_text(glow(), false);
  std::size_t at = 0;
  for (const char* key : order) {
    auto next = text.find(std::string(key) + ":", at);
    ASSERT_NE(next, std::string::npos) << key;
    at = next;
  }

  Value g = tree(glow());
  Array a = array_form(glow());
  expect_errors<Glow>({
      {without(g, {"source"}), Source::Tree, "missing field `source`"},
      {without(g, {"noise", "common"}), Source::Tree, "missing field `common`"},
      {without(with(g, "Size", 5), {"size"}), Source::Tree, "missing field `size`"},
      {parse("5"), Source::Tree, "invalid type: integer `5`, expected struct Glow"},
      {Value(resized(a, 10)), Source::Tree, "invalid length 10, expected struct Glow with 11 elements"},
      {Value(Array{}), Source::Buffered, "invalid length 0, expected struct Glow with 11 elements"},
      {Value(resized(a, 12)), Source::Tree, "invalid length 12, expected fewer elements in array"},
      {Value(resized(a, 12)), Source::Buffered, "invalid length 12, expected 11 elements in sequence"},
      {with(g, "spread", nullptr), Source::Tree, "invalid type: null, expected f32"},
      {with(g, "spread", true), Source::Tree, "invalid type: boolean `true`, expected f32"},
      {with(g, "anti_alias", 1), Source::Tree, "invalid type: integer `1`, expected a boolean"},
      {with(g, "technique", "Fast"), Source::Tree, "unknown variant `Fast`, expected `Softer` or `Precise`"},
      {with(g, "technique", "precise"), Source::Tree, "unknown variant `precise`, expected `Softer` or `Precise`"},
      {with(g, "source", "Middle"), Source::Tree, "unknown variant `Middle`, expected `Center` or `Edge`"},
      {with(g, "technique", parse("{}")), Source::Tree, "invalid value: map, expected map with a single key"},
      {with(g, "source", parse(R"({"Edge": true})")), Source::Tree, "invalid type: boolean `true`, expected unit"},
      {with(g, "source", parse(R"({"Edge": true})")), Source::Buffered, "invalid type: boolean `true`, expected unit"},
      {with(g, "source", parse(R"({"Edge": {}})")), Source::Tree, "invalid type: map, expected unit"},
      {with(g, "source", parse(R"({"Edge": {}})")), Source::Buffered, "ok"},
      {with(g, "source", 0), Source::Tree, "invalid type: integer `0`, expected string or map"},
      {with(g, "paint", "Color"), Source::Tree, "invalid type: unit variant, expected newtype variant"},
  });

  Glow a1 = glow(), a2 = glow();
  a2.source = GlowSource::Center;
  EXPECT_NE(a1, a2);
  a1.noise = kNaN;
  Glow copy = a1;
  EXPECT_NE(copy, a1);
  Glow inf = glow();
  inf.size = kInf;
  EXPECT_EQ(text_error_of<Glow>(base::json::to_text(inf)), "invalid type: null, expected f32");
  EXPECT_EQ(base::json::first_non_finite(glow(Color{ColorMode::Rgb, {0, 0, 0, 0}, kNaN})), "paint.Color.alpha");
  EXPECT_TRUE(base::json::debug(Glow{}).starts_with("Glow { common: FxCommon { enabled: false, blend: Normal, opac"));
  EXPECT_NE(base::json::debug(glow()).find("technique: Precise, spread: 0.2, size: 9.0, contour: Linear"),
            std::string::npos);
}

TEST(StrokeFx, ReadsWritesAndRefuses) {
  expect_round_trip(stroke());
  expect_round_trip(stroke(Color::rgb(1, 0, 0)));
  expect_round_trip(stroke(gradient()));
  EXPECT_TRUE(base::json::to_string(tree(stroke())).starts_with(R"({"common":{)"));
  EXPECT_NE(
      base::json::to_string(tree(stroke()))
          .find(R"(},"paint":{"Pattern":{"id":"pat-1","name":"Dots","scale":0.5}},"position":"Center","size":3.0})"),
      std::string::npos);
  EXPECT_EQ(base::json::to_text(stroke(), false),
            R"({"common":{"enabled":true,"blend":"Normal","opacity":1.0},"size":3.0,"position":"Center",)"
            R"("paint":{"Pattern":{"name":"Dots","id":"pat-1","scale":0.5}}})");

  Value s = tree(stroke());
  Array a = array_form(stroke());
  for (Source src : {Source::Tree, Source::Buffered}) {
    auto r = from_value<StrokeFx>(Value(a), src);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, stroke());
    auto w = from_value<StrokeFx>(with(s, "width", 9), src);
    ASSERT_TRUE(w);
    EXPECT_EQ(*w, stroke());
  }
  auto in = from_value<StrokeFx>(with(s, "position", parse(R"({"Inside": null})")));
  ASSERT_TRUE(in);
  EXPECT_EQ(in->position, StrokePosition::Inside);

  expect_errors<StrokeFx>({
      {without(s, {"paint"}), Source::Tree, "missing field `paint`"},
      {without(with(s, "Size", 3), {"size"}), Source::Tree, "missing field `size`"},
      {parse("true"), Source::Tree, "invalid type: boolean `true`, expected struct StrokeFx"},
      {Value(resized(a, 3)), Source::Tree, "invalid length 3, expected struct StrokeFx with 4 elements"},
      {Value(resized(a, 5)), Source::Tree, "invalid length 5, expected fewer elements in array"},
      {Value(resized(a, 5)), Source::Buffered, "invalid length 5, expected 4 elements in sequence"},
      {with(s, "position", "inside"), Source::Tree,
       "unknown variant `inside`, expected one of `Outside`, `Inside`, `Center`"},
      {with(s, "position", parse(R"({"Inside": {}})")), Source::Tree, "invalid type: map, expected unit"},
      {with(s, "position", parse(R"({"Inside": {}})")), Source::Buffered, "ok"},
      {with(s, "position", parse(R"({"Inside": 0})")), Source::Buffered, "invalid type: integer `0`, expected unit"},
      {with(s, "position", parse(R"({"Inside": null, "Center": null})")), Source::Tree,
       "invalid value: map, expected map with a single key"},
      {with(s, "position", 2), Source::Tree, "invalid type: integer `2`, expected string or map"},
      {with(s, "size", nullptr), Source::Tree, "invalid type: null, expected f32"},
      {with(s, "paint", "Pattern"), Source::Tree, "invalid type: unit variant, expected struct variant"},
  });

  StrokeFx nan = stroke();
  nan.size = kNaN;
  StrokeFx copy = nan;
  EXPECT_NE(copy, nan);
  StrokeFx inf = stroke();
  inf.size = kInf;
  auto text = base::json::to_text(inf);
  EXPECT_NE(text.find("\"size\": null"), std::string::npos);
  EXPECT_EQ(text_error_of<StrokeFx>(text), "invalid type: null, expected f32");
}

TEST(Satin, ReadsWritesAndRefuses) {
  expect_round_trip(satin());
  EXPECT_TRUE(base::json::to_string(tree(satin())).starts_with(R"({"angle":19.0,"anti_alias":true,"color":)"));
  Value s = tree(satin());
  Array a = array_form(satin());
  for (Source src : {Source::Tree, Source::Buffered}) {
    auto r = from_value<Satin>(Value(a), src);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, satin());
    auto x = from_value<Satin>(with(s, "opacity", 0.5), src);
    ASSERT_TRUE(x);
    EXPECT_EQ(*x, satin());
  }
  // A key repeated in the text keeps its last value.
  std::string text = base::json::to_string(s);
  text.pop_back();
  text += R"(, "angle": 7})";
  auto last = from_value<Satin>(parse(text));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->angle, 7.0f);
  EXPECT_EQ(from_value<Satin>(with(s, "distance", 11))->distance, 11.0f);

  expect_errors<Satin>({
      {without(s, {"invert"}), Source::Tree, "missing field `invert`"},
      {without(s, {"size", "color"}), Source::Tree, "missing field `color`"},
      {parse("{}"), Source::Tree, "missing field `common`"},
      {without(with(s, "Angle", 1), {"angle"}), Source::Tree, "missing field `angle`"},
      {parse("[]"), Source::Tree, "invalid length 0, expected struct Satin with 8 elements"},
      {Value(resized(a, 7)), Source::Tree, "invalid length 7, expected struct Satin with 8 elements"},
      {Value(resized(a, 9)), Source::Tree, "invalid length 9, expected fewer elements in array"},
      {Value(resized(a, 9)), Source::Buffered, "invalid length 9, expected 8 elements in sequence"},
      {parse("null"), Source::Tree, "invalid type: null, expected struct Satin"},
      {with(s, "invert", 0), Source::Tree, "invalid type: integer `0`, expected a boolean"},
      {with(s, "distance", "3"), Source::Tree, "invalid type: string \"3\", expected f32"},
  });

  Satin a1 = satin(), a2 = satin();
  a2.invert = !a1.invert;
  EXPECT_NE(a1, a2);
  a1.angle = kNaN;
  Satin copy = a1;
  EXPECT_NE(copy, a1);
  Satin inf = satin();
  inf.distance = -kInf;
  auto written = base::json::to_text(inf);
  EXPECT_NE(written.find("\"distance\": null"), std::string::npos);
  EXPECT_EQ(text_error_of<Satin>(written), "invalid type: null, expected f32");
  EXPECT_EQ(base::json::debug(Satin{}),
            "Satin { common: FxCommon { enabled: false, blend: Normal, opacity: 0.0 }, color: Color { mode: Rgb, "
            "c: [0.0, 0.0, 0.0, 0.0], alpha: 1.0 }, angle: 0.0, distance: 0.0, size: 0.0, contour: Linear, "
            "anti_alias: false, invert: false }");
}

TEST(Bevel, ReadsOptionalPartsAndBothForms) {
  expect_round_trip(bevel(true));
  expect_round_trip(bevel(false));
  Bevel plain = bevel(false);
  Value v = tree(plain);
  EXPECT_TRUE(v.find("contour")->is_null());
  EXPECT_TRUE(v.find("texture")->is_null());
  for (Source src : {Source::Tree, Source::Buffered}) {
    auto r = from_value<Bevel>(without(v, {"contour", "texture"}), src);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, plain);
    auto x = from_value<Bevel>(with(tree(bevel(true)), "anti_alias", true), src);
    ASSERT_TRUE(x);
    EXPECT_EQ(*x, bevel(true));

    Array full = array_form(bevel(true));
    auto a15 = from_value<Bevel>(Value(resized(full, 15)), src);
    ASSERT_TRUE(a15);
    EXPECT_EQ(*a15, plain);
    auto a16 = from_value<Bevel>(Value(resized(full, 16)), src);
    ASSERT_TRUE(a16);
    EXPECT_TRUE(a16->contour);
    EXPECT_FALSE(a16->texture);
    auto a17 = from_value<Bevel>(Value(full), src);
    ASSERT_TRUE(a17);
    EXPECT_EQ(*a17, bevel(true));
  }
  auto s = from_value<Bevel>(with(v, "style", parse(R"({"PillowEmboss": null})")));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->style, BevelStyle::PillowEmboss);
  auto e = from_value<Bevel>(with(v, "style", parse(R"({"Emboss": {}})")), Source::Buffered);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->style, BevelStyle::Emboss);
  auto n = from_value<Bevel>(with(with(with(v, "depth", 1), "size", -3), "altitude", 1e39));
  ASSERT_TRUE(n);
  EXPECT_EQ(n->depth, 1.0f);
  EXPECT_EQ(n->size, -3.0f);
  EXPECT_EQ(n->altitude, kInf);
  EXPECT_EQ(base::json::first_non_finite(*n), "altitude");
  EXPECT_NE(base::json::to_text(*n).find("\"altitude\": null"), std::string::npos);

  // The texture's own forms.
  using Tex = std::optional<BevelTexture>;
  auto t1 = from_value<Tex>(with(tree(texture()), "pattern", "x"));
  auto t2 = from_value<Tex>(Value(array_form(texture())));
  ASSERT_TRUE(t1 && t2 && *t1);
  EXPECT_EQ(**t1, texture());
  EXPECT_EQ(*t1, *t2);
}

TEST(Bevel, RefusesWithTheReadersTexts) {
  Value b = tree(bevel(true));
  Array a = array_form(bevel(true));
  Value t = tree(texture());
  Array ta = array_form(texture());
  expect_errors<Bevel>({
      {without(b, {"altitude"}), Source::Tree, "missing field `altitude`"},
      {without(b, {"style", "shadow_color"}), Source::Tree, "missing field `style`"},
      {parse("{}"), Source::Tree, "missing field `enabled`"},
      {without(with(b, "depth", true), {"enabled"}), Source::Tree, "invalid type: boolean `true`, expected f32"},
      {without(with(b, "Depth", 1), {"depth"}), Source::Tree, "missing field `depth`"},
      {parse("5"), Source::Tree, "invalid type: integer `5`, expected struct Bevel"},
      {Value(resized(a, 14)), Source::Tree, "invalid length 14, expected struct Bevel with 17 elements"},
      {Value(resized(a, 18)), Source::Tree, "invalid length 18, expected fewer elements in array"},
      {Value(resized(a, 18)), Source::Buffered, "invalid length 18, expected 17 elements in sequence"},
      {with(b, "angle", nullptr), Source::Tree, "invalid type: null, expected f32"},
      {with(b, "up", 1), Source::Tree, "invalid type: integer `1`, expected a boolean"},
      {with(b, "style", "emboss"), Source::Tree,
       "unknown variant `emboss`, expected one of `OuterBevel`, `InnerBevel`, `Emboss`, `PillowEmboss`, "
       "`StrokeEmboss`"},
      {with(b, "style", "pillowEmboss"), Source::Tree,
       "unknown variant `pillowEmboss`, expected one of `OuterBevel`, `InnerBevel`, `Emboss`, `PillowEmboss`, "
       "`StrokeEmboss`"},
      {with(b, "technique", "Chisel"), Source::Tree,
       "unknown variant `Chisel`, expected one of `Smooth`, `ChiselHard`, `ChiselSoft`"},
      {with(b, "style", parse("{}")), Source::Tree, "invalid value: map, expected map with a single key"},
      {with(b, "style", parse(R"({"Emboss": {}})")), Source::Tree, "invalid type: map, expected unit"},
      {with(b, "technique", parse(R"({"Smooth": true})")), Source::Tree, "invalid type: boolean `true`, expected unit"},
      {with(b, "style", 2), Source::Tree, "invalid type: integer `2`, expected string or map"},
      {with(b, "texture", 5), Source::Tree, "invalid type: integer `5`, expected struct BevelTexture"},
      {with(b, "texture", without(t, {"phase"})), Source::Tree, "missing field `phase`"},
      {with(b, "texture", parse("{}")), Source::Tree, "missing field `name`"},
      {with(b, "texture", with(t, "id", 7)), Source::Tree, "invalid type: integer `7`, expected a string"},
      {with(b, "texture", with(t, "phase", parse("[1]"))), Source::Tree,
       "invalid length 1, expected a tuple of size 2"},
      {with(b, "texture", Value(resized(ta, 6))), Source::Tree,
       "invalid length 6, expected struct BevelTexture with 7 elements"},
      {with(b, "texture", Value(resized(ta, 8))), Source::Tree, "invalid length 8, expected fewer elements in array"},
      {with(b, "texture", Value(resized(ta, 8))), Source::Buffered,
       "invalid length 8, expected 7 elements in sequence"},
      {with(b, "contour", 5), Source::Tree, "invalid type: integer `5`, expected struct BevelContour"},
      {with(b, "gloss_contour", nullptr), Source::Tree, "invalid type: null, expected string or map"},
      {with(b, "highlight", parse("[true]")), Source::Tree,
       "invalid length 1, expected struct FxCommon with 3 elements"},
  });
}

TEST(Bevel, EqualityWritingAndDebugText) {
  Bevel a = bevel(true), b = bevel(true);
  b.texture->link = !a.texture->link;
  EXPECT_NE(a, b);
  b = a;
  b.angle = 0;  // both follow the global light, yet the stored angles differ
  EXPECT_NE(a, b);
  b = a;
  b.texture.reset();
  EXPECT_NE(a, b);
  b = a;
  b.depth = -0.0f;
  a.depth = 0.0f;
  EXPECT_EQ(a, b);
  a.angle = kNaN;
  Bevel copy = a;
  EXPECT_NE(copy, a);

  auto text = base::json::to_text(bevel(false), false);
  EXPECT_TRUE(text.starts_with(R"({"enabled":true,"style":"PillowEmboss","technique":"ChiselSoft","depth":1.0,)"))
      << text;
  EXPECT_TRUE(text.ends_with(R"(,"contour":null,"texture":null})")) << text;
  EXPECT_NE(base::json::to_text(bevel(true), false)
                .find(R"("texture":{"name":"Stone","id":"pat-2","scale":1.0,"depth":-0.5,"invert":true,"link":false,)"
                      R"("phase":[3.0,4.0]}})"),
            std::string::npos);
  auto sorted = base::json::to_string(tree(bevel(true)));
  EXPECT_TRUE(sorted.starts_with(R"({"altitude":30.0,"angle":120.0,"contour":{)")) << sorted;
  EXPECT_NE(sorted.find(R"("texture":{"depth":-0.5,"id":"pat-2","invert":true,"link":false,"name":"Stone",)"
                        R"("phase":[3.0,4.0],"scale":1.0},"up":false,"use_global_light":true})"),
            std::string::npos);

  Bevel bad = bevel(true);
  bad.texture->phase.second = kNaN;
  EXPECT_EQ(base::json::first_non_finite(bad, "fx"), "fx.texture.phase[1]");
  bad.contour->range = kInf;
  EXPECT_EQ(base::json::first_non_finite(bad, "fx"), "fx.contour.range");

  EXPECT_EQ(base::json::debug(texture()),
            R"(BevelTexture { name: "Stone", id: "pat-2", scale: 1.0, depth: -0.5, invert: true, link: false, )"
            "phase: (3.0, 4.0) }");
  auto d = base::json::debug(bevel(true));
  EXPECT_TRUE(
      d.starts_with("Bevel { enabled: true, style: PillowEmboss, technique: ChiselSoft, depth: 1.0, up: false, "))
      << d;
  EXPECT_NE(d.find("contour: Some(BevelContour { contour: Linear, range: 0.5, anti_alias: true }), texture: Some("
                   "BevelTexture {"),
            std::string::npos);
  EXPECT_NE(base::json::debug(bevel(false)).find("contour: None, texture: None }"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------------
// The effect and effect lists

TEST(Effect, ReadsEveryKindAndRoundTrips) {
  auto all = all_kinds();
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].index(), i);
    expect_round_trip(all[i]);
  }
  expect_round_trip(all);
  expect_round_trip(std::vector<Effect>{});

  auto text = base::json::to_text(all, false);
  const char* kinds[] = {"DropShadow",   "InnerShadow",     "OuterGlow",      "InnerGlow", "Stroke",
                         "ColorOverlay", "GradientOverlay", "PatternOverlay", "Satin",     "BevelEmboss"};
  std::size_t at = 0;
  for (const char* k : kinds) {
    auto next = text.find("{\"" + std::string(k) + "\":{", at);
    ASSERT_NE(next, std::string::npos) << k;
    at = next;
  }
  // The same record under either shadow kind.
  Value body = tree(shadow());
  auto d = from_value<Effect>(Value(base::json::Object{{"DropShadow", body, 0}}));
  auto n = from_value<Effect>(Value(base::json::Object{{"InnerShadow", body, 0}}));
  ASSERT_TRUE(d && n);
  EXPECT_EQ(static_cast<const Shadow&>(std::get<DropShadow>(*d)),
            static_cast<const Shadow&>(std::get<InnerShadow>(*n)));
  EXPECT_NE(*d, *n);
}

TEST(Effect, PayloadFormsByKindAndSource) {
  auto obj = [](std::string_view kind, Value payload) {
    return Value(base::json::Object{{std::string(kind), std::move(payload), 0}});
  };
  // Record kinds take their array form from both sources; field kinds only from buffered content.
  for (Source s : {Source::Tree, Source::Buffered}) {
    for (std::size_t i : {0u, 2u, 4u, 8u, 9u}) {
      Effect e = all_kinds()[i];
      Value written = base::json::to_value(e);
      auto& m = written.as_object()[0];
      Array arr;
      Value text_form = base::json::to_text_value(e);
      for (auto& f : text_form.as_object()[0].value.as_object()) arr.push_back(f.value);
      auto r = from_value<Effect>(obj(m.key, Value(arr)), s);
      ASSERT_TRUE(r) << m.key << ": " << r.error().to_string();
      EXPECT_EQ(*r, e);
    }
  }
  ColorOverlay co{common(), Color::rgb(0, 1, 0)};
  Value pair_form(Array{tree(co.common), tree(co.color)});
  EXPECT_EQ(error_of<Effect>(obj("ColorOverlay", pair_form)), "invalid type: sequence, expected struct variant");
  auto buffered = from_value<Effect>(obj("ColorOverlay", pair_form), Source::Buffered);
  ASSERT_TRUE(buffered);
  EXPECT_EQ(*buffered, Effect{co});

  // A pattern overlay's trailing fields take their defaults, in either form.
  PatternOverlay po = pattern_overlay();
  auto defaults = from_value<Effect>(obj("PatternOverlay", without(tree(po), {"angle", "link", "phase"})));
  ASSERT_TRUE(defaults);
  PatternOverlay want = po;
  want.angle = 0;
  want.link = true;
  want.phase = {0, 0};
  EXPECT_EQ(*defaults, Effect{want});
  auto rewritten = base::json::to_text(*defaults, false);
  EXPECT_NE(rewritten.find(R"("angle":0.0,"link":true,"phase":[0.0,0.0]})"), std::string::npos) << rewritten;
  Array five = resized(array_form(po), 5);
  auto from5 = from_value<Effect>(obj("PatternOverlay", Value(five)), Source::Buffered);
  ASSERT_TRUE(from5);
  want.angle = po.angle;
  EXPECT_EQ(*from5, Effect{want});
  auto minimal = from_value<Effect>(
      parse(R"({"PatternOverlay": {"common": [true, "Normal", 1], "name": "", "id": "", "scale": 1}})"));
  ASSERT_TRUE(minimal);
  EXPECT_EQ(*minimal, Effect{(PatternOverlay{common(true, BlendMode::Normal, 1), "", "", 1, 0, true, {0, 0}})});

  Value pov = tree(po);
  Value gov = tree(GradientOverlay{common(), gradient(), false});
  expect_errors<Effect>({
      {obj("ColorOverlay", Value(Array{})), Source::Buffered,
       "invalid length 0, expected struct variant Effect::ColorOverlay with 2 elements"},
      {obj("ColorOverlay", Value(Array{tree(co.common), tree(co.color), Value()})), Source::Buffered,
       "invalid length 3, expected 2 elements in sequence"},
      {obj("GradientOverlay", Value(Array{tree(co.common)})), Source::Buffered,
       "invalid length 1, expected struct variant Effect::GradientOverlay with 3 elements"},
      {obj("PatternOverlay", Value(Array{tree(co.common), "", ""})), Source::Buffered,
       "invalid length 3, expected struct variant Effect::PatternOverlay with 7 elements"},
      {obj("PatternOverlay", Value(resized(array_form(po), 8))), Source::Buffered,
       "invalid length 8, expected 7 elements in sequence"},
      {obj("PatternOverlay", without(pov, {"scale"})), Source::Tree, "missing field `scale`"},
      {obj("PatternOverlay", without(pov, {"name", "id"})), Source::Tree, "missing field `name`"},
      {obj("PatternOverlay", with(pov, "link", 1)), Source::Tree, "invalid type: integer `1`, expected a boolean"},
      {obj("PatternOverlay", with(pov, "scale", "2")), Source::Tree, "invalid type: string \"2\", expected f32"},
      {obj("PatternOverlay", with(pov, "phase", 0)), Source::Tree,
       "invalid type: integer `0`, expected a tuple of size 2"},
      {obj("PatternOverlay", Value(5)), Source::Buffered, "invalid type: integer `5`, expected struct variant"},
      {obj("GradientOverlay", without(gov, {"dither"})), Source::Tree, "missing field `dither`"},
      {obj("GradientOverlay", with(gov, "dither", nullptr)), Source::Tree, "invalid type: null, expected a boolean"},
      {obj("ColorOverlay", parse(R"({"color": {"mode": "Rgb", "c": [0, 0, 0, 0], "alpha": 1}})")), Source::Tree,
       "missing field `common`"},
      {obj("Stroke", without(tree(stroke()), {"paint"})), Source::Tree, "missing field `paint`"},
      {obj("Stroke", Value(7)), Source::Tree, "invalid type: integer `7`, expected struct StrokeFx"},
      {obj("Satin", Value("x")), Source::Tree, "invalid type: string \"x\", expected struct Satin"},
      {obj("BevelEmboss", Value(Array{})), Source::Tree, "invalid length 0, expected struct Bevel with 17 elements"},
  });
  auto extra = from_value<Effect>(obj("ColorOverlay", with(tree(co), "extra", parse("[{}]"))));
  ASSERT_TRUE(extra);
  EXPECT_EQ(*extra, Effect{co});
}

TEST(Effect, RefusesWithTheReadersTexts) {
  const std::string ten =
      "expected one of `DropShadow`, `InnerShadow`, `OuterGlow`, `InnerGlow`, `Stroke`, `ColorOverlay`, "
      "`GradientOverlay`, `PatternOverlay`, `Satin`, `BevelEmboss`";
  std::vector<ErrorCase> cases = {
      {parse(R"({"DropShadow": {}, "Satin": {}})"), Source::Tree, "invalid value: map, expected map with a single key"},
      {parse("{}"), Source::Tree, "invalid value: map, expected map with a single key"},
      {parse("{}"), Source::Buffered, "invalid value: map, expected map with a single key"},
      {parse(R"({"dropShadow": {}})"), Source::Tree, "unknown variant `dropShadow`, " + ten},
      {parse(R"("Glow")"), Source::Buffered, "unknown variant `Glow`, " + ten},
      {parse("5"), Source::Tree, "invalid type: integer `5`, expected string or map"},
      {parse("null"), Source::Tree, "invalid type: null, expected string or map"},
      {parse("true"), Source::Tree, "invalid type: boolean `true`, expected string or map"},
      {parse("1.5"), Source::Tree, "invalid type: floating point `1.5`, expected string or map"},
      {parse("[]"), Source::Tree, "invalid type: sequence, expected string or map"},
      {parse(R"({"DropShadow": null})"), Source::Tree, "invalid type: null, expected struct Shadow"},
      {parse(R"({"OuterGlow": null})"), Source::Tree, "invalid type: null, expected struct Glow"},
      {parse(R"({"BevelEmboss": 5})"), Source::Tree, "invalid type: integer `5`, expected struct Bevel"},
      {parse(R"({"ColorOverlay": null})"), Source::Tree, "invalid type: null, expected struct variant"},
  };
  for (const char* kind : {"DropShadow", "InnerShadow", "OuterGlow", "InnerGlow", "Stroke", "Satin", "BevelEmboss"})
    cases.push_back({Value(kind), Source::Tree, "invalid type: unit variant, expected newtype variant"});
  for (const char* kind : {"ColorOverlay", "GradientOverlay", "PatternOverlay"})
    cases.push_back({Value(kind), Source::Buffered, "invalid type: unit variant, expected struct variant"});
  expect_errors<Effect>(cases);

  using List = std::vector<Effect>;
  auto empty = from_value<List>(parse("[]"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(text_error_of<List>("null"), "invalid type: null, expected a sequence");
  EXPECT_EQ(text_error_of<List>(R"({"DropShadow": {}})"), "invalid type: map, expected a sequence");
  Array three;
  for (auto& e : List{all_kinds()[5], all_kinds()[8]}) three.push_back(tree(e));
  three.push_back(parse(R"({"Satin": [1]})"));
  EXPECT_EQ(error_of<List>(Value(three)), "invalid type: integer `1`, expected struct FxCommon");
  three.back() = Value("Satin");
  EXPECT_EQ(error_of<List>(Value(three), Source::Buffered), "invalid type: unit variant, expected newtype variant");
}

TEST(Effect, EqualityCopyAndDebugText) {
  auto all = all_kinds();
  auto copy = all;
  EXPECT_EQ(copy, all);
  std::get<OuterGlow>(copy[2]).paint = PatternPaint{"x", "y", 1};
  EXPECT_NE(copy, all);
  EXPECT_EQ(all, all_kinds());  // the copy owned its paint

  auto swapped = all;
  std::swap(swapped[0], swapped[1]);
  EXPECT_NE(swapped, all);
  auto shorter = all;
  shorter.pop_back();
  EXPECT_NE(shorter, all);
  EXPECT_NE(Effect{DropShadow{shadow()}}, Effect{InnerShadow{shadow()}});
  EXPECT_NE(Effect{OuterGlow{glow()}}, Effect{InnerGlow{glow()}});

  Effect nan = GradientOverlay{common(), gradient(), false};
  std::get<GradientOverlay>(nan).gradient.opacity_stops[0].second = kNaN;
  Effect nan_copy = nan;
  EXPECT_NE(nan_copy, nan);
  EXPECT_EQ(base::json::first_non_finite(std::vector<Effect>{all[0], nan}),
            "[1].GradientOverlay.gradient.opacity_stops[0][1]");
  EXPECT_EQ(base::json::first_non_finite(all), std::nullopt);

  EXPECT_EQ(base::json::debug(Effect{ColorOverlay{common(), Color::gray(1)}}),
            "ColorOverlay { common: FxCommon { enabled: true, blend: Multiply, opacity: 0.75 }, "
            "color: Color { mode: Grayscale, c: [1.0, 0.0, 0.0, 0.0], alpha: 1.0 } }");
  EXPECT_EQ(base::json::debug(Effect{PatternOverlay{common(), "a", "b", 1, 0, true, {0, 0}}}),
            R"(PatternOverlay { common: FxCommon { enabled: true, blend: Multiply, opacity: 0.75 }, name: "a", )"
            R"(id: "b", scale: 1.0, angle: 0.0, link: true, phase: (0.0, 0.0) })");
  EXPECT_EQ(base::json::debug(Effect{stroke(Color::gray(0))}),
            "Stroke(StrokeFx { common: FxCommon { enabled: true, blend: Normal, opacity: 1.0 }, size: 3.0, "
            "position: Center, paint: Color(Color { mode: Grayscale, c: [0.0, 0.0, 0.0, 0.0], alpha: 1.0 }) })");
  EXPECT_TRUE(base::json::debug(Effect{InnerShadow{}}).starts_with("InnerShadow(Shadow { common: "));
  EXPECT_TRUE(base::json::debug(Effect{Bevel{}}).starts_with("BevelEmboss(Bevel { enabled: false, "));
  EXPECT_EQ(base::json::debug(std::vector<Effect>{ColorOverlay{common(), Color::gray(1)}}, true),
            "[\n    ColorOverlay {\n        common: FxCommon {\n            enabled: true,\n"
            "            blend: Multiply,\n            opacity: 0.75,\n        },\n        color: Color {\n"
            "            mode: Grayscale,\n            c: [\n                1.0,\n                0.0,\n"
            "                0.0,\n                0.0,\n            ],\n            alpha: 1.0,\n        },\n"
            "    },\n]");
  EXPECT_EQ(base::json::debug(std::vector<Effect>{}), "[]");
}

TEST(EffectList, ZerosCostNoMoreThanTheyHold) {
  // Two megabytes of zeros claim a million effects of several hundred bytes each; reading stops at the
  // first, and what was reserved ahead of it stays small.
  std::string text = "[0";
  for (int i = 1; i < 1'000'000; ++i) text += ",0";
  text += ']';
  using List = std::vector<Effect, base::test::CountingAllocator<Effect>>;
  base::test::largest_allocation() = 0;
  auto straight = base::json::from_text<List>(text);
  ASSERT_FALSE(straight);
  auto tree = parse(text);
  for (Source s : {Source::Tree, Source::Buffered}) ASSERT_FALSE(from_value<List>(tree, s));
  EXPECT_LE(base::test::largest_allocation(), std::size_t{1} << 20);
}

}  // namespace
