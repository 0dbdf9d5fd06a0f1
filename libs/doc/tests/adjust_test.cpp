#include "doc/adjust.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "json_support.h"

namespace {

using base::json::from_value;
using base::json::Source;
using base::json::Value;
using doc::adjust::Adjustment;
using doc::adjust::CurvePoint;
using doc::adjust::HueRange;
using doc::adjust::LevelsChannel;
using doc::adjust::ToneSpace;

using dtest::error_of;
using dtest::ErrorCase;
using dtest::kInf;
using dtest::kNaN;
using dtest::parse;

TEST(CurvePoint, ReadsObjectOrPairAndRefusesTheRest) {
  auto a = from_value<CurvePoint>(parse(R"({"output": 0.25, "input": 1, "extra": [1, {"x": 2}]})"));
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, (CurvePoint{1, 0.25f}));
  auto b = from_value<CurvePoint>(parse("[0.5, 0.25]"));
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, (CurvePoint{0.5f, 0.25f}));

  const ErrorCase cases[] = {
      {R"({})", Source::Tree, "missing field `input`"},
      {R"({"input": 0})", Source::Tree, "missing field `output`"},
      {R"({"Input": 0, "output": 1})", Source::Tree, "missing field `input`"},
      {"[0.5]", Source::Tree, "invalid length 1, expected struct CurvePoint with 2 elements"},
      {"[0.5]", Source::Buffered, "invalid length 1, expected struct CurvePoint with 2 elements"},
      {"[0.5, 1, 2]", Source::Tree, "invalid length 3, expected fewer elements in array"},
      {"[0.5, 1, 2]", Source::Buffered, "invalid length 3, expected 2 elements in sequence"},
      {R"({"input": "0", "output": 1})", Source::Tree, "invalid type: string \"0\", expected f32"},
      {R"({"input": null, "output": 1})", Source::Buffered, "invalid type: null, expected f32"},
      {"7", Source::Tree, "invalid type: integer `7`, expected struct CurvePoint"},
      {"null", Source::Buffered, "invalid type: null, expected struct CurvePoint"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<CurvePoint>(c.text, c.source), c.error) << c.text;
}

TEST(CurvePoint, ListsKeepTheirOrderAndMixForms) {
  auto l = from_value<std::vector<CurvePoint>>(parse(R"([[1, 0], {"input": 0.5, "output": 0.5}, [1, 0]])"));
  ASSERT_TRUE(l);
  EXPECT_EQ(*l, (std::vector<CurvePoint>{{1, 0}, {0.5f, 0.5f}, {1, 0}}));
  EXPECT_EQ(error_of<std::vector<CurvePoint>>("{}"), "invalid type: map, expected a sequence");
  EXPECT_EQ(from_value<std::vector<CurvePoint>>(parse("[]"))->size(), 0u);
}

TEST(CurvePoint, WritesDebugsAndCompares) {
  CurvePoint p{0.1f, kNaN};
  EXPECT_EQ(base::json::to_text(p, false), R"({"input":0.1,"output":null})");
  EXPECT_EQ(base::json::to_string(base::json::to_value(CurvePoint{0.1f, 1})),
            R"({"input":0.10000000149011612,"output":1.0})");
  EXPECT_EQ(base::json::debug(CurvePoint{0.5f, 1}), "CurvePoint { input: 0.5, output: 1.0 }");
  EXPECT_NE(p, p);
  EXPECT_EQ((CurvePoint{0.0f, 1}), (CurvePoint{-0.0f, 1}));
  std::vector<CurvePoint> curve{{0, 0}, {1, kInf}};
  EXPECT_EQ(base::json::first_non_finite(curve, "curve"), "curve[1].output");
}


// ---------------------------------------------------------------------------------------------------
// Curves, levels and hue ranges

std::array<float, 256> identity_table() {
  std::array<float, 256> t{};
  for (std::size_t k = 0; k < 256; ++k) t[k] = static_cast<float>(k) / 255.0f;
  return t;
}

TEST(CurveMapOutputs, DegenerateCurvesGiveTheIdentity) {
  const std::vector<CurvePoint> cases[] = {
      {},
      {{0.3f, 0.9f}},
      {{kNaN, 0}, {0.5f, 0.5f}, {1, kInf}},
      {{0, 0}, {1, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(doc::adjust::curve_map_outputs(c), identity_table()) << c.size();
}

TEST(CurveMapOutputs, ReadsUnsortedSteppedAndClampedCurves) {
  std::vector<CurvePoint> inverted{{0, 1}, {1, 0}};
  auto t = doc::adjust::curve_map_outputs(inverted);
  for (std::size_t k = 0; k < 256; ++k) EXPECT_FLOAT_EQ(t[k], 1 - static_cast<float>(k) / 255.0f) << k;

  std::vector<CurvePoint> unsorted{{0.5f, 0.2f}, {0.25f, 0.4f}};
  t = doc::adjust::curve_map_outputs(unsorted);
  EXPECT_EQ(t[0], 0.4f);
  EXPECT_EQ(t[63], 0.4f);
  EXPECT_EQ(t[128], 0.2f);
  EXPECT_EQ(t[255], 0.2f);
  EXPECT_GT(t[100], 0.2f);
  EXPECT_LT(t[100], 0.4f);

  std::vector<CurvePoint> step{{0.5f, 0.2f}, {0.5f, 0.8f}};
  t = doc::adjust::curve_map_outputs(step);
  for (std::size_t k = 0; k <= 127; ++k) EXPECT_EQ(t[k], 0.2f) << k;
  for (std::size_t k = 128; k < 256; ++k) EXPECT_EQ(t[k], 0.8f) << k;

  std::vector<CurvePoint> steep{{0, -1}, {1, 2}};
  t = doc::adjust::curve_map_outputs(steep);
  EXPECT_EQ(t[0], 0.0f);
  EXPECT_EQ(t[50], 0.0f);
  EXPECT_EQ(t[205], 1.0f);
  EXPECT_EQ(t[255], 1.0f);
  EXPECT_GT(t[128], 0.0f);

  // A non-finite first point is skipped, not taken as the start of the curve.
  std::vector<CurvePoint> bad_first{{kNaN, 0.5f}, {0, 1}, {1, 0}};
  EXPECT_EQ(doc::adjust::curve_map_outputs(bad_first), doc::adjust::curve_map_outputs(inverted));
}

TEST(CurveMapOutputs, StaysWithinRangeWhenInterpolationOverflows) {
  // Both differences overflow to infinity, so the interpolation gives inf / inf.
  std::vector<CurvePoint> huge{{-3e38f, -3e38f}, {3e38f, 3e38f}};
  for (float v : doc::adjust::curve_map_outputs(huge)) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
}

TEST(CurveMap, FillsMissingAndInvalidValues) {
  auto empty = doc::adjust::curve_map({});
  ASSERT_EQ(empty.size(), 256u);
  for (std::size_t k = 0; k < 256; ++k) {
    EXPECT_EQ(empty[k].input, static_cast<float>(k) / 255.0f);
    EXPECT_EQ(empty[k].output, 0.0f);
  }
  std::vector<float> three{kNaN, 2.0f, 0.25f};
  auto c = doc::adjust::curve_map(three);
  ASSERT_EQ(c.size(), 256u);
  EXPECT_EQ(c[0].output, 0.0f);
  EXPECT_EQ(c[1].output, 1.0f);
  EXPECT_EQ(c[2].output, 0.25f);
  EXPECT_EQ(c[255].output, 0.25f);
  std::vector<float> many(300, -3.0f);
  many[256] = 0.5f;  // beyond the table: ignored
  auto m = doc::adjust::curve_map(many);
  EXPECT_EQ(m.size(), 256u);
  EXPECT_EQ(m[255].output, 0.0f);
}

TEST(HueRange, CanonicalBounds) {
  struct Case {
    std::array<float, 4> in, out;
  };
  const Case cases[] = {
      {{-45, -15, 15, 45}, {-45, -15, 15, 45}},
      {{315, 345, 15, 45}, {-45, -15, 15, 45}},
      {{300, 330, 10, 40}, {-60, -30, 10, 40}},
      {{720, 750, 780, 810}, {0, 30, 60, 90}},
      {{10, 5, 0, 20}, {-350, 5, 9, 9}},
      {{kNaN, 1, 2, 3}, {-45, -15, 15, 45}},
      {{0, 0, 0, kInf}, {-45, -15, 15, 45}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    HueRange r{1, 2, 3, c.in};
    EXPECT_EQ(r.canonical_bounds(), c.out) << c.in[0] << " " << c.in[1] << " " << c.in[2] << " " << c.in[3];
  }
  for (const auto& r : doc::adjust::default_hue_ranges()) EXPECT_EQ(r.canonical_bounds(), r.bounds);
}

TEST(Lut3dLen, SizesAndOverflow) {
  struct Case {
    std::uint32_t size;
    std::optional<std::uint64_t> len;
  };
  const Case cases[] = {{0, std::nullopt},   {1, std::nullopt},        {2, 24},
                        {17, 14739},         {33, 107811},             {65, 823875},
                        {1832031, 1832031ull * 1832031ull * 1832031ull * 3ull},
                        {1832032, std::nullopt}, {0xFFFFFFFFu, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(doc::adjust::lut3d_len(c.size), c.len) << c.size;
}

TEST(ToneRecords, EqualityAndDebugText) {
  HueRange r{kNaN, 0, 0, {0, 1, 2, 3}};
  EXPECT_NE(r, r);
  std::vector<CurvePoint> a{{0, 0}}, b{{0, 0}, {1, 1}};
  EXPECT_NE(a, b);
  EXPECT_EQ(base::json::debug(LevelsChannel{}),
            "LevelsChannel { in_black: 0.0, in_white: 1.0, gamma: 1.0, out_black: 0.0, out_white: 1.0 }");
  EXPECT_EQ(base::json::debug(HueRange{5, 0, 0, {1, 2, 3, 4}}),
            "HueRange { hue: 5.0, saturation: 0.0, lightness: 0.0, bounds: [1.0, 2.0, 3.0, 4.0] }");
  EXPECT_EQ(base::json::debug(ToneSpace::Cmyk), "Cmyk");
}

TEST(ToneRecords, JsonErrors) {
  EXPECT_EQ(error_of<LevelsChannel>(R"({"in_black": 0, "in_white": 1, "out_black": 0, "out_white": 1})"),
            "missing field `gamma`");
  EXPECT_EQ(error_of<LevelsChannel>("[0, 1, 1, 0]"), "invalid length 4, expected struct LevelsChannel with 5 elements");
  EXPECT_EQ(error_of<LevelsChannel>("true"), "invalid type: boolean `true`, expected struct LevelsChannel");
  EXPECT_EQ(error_of<HueRange>(R"({"hue": 0, "saturation": 0, "lightness": 0, "bounds": [1, 2, 3]})"),
            "invalid length 3, expected an array of length 4");
  EXPECT_EQ(error_of<HueRange>("[0, 0, 0]"), "invalid length 3, expected struct HueRange with 4 elements");
  EXPECT_EQ(error_of<HueRange>("\"x\""), "invalid type: string \"x\", expected struct HueRange");
  EXPECT_EQ(error_of<HueRange>(R"({"hue": 0, "saturation": 0, "lightness": 0, "bounds": [1, 2, 3, 4, 5]})"),
            "invalid length 5, expected fewer elements in array");
  EXPECT_EQ(error_of<ToneSpace>("\"rgb\""), "unknown variant `rgb`, expected one of `Rgb`, `Cmyk`, `Lab`");
  for (const char* ok : {"\"Lab\"", R"({"Lab": null})", R"({"Lab": {}})"})
    for (Source s : {Source::Tree, Source::Buffered}) {
      auto t = from_value<ToneSpace>(parse(ok), s);
      ASSERT_TRUE(t) << ok;
      EXPECT_EQ(*t, ToneSpace::Lab);
    }
  auto three = from_value<std::array<LevelsChannel, 3>>(parse("[[0,1,1,0,1],[0,1,1,0,1]]"));
  ASSERT_FALSE(three);
  EXPECT_EQ(three.error().message, "invalid length 2, expected an array of length 3");
}

// ---------------------------------------------------------------------------------------------------
// Adjustment kinds

// One finite adjustment of every kind, with values that are not the defaults.
std::vector<Adjustment> sample_adjustments() {
  using namespace doc::adjust;
  std::vector<Adjustment> out;
  out.push_back(BrightnessContrast{12.5f, -30, true});
  Levels lv;
  lv.master = {0.1f, 0.9f, 1.2f, 0.05f, 0.95f};
  lv.per_channel[1].gamma = 0.5f;
  lv.space = ToneSpace::Cmyk;
  lv.black.out_white = 0.8f;
  out.push_back(lv);
  Curves cv;
  cv.master = {{0, 0.1f}, {1, 0.9f}};
  cv.per_channel[2] = {{0.5f, 0.25f}};
  cv.space = ToneSpace::Lab;
  cv.black = {{0.25f, 0.75f}};
  cv.pencil = true;
  out.push_back(cv);
  out.push_back(Exposure{1.5f, -0.1f, 2.2f});
  out.push_back(Vibrance{40, -20});
  HueSaturation hs{10, 20, -5, true};
  hs.ranges[3].hue = 33;
  out.push_back(hs);
  out.push_back(ColorBalance{{1, 2, 3}, {-4, 5, 6}, {7, 8, -9}, true});
  out.push_back(BlackWhite{{40, 60, 40, 60, 20, 80}, std::array<float, 3>{0.1f, 0.2f, 0.3f}});
  out.push_back(PhotoFilter{{0.9f, 0.5f, 0.1f}, 0.25f, true});
  out.push_back(ChannelMixer{{{{1, 0, 0, 0}, {0, 1, 0, 0.5f}, {0, 0, 1, -0.25f}}}, true});
  out.push_back(ColorLookup{"Fuji", std::make_shared<const std::vector<float>>(24, 0.5f), 2, true, true});
  out.push_back(Invert{});
  out.push_back(Posterize{4});
  out.push_back(Threshold{0.5f});
  out.push_back(GradientMap{{{0, {0, 0, 0}}, {1, {1, 0.5f, 0}}}, true, true});
  SelectiveColor sc{true, {}};
  sc.adjustments[8] = {1, -2, 3, -4};
  out.push_back(sc);
  out.push_back(Unsupported{"blwh", {0, 1, 255}});
  return out;
}

TEST(Adjustment, WriteThenReadGivesAnEqualValue) {
  for (const auto& a : sample_adjustments()) {
    EXPECT_EQ(a, a);
    EXPECT_EQ(base::json::first_non_finite(a), std::nullopt);
    for (bool tree : {true, false}) {
      Value v = tree ? base::json::to_value(a) : base::json::to_text_value(a);
      std::string text = base::json::to_string(v);
      for (Source s : {Source::Tree, Source::Buffered}) {
        auto parsed = base::json::parse(text, {.raw = s == Source::Buffered});
        ASSERT_TRUE(parsed);
        auto back = from_value<Adjustment>(*parsed, s);
        ASSERT_TRUE(back) << text << ": " << back.error().to_string();
        EXPECT_EQ(*back, a) << text;
      }
    }
  }
}

TEST(Adjustment, WrittenForm) {
  EXPECT_EQ(base::json::to_text(Adjustment{doc::adjust::Invert{}}, false), "\"Invert\"");
  EXPECT_EQ(base::json::to_text(Adjustment{doc::adjust::Exposure{1, 0, 300}}, false),
            R"({"Exposure":{"exposure":1.0,"offset":0.0,"gamma":300.0}})");
  EXPECT_EQ(base::json::to_text(Adjustment{doc::adjust::BlackWhite{{1, 2, 3, 4, 5, 6}, std::nullopt}}, false),
            R"({"BlackWhite":{"weights":[1.0,2.0,3.0,4.0,5.0,6.0],"tint":null}})");
  EXPECT_EQ(base::json::to_text(Adjustment{doc::adjust::ColorLookup{"x", nullptr, 33, false, false}}, false),
            R"({"ColorLookup":{"name":"x","lut":null,"size":33,"tetrahedral":false,"dither":false}})");
  EXPECT_EQ(base::json::to_string(base::json::to_value(Adjustment{doc::adjust::Threshold{0.1f}})),
            R"({"Threshold":{"level":0.10000000149011612}})");
  EXPECT_EQ(base::json::to_text(Adjustment{doc::adjust::Unsupported{"abcd", {7, 200}}}, false),
            R"({"Unsupported":{"psd_key":"abcd","raw":[7,200]}})");
}

TEST(Adjustment, AbsentKeysTakeTheirDefaults) {
  auto lv = from_value<Adjustment>(parse(R"({"Levels": {"master": [0, 1, 1, 0, 1],
      "per_channel": [[0, 1, 1, 0, 1], [0, 1, 1, 0, 1], [0, 1, 2, 0, 1]]}})"));
  ASSERT_TRUE(lv) << lv.error().to_string();
  const auto& levels = std::get<doc::adjust::Levels>(*lv);
  EXPECT_EQ(levels.space, ToneSpace::Rgb);
  EXPECT_EQ(levels.black, LevelsChannel{});
  EXPECT_EQ(levels.per_channel[2].gamma, 2.0f);

  auto cv = from_value<Adjustment>(parse(R"({"Curves": {"master": [], "per_channel": [[], [[0, 1]], []]}})"));
  ASSERT_TRUE(cv) << cv.error().to_string();
  const auto& curves = std::get<doc::adjust::Curves>(*cv);
  EXPECT_EQ(curves.space, ToneSpace::Rgb);
  EXPECT_TRUE(curves.black.empty());
  EXPECT_FALSE(curves.pencil);
  EXPECT_EQ(curves.per_channel[1], (std::vector<CurvePoint>{{0, 1}}));

  auto hs = from_value<Adjustment>(parse(R"({"HueSaturation": {"hue": 1, "saturation": 2, "lightness": 3,
      "colorize": false}})"));
  ASSERT_TRUE(hs);
  const auto& ranges = std::get<doc::adjust::HueSaturation>(*hs).ranges;
  const std::array<float, 4> expected[6] = {{-45, -15, 15, 45},    {15, 45, 75, 105},    {75, 105, 135, 165},
                                            {135, 165, 195, 225}, {195, 225, 255, 285}, {255, 285, 315, 345}};
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(ranges[k].bounds, expected[k]) << k;
    EXPECT_EQ(ranges[k].hue, 0.0f);
  }

  auto cl = from_value<Adjustment>(parse(R"({"ColorLookup": {"name": "n", "size": 17}})"));
  ASSERT_TRUE(cl);
  const auto& look = std::get<doc::adjust::ColorLookup>(*cl);
  EXPECT_EQ(look.lut, nullptr);
  EXPECT_FALSE(look.tetrahedral);
  EXPECT_FALSE(look.dither);

  auto bw = from_value<Adjustment>(parse(R"({"BlackWhite": {"weights": [1, 2, 3, 4, 5, 6], "tint": null}})"));
  ASSERT_TRUE(bw);
  EXPECT_FALSE(std::get<doc::adjust::BlackWhite>(*bw).tint);

  // Positional forms: trailing defaults may be left off.
  auto lv2 = from_value<Adjustment>(parse(R"({"Levels": [[0, 1, 1, 0, 1], [[0, 1, 1, 0, 1], [0, 1, 1, 0, 1],
      [0, 1, 1, 0, 1]]]})"));
  ASSERT_TRUE(lv2) << lv2.error().to_string();
  EXPECT_EQ(std::get<doc::adjust::Levels>(*lv2).black, LevelsChannel{});
  auto ex = from_value<Adjustment>(parse(R"({"Exposure": [1, 2, 3]})"));
  ASSERT_TRUE(ex);
  EXPECT_EQ(*ex, Adjustment{(doc::adjust::Exposure{1, 2, 3})});
  auto gm = from_value<Adjustment>(parse(R"({"GradientMap": [[[0, [1, 1, 1]]], false]})"));
  ASSERT_TRUE(gm) << gm.error().to_string();
}

TEST(Adjustment, InvertForms) {
  for (Source s : {Source::Tree, Source::Buffered})
    for (const char* text : {"\"Invert\"", R"({"Invert": null})", R"({"Invert": {}})"}) {
      auto a = from_value<Adjustment>(parse(text), s);
      ASSERT_TRUE(a) << text << ": " << a.error().to_string();
      EXPECT_TRUE(std::holds_alternative<doc::adjust::Invert>(*a));
    }
}

TEST(Adjustment, RefusedForms) {
  const char* kinds =
      "expected one of `BrightnessContrast`, `Levels`, `Curves`, `Exposure`, `Vibrance`, `HueSaturation`, "
      "`ColorBalance`, `BlackWhite`, `PhotoFilter`, `ChannelMixer`, `ColorLookup`, `Invert`, `Posterize`, "
      "`Threshold`, `GradientMap`, `SelectiveColor`, `Unsupported`";
  const std::string unknown = std::string("unknown variant `levels`, ") + kinds;
  const ErrorCase cases[] = {
      {R"({"Invert": []})", Source::Tree, "invalid type: sequence, expected unit"},
      {R"({"Invert": {"a": 1}})", Source::Buffered, "invalid type: map, expected unit"},
      {"\"Levels\"", Source::Tree, "invalid type: unit variant, expected struct variant"},
      {"{}", Source::Tree, "invalid value: map, expected map with a single key"},
      {R"({"Invert": null, "Threshold": {"level": 1}})", Source::Tree,
       "invalid value: map, expected map with a single key"},
      {R"({"levels": {}})", Source::Tree, unknown.c_str()},
      {"3", Source::Tree, "invalid type: integer `3`, expected string or map"},
      {R"({"Threshold": null})", Source::Tree, "invalid type: null, expected struct variant"},
      {R"({"Threshold": 0.5})", Source::Buffered, "invalid type: floating point `0.5`, expected struct variant"},
      {R"({"Exposure": [1, 2]})", Source::Tree,
       "invalid length 2, expected struct variant Adjustment::Exposure with 3 elements"},
      {R"({"Exposure": [1, 2, 3, 4]})", Source::Tree, "invalid length 4, expected fewer elements in array"},
      {R"({"Exposure": [1, 2, 3, 4]})", Source::Buffered, "invalid length 4, expected 3 elements in sequence"},
      {R"({"Posterize": []})", Source::Tree,
       "invalid length 0, expected struct variant Adjustment::Posterize with 1 element"},
      {R"({"Threshold": []})", Source::Tree,
       "invalid length 0, expected struct variant Adjustment::Threshold with 1 element"},
      {R"({"BlackWhite": [[1, 2, 3, 4, 5, 6]]})", Source::Tree,
       "invalid length 1, expected struct variant Adjustment::BlackWhite with 2 elements"},
      {R"({"Levels": [[0, 1, 1, 0, 1]]})", Source::Tree,
       "invalid length 1, expected struct variant Adjustment::Levels with 4 elements"},
      {R"({"Posterize": {"levels": 4.5}})", Source::Tree, "invalid type: floating point `4.5`, expected u32"},
      {R"({"Posterize": {"levels": -1}})", Source::Tree, "invalid value: integer `-1`, expected u32"},
      {R"({"Posterize": {"levels": 4294967296}})", Source::Tree,
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"BlackWhite": {"weights": [1, 2, 3, 4, 5]}})", Source::Tree,
       "invalid length 5, expected an array of length 6"},
      {R"({"BlackWhite": {"weights": [1, 2, 3, 4, 5, 6, 7]}})", Source::Tree,
       "invalid length 7, expected fewer elements in array"},
      {R"({"ColorLookup": {"name": "n"}})", Source::Tree, "missing field `size`"},
      {R"({"ColorLookup": {"name": "n", "lut": [1, "x"], "size": 2}})", Source::Tree,
       "invalid type: string \"x\", expected f32"},
      {R"({"Exposure": {"exposure": 1, "offset": 0, "gamma": 1, "exposure": 2}})", Source::Buffered,
       "duplicate field `exposure`"},
      {R"({"Exposure": {"exposure": 1, "gamma": 1, "level": 0.5}})", Source::Tree, "missing field `offset`"},
      {R"({"Unsupported": {"psd_key": "x", "raw": [256]}})", Source::Tree,
       "invalid value: integer `256`, expected u8"},
      {R"({"BrightnessContrast": {"brightness": 0, "contrast": 0, "legacy": 1}})", Source::Tree,
       "invalid type: integer `1`, expected a boolean"},
      {R"({"GradientMap": {"stops": [[0]], "reverse": false}})", Source::Tree,
       "invalid length 1, expected a tuple of size 2"},
      {R"({"HueSaturation": {"hue": 0, "saturation": 0, "lightness": 0, "colorize": false, "ranges": []}})",
       Source::Tree, "invalid length 0, expected an array of length 6"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<Adjustment>(c.text, c.source), c.error) << c.text;
}

TEST(Adjustment, KeysOfOtherKindsAreSkippedAndIntegersWidened) {
  auto a = from_value<Adjustment>(
      parse(R"({"Exposure": {"level": {"deep": [1]}, "exposure": 2, "offset": 0, "gamma": 1, "Gamma": "x"}})"));
  ASSERT_TRUE(a) << a.error().to_string();
  EXPECT_EQ(*a, Adjustment{(doc::adjust::Exposure{2, 0, 1})});
}

TEST(Adjustment, EqualityCopiesAndSharedTables) {
  using doc::adjust::ColorLookup;
  Adjustment nan = doc::adjust::Threshold{kNaN};
  EXPECT_NE(nan, nan);
  Adjustment zero = doc::adjust::Threshold{0.0f}, negative_zero = doc::adjust::Threshold{-0.0f};
  EXPECT_EQ(zero, negative_zero);
  EXPECT_NE(Adjustment{doc::adjust::Threshold{0}}, Adjustment{doc::adjust::Posterize{0}});

  ColorLookup a{"a", std::make_shared<const std::vector<float>>(24, 0.25f), 2, false, false};
  ColorLookup b = a;
  b.lut = std::make_shared<const std::vector<float>>(24, 0.25f);
  EXPECT_EQ(a, b);  // loaded separately, same numbers
  Adjustment copy = Adjustment{a};
  Adjustment copy2 = copy;
  EXPECT_EQ(std::get<ColorLookup>(copy2).lut.get(), a.lut.get());
  ColorLookup none = a;
  none.lut = nullptr;
  EXPECT_NE(a, none);
  ColorLookup with_nan = a;
  with_nan.lut = std::make_shared<const std::vector<float>>(24, kNaN);
  EXPECT_NE(with_nan, with_nan);
}

TEST(Adjustment, MismatchedLookupTableActsAsNone) {
  using doc::adjust::ColorLookup;
  struct Case {
    std::size_t floats;
    std::uint32_t size;
    std::optional<std::size_t> used;  // how many floats are used, none for no table
  };
  // A longer table is used up to lut3d_len(size); a shorter one not at all.
  const Case cases[] = {{24, 2, 24},          {23, 2, std::nullopt}, {25, 2, 24},          {81, 3, 81},
                        {200, 3, 81},         {80, 3, std::nullopt}, {24, 1, std::nullopt}, {0, 0, std::nullopt},
                        {0, 2, std::nullopt}, {24, 0xFFFFFFFFu, std::nullopt}};
  for (const auto& c : cases) {
    std::vector<float> numbers(c.floats);
    for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<float>(i);
    ColorLookup look{"x", std::make_shared<const std::vector<float>>(std::move(numbers)), c.size, false, false};
    auto t = look.table();
    ASSERT_EQ(t ? std::optional<std::size_t>(t->size()) : std::nullopt, c.used) << c.floats << " " << c.size;
    // The first floats of the table, in their order.
    if (t) {
      EXPECT_EQ(t->data(), look.lut->data());
    }
  }
  EXPECT_FALSE((ColorLookup{"x", nullptr, 2, false, false}.table()));
  // Read from JSON, a short table is kept as it is but is not used.
  auto a = from_value<Adjustment>(parse(R"({"ColorLookup": {"name": "n", "lut": [0, 1, 2], "size": 2}})"));
  ASSERT_TRUE(a);
  EXPECT_EQ(std::get<ColorLookup>(*a).lut->size(), 3u);
  EXPECT_FALSE(std::get<ColorLookup>(*a).table());
}

TEST(Adjustment, DebugTextAndFinitenessPaths) {
  EXPECT_EQ(base::json::debug(Adjustment{doc::adjust::Invert{}}), "Invert");
  EXPECT_EQ(base::json::debug(Adjustment{doc::adjust::Exposure{1, 0, 1}}),
            "Exposure { exposure: 1.0, offset: 0.0, gamma: 1.0 }");
  EXPECT_EQ(base::json::debug(Adjustment{doc::adjust::BlackWhite{{}, std::nullopt}}),
            "BlackWhite { weights: [0.0, 0.0, 0.0, 0.0, 0.0, 0.0], tint: None }");
  EXPECT_EQ(base::json::debug(Adjustment{doc::adjust::ColorLookup{"n", nullptr, 2, false, true}}),
            "ColorLookup { name: \"n\", lut: None, size: 2, tetrahedral: false, dither: true }");

  doc::adjust::Levels lv;
  lv.per_channel[2].gamma = kInf;
  EXPECT_EQ(base::json::first_non_finite(Adjustment{lv}, "adjustment"), "adjustment.Levels.per_channel[2].gamma");
  doc::adjust::Curves cv;
  cv.master = {{0, 0}, {kNaN, 1}};
  EXPECT_EQ(base::json::first_non_finite(Adjustment{cv}), "Curves.master[1].input");
  doc::adjust::ColorLookup look{"n", std::make_shared<const std::vector<float>>(std::vector<float>{0, kNaN}), 2};
  EXPECT_EQ(base::json::first_non_finite(Adjustment{look}), "ColorLookup.lut[1]");
  EXPECT_EQ(base::json::to_text(Adjustment{doc::adjust::Threshold{kNaN}}, false), R"({"Threshold":{"level":null}})");
  EXPECT_EQ(error_of<Adjustment>(R"({"Threshold":{"level":null}})"), "invalid type: null, expected f32");
}

}  // namespace
