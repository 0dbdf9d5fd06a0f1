#include "engine/destructive_adjust.h"

#include <gtest/gtest.h>

#include "engine/pixels.h"
#include "engine/select_cmds.h"
#include "engine/session.h"

namespace {

using engine::Json;
using engine::Session;

Json parse(std::string_view text) { return *base::json::parse(text); }

std::string run(Session& s, std::string_view id, std::string_view params = "null") {
  auto r = s.execute(id, parse(params));
  return r ? base::json::to_string(*r) : r.error().to_string();
}

const doc::adjust::Adjustment kInvert{doc::adjust::Invert{}};

std::string invert(Session& s, std::string_view params = "null") {
  auto r = engine::commands::destructive_adjust(s, "Invert", kInvert, parse(params));
  return r ? base::json::to_string(*r) : r.error().to_string();
}

// Replaces the active document with a change made to a copy of it (outside the history).
template <class F>
void change(Session& s, F&& f) {
  auto& st = *s.active_doc();
  auto d = std::make_shared<doc::Document>(*st.doc);
  f(*d);
  st.doc = d;
}

TEST(DestructiveAdjust, MaskWithoutSelectionChangesTheDefaultToo) {
  Session s;
  ASSERT_EQ(run(s, "file.new", R"({"width":600,"height":300})"), R"({"document":0})");
  ASSERT_EQ(run(s, "layer.layerMask.revealAll"), "null");
  change(s, [](doc::Document& d) {
    d.layers[0].locks.pixels = true;  // the mask route does not look at locks
    const float half = 0.25f;
    d.layers[0].mask->surface.fill_rect({10, 10, 20, 20}, std::span(&half, 1));
  });
  const auto& st = *s.active_doc();
  ASSERT_EQ(invert(s, R"({"target":"mask"})"), "null");
  const auto& mask = st.doc->layers[0].mask->surface;
  EXPECT_EQ(mask.sample_channel(500, 200), 0.0f);
  EXPECT_NEAR(mask.sample_channel(15, 15), 0.75f, 0.003f);
  EXPECT_EQ(st.history.current_label(), "Invert");
  // A mask white everywhere turns black everywhere and keeps no tiles.
  ASSERT_EQ(run(s, "layer.layerMask.revealAll"), "null");
  ASSERT_EQ(invert(s, R"({"target":"mask"})"), "null");
  EXPECT_TRUE(st.doc->layers[0].mask->surface.tiles.empty());
  EXPECT_EQ(st.doc->layers[0].mask->surface.sample_channel(3, 3), 0.0f);
}

TEST(DestructiveAdjust, MaskWithSelectionChangesOnlyTheSelection) {
  Session s;
  ASSERT_EQ(run(s, "file.new", R"({"width":64,"height":64})"), R"({"document":0})");
  ASSERT_EQ(run(s, "layer.layerMask.revealAll"), "null");
  ASSERT_EQ(run(s, "select.rect", R"({"x":4,"y":4,"width":8,"height":8})"), "null");
  ASSERT_EQ(invert(s, R"({"target":"mask","layer":12345})"), "null");
  const auto& mask = *s.active_doc()->doc->layers[0].mask;
  EXPECT_EQ(mask.surface.sample_channel(5, 5), 0.0f);
  EXPECT_EQ(mask.surface.sample_channel(3, 3), 1.0f);
  EXPECT_EQ(mask.surface.sample_channel(40, 40), 1.0f);
  EXPECT_EQ(mask.surface.default_pixel(), std::vector<float>{1.0f});
  // An empty selection changes nothing but is a step all the same.
  change(s, [](doc::Document& d) { d.selection = engine::core_cmds::new_selection(); });
  const auto before = s.active_doc()->doc->layers[0].mask;
  ASSERT_EQ(invert(s, R"({"target":"mask"})"), "null");
  EXPECT_EQ(s.active_doc()->doc->layers[0].mask, before);
}

TEST(DestructiveAdjust, RefusalsRecordNoStep) {
  Session s;
  EXPECT_EQ(invert(s), "no active layer");
  EXPECT_EQ(invert(s, R"({"target":"mask"})"), "no active layer");
  EXPECT_EQ(invert(s, R"({"target":"quickMask"})"), "no active document");
  ASSERT_EQ(run(s, "file.new", R"({"width":16,"height":16})"), R"({"document":0})");
  change(s, [](doc::Document& d) { d.layers.push_back(doc::Layer::new_("T", doc::TextLayer{})); });
  auto& st = *s.active_doc();
  st.active = st.doc->layers[1].id;
  const auto steps = st.history.undo_states().size();
  const auto doc_before = st.doc;
  EXPECT_EQ(invert(s), "not a pixel layer");
  EXPECT_EQ(invert(s, R"({"target":"mask"})"), "layer has no mask");
  EXPECT_EQ(invert(s, R"({"target":"quickMask"})"), "not in Quick Mask mode");
  EXPECT_EQ(invert(s, R"({"target":{"channel":2}})"), "no alpha channel 2 (document has 0)");
  st.active = st.doc->layers[0].id;
  change(s, [](doc::Document& d) { d.layers[0].locks.pixels = true; });
  EXPECT_EQ(invert(s), "Could not complete your request because the layer \"Background\" is locked");
  EXPECT_EQ(st.history.undo_states().size(), steps);
}

TEST(DestructiveAdjust, PixelsOfTheActiveLayerThroughTheSelection) {
  Session s;
  ASSERT_EQ(run(s, "file.new", R"({"width":32,"height":32})"), R"({"document":0})");
  auto other = s.execute("layer.new.layer", Json(nullptr));
  ASSERT_TRUE(other);
  auto& st = *s.active_doc();
  st.active = st.doc->layers[0].id;
  ASSERT_EQ(run(s, "select.rect", R"({"x":0,"y":0,"width":4,"height":4})"), "null");
  // "layer" names the other layer; the active one is adjusted all the same.
  ASSERT_EQ(invert(s, base::json::to_string(engine::object({{"layer", Json(st.doc->layers[1].id.value)}}))), "null");
  const auto& bg = std::get<raster::Surface>(st.doc->layers[0].content);
  EXPECT_EQ(bg.rgba(1, 1)[0], 0.0f);
  EXPECT_EQ(bg.rgba(10, 10)[0], 1.0f);
  EXPECT_TRUE(std::get<raster::Surface>(st.doc->layers[1].content).tiles.empty());
}

TEST(DestructiveAdjust, AlphaChannelAndQuickMaskAreAdjustedWhole) {
  Session s;
  ASSERT_EQ(run(s, "file.new", R"({"width":300,"height":20})"), R"({"document":0})");
  change(s, [](doc::Document& d) {
    d.channels.push_back(doc::AlphaChannel{"Alpha 1", engine::core_cmds::new_selection()});
  });
  const auto layer_before = s.active_doc()->doc->layers[0];
  ASSERT_EQ(invert(s, R"({"target":{"channel":0}})"), "null");
  const auto& st = *s.active_doc();
  EXPECT_EQ(st.doc->channels[0].surface.sample_channel(299, 19), 1.0f);
  EXPECT_EQ(st.doc->channels[0].surface.sample_channel(300, 19), 0.0f);
  EXPECT_EQ(st.doc->layers[0], layer_before);
}

TEST(DestructiveAdjust, CmykLayersUseTheirInksAndMasksStayGrey) {
  Session s;
  ASSERT_EQ(run(s, "file.new", R"({"width":8,"height":8,"mode":"cmyk"})"), R"({"document":0})");
  auto& st = *s.active_doc();
  change(s, [](doc::Document& d) {
    auto& px = std::get<raster::Surface>(d.layers[0].content);
    std::vector<float> ink = {0.2f, 0.4f, 0.6f, 0.1f};
    ink.resize(px.pixel_format.channels(), 1.0f);
    px.fill_rect({0, 0, 8, 8}, ink);
  });
  ASSERT_EQ(invert(s), "null");
  std::array<float, 5> v{};
  std::get<raster::Surface>(st.doc->layers[0].content).read_pixel(2, 2, v);
  EXPECT_NEAR(v[0], 0.8f, 0.003f);
  EXPECT_NEAR(v[3], 0.9f, 0.003f);
  ASSERT_EQ(run(s, "layer.layerMask.hideAll"), "null");
  ASSERT_EQ(invert(s, R"({"target":"mask"})"), "null");
  EXPECT_EQ(st.doc->layers[0].mask->surface.sample_channel(2, 2), 1.0f);
}

TEST(Desaturate, OneStepAndParametersChangeNothing) {
  Session s;
  ASSERT_EQ(run(s, "file.new", R"({"width":8,"height":8})"), R"({"document":0})");
  ASSERT_EQ(run(s, "tools.setColors", R"({"foreground":"#ff0000"})"), "null");
  ASSERT_EQ(run(s, "edit.fill", R"({"contents":"foreground"})"), "null");
  ASSERT_EQ(run(s, "layer.layerMask.hideAll"), "null");
  auto& st = *s.active_doc();
  const auto mask_before = st.doc->layers[0].mask;
  const auto steps = st.history.undo_states().size();
  ASSERT_EQ(run(s, "image.adjustments.desaturate", R"({"target":"mask"})"), "null");
  EXPECT_EQ(st.history.undo_states().size(), steps + 1);
  EXPECT_EQ(st.history.current_label(), "Desaturate");
  EXPECT_EQ(st.doc->layers[0].mask, mask_before);
  const auto px = std::get<raster::Surface>(st.doc->layers[0].content).rgba(3, 3);
  EXPECT_NEAR(px[0], px[1], 0.003f);
  EXPECT_NEAR(px[1], px[2], 0.003f);
  EXPECT_GT(px[0], 0.2f);
  EXPECT_LT(px[0], 0.8f);
}

}  // namespace
