#include "doc/mode.h"

#include <gtest/gtest.h>

#include <cmath>

#include "json_support.h"

namespace {

using base::json::from_value;
using base::json::Source;
using base::json::Value;
using doc::mode::ColorTable;
using doc::mode::Duotone;
using doc::mode::DuotoneInk;
using doc::mode::StackMode;

using dtest::error_of;
using dtest::ErrorCase;
using dtest::kInf;
using dtest::kNaN;
using dtest::parse;

using Rgb = std::array<float, 3>;

DuotoneInk ink(Rgb color, doc::adjust::Curve curve) { return DuotoneInk{"ink", color, std::move(curve)}; }

TEST(Duotone, Render) {
  struct Case {
    std::vector<DuotoneInk> inks;
    float level;
    Rgb rgb;
  };
  const doc::adjust::Curve identity{{0, 0}, {1, 1}};
  const Case cases[] = {
      {{}, 0.3f, {1, 1, 1}},
      {{ink({0, 0, 0}, identity)}, 0.25f, {0.25f, 0.25f, 0.25f}},
      {{ink({0, 0, 0}, identity)}, -1, {0, 0, 0}},
      {{ink({0, 0, 0}, identity)}, 2, {1, 1, 1}},
      {{ink({0, 0, 0}, identity)}, kNaN, {0, 0, 0}},  // a NaN level reads as black, not as NaN
      {{ink({1, 0, 0}, {})}, 0, {1, 0, 0}},
      {{ink({1, 0, 0}, {})}, 1, {1, 1, 1}},
      {{ink({0, 0, 0}, {{0.3f, 0.6f}})}, 0.9f, {0.4f, 0.4f, 0.4f}},
      {{ink({0, 0, 0}, {{0.3f, 0.6f}})}, 0.1f, {0.4f, 0.4f, 0.4f}},
      // The curve ends at 0.5: ink amounts beyond take its last point's coverage.
      {{ink({0, 0, 0}, {{0, 0}, {0.5f, 0.75f}})}, 0.2f, {0.25f, 0.25f, 0.25f}},
      {{ink({0, 0, 0}, {{0, 0}, {0.5f, 0.75f}})}, 0.0f, {0.25f, 0.25f, 0.25f}},
      {{ink({1, 0, 0}, identity), ink({0, 0, 1}, identity)}, 0, {0, 0, 0}},
      // Coverage beyond 0..1 is held to it: a curve reaching 2 darkens only as far as the ink.
      {{ink({0, 0, 0}, {{0, 2}, {1, 2}})}, 0.5f, {0, 0, 0}},
      {{ink({0.5f, 0.5f, 0.5f}, {{0, -1}, {1, -1}})}, 0.5f, {1, 1, 1}},
      {{ink({0, 0, 0}, {{0, kNaN}, {1, kNaN}})}, 0.5f, {1, 1, 1}},
      // Inks made in memory outside 0..1 or as NaN still give samples within 0..1.
      {{ink({2, -1, 0.5f}, identity)}, 0, {1, 0, 0.5f}},
      {{ink({kNaN, kInf, -kInf}, identity)}, 0.5f, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    Duotone d{c.inks, std::nullopt};
    auto rgb = d.render(c.level);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], c.rgb[i], 1e-6) << c.inks.size() << " " << c.level;
  }
}

TEST(Duotone, RenderSurvivesFallingAndRepeatedInputs) {
  // The 1e-6 floor turns a repeated input into a huge coverage, which is then held to 1.
  Duotone d{{ink({0.5f, 0.5f, 0.5f}, {{0.4f, 0}, {0.4f, 1}, {0.2f, 0}})}, std::nullopt};
  for (float level : {0.0f, 0.3f, 0.6f, 0.61f, 1.0f}) {
    auto rgb = d.render(level);
    for (float v : rgb) {
      EXPECT_GE(v, 0.5f) << level;
      EXPECT_LE(v, 1.0f) << level;
    }
  }
}

TEST(DuotoneInk, NewHasTheIdentityCurve) {
  auto black = DuotoneInk::new_("Black", {0, 0, 0});
  EXPECT_EQ(black.name, "Black");
  EXPECT_EQ(black.color, (Rgb{0, 0, 0}));
  EXPECT_EQ(black.curve, (doc::adjust::Curve{{0, 0}, {1, 1}}));
  auto one = Duotone{{black}, std::nullopt}.render(0.25f);
  EXPECT_EQ(one, (Rgb{0.25f, 0.25f, 0.25f}));
}

TEST(ColorTable, EntriesOutsideThePaletteAreNone) {
  ColorTable t{{{1, 2, 3}, {4, 5, 6}}, 2};
  EXPECT_EQ(t.entry(1), (doc::mode::Rgb8{4, 5, 6}));
  EXPECT_EQ(t.entry(2), std::nullopt);
  EXPECT_EQ(t.entry(1000), std::nullopt);
  EXPECT_EQ(t.transparent_entry(), std::nullopt);
  t.transparent = 1;
  EXPECT_EQ(t.transparent_entry(), 1);
  EXPECT_EQ(ColorTable{}.entry(0), std::nullopt);

  auto made = ColorTable::new_(std::vector<doc::mode::Rgb8>(256, {1, 1, 1}), 255);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->colors.size(), 256u);
  EXPECT_EQ(made->transparent_entry(), 255);
  auto too_long = ColorTable::new_(std::vector<doc::mode::Rgb8>(300, {9, 9, 9}));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error(), "a colour table holds at most 256 entries, not 300");

  // A table filled past its size by hand still reads within its palette.
  ColorTable big;
  big.colors.resize(300, {9, 9, 9});
  EXPECT_EQ(big.palette().size(), 256u);
  EXPECT_EQ(big.entry(256), std::nullopt);
  EXPECT_EQ(big.entry(255), (doc::mode::Rgb8{9, 9, 9}));
  // What is written can be read back: only the addressable entries are written.
  auto back = from_value<ColorTable>(base::json::to_value(big));
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(back->colors.size(), 256u);
}

TEST(ColorTable, Json) {
  ColorTable t{{{255, 0, 0}, {0, 128, 255}}, std::nullopt};
  EXPECT_EQ(base::json::to_text(t, false), R"({"colors":[[255,0,0],[0,128,255]],"transparent":null})");
  for (const char* text : {R"({"colors": [[255, 0, 0], [0, 128, 255]]})",
                           R"({"colors": [[255, 0, 0], [0, 128, 255]], "transparent": null})",
                           R"([[[255, 0, 0], [0, 128, 255]]])"}) {
    auto r = from_value<ColorTable>(parse(text));
    ASSERT_TRUE(r) << text;
    EXPECT_EQ(*r, t);
  }
  std::string long_palette = "{\"colors\": [";
  for (int i = 0; i < 257; ++i) long_palette += i ? ",[0,0,0]" : "[0,0,0]";
  long_palette += "]}";
  const ErrorCase cases[] = {
      {R"({"colors": [], "transparent": 256})", Source::Tree, "invalid value: integer `256`, expected u8"},
      {R"({"colors": [[255, 0]]})", Source::Tree, "invalid length 2, expected an array of length 3"},
      {R"({"colors": [[255, 0, 0, 0]]})", Source::Tree, "invalid length 4, expected fewer elements in array"},
      {R"({"colors": [[255, 0, 0.5]]})", Source::Tree, "invalid type: floating point `0.5`, expected u8"},
      {R"({"colors": [[255, 0, -1]]})", Source::Tree, "invalid value: integer `-1`, expected u8"},
      {R"({"transparent": 1})", Source::Tree, "missing field `colors`"},
      {"[]", Source::Tree, "invalid length 0, expected struct ColorTable with 2 elements"},
      {"[[], null, 1]", Source::Buffered, "invalid length 3, expected 2 elements in sequence"},
      {"5", Source::Tree, "invalid type: integer `5`, expected struct ColorTable"},
      {long_palette.c_str(), Source::Tree, "invalid length 257, expected at most 256 palette entries"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<ColorTable>(c.text, c.source), c.error) << c.text;
  auto none = from_value<std::optional<ColorTable>>(parse("null"));
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST(Duotone, Json) {
  Duotone d{{DuotoneInk::new_("Black", {0, 0, 0}), DuotoneInk{"Warm", {0.9f, 0.5f, 0.1f}, {{0.5f, 0.25f}}}},
            std::vector<std::uint8_t>{0, 1, 255}};
  for (bool tree : {true, false})
    for (Source s : {Source::Tree, Source::Buffered}) {
      std::string text = base::json::to_string(tree ? base::json::to_value(d) : base::json::to_text_value(d));
      auto back = from_value<Duotone>(*base::json::parse(text, {.raw = s == Source::Buffered}), s);
      ASSERT_TRUE(back) << text;
      EXPECT_EQ(*back, d);
    }
  auto no_raw = from_value<Duotone>(parse(R"({"inks": []})"));
  ASSERT_TRUE(no_raw);
  EXPECT_FALSE(no_raw->psd_raw);
  EXPECT_EQ(base::json::to_text(*no_raw, false), R"({"inks":[],"psd_raw":null})");

  const ErrorCase cases[] = {
      {"[]", Source::Tree, "invalid length 0, expected struct Duotone with 2 elements"},
      {R"({"inks": [["Black", [0, 0, 0]]]})", Source::Tree,
       "invalid length 2, expected struct DuotoneInk with 3 elements"},
      {R"({"inks": [{"name": "a", "color": [0, 0, 0]}]})", Source::Tree, "missing field `curve`"},
      {R"({"inks": [{"name": 1, "color": [0, 0, 0], "curve": []}]})", Source::Tree,
       "invalid type: integer `1`, expected a string"},
      {R"({"inks": [7]})", Source::Tree, "invalid type: integer `7`, expected struct DuotoneInk"},
      {R"({"inks": [], "psd_raw": [1, 300]})", Source::Tree, "invalid value: integer `300`, expected u8"},
      {R"({"inks": [], "inks": []})", Source::Buffered, "duplicate field `inks`"},
      {"true", Source::Tree, "invalid type: boolean `true`, expected struct Duotone"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<Duotone>(c.text, c.source), c.error) << c.text;

  // An ink colour finite as a double but infinite as a 32-bit float is refused, by either source.
  const std::string e39 = "1" + std::string(39, '0') + ".0`, expected a finite f32";
  EXPECT_EQ(error_of<Duotone>(R"({"inks": [{"name": "a", "color": [0, 1e39, 0], "curve": []}]})"),
            "invalid value: floating point `" + e39);
  EXPECT_EQ(error_of<Duotone>(R"({"inks": [["a", [-1e39, 0, 0], []]]})", Source::Buffered),
            "invalid value: floating point `-" + e39);
  EXPECT_EQ(error_of<Duotone>(R"({"inks": [["a", [3.4e38, 0, 0], []]]})"), "ok");
}

TEST(Duotone, EqualityAndFiniteness) {
  Duotone a{{DuotoneInk::new_("Black", {0, 0, 0})}, std::nullopt};
  Duotone b = a;
  EXPECT_EQ(a, b);
  b.psd_raw = std::vector<std::uint8_t>{};
  EXPECT_NE(a, b);
  b = a;
  b.inks[0].curve[1].output = kNaN;
  EXPECT_NE(b, b);
  EXPECT_EQ(base::json::first_non_finite(b, "duotone"), "duotone.inks[0].curve[1].output");
  b = a;
  b.inks[0].color[2] = kInf;
  EXPECT_EQ(base::json::first_non_finite(b, "duotone"), "duotone.inks[0].color[2]");
  EXPECT_EQ(base::json::first_non_finite(a, "duotone"), std::nullopt);
}

TEST(StackMode, Json) {
  EXPECT_EQ(*from_value<StackMode>(parse("\"Median\"")), StackMode::Median);
  EXPECT_EQ(*from_value<StackMode>(parse(R"({"StandardDeviation": {}})")), StackMode::StandardDeviation);
  EXPECT_EQ(error_of<StackMode>("\"median\""),
            "unknown variant `median`, expected one of `Entropy`, `Kurtosis`, `Maximum`, `Mean`, `Median`, "
            "`Minimum`, `Range`, `Skewness`, `StandardDeviation`, `Summation`, `Variance`");
  EXPECT_EQ(error_of<StackMode>("4", Source::Buffered), "invalid type: integer `4`, expected string or map");
  EXPECT_EQ(base::json::to_text(StackMode::Variance, false), "\"Variance\"");
  EXPECT_FALSE(*from_value<std::optional<StackMode>>(parse("null")));
}

}  // namespace
