#include "engine/mask_cmds.h"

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

TEST(LayerMask, RevealHideDeleteAndLabels) {
  Session s;
  ASSERT_EQ(run(s, "file.new", R"({"width":16,"height":16,"depth":16})"), R"({"document":0})");
  auto& st = *s.active_doc();
  ASSERT_EQ(run(s, "layer.layerMask.hideAll"), "null");
  // The Background cannot hold a mask: it becomes a normal layer first.
  const auto& l = st.doc->layers[0];
  EXPECT_EQ(l.name, "Layer 0");
  EXPECT_FALSE(l.locks.transparency);
  ASSERT_TRUE(l.mask);
  EXPECT_EQ(l.mask->surface.pixel_format.sample, color::SampleType::U16);
  EXPECT_EQ(l.mask->surface.sample_channel(3, 3), 0.0f);
  EXPECT_EQ(st.history.current_label(), "Add Layer Mask");
  ASSERT_EQ(run(s, "layer.layerMask.revealAll"), "null");
  EXPECT_EQ(st.doc->layers[0].mask->surface.sample_channel(3, 3), 1.0f);
  EXPECT_EQ(st.history.current_label(), "Add Layer Mask");
  ASSERT_EQ(run(s, "layer.layerMask.delete"), "null");
  EXPECT_FALSE(st.doc->layers[0].mask);
  EXPECT_EQ(st.history.current_label(), "Delete Layer Mask");
}

TEST(LayerMask, RevealSelectionTakesTheSelectionAndDropsIt) {
  Session s;
  EXPECT_EQ(engine::mask_cmds::reveal_selection(s, Json(nullptr)).error().to_string(), "no selection");
  ASSERT_EQ(run(s, "file.new", R"({"width":16,"height":16})"), R"({"document":0})");
  EXPECT_EQ(run(s, "layer.layerMask.revealSelection"),
            "command `layer.layerMask.revealSelection` is not available right now: no selection");
  EXPECT_EQ(engine::mask_cmds::reveal_selection(s, Json(nullptr)).error().to_string(), "no selection");
  ASSERT_EQ(run(s, "select.rect", R"({"x":2,"y":2,"width":4,"height":4})"), "null");
  const raster::Surface selection = *s.active_doc()->doc->selection;
  ASSERT_EQ(run(s, "layer.layerMask.revealSelection"), "null");
  const auto& st = *s.active_doc();
  EXPECT_FALSE(st.doc->selection);
  ASSERT_TRUE(st.doc->layers[0].mask);
  EXPECT_EQ(st.doc->layers[0].mask->surface, selection);
  EXPECT_EQ(st.history.current_label(), "Add Layer Mask");
}

}  // namespace
