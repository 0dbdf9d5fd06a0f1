#include <gtest/gtest.h>

#include "engine/history_cmds.h"
#include "engine/session.h"

namespace {

using engine::Json;
using engine::Session;

// Red below, half-covering opaque blue above: the merged canvas is blue at (1, 1) and red at (6, 6).
void with_layers(Session& s, color::ColorMode mode) {
  auto d = doc::Document::new_("doc", 8, 8, mode, color::SampleType::U8);
  const color::PixelFormat rgba{color::ColorMode::Rgb, color::SampleType::U8, true};
  auto bottom = doc::Layer::raster("Bottom", rgba);
  const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
  std::get<raster::Surface>(bottom.content).fill_rect({0, 0, 8, 8}, red);
  auto top = doc::Layer::raster("Top", rgba);
  std::get<raster::Surface>(top.content).fill_rect({0, 0, 4, 4}, blue);
  d.layers.push_back(std::move(bottom));
  d.layers.push_back(std::move(top));
  s.add_document(std::move(d));
}

TEST(MergedSnapshot, HoldsTheVisibleCanvasAsOneLayer) {
  Session s;
  with_layers(s, color::ColorMode::Rgb);
  auto before = s.active_doc()->doc;
  auto r = s.execute("history.newSnapshot", *base::json::parse(R"({"from": "mergedLayers"})"));
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(base::json::to_string(*r), R"({"name":"Snapshot 1","snapshot":1})");
  EXPECT_EQ(s.active_doc()->doc, before);  // not a history state
  EXPECT_TRUE(s.active_doc()->history.undo_states().empty());
  const auto& snap = s.active_doc()->snapshots.at(0);
  ASSERT_EQ(snap.doc->layers.size(), 1u);
  const auto& layer = snap.doc->layers[0];
  EXPECT_EQ(layer.name, "Merged Layers");
  EXPECT_EQ(snap.active, layer.id);
  EXPECT_EQ(snap.selected, std::vector<doc::LayerId>{layer.id});
  const auto& surface = std::get<raster::Surface>(layer.content);
  EXPECT_TRUE(surface.pixel_format.alpha);
  float px[4];
  surface.read_pixel(1, 1, px);
  EXPECT_EQ((std::array<float, 4>{px[0], px[1], px[2], px[3]}), (std::array<float, 4>{0, 0, 1, 1}));
  surface.read_pixel(6, 6, px);
  EXPECT_EQ((std::array<float, 4>{px[0], px[1], px[2], px[3]}), (std::array<float, 4>{1, 0, 0, 1}));

  // Selecting it makes one history step named after it, the merged layer active.
  r = s.execute("history.selectSnapshot", *base::json::parse(R"({"snapshot": 1})"));
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(s.active_doc()->history.current_label(), "Snapshot 1");
  EXPECT_EQ(s.active_doc()->doc->layers.size(), 1u);
  EXPECT_EQ(s.active_doc()->active, layer.id);
  EXPECT_EQ(s.active_doc()->doc->name, "doc");
}

TEST(MergedSnapshot, GreyDocumentsRenderGrey) {
  Session s;
  with_layers(s, color::ColorMode::Grayscale);
  ASSERT_TRUE(s.execute("history.newSnapshot", *base::json::parse(R"({"from": "mergedLayers", "name": " M "})")));
  const auto& snap = s.active_doc()->snapshots.at(0);
  EXPECT_EQ(snap.name, "M");
  EXPECT_EQ(std::get<raster::Surface>(snap.doc->layers[0].content).pixel_format.mode, color::ColorMode::Grayscale);
}

}  // namespace
