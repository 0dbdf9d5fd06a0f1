#include "engine/clip_group.h"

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

// A Background and then layers named by the letters, the ones in `clipped` clipped.
void open(Session& s, std::string_view names, std::string_view clipped = "") {
  auto d = *doc::Document::with_background("c", 8, 8, color::ColorMode::Rgb, color::SampleType::U8,
                                            color::Color::rgb(1, 1, 1, 1));
  for (char c : names) {
    auto l = doc::Layer::raster(std::string(1, c), RGBA8);
    l.clipped = clipped.find(c) != std::string_view::npos;
    d.layers.push_back(std::move(l));
  }
  s.add_document(std::move(d));
}

// The top-level names bottom to top, each clipped one followed by "*".
std::string order(const Session& s) {
  std::string out;
  for (const auto& l : s.active_doc()->doc->layers)
    if (l.name != "Background") out += l.name + (l.clipped ? "*" : "");
  return out;
}

std::string id(const Session& s, std::string_view name) {
  for (const auto& l : s.active_doc()->doc->layers)
    if (l.name == name) return std::to_string(l.id.value);
  return "0";
}

std::string arrange(Session& s, std::string_view cmd, std::string_view name) {
  return run(s, cmd, "{\"layer\":" + id(s, name) + "}");
}

TEST(ClipGroup, GroupOfAndNeighbour) {
  Session s;
  open(s, "ABCD", "BC");
  const auto& d = *s.active_doc()->doc;
  auto g = engine::clip_group::group_of(d, d.layers[3].id);
  ASSERT_TRUE(g);
  EXPECT_EQ(*g, (std::vector<doc::LayerId>{d.layers[1].id, d.layers[2].id, d.layers[3].id}));
  EXPECT_FALSE(engine::clip_group::group_of(d, d.layers[4].id));
  EXPECT_EQ(engine::clip_group::neighbour(d, d.layers[1].id, -1), d.layers[0].id);
  EXPECT_FALSE(engine::clip_group::neighbour(d, d.layers[4].id, 1));
}

TEST(Arrange, MovesWithinTheListAndRespectsTheBackground) {
  struct Case {
    const char* names;
    const char* clipped;
    const char* command;
    const char* layer;
    const char* answer;
    const char* after;
  };
  const Case cases[] = {
      {"ABC", "", "layer.arrange.bringToFront", "B", "null", "ACB"},
      {"ABC", "", "layer.arrange.bringToFront", "A", "null", "BCA"},
      {"ABC", "", "layer.arrange.bringForward", "C", "layer can't move further", "ABC"},
      {"ABC", "", "layer.arrange.sendBackward", "A", "layer can't move further", "ABC"},
      {"ABC", "", "layer.arrange.sendToBack", "C", "null", "CAB"},
      {"ABC", "", "layer.arrange.sendBackward", "B", "null", "BAC"},
      // A clipped layer moved away from its group and under no clipped layer is released.
      {"ABC", "B", "layer.arrange.bringForward", "B", "null", "ACB"},
      // An unclipped layer moved between a base and its clipped layer joins the group.
      {"ABC", "C", "layer.arrange.bringForward", "A", "null", "BA*C*"},
      // A base moved away alone releases the layers it clipped.
      {"ABC", "B", "layer.arrange.bringToFront", "A", "null", "BCA"},
  };
  for (const auto& c : cases) {
    Session s;
    open(s, c.names, c.clipped);
    EXPECT_EQ(arrange(s, c.command, c.layer), c.answer) << c.command << " " << c.layer;
    EXPECT_EQ(order(s), c.after) << c.command << " " << c.layer;
  }
  Session s;
  open(s, "A");
  EXPECT_EQ(run(s, "layer.arrange.sendBackward", "{\"layer\":\"Background\"}"), "the Background layer can't be moved");
  EXPECT_EQ(arrange(s, "layer.arrange.sendBackward", "A"), "layer can't move further");
  EXPECT_EQ(s.active_doc()->doc->layers[0].name, "Background");
  EXPECT_EQ(s.active_doc()->history.current_label(), "Open");
  ASSERT_EQ(run(s, "layer.new.layer"), "{\"layer\":" + std::to_string(s.active_doc()->doc->layers.back().id.value + 1) + "}");
  EXPECT_EQ(run(s, "layer.arrange.sendToBack"), "null");
  EXPECT_EQ(s.active_doc()->doc->layers[0].name, "Background");
  EXPECT_EQ(s.active_doc()->history.current_label(), "Arrange");
}

TEST(ClippingMask, CreateAndReleaseOnSelectedLayers) {
  Session s;
  open(s, "ABC");
  auto& st = *s.active_doc();
  st.active = st.doc->layers[3].id;
  st.selected = {st.doc->layers[1].id, st.doc->layers[2].id, st.doc->layers[3].id};
  const std::string upper = "{\"layers\":[" + id(s, "B") + "," + id(s, "C") + "]}";
  ASSERT_EQ(run(s, "layer.createClippingMask"), upper);
  EXPECT_EQ(order(s), "AB*C*");
  EXPECT_EQ(st.history.current_label(), "Create Clipping Mask");
  ASSERT_EQ(run(s, "layer.releaseClippingMask"), "{\"layers\":[" + id(s, "A") + "," + id(s, "B") + "," + id(s, "C") + "]}");
  EXPECT_EQ(order(s), "ABC");
  EXPECT_EQ(st.history.current_label(), "Release Clipping Mask");
  // The bottom layer of a list takes the flag; nothing sweeps it until a later settle.
  ASSERT_EQ(run(s, "layer.createClippingMask", "{\"layer\":\"Background\"}"), "{\"layers\":[" + std::to_string(st.doc->layers[0].id.value) + "]}");
  EXPECT_TRUE(st.doc->layers[0].clipped);
  auto before = st.doc;
  EXPECT_EQ(run(s, "layer.createClippingMask", "{\"layer\":999999}"), "no such layer LayerId(999999)");
  EXPECT_EQ(st.doc, before);
}

TEST(ClipGroup, DeletingABaseReleasesItsClippedLayers) {
  Session s;
  open(s, "ABC", "BC");
  auto d = *s.active_doc()->doc;
  const auto a = d.layers[1].id;
  auto before = engine::clip_group::Before::read(d, {a});
  EXPECT_EQ(before.orphans, (std::vector<doc::LayerId>{d.layers[2].id, d.layers[3].id}));
  d.remove(a);
  engine::clip_group::settle(d, {}, before, false);
  EXPECT_FALSE(d.layers[1].clipped);
  EXPECT_FALSE(d.layers[2].clipped);
}

}  // namespace
