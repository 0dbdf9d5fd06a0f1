#include "engine/fill_layer_cmds.h"

#include <gtest/gtest.h>

#include "engine/session.h"

namespace {

using engine::Json;
using engine::Session;

Json parse(std::string_view text) { return *base::json::parse(text); }

std::string run(Session& s, std::string_view id, std::string_view params = "null") {
  auto r = s.execute(id, parse(params));
  return r ? base::json::to_string(*r) : r.error().to_string();
}

const color::PixelFormat RGBA8{color::ColorMode::Rgb, color::SampleType::U8, true};

Session& two_layers(Session& s, color::ColorMode mode = color::ColorMode::Rgb) {
  auto d = doc::Document::new_("f", 16, 16, mode, color::SampleType::U8);
  d.layers.push_back(doc::Layer::raster("A", color::PixelFormat{mode, color::SampleType::U8, true}));
  d.layers.push_back(doc::Layer::raster("B", color::PixelFormat{mode, color::SampleType::U8, true}));
  s.add_document(std::move(d));
  return s;
}

const doc::Layer& made(Session& s, const std::string& answer) {
  auto v = parse(answer);
  const doc::Layer* l = s.active_doc()->doc->layer(doc::LayerId(v.find("layer")->as_uint()));
  EXPECT_TRUE(l) << answer;
  return *l;
}

TEST(SolidColorFill, ForegroundAboveTheActiveLayerWithARevealAllMask) {
  Session s;
  two_layers(s);
  ASSERT_TRUE(s.select_layer(s.active_doc()->doc->layers[0].id));
  s.tools.foreground = {0.25f, 0.5f, 0.75f, 1};
  const std::string answer = run(s, "layer.newFillLayer.solidColor", "{}");
  const doc::Layer& l = made(s, answer);
  const auto& layers = s.active_doc()->doc->layers;
  ASSERT_EQ(layers.size(), 3u);
  EXPECT_EQ(layers[1].id, l.id);
  EXPECT_EQ(l.name, "Color Fill 1");
  EXPECT_EQ(s.active_doc()->active, l.id);
  EXPECT_EQ(std::get<doc::Fill>(l.content), doc::Fill{color::Color::rgb(0.25f, 0.5f, 0.75f)});
  ASSERT_TRUE(l.mask);
  EXPECT_EQ(l.mask->value(3, 3), 1.0f);
  EXPECT_EQ(s.active_doc()->history.entries().back(), "New Color Fill Layer");
  EXPECT_EQ(made(s, run(s, "layer.newFillLayer.solidColor", R"({"color":"#ff0000"})")).name, "Color Fill 2");
}

TEST(SolidColorFill, SelectionBecomesTheMaskAndAMissingPathIsRefused) {
  Session s;
  two_layers(s);
  ASSERT_EQ(run(s, "select.rect", R"({"x":2,"y":2,"width":4,"height":4})"), "null");
  const doc::Layer& l = made(s, run(s, "layer.newFillLayer.solidColor", R"({"color":"#00ff00"})"));
  ASSERT_TRUE(l.mask);
  EXPECT_EQ(l.mask->value(3, 3), 1.0f);
  EXPECT_EQ(l.mask->value(10, 10), 0.0f);
  const auto steps = s.active_doc()->history.entries().size();
  EXPECT_EQ(run(s, "layer.newFillLayer.solidColor", R"({"path":"Nowhere"})"),
            "invalid parameters for `layer.newFillLayer.solidColor`: no path named \"Nowhere\"");
  EXPECT_EQ(run(s, "layer.newFillLayer.gradient", R"({"path":"work"})"),
            "invalid parameters for `layer.newFillLayer.gradient`: no work path");
  EXPECT_EQ(s.active_doc()->history.entries().size(), steps);
}

TEST(GradientFill, ParametersAndDefaults) {
  struct Case {
    const char* params;
    doc::effects::GradientStyle style;
    float angle;
    bool reverse;
  } cases[] = {
      {"{}", doc::effects::GradientStyle::Linear, 90, false},
      {R"({"style":"RADIAL","angle":30,"reverse":true})", doc::effects::GradientStyle::Radial, 30, true},
      {R"({"style":"conic","angle":"45","reverse":1})", doc::effects::GradientStyle::Linear, 90, false},
      {R"({"style":3,"angle":-12.5})", doc::effects::GradientStyle::Linear, -12.5f, false},
      {R"({"style":"Diamond"})", doc::effects::GradientStyle::Diamond, 90, false},
  };
  for (const auto& c : cases) {
    Session s;
    two_layers(s);
    s.tools.foreground = {1, 0, 0, 1};
    s.tools.background = {0, 0, 1, 1};
    const doc::Layer& l = made(s, run(s, "layer.newFillLayer.gradient", c.params));
    EXPECT_EQ(l.name, "Gradient Fill 1");
    const auto& g = std::get<doc::FillGradient>(std::get<doc::Fill>(l.content));
    EXPECT_EQ(g.style, c.style) << c.params;
    EXPECT_EQ(g.angle, c.angle) << c.params;
    EXPECT_EQ(g.reverse, c.reverse) << c.params;
    EXPECT_EQ(g.scale, 1.0f);
    EXPECT_TRUE(g.align);
    EXPECT_FALSE(g.dither);
    ASSERT_EQ(g.stops.size(), 2u);
    EXPECT_EQ(g.stops[0], (std::pair<float, color::Color>{0.0f, color::Color::rgb(1, 0, 0)}));
    EXPECT_EQ(g.stops[1], (std::pair<float, color::Color>{1.0f, color::Color::rgb(0, 0, 1)}));
    EXPECT_EQ(s.active_doc()->history.entries().back(), "New Gradient Fill Layer");
  }
}

TEST(GradientFill, CmykDocumentStoresCmykColours) {
  Session s;
  two_layers(s, color::ColorMode::Cmyk);
  const doc::Layer& solid = made(s, run(s, "layer.newFillLayer.solidColor", R"({"color":"#ff0000"})"));
  EXPECT_EQ(std::get<color::Color>(std::get<doc::Fill>(solid.content)).mode, color::ColorMode::Cmyk);
  const doc::Layer& grad = made(s, run(s, "layer.newFillLayer.gradient", R"({"from":"#ff0000","to":"#0000ff"})"));
  for (const auto& stop : std::get<doc::FillGradient>(std::get<doc::Fill>(grad.content)).stops)
    EXPECT_EQ(stop.second.mode, color::ColorMode::Cmyk);
}

TEST(FillLayers, NeedADocument) {
  Session s;
  EXPECT_EQ(run(s, "layer.newFillLayer.solidColor", "{}"),
            "command `layer.newFillLayer.solidColor` is not available right now: no document open");
  EXPECT_EQ(engine::fill_layer_cmds::new_gradient(s, parse("{}")).error().to_string(), "no active document");
}

}  // namespace
