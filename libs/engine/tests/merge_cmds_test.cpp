#include "engine/merge_cmds.h"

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

doc::Layer filled(const char* name, geom::Rect r, std::array<float, 4> c) {
  auto l = doc::Layer::raster(name, RGBA8);
  std::get<raster::Surface>(l.content).fill_rect(r, c);
  return l;
}

std::array<float, 4> px(const doc::Layer& l, int x, int y) {
  std::array<float, 4> out{};
  std::get<raster::Surface>(l.content).read_pixel(x, y, out);
  return out;
}

// A 32 x 32 document: red square at the bottom, green square clipped to it, and a group holding one
// blue layer at the top.
Session& setup(Session& s) {
  auto d = doc::Document::new_("m", 32, 32, color::ColorMode::Rgb, color::SampleType::U8);
  d.layers.push_back(filled("Red", {0, 0, 16, 16}, {1, 0, 0, 1}));
  auto green = filled("Green", {8, 8, 24, 24}, {0, 1, 0, 1});
  green.clipped = true;
  d.layers.push_back(std::move(green));
  auto group = doc::Layer::new_("Group", doc::Group{});
  group.blend = color::blend::BlendMode::PassThrough;
  group.opacity = 0.5f;
  group.content.group()->children.push_back(filled("Blue", {20, 20, 32, 32}, {0, 0, 1, 1}));
  d.layers.push_back(std::move(group));
  s.add_document(std::move(d));
  return s;
}

std::string id_of(const Session& s, std::size_t i) { return std::to_string(s.active_doc()->doc->layers[i].id.value); }

TEST(MergeDown, ClippedLayerMergesIntoItsBaseKeepingTheBaseIdAndName) {
  Session s;
  setup(s);
  auto& st = *s.active_doc();
  const auto red_id = st.doc->layers[0].id;
  ASSERT_EQ(run(s, "layer.mergeDown", "{\"layer\":" + id_of(s, 1) + "}"), "null");
  ASSERT_EQ(st.doc->layers.size(), 2u);
  const auto& merged = st.doc->layers[0];
  EXPECT_EQ(merged.id, red_id);
  EXPECT_EQ(merged.name, "Red");
  EXPECT_FALSE(merged.clipped);
  EXPECT_EQ(st.active, red_id);
  EXPECT_EQ(px(merged, 2, 2), (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_EQ(px(merged, 10, 10), (std::array<float, 4>{0, 1, 0, 1}));
  // Green outside its base was clipped away.
  EXPECT_EQ(px(merged, 20, 20)[3], 0.0f);
  EXPECT_EQ(st.history.current_label(), "Merge Down");
}

TEST(MergeDown, Refusals) {
  Session s;
  EXPECT_EQ(run(s, "layer.mergeDown", "{}"), "command `layer.mergeDown` is not available right now: no document open");
  setup(s);
  auto& st = *s.active_doc();
  auto before = st.doc;
  EXPECT_EQ(run(s, "layer.mergeDown", "{\"layer\":" + id_of(s, 0) + "}"), "no layer below to merge into");
  const auto blue = st.doc->layers[2].content.group()->children[0].id.value;
  EXPECT_EQ(run(s, "layer.mergeDown", "{\"layer\":" + std::to_string(blue) + "}"), "no layer below to merge into");
  EXPECT_EQ(st.doc, before);
}

TEST(MergeDown, OntoAHiddenLayerKeepsOnlyTheUpperPixels) {
  Session s;
  auto d = doc::Document::new_("m", 16, 16, color::ColorMode::Rgb, color::SampleType::U8);
  auto low = filled("Low", {0, 0, 16, 16}, {1, 0, 0, 1});
  low.visible = false;
  d.layers.push_back(std::move(low));
  d.layers.push_back(filled("High", {0, 0, 4, 4}, {0, 0, 1, 1}));
  s.add_document(std::move(d));
  ASSERT_EQ(run(s, "layer.mergeDown"), "null");
  const auto& merged = s.active_doc()->doc->layers[0];
  EXPECT_EQ(px(merged, 1, 1), (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_EQ(px(merged, 8, 8)[3], 0.0f);
}

TEST(MergeGroup, PassThroughAtHalfOpacityBecomesNormalRasterAtHalfOpacity) {
  Session s;
  setup(s);
  auto& st = *s.active_doc();
  const auto gid = st.doc->layers[2].id;
  EXPECT_EQ(run(s, "layer.mergeGroup", "{\"layer\":" + id_of(s, 0) + "}"), "Merge Group needs a group");
  const std::string answer = "{\"layer\":" + std::to_string(gid.value) + "}";
  ASSERT_EQ(run(s, "layer.mergeGroup", answer), answer);
  const auto& merged = st.doc->layers[2];
  EXPECT_EQ(merged.id, gid);
  EXPECT_EQ(merged.name, "Group");
  EXPECT_EQ(merged.blend, color::blend::BlendMode::Normal);
  EXPECT_EQ(merged.opacity, 0.5f);
  ASSERT_TRUE(std::holds_alternative<raster::Surface>(merged.content));
  EXPECT_EQ(px(merged, 25, 25), (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_EQ(st.active, gid);
  EXPECT_EQ(st.history.current_label(), "Merge Group");
}

TEST(MergeGroup, HiddenGroupIsRefused) {
  Session s;
  setup(s);
  auto& st = *s.active_doc();
  auto d = *st.doc;
  d.layers[2].visible = false;
  st.doc = std::make_shared<const doc::Document>(std::move(d));
  auto before = st.doc;
  EXPECT_EQ(run(s, "layer.mergeGroup", "{\"layer\":" + id_of(s, 2) + "}"), "the group is hidden");
  EXPECT_EQ(st.doc, before);
}

TEST(Flatten, IndexedDocumentGivesRgbBackgroundAndNewIdsEachTime) {
  Session s;
  auto d = doc::Document::new_("i", 8, 8, color::ColorMode::Indexed, color::SampleType::U8);
  d.layers.push_back(filled("A", {0, 0, 8, 8}, {1, 1, 1, 1}));
  auto hidden = filled("Hidden", {0, 0, 8, 8}, {0, 0, 0, 1});
  hidden.visible = false;
  d.layers.push_back(std::move(hidden));
  s.add_document(std::move(d));
  auto& st = *s.active_doc();
  const auto old_id = st.doc->layers[0].id;
  ASSERT_EQ(run(s, "layer.flattenImage", "{\"anything\":1}"), "null");
  ASSERT_EQ(st.doc->layers.size(), 1u);
  const auto& bg = st.doc->layers[0];
  EXPECT_EQ(bg.name, "Background");
  EXPECT_TRUE(bg.locks.transparency);
  EXPECT_TRUE(bg.locks.position);
  EXPECT_FALSE(bg.locks.pixels);
  EXPECT_EQ(std::get<raster::Surface>(bg.content).pixel_format, (color::PixelFormat{color::ColorMode::Rgb, color::SampleType::U8, true}));
  EXPECT_EQ(st.doc->mode, color::ColorMode::Indexed);
  EXPECT_EQ(px(bg, 3, 3), (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_FALSE(st.doc->layer(old_id));
  EXPECT_EQ(st.active, bg.id);
  const auto first = bg.id;
  ASSERT_EQ(run(s, "layer.flattenImage"), "null");
  EXPECT_NE(st.doc->layers[0].id, first);
  EXPECT_EQ(st.history.current_label(), "Flatten Image");
  s.close(0);
  EXPECT_EQ(run(s, "layer.flattenImage"), "command `layer.flattenImage` is not available right now: no document open");
}

}  // namespace
