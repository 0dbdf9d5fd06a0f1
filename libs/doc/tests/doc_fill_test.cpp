#include "doc/fill.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "json_support.h"

namespace {

using base::json::Source;
using doc::Fill;

using dtest::read;
using dtest::read_error;

Fill::Gradient gradient() {
  Fill::Gradient g;
  g.stops = {{0.0f, color::Color::rgb(1, 0, 0)}, {1.0f, color::Color::rgb(0, 0, 1, 0.5f)}};
  g.angle = 90;
  g.scale = 1;
  g.style = doc::effects::GradientStyle::Radial;
  return g;
}

TEST(DocFill, WritesEveryKeyAndReadsBack) {
  Fill f = gradient();
  auto text = base::json::to_text(f, false);
  EXPECT_NE(text.find(R"("opacity_stops":[])"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("midpoints":[])"), std::string::npos) << text;
  EXPECT_EQ(text.rfind(R"({"Gradient":{"stops":)", 0), 0u) << text;
  for (Source s : {Source::Tree, Source::Buffered}) {
    auto back = base::json::from_value<Fill>(*base::json::parse(text), s);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, f);
  }
  Fill p = Fill::Pattern{"Dots", 0.5f, "p-1", 45, false, {3, 4}};
  EXPECT_EQ(read<Fill>(base::json::to_text(p, false)), p);
  Fill s = color::Color::gray(0.25f);
  EXPECT_EQ(read<Fill>(base::json::to_text(s, false)), s);
}

TEST(DocFill, AbsentKeysTakeTheirDefaults) {
  Fill g = read<Fill>(
      R"({"Gradient": {"stops": [[0, {"mode": "Rgb", "c": [1, 0, 0, 0], "alpha": 1}]], "angle": 0, "scale": 1,
          "style": "Linear", "reverse": true, "note": "ignored"}})");
  const auto& gr = std::get<Fill::Gradient>(g);
  EXPECT_TRUE(gr.opacity_stops.empty());
  EXPECT_TRUE(gr.midpoints.empty());
  EXPECT_EQ(gr.offset, (std::pair<float, float>{0, 0}));
  EXPECT_FALSE(gr.dither);
  EXPECT_TRUE(gr.align);
  EXPECT_TRUE(gr.reverse);

  Fill p = read<Fill>(R"({"Pattern": {"name": "Dots", "scale": 2, "scale": 3}})");
  const auto& pa = std::get<Fill::Pattern>(p);
  EXPECT_EQ(pa.id, "");
  EXPECT_EQ(pa.angle, 0);
  EXPECT_TRUE(pa.link);
  EXPECT_EQ(pa.phase, (std::pair<float, float>{0, 0}));
  EXPECT_EQ(pa.scale, 3);
}

TEST(DocFill, Refusals) {
  struct Case {
    std::string text;
    Source source;
    const char* error;
  };
  const Case cases[] = {
      {"5", Source::Tree, "invalid type: integer `5`, expected string or map"},
      {"{}", Source::Tree, "invalid value: map, expected map with a single key"},
      {R"({"Solid": {"mode": "Rgb", "c": [0, 0, 0, 0], "alpha": 1}, "Pattern": {"name": "a", "scale": 1}})",
       Source::Tree, "invalid value: map, expected map with a single key"},
      {R"({"Wave": {}})", Source::Tree, "unknown variant `Wave`, expected one of `Solid`, `Gradient`, `Pattern`"},
      {"\"Solid\"", Source::Tree, "invalid type: unit variant, expected newtype variant"},
      {"\"Gradient\"", Source::Tree, "invalid type: unit variant, expected struct variant"},
      {"\"Pattern\"", Source::Buffered, "invalid type: unit variant, expected struct variant"},
      {R"({"Pattern": 3})", Source::Tree, "invalid type: integer `3`, expected struct variant"},
      {R"({"Gradient": null})", Source::Tree, "invalid type: null, expected struct variant"},
      {R"({"Gradient": {"stops": [], "scale": 1, "style": "Linear", "reverse": false}})", Source::Tree,
       "missing field `angle`"},
      {R"({"Pattern": {"name": 1, "scale": 1}})", Source::Tree, "invalid type: integer `1`, expected a string"},
      {R"({"Gradient": {"stops": [], "angle": 0, "scale": 1, "style": "Conic", "reverse": false}})", Source::Tree,
       "unknown variant `Conic`, expected one of `Linear`, `Radial`, `Angle`, `Reflected`, `Diamond`"},
      {R"({"Pattern": ["a", 1]})", Source::Tree, "invalid type: sequence, expected struct variant"},
      {R"({"Pattern": ["a"]})", Source::Buffered,
       "invalid length 1, expected struct variant Fill::Pattern with 6 elements"},
      {R"({"Gradient": [[], 0, 1, "Linear"]})", Source::Buffered,
       "invalid length 4, expected struct variant Fill::Gradient with 10 elements"},
      {R"({"Pattern": ["a", 1, "", 0, true, [0, 0], 7]})", Source::Buffered,
       "invalid length 7, expected 6 elements in sequence"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<Fill>(c.text, c.source), c.error) << c.text;
  EXPECT_EQ(read_error<Fill>(R"({"Pattern": ["a", 1]})", Source::Buffered), "ok");
}

TEST(DocFill, EqualityAndTheFiniteCheck) {
  Fill a = gradient();
  EXPECT_EQ(Fill(a), a);
  Fill b = a;
  std::get<Fill::Gradient>(b).angle = std::nanf("");
  EXPECT_NE(b, b);
  EXPECT_EQ(base::json::first_non_finite(b, "layers[0].fill"), "layers[0].fill.Gradient.angle");
  EXPECT_EQ(base::json::first_non_finite(a), std::nullopt);
  b = a;
  std::get<Fill::Gradient>(b).stops[1].second.c[2] = INFINITY;
  EXPECT_EQ(base::json::first_non_finite(b), "Gradient.stops[1][1].c[2]");
  b = a;
  std::get<Fill::Gradient>(b).offset.first = -0.0f;
  EXPECT_EQ(b, a);
  Fill p = Fill::Pattern{"Dots", 1, "", 0, true, {0, INFINITY}};
  EXPECT_EQ(base::json::first_non_finite(p), "Pattern.phase[1]");
}

TEST(DocFill, DebugText) {
  Fill s = color::Color::gray(0.5f);
  EXPECT_EQ(base::json::debug(s).rfind("Solid(Color {", 0), 0u) << base::json::debug(s);
  Fill p = Fill::Pattern{"Dots", 1, "x", 0, true, {0, 0}};
  EXPECT_EQ(base::json::debug(p),
            "Pattern { name: \"Dots\", scale: 1.0, id: \"x\", angle: 0.0, link: true, phase: (0.0, 0.0) }");
  // The alternate form: one field a line, each followed by a comma.
  EXPECT_EQ(base::json::debug(p, true),
            "Pattern {\n    name: \"Dots\",\n    scale: 1.0,\n    id: \"x\",\n    angle: 0.0,\n    link: true,\n"
            "    phase: (\n        0.0,\n        0.0,\n    ),\n}");
  EXPECT_EQ(base::json::debug(s, true).rfind("Solid(\n    Color {\n        mode: Grayscale,", 0), 0u);
}

TEST(DocFillCache, AppliesOnlyWhileTheFillIsUnchanged) {
  doc::FillCache cache{gradient(), raster::Surface::new_({color::ColorMode::Rgb, color::SampleType::U8, true})};
  cache.surface.fill_rect({0, 0, 300, 300}, std::array<float, 4>{1, 0, 0, 1});
  doc::FillCache copy = cache;
  EXPECT_EQ(copy, cache);
  EXPECT_EQ(copy.surface.tiles.begin()->second.get(), cache.surface.tiles.begin()->second.get());

  Fill layer_fill = gradient();
  EXPECT_EQ(cache.fill, layer_fill);
  std::get<Fill::Gradient>(layer_fill).reverse = true;
  EXPECT_NE(cache.fill, layer_fill);

  copy.surface.write_pixel(0, 0, std::array<float, 4>{0, 0, 0, 0});
  EXPECT_NE(copy, cache);
}

}  // namespace
