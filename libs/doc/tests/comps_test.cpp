#include "doc/comps.h"

#include "doc/document.h"

#include <gtest/gtest.h>

#include "json_support.h"

namespace {

using base::json::from_value;
using color::blend::BlendMode;
using namespace doc::comps;

using dtest::read;
using dtest::read_error;

raster::Surface painted(geom::Rect at) {
  raster::Surface s = raster::Surface::new_(color::PixelFormat{color::ColorMode::Rgb, color::SampleType::U8, true});
  const float px[] = {1, 1, 1, 1};
  s.fill_rect(at, px);
  return s;
}

TEST(Comps, CaptureStates) {
  EXPECT_TRUE(capture_states(std::span<const LayerFacts>{}).empty());

  doc::Effects style;
  style.items.push_back(doc::effects::Effect{});
  raster::Surface pixels = painted(geom::Rect{10, 20, 30, 40});
  raster::Surface empty = raster::Surface::new_(color::PixelFormat{color::ColorMode::Rgb, color::SampleType::U8, true});
  Artboard board{geom::Rect{100, 50, 600, 450}, BackgroundWhite{}, ""};
  Artboard flat{geom::Rect{100, 50, 100, 450}, BackgroundWhite{}, ""};

  // A group (an artboard) holding a painted layer, a hidden empty layer and an adjustment layer; then a
  // plain group, a group with an empty frame and a shape layer without a stored rendering.
  std::vector<LayerFacts> layers{
      {1, true, BlendMode::PassThrough, 1, 1, nullptr, nullptr, &board},
      {2, true, BlendMode::Multiply, 0.5f, 0.25f, &style, &pixels, nullptr},
      {3, false, BlendMode::Normal, 1, 1, nullptr, &empty, nullptr},
      {4, true, BlendMode::Screen, 1, 1, nullptr, nullptr, nullptr},
      {5, true, BlendMode::PassThrough, 1, 1, nullptr, nullptr, nullptr},
      {6, true, BlendMode::PassThrough, 1, 1, nullptr, nullptr, &flat},
  };
  auto states = capture_states(layers);
  ASSERT_EQ(states.size(), layers.size());
  for (std::size_t i = 0; i < states.size(); ++i) {
    EXPECT_EQ(states[i].layer, layers[i].id);
    ASSERT_TRUE(states[i].visible);
    EXPECT_EQ(*states[i].visible, layers[i].visible);
    ASSERT_TRUE(states[i].appearance);
    EXPECT_EQ(states[i].appearance->blend, layers[i].blend);
  }
  EXPECT_EQ(states[0].position, (std::pair<std::int32_t, std::int32_t>{100, 50}));
  EXPECT_EQ(states[1].position, (std::pair<std::int32_t, std::int32_t>{10, 20}));
  EXPECT_EQ(states[1].appearance->opacity, 0.5f);
  EXPECT_EQ(states[1].appearance->fill_opacity, 0.25f);
  EXPECT_EQ(states[1].appearance->effects, style);
  EXPECT_EQ(states[2].position, std::nullopt);
  EXPECT_EQ(*states[2].visible, false);
  EXPECT_EQ(states[3].position, std::nullopt);
  EXPECT_EQ(states[4].position, std::nullopt);
  EXPECT_EQ(states[5].position, std::nullopt);
  EXPECT_EQ(states[0].appearance->effects, doc::Effects{});
}

TEST(Comps, MissingLayers) {
  LayerComp comp;
  comp.states = {CompLayerState{7, {}, true, {}}, CompLayerState{8, {}, true, {}}, CompLayerState{9, {}, false, {}},
                 CompLayerState{7, {}, std::nullopt, {}}};
  std::vector<doc::LayerId> present{8, 9, 10};
  EXPECT_EQ(comp.missing_layers(present), (std::vector<doc::LayerId>{7, 7}));
  std::vector<doc::LayerId> all{7, 8, 9};
  EXPECT_TRUE(comp.missing_layers(all).empty());
  EXPECT_EQ(comp.missing_layers(std::span<const doc::LayerId>{}), (std::vector<doc::LayerId>{7, 8, 9, 7}));
  EXPECT_TRUE(LayerComp{}.missing_layers(present).empty());
}

TEST(Comps, Equality) {
  CompLayerState a{1, std::pair{3, 4}, true, CompAppearance{BlendMode::Normal, 1, 0.5f, {}}};
  CompLayerState b = a;
  EXPECT_EQ(a, b);
  b.appearance->fill_opacity = 0.50001f;
  EXPECT_NE(a, b);
  b = a;
  b.appearance.reset();
  EXPECT_NE(a, b);
  b = a;
  b.visible.reset();
  EXPECT_NE(a, b);
  b = a;
  b.position = std::pair{3, 5};
  EXPECT_NE(a, b);
  b = a;
  b.appearance->effects.enabled = false;
  EXPECT_NE(a, b);

  LayerComp c{"Comp 1", 1, "", true, true, true, {a}};
  LayerComp d = c;
  EXPECT_EQ(c, d);
  d.comment = "note";
  EXPECT_NE(c, d);
  d = c;
  d.apply_position = false;
  EXPECT_NE(c, d);
  d = c;
  d.states.push_back(a);
  EXPECT_NE(c, d);
}

TEST(Artboard, Reading) {
  Artboard a = read<Artboard>(R"({"rect": {"x0": 0, "y0": 0, "x1": 10, "y1": 20}, "background": "black"})");
  EXPECT_EQ(a, (Artboard{geom::Rect{0, 0, 10, 20}, BackgroundBlack{}, ""}));
  Artboard c = read<Artboard>(R"({"background": {"custom": {"mode": "Rgb", "c": [1, 0.5, 0, 0], "alpha": 1}}, "preset": "iPhone",
                        "rect": {"x0": 1, "y0": 2, "x1": 3, "y1": 4}, "extra": true})");
  EXPECT_EQ(c.background, ArtboardBackground(color::Color::rgb(1, 0.5f, 0)));
  EXPECT_EQ(c.preset, "iPhone");
  EXPECT_EQ(read<Artboard>(R"([{"x0": 0, "y0": 0, "x1": 1, "y1": 1}, {"transparent": null}])").background,
            ArtboardBackground(BackgroundTransparent{}));
  EXPECT_EQ(read<Artboard>(R"([{"x0": 0, "y0": 0, "x1": 1, "y1": 1}, {"white": {}}, "p"])").background,
            ArtboardBackground(BackgroundWhite{}));
  EXPECT_EQ(*from_value<std::optional<Artboard>>(*base::json::parse("null")), std::nullopt);

  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"({"background": "white"})", "missing field `rect`"},
      {R"({"rect": {"x0": 0, "y0": 0, "x1": 1, "y1": 1}})", "missing field `background`"},
      {R"({"rect": {"x0": 0, "y0": 0, "x1": 1, "y1": 1}, "background": "Black"})",
       "unknown variant `Black`, expected one of `white`, `black`, `transparent`, `custom`"},
      {R"({"rect": {"x0": 0, "y0": 0, "x1": 1, "y1": 1}, "background": {"white": null, "black": null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"rect": {"x0": 0, "y0": 0, "x1": 1, "y1": 1}, "background": {}})",
       "invalid value: map, expected map with a single key"},
      {R"({"rect": {"x0": 0, "y0": 0, "x1": 1, "y1": 1}, "background": {"white": 1}})",
       "invalid type: integer `1`, expected unit"},
      {R"({"rect": {"x0": 0, "y0": 0, "x1": 1, "y1": 1}, "background": 3})",
       "invalid type: integer `3`, expected string or map"},
      {R"({"rect": {"x0": 0, "y0": 0, "x1": 1, "y1": 1}, "background": "custom"})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"rect": {"x0": 0, "y0": 0, "x1": 1, "y1": 1}, "background": "white", "preset": 4})",
       "invalid type: integer `4`, expected a string"},
      {R"([{"x0": 0, "y0": 0, "x1": 1, "y1": 1}])", "invalid length 1, expected struct Artboard with 3 elements"},
      {R"([{"x0": 0, "y0": 0, "x1": 1, "y1": 1}, "white", "", 1])", "invalid length 4, expected fewer elements in array"},
      {"\"artboard\"", "invalid type: string \"artboard\", expected struct Artboard"},
      {"5", "invalid type: integer `5`, expected struct Artboard"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<Artboard>(c.text), c.error) << c.text;

  auto dup = base::json::from_text<Artboard>(R"({"background": "white", "background": "black"})");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message, "duplicate field `background`");
}

TEST(Artboard, WritingEqualityAndDebug) {
  Artboard a{geom::Rect{0, 0, 100, 80}, color::Color::rgb(1, 1, 1), "Web"};
  EXPECT_EQ(base::json::to_text(a, false),
            R"({"rect":{"x0":0,"y0":0,"x1":100,"y1":80},"background":{"custom":{"mode":"Rgb","c":[1.0,1.0,1.0,0.0],)"
            R"("alpha":1.0}},"preset":"Web"})");
  Artboard w{geom::Rect{0, 0, 100, 80}, BackgroundWhite{}, "Web"};
  EXPECT_EQ(base::json::to_text(w, false), R"({"rect":{"x0":0,"y0":0,"x1":100,"y1":80},"background":"white","preset":"Web"})");
  EXPECT_NE(a, w);
  for (const Artboard& b : {a, w}) {
    for (bool text : {true, false}) {
      auto v = text ? base::json::to_text_value(b) : base::json::to_value(b);
      EXPECT_EQ(*from_value<Artboard>(*base::json::parse(base::json::to_string(v))), b);
    }
  }
  Artboard p = w;
  p.preset = "Print";
  EXPECT_NE(p, w);
  EXPECT_EQ(base::json::debug(w), "Artboard { rect: Rect { x0: 0, y0: 0, x1: 100, y1: 80 }, background: White, preset: \"Web\" }");
  EXPECT_EQ(base::json::debug(ArtboardBackground(color::Color::rgb(0, 0, 0))),
            "Custom(Color { mode: Rgb, c: [0.0, 0.0, 0.0, 0.0], alpha: 1.0 })");
  EXPECT_EQ(base::json::debug(ArtboardBackground(BackgroundTransparent{})), "Transparent");
}

TEST(Comps, CaptureFromADocument) {
  const color::PixelFormat rgba{color::ColorMode::Rgb, color::SampleType::U8, true};
  doc::Document d = doc::Document::new_("comp", 800, 600, color::ColorMode::Rgb, color::SampleType::U8);
  EXPECT_TRUE(capture_states(d).empty());

  doc::Layer inner = doc::Layer::raster("inner", rgba);
  const float px[] = {1, 0, 0, 1};
  std::get<raster::Surface>(inner.content).fill_rect(geom::Rect{120, 70, 130, 80}, px);
  inner.visible = false;
  doc::Layer blank = doc::Layer::raster("blank", rgba);
  doc::Layer group = doc::Layer::new_(
      "Board", doc::LayerContent(doc::Group{{inner, blank}, true, Artboard{{100, 50, 600, 450}, BackgroundWhite{}, ""}}));
  doc::Layer fill = doc::Layer::new_("Fill", doc::LayerContent(doc::Fill{}));
  fill.opacity = 0.25f;
  doc::Layer plain = doc::Layer::new_("Group", doc::LayerContent(doc::Group{}));
  d.insert_above(std::nullopt, group);
  d.insert_above(std::nullopt, fill);
  d.insert_above(std::nullopt, plain);

  auto states = capture_states(d);
  ASSERT_EQ(states.size(), 5u);
  // Pre-order: the artboard group, its children, then the later top-level layers.
  EXPECT_EQ(states[0].layer, group.id);
  EXPECT_EQ(states[0].position, (std::pair<std::int32_t, std::int32_t>{100, 50}));
  EXPECT_EQ(states[1].layer, inner.id);
  EXPECT_EQ(states[1].position, (std::pair<std::int32_t, std::int32_t>{120, 70}));
  EXPECT_EQ(states[1].visible, false);
  EXPECT_EQ(states[2].layer, blank.id);
  EXPECT_EQ(states[2].position, std::nullopt);
  EXPECT_EQ(states[3].layer, fill.id);
  EXPECT_EQ(states[3].position, std::nullopt);
  EXPECT_EQ(states[3].appearance->opacity, 0.25f);
  EXPECT_EQ(states[4].layer, plain.id);
  EXPECT_EQ(states[4].position, std::nullopt);

  LayerComp comp{"c", 1, "", true, true, true, states};
  EXPECT_TRUE(comp.missing_layers(d).empty());
  d.remove(blank.id);
  EXPECT_EQ(comp.missing_layers(d), (std::vector<doc::LayerId>{blank.id}));
  // A layer moved into another group still counts as present.
  auto moved = d.remove(fill.id);
  ASSERT_TRUE(moved);
  d.insert_above(inner.id, *moved);
  EXPECT_EQ(comp.missing_layers(d), (std::vector<doc::LayerId>{blank.id}));
}

}  // namespace
