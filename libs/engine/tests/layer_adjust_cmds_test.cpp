#include "engine/layer_adjust_cmds.h"

#include <gtest/gtest.h>

#include "engine/session.h"

namespace {

using engine::Json;
using engine::Session;
namespace adj = doc::adjust;

Json parse(std::string_view text) { return *base::json::parse(text); }

std::string run(Session& s, std::string_view id, std::string_view params = "null") {
  auto r = s.execute(id, parse(params));
  return r ? base::json::to_string(*r) : r.error().to_string();
}

const color::PixelFormat RGBA8{color::ColorMode::Rgb, color::SampleType::U8, true};

// A grey pixel layer at the bottom, a Brightness/Contrast layer, a Levels layer and an imported
// adjustment above it; the Levels layer is active.
struct Fixture {
  Session s;
  doc::LayerId pixels, bc, levels, kept;
  Fixture() {
    auto d = doc::Document::new_("a", 8, 8, color::ColorMode::Rgb, color::SampleType::U8);
    auto p = doc::Layer::raster("Grey", RGBA8);
    std::get<raster::Surface>(p.content).fill_rect({0, 0, 8, 8}, std::array<float, 4>{0.5f, 0.5f, 0.5f, 1});
    auto b = doc::Layer::new_("BC", adj::Adjustment{adj::BrightnessContrast{20, 30, true}});
    auto l = doc::Layer::new_("Levels", adj::Adjustment{adj::Levels{}});
    auto k = doc::Layer::new_("Kept", adj::Adjustment{adj::Unsupported{}});
    pixels = p.id, bc = b.id, levels = l.id, kept = k.id;
    d.layers.push_back(std::move(p));
    d.layers.push_back(std::move(b));
    d.layers.push_back(std::move(l));
    d.layers.push_back(std::move(k));
    s.add_document(std::move(d));
    EXPECT_TRUE(s.select_layer(levels));
  }
  const adj::Adjustment& adjustment(doc::LayerId id) {
    return std::get<adj::Adjustment>(s.active_doc()->doc->layer(id)->content);
  }
  std::string id(doc::LayerId l) { return std::to_string(l.value); }
};

TEST(SetAdjustment, OneSettingChangesTheRestStays) {
  Fixture f;
  ASSERT_EQ(run(f.s, "layer.setAdjustment", "{\"layer\":" + f.id(f.bc) + ",\"brightness\":-40}"), "null");
  const auto& bc = std::get<adj::BrightnessContrast>(f.adjustment(f.bc));
  EXPECT_EQ(bc.brightness, -40);
  EXPECT_EQ(bc.contrast, 30);
  EXPECT_TRUE(bc.legacy);
  EXPECT_EQ(f.s.active_doc()->active, f.levels);
  EXPECT_EQ(f.s.active_doc()->history.entries().back(), "Modify Adjustment");
}

TEST(SetAdjustment, NoSettingsResetsTheKind) {
  Fixture f;
  ASSERT_EQ(run(f.s, "layer.setAdjustment", "{\"layer\":" + f.id(f.bc) + ",\"__kind\":\"levels\",\"coalesce\":1}"),
            "null");
  EXPECT_EQ(std::get<adj::BrightnessContrast>(f.adjustment(f.bc)), adj::BrightnessContrast{});
}

TEST(SetAdjustment, Refusals) {
  Fixture f;
  EXPECT_EQ(run(f.s, "layer.setAdjustment", "{\"layer\":" + f.id(f.pixels) + "}"), "not an adjustment layer");
  EXPECT_EQ(run(f.s, "layer.setAdjustment", "{\"layer\":" + f.id(f.kept) + "}"),
            "this adjustment can't be edited (kept as imported)");
  EXPECT_EQ(run(f.s, "layer.setAdjustment", R"({"layer":987654321})"), "no such layer LayerId(987654321)");
  EXPECT_EQ(run(f.s, "layer.setAdjustment", "{\"layer\":" + f.id(f.bc) + ",\"eyedropper\":{\"point\":\"white\"}}"),
            "invalid parameters for `eyedropper`: `eyedropper` applies to Levels and Curves adjustment layers only");
  EXPECT_EQ(f.s.active_doc()->history.entries().size(), 1u);
}

TEST(SetAdjustment, EyedropperSamplesTheImageWithoutTheLayer) {
  Fixture f;
  // The sample is the grey layer seen through the Brightness/Contrast layer; the Imported layer above
  // and the Levels layer itself are left out. Hiding the grey layer leaves nothing to sample.
  ASSERT_EQ(run(f.s, "layer.setAdjustment", R"({"eyedropper":{"point":"white","at":[3,3]}})"), "null");
  const auto& levels = std::get<adj::Levels>(f.adjustment(f.levels));
  for (const auto& c : levels.per_channel) {
    EXPECT_GT(c.in_white, 0.3f);
    EXPECT_LT(c.in_white, 0.99f);
    EXPECT_EQ(c.in_white, levels.per_channel[0].in_white);
  }
  EXPECT_EQ(f.s.active_doc()->history.entries().back(), "Modify Adjustment");
  f.s.execute("layer.setProps", parse("{\"layer\":" + f.id(f.pixels) + ",\"visible\":false}"));
  EXPECT_EQ(run(f.s, "layer.setAdjustment", R"({"eyedropper":{"point":"white","at":[3,3]}})"),
            "invalid parameters for `eyedropper`: the sampled pixel is transparent");
}

TEST(SetAdjustment, EyedropperLeavesOutTheLayersAbove) {
  Fixture f;
  // An opaque white layer above the Levels layer covers the grey: sampling the whole image would see
  // white, the image below the Levels layer is still the grey.
  doc::Document d = *f.s.active_doc()->doc;
  auto white = doc::Layer::raster("White", RGBA8);
  std::get<raster::Surface>(white.content).fill_rect({0, 0, 8, 8}, std::array<float, 4>{1, 1, 1, 1});
  auto group = doc::Layer::new_("Top", doc::Group{});
  group.content.group()->children.push_back(std::move(white));
  d.layers.push_back(std::move(group));
  f.s.active_doc()->doc = std::make_shared<const doc::Document>(std::move(d));
  ASSERT_EQ(run(f.s, "layer.setAdjustment", R"({"eyedropper":{"point":"white","at":[3,3]}})"), "null");
  for (const auto& c : std::get<adj::Levels>(f.adjustment(f.levels)).per_channel) EXPECT_LT(c.in_white, 0.99f);
}

}  // namespace
