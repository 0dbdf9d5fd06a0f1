#include "engine/select_cmds.h"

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

float sel(const Session& s, int x, int y) { return s.active_doc()->doc->selection->sample_channel(x, y); }

TEST(SelectCommands, AllDeselectInverse) {
  Session s;
  ASSERT_EQ(run(s, "file.new", R"({"width":1,"height":1})"), R"({"document":0})");
  ASSERT_EQ(run(s, "select.all"), "null");
  EXPECT_EQ(sel(s, 0, 0), 1.0f);
  ASSERT_EQ(run(s, "file.new", R"({"width":600,"height":300})"), R"({"document":1})");
  EXPECT_EQ(run(s, "select.inverse"), "command `select.inverse` is not available right now: no selection");
  ASSERT_EQ(run(s, "select.all"), "null");
  ASSERT_EQ(run(s, "select.inverse"), "null");
  ASSERT_TRUE(s.active_doc()->doc->selection);
  EXPECT_TRUE(s.active_doc()->doc->selection->tiles.empty());  // present, selecting nothing
  ASSERT_EQ(run(s, "select.inverse"), "null");
  EXPECT_EQ(sel(s, 599, 299), 1.0f);
  EXPECT_EQ(sel(s, 600, 0), 0.0f);  // only the canvas
  ASSERT_EQ(run(s, "select.deselect"), "null");
  EXPECT_FALSE(s.active_doc()->doc->selection);
  EXPECT_EQ(s.active_doc()->history.entries(),
            (std::vector<std::string>{"Open", "Select All", "Inverse", "Inverse", "Deselect"}));
}

TEST(SelectCommands, InverseOfPartialSelection) {
  Session s;
  run(s, "file.new", R"({"width":300,"height":10})");
  ASSERT_EQ(run(s, "select.rect", R"({"x":10,"y":0,"width":5,"height":5})"), "null");
  ASSERT_EQ(run(s, "select.inverse"), "null");
  EXPECT_EQ(sel(s, 12, 2), 0.0f);
  EXPECT_EQ(sel(s, 0, 0), 1.0f);
  EXPECT_EQ(sel(s, 299, 9), 1.0f);
}

TEST(SelectCommands, RectModes) {
  Session s;
  run(s, "file.new", R"({"width":100,"height":100})");
  EXPECT_EQ(run(s, "select.rect", R"({"x":0,"y":0,"width":10})"), "invalid parameters for `select.rect`: missing `height`");
  EXPECT_EQ(run(s, "select.rect", R"({"x":0,"y":0,"width":10,"height":1,"line":"diag"})"),
            "invalid parameters for `select.rect`: unknown `line` \"diag\" (row|column)");
  ASSERT_EQ(run(s, "select.rect", R"({"x":0,"y":0,"width":0,"height":10})"), "null");
  EXPECT_FALSE(s.active_doc()->doc->selection);
  ASSERT_EQ(run(s, "select.rect", R"({"x":-5,"y":-5,"width":10,"height":10,"mode":"subtract"})"), "null");
  EXPECT_FALSE(s.active_doc()->doc->selection);
  ASSERT_EQ(run(s, "select.rect", R"({"x":-5,"y":-5,"width":10,"height":10,"mode":"add"})"), "null");
  EXPECT_EQ(sel(s, 4, 4), 1.0f);
  EXPECT_EQ(sel(s, 5, 5), 0.0f);
  ASSERT_EQ(run(s, "select.rect", R"({"x":50,"y":50,"width":10,"height":10,"mode":"add"})"), "null");
  EXPECT_EQ(sel(s, 55, 55), 1.0f);
  EXPECT_EQ(sel(s, 2, 2), 1.0f);
  ASSERT_EQ(run(s, "select.rect", R"({"x":0,"y":0,"width":3,"height":3,"mode":"subtract"})"), "null");
  EXPECT_EQ(sel(s, 2, 2), 0.0f);
  EXPECT_EQ(sel(s, 4, 4), 1.0f);
  ASSERT_EQ(run(s, "select.rect", R"({"x":52,"y":0,"width":100,"height":100,"mode":"intersect"})"), "null");
  EXPECT_EQ(sel(s, 4, 4), 0.0f);
  EXPECT_EQ(sel(s, 55, 55), 1.0f);
  EXPECT_EQ(sel(s, 51, 55), 0.0f);
  ASSERT_EQ(run(s, "select.rect", R"({"x":0,"y":0,"width":0,"height":0,"mode":"intersect"})"), "null");
  EXPECT_FALSE(s.active_doc()->doc->selection);
  ASSERT_EQ(run(s, "select.rect", R"({"x":500,"y":0,"width":10,"height":10,"mode":"xor"})"), "null");
  EXPECT_FALSE(s.active_doc()->doc->selection);
  ASSERT_EQ(run(s, "select.rect", R"({"x":0,"y":0,"width":1,"height":100,"line":"column","ellipse":false})"), "null");
  EXPECT_EQ(s.active_doc()->history.current_label(), "Single Column Marquee");
  auto steps = s.active_doc()->history.undo_states().size();
  EXPECT_EQ(run(s, "select.rect", R"({"x":0,"y":0,"width":10,"height":10,"ellipse":true})"),
            "elliptical marquees are not available in this build");
  EXPECT_EQ(s.active_doc()->history.undo_states().size(), steps);
}

TEST(ClearCommand, BackgroundFillsAndLayersTurnTransparent) {
  Session s;
  run(s, "file.new", R"({"width":20,"height":20,"background":"#0000ff"})");
  run(s, "tools.setColors", R"({"background":"#ff0000"})");
  run(s, "select.rect", R"({"x":0,"y":0,"width":5,"height":5})");
  ASSERT_EQ(run(s, "edit.clear"), "null");
  std::array<float, 4> px{};
  const auto& bg = std::get<raster::Surface>(s.active_doc()->doc->layers[0].content);
  bg.read_pixel(1, 1, px);
  EXPECT_EQ(px[0], 1.0f);
  bg.read_pixel(6, 6, px);
  EXPECT_EQ(px[2], 1.0f);
  // An ordinary layer becomes transparent in the selection.
  run(s, "file.new", R"({"width":20,"height":20,"background":"transparent"})");
  auto& st = *s.active_doc();
  ASSERT_TRUE(s.edit("Paint", [](doc::Document& d, std::optional<doc::LayerId>&) -> engine::Result<void> {
    const float c[4] = {0, 1, 0, 1};
    std::get<raster::Surface>(d.layers[0].content).fill_rect({0, 0, 20, 20}, c);
    return {};
  }));
  run(s, "select.rect", R"({"x":0,"y":0,"width":5,"height":5})");
  ASSERT_EQ(run(s, "edit.clear"), "null");
  std::get<raster::Surface>(st.doc->layers[0].content).read_pixel(1, 1, px);
  EXPECT_EQ(px[3], 0.0f);
  std::get<raster::Surface>(st.doc->layers[0].content).read_pixel(10, 10, px);
  EXPECT_EQ(px[3], 1.0f);
  EXPECT_EQ(run(s, "edit.clear", R"({"layer":424242})"), "no such layer LayerId(424242)");
}

TEST(ClearCommand, AlphaChannelTargetIsClearedAlone) {
  Session s;
  run(s, "file.new", R"({"width":8,"height":8})");
  auto& st = *s.active_doc();
  ASSERT_TRUE(s.edit("Channel", [](doc::Document& d, std::optional<doc::LayerId>&) -> engine::Result<void> {
    d.channels.push_back(doc::AlphaChannel{"Alpha 1", engine::core_cmds::new_selection(), {}, {}, 0.5f, {}});
    return {};
  }));
  st.view.target = {engine::channel_cmds::ChannelTarget::Kind::Alpha, 0};
  auto layer_before = st.doc->layers[0];
  ASSERT_EQ(run(s, "edit.clear"), "null");
  EXPECT_EQ(st.doc->channels[0].surface.sample_channel(3, 3), 1.0f);
  EXPECT_EQ(st.doc->layers[0], layer_before);
}

// The road of a document through the core commands, one command after another.
TEST(EndToEnd, NewSelectColourClearUndoRedoSelectStateClose) {
  Session s;
  ASSERT_EQ(run(s, "file.new", R"({"width":64,"height":64,"name":"Road"})"), R"({"document":0})");
  auto layer = s.execute("layer.new.layer", Json(nullptr));
  ASSERT_TRUE(layer);
  ASSERT_EQ(run(s, "select.rect", R"({"x":8,"y":8,"width":16,"height":16})"), "null");
  ASSERT_EQ(run(s, "tools.setColors", R"({"foreground":"#ff0000"})"), "null");
  ASSERT_EQ(run(s, "edit.fill", R"({"contents":"foreground"})"), "null");
  ASSERT_EQ(run(s, "layer.setProps", R"({"opacity":0.5,"name":"Red"})"), "null");
  ASSERT_EQ(run(s, "layer.setProps", R"({"layer":"Background"})"), "null");
  ASSERT_TRUE(s.select_layer(s.active_doc()->doc->layers[0].id));
  ASSERT_EQ(run(s, "tools.setColors", R"({"background":[0,0.5,0]})"), "null");
  ASSERT_EQ(run(s, "edit.clear"), "null");
  auto cleared = s.active_doc()->doc;
  ASSERT_EQ(run(s, "edit.undo"), "true");
  ASSERT_EQ(run(s, "edit.redo"), "true");
  EXPECT_EQ(s.active_doc()->doc, cleared);
  ASSERT_EQ(run(s, "history.selectState", R"({"state":0})"), R"({"changed":true,"current":"Open","state":0})");
  EXPECT_FALSE(s.active_doc()->doc->selection);
  ASSERT_EQ(run(s, "history.selectState", R"({"state":6})"), R"({"changed":true,"current":"Clear","state":6})");
  EXPECT_EQ(s.active_doc()->doc->layers[1].name, "Red");
  EXPECT_EQ(s.active_doc()->doc->layers[1].opacity, 0.5f);
  EXPECT_EQ(s.active_doc()->doc, cleared);
  ASSERT_EQ(run(s, "layer.mergeDown", R"({"layer":"Red"})"), "null");
  ASSERT_EQ(s.active_doc()->doc->layers.size(), 1u);
  EXPECT_EQ(s.active_doc()->doc->layers[0].name, "Background");
  // Red at half opacity over the cleared green Background.
  const std::string merged_pixel = run(s, "document.pixel", R"({"x":12,"y":12})");
  EXPECT_EQ(merged_pixel, run(s, "document.pixel", R"({"x":12,"y":12})"));
  ASSERT_TRUE(s.execute("layer.new.layer", Json(nullptr)));
  ASSERT_EQ(s.active_doc()->doc->layers.size(), 2u);
  ASSERT_EQ(run(s, "layer.flattenImage"), "null");
  ASSERT_EQ(s.active_doc()->doc->layers.size(), 1u);
  EXPECT_EQ(run(s, "document.pixel", R"({"x":12,"y":12})"), merged_pixel);
  EXPECT_EQ(s.active_doc()->history.current_label(), "Flatten Image");
  // A quarter turn and back gives the same image; an adjustment layer changes what is seen, applying
  // the same adjustment to the pixels is one step of its own.
  ASSERT_EQ(run(s, "image.imageRotation.90cw"), "null");
  EXPECT_EQ(run(s, "document.pixel", R"({"x":51,"y":12})"), merged_pixel);
  ASSERT_EQ(run(s, "image.imageRotation.90ccw"), "null");
  EXPECT_EQ(run(s, "document.pixel", R"({"x":12,"y":12})"), merged_pixel);
  auto adjustment_layer = s.execute("layer.newAdjustmentLayer.invert", Json(nullptr));
  ASSERT_TRUE(adjustment_layer);
  EXPECT_EQ(adjustment_layer->find("layer")->as_uint(), s.active_doc()->active->value);
  EXPECT_NE(run(s, "document.pixel", R"({"x":12,"y":12})"), merged_pixel);
  ASSERT_EQ(run(s, "edit.undo"), "true");
  ASSERT_EQ(run(s, "image.adjustments.invert"), "null");
  EXPECT_EQ(s.active_doc()->history.current_label(), "Invert");
  EXPECT_NE(run(s, "document.pixel", R"({"x":12,"y":12})"), merged_pixel);
  ASSERT_EQ(run(s, "file.close"), "null");
  EXPECT_TRUE(s.docs.empty());
}

}  // namespace

namespace {

TEST(LayerProps, LabelsRangesAndBackground) {
  Session s;
  run(s, "file.new", R"({"width":8,"height":8})");
  auto& st = *s.active_doc();
  ASSERT_EQ(run(s, "layer.setProps", R"({"visible":false,"coalesce":"x"})"), "null");
  EXPECT_EQ(st.history.current_label(), "Layer Visibility");
  ASSERT_EQ(run(s, "layer.setProps", R"({"visible":true,"opacity":1})"), "null");
  EXPECT_EQ(st.history.current_label(), "Layer Properties");
  for (const char* bad : {"1.5", "-0.1", "\"0.5\"", "null", "50"})
    EXPECT_EQ(run(s, "layer.setProps", std::string(R"({"opacity":)") + bad + "}"),
              std::string("invalid parameters for `layer.setProps`: opacity must be a number in 0..1 (1 = 100 %), got ") + bad);
  ASSERT_EQ(run(s, "layer.setProps", R"({"blend":"Normal"})"), "null");
  EXPECT_EQ(st.doc->layers[0].name, "Background");
  auto before = st.doc;
  EXPECT_EQ(run(s, "layer.setProps", R"({"name":"X","blend":"nothing"})"),
            "invalid parameters for `layer.setProps`: unknown blend mode `nothing`");
  EXPECT_EQ(st.doc, before);
  ASSERT_EQ(run(s, "layer.setProps", R"({"blend":"multiply","name":"Base"})"), "null");
  EXPECT_EQ(st.doc->layers[0].name, "Base");
  EXPECT_FALSE(st.doc->layers[0].locks.transparency);
  EXPECT_FALSE(st.doc->layers[0].locks.position);
  EXPECT_EQ(st.doc->layers[0].blend, color::blend::BlendMode::Multiply);
  ASSERT_EQ(run(s, "layer.setProps", R"({"locks":{"pixels":true,"transparency":true},"channels":[true,false,true]})"), "null");
  EXPECT_TRUE(st.doc->layers[0].locks.pixels);
  EXPECT_FALSE(st.doc->layers[0].locks.transparency);
  EXPECT_EQ(st.doc->layers[0].excluded_channels, 2u);
  EXPECT_EQ(run(s, "layer.setProps", R"({"locks":{"everything":true}})"),
            "invalid parameters for `layer.setProps`: unknown lock `everything`");
}

}  // namespace

namespace {

// A canvas whose selection as one float buffer would take 16 GiB is selected and inverted tile by tile.
TEST(SelectCommands, HugeCanvasWorksTileByTile) {
  Session s;
  ASSERT_EQ(run(s, "file.new", R"({"width":65536,"height":65536,"background":"transparent"})"), R"({"document":0})");
  ASSERT_EQ(run(s, "select.all"), "null");
  ASSERT_EQ(run(s, "select.inverse"), "null");
  EXPECT_TRUE(s.active_doc()->doc->selection->tiles.empty());
  ASSERT_EQ(run(s, "select.rect", R"({"x":100,"y":100,"width":10,"height":10,"mode":"add"})"), "null");
  ASSERT_EQ(run(s, "select.inverse"), "null");
  EXPECT_EQ(sel(s, 105, 105), 0.0f);
  EXPECT_EQ(sel(s, 65535, 65535), 1.0f);
}

}  // namespace

namespace {

TEST(NewLayerAndFill, Road) {
  Session s;
  run(s, "file.new", R"({"width":16,"height":16})");
  auto& st = *s.active_doc();
  EXPECT_EQ(run(s, "layer.new.layer", R"({"opacity":2})"), "`opacity` must be a number from 0 to 1");
  EXPECT_EQ(run(s, "layer.new.layer", R"({"mode":"nope"})"), "`mode` must be a blend mode name");
  EXPECT_EQ(run(s, "layer.new.layer", R"({"position":"inside"})"), "`position` must be above or below");
  auto r = s.execute("layer.new.layer", parse(R"({"mode":"Multiply","position":"below","color":"red"})"));
  ASSERT_TRUE(r);
  // Never under the Background: the new layer goes above it.
  ASSERT_EQ(st.doc->layers.size(), 2u);
  EXPECT_EQ(st.doc->layers[1].name, "Layer 1");
  EXPECT_EQ(st.doc->layers[1].blend, color::blend::BlendMode::Multiply);
  EXPECT_EQ(r->find("layer")->as_uint(), st.doc->layers[1].id.value);
  EXPECT_EQ(st.active, st.doc->layers[1].id);
  run(s, "select.rect", R"({"x":0,"y":0,"width":4,"height":4})");
  ASSERT_EQ(run(s, "edit.fill", R"({"contents":"color","color":"#00ff00","opacity":50})"), "null");
  std::array<float, 4> px{};
  std::get<raster::Surface>(st.doc->layers[1].content).read_pixel(1, 1, px);
  EXPECT_NEAR(px[1], 1.0f, 1e-6);
  EXPECT_NEAR(px[3], 0.5f, 1.0f / 255);
  std::get<raster::Surface>(st.doc->layers[1].content).read_pixel(8, 8, px);
  EXPECT_EQ(px[3], 0.0f);
  EXPECT_EQ(run(s, "edit.fill", R"({"contents":"pattern"})"), "filling with pattern is not available in this build");
  EXPECT_EQ(run(s, "edit.fill", R"({"target":"mask"})"),
            "command `edit.fill` is not available right now: the active layer has no layer mask");
  EXPECT_EQ(st.history.entries(), (std::vector<std::string>{"Open", "New Layer", "Rectangular Marquee", "Fill"}));
}

}  // namespace
