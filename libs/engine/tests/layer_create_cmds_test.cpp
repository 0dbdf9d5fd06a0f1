#include "engine/layer_create_cmds.h"

#include <gtest/gtest.h>

#include "engine/layer_multi_edit.h"
#include "engine/session.h"

namespace {

using engine::Json;
using engine::DocState;
using engine::Session;

Json parse(std::string_view text) { return *base::json::parse(text); }

std::string run(Session& s, std::string_view id, std::string_view params = "null") {
  auto r = s.execute(id, parse(params));
  return r ? base::json::to_string(*r) : r.error().to_string();
}

const color::PixelFormat RGBA8{color::ColorMode::Rgb, color::SampleType::U8, true};

// Bottom to top: A, G (a group holding B and C), D; D is active.
struct Fixture {
  Session s;
  doc::LayerId a, g, b, c, dd;
  Fixture() {
    auto d = doc::Document::new_("doc", 16, 16, color::ColorMode::Rgb, color::SampleType::U8);
    auto la = doc::Layer::raster("A", RGBA8);
    auto lg = doc::Layer::new_("G", doc::Group{});
    auto lb = doc::Layer::raster("B", RGBA8);
    auto lc = doc::Layer::raster("C", RGBA8);
    auto ld = doc::Layer::raster("D", RGBA8);
    a = la.id, g = lg.id, b = lb.id, c = lc.id, dd = ld.id;
    lg.content.group()->children.push_back(std::move(lb));
    lg.content.group()->children.push_back(std::move(lc));
    lg.content.group()->expanded = true;
    d.layers.push_back(std::move(la));
    d.layers.push_back(std::move(lg));
    d.layers.push_back(std::move(ld));
    s.add_document(std::move(d));
  }
  DocState& st() { return *s.active_doc(); }
  const doc::Document& doc() { return *st().doc; }
  std::string id(doc::LayerId l) { return std::to_string(l.value); }
};

TEST(NewGroup, NamesAndPlacement) {
  Fixture f;
  auto r = f.s.execute("layer.new.group", parse("{}"));
  ASSERT_TRUE(r) << r.error().to_string();
  doc::LayerId first(r->find("layer")->as_uint());
  ASSERT_EQ(f.doc().layers.size(), 4u);
  const doc::Layer& made = f.doc().layers[3];
  EXPECT_EQ(made.id, first);
  EXPECT_EQ(made.name, "Group 1");
  EXPECT_EQ(made.blend, color::blend::BlendMode::PassThrough);
  ASSERT_TRUE(made.content.group());
  EXPECT_TRUE(made.content.group()->expanded);
  EXPECT_TRUE(made.content.group()->children.empty());
  EXPECT_EQ(f.st().active, first);
  EXPECT_EQ(f.st().history.entries().back(), "New Group");
  EXPECT_FALSE(f.st().damage.whole);
  EXPECT_TRUE(f.st().damage.rect.is_empty());

  ASSERT_NE(run(f.s, "layer.new.group", R"({"name":5})").find("layer"), std::string::npos);
  EXPECT_EQ(f.doc().layers.back().name, "Group 2");
  ASSERT_NE(run(f.s, "layer.new.group", R"({"name":""})").find("layer"), std::string::npos);
  EXPECT_EQ(f.doc().layers.back().name, "");
}

TEST(NewGroup, BesideAnActiveGroupNotInsideIt) {
  Fixture f;
  ASSERT_TRUE(f.s.select_layer(f.g));
  ASSERT_NE(run(f.s, "layer.new.group", R"({"name":"New"})").find("layer"), std::string::npos);
  ASSERT_EQ(f.doc().layers.size(), 4u);
  EXPECT_EQ(f.doc().layers[2].name, "New");
  EXPECT_EQ(f.doc().layers[1].content.group()->children.size(), 2u);
  EXPECT_EQ(run(f.s, "layer.new.group", "{}").rfind("{\"layer\":", 0), 0u);
}

TEST(DeleteLayer, ActiveLayerGoesAndTheRowBelowTakesOver) {
  Fixture f;
  ASSERT_EQ(run(f.s, "layer.delete"), "null");
  EXPECT_FALSE(f.doc().layer(f.dd));
  // Panel rows from the top: G, C, B, A; the row below D is G.
  EXPECT_EQ(f.st().active, f.g);
  EXPECT_EQ(f.st().history.entries().back(), "Delete Layer");
  ASSERT_TRUE(f.s.select_layer(f.a));
  ASSERT_EQ(run(f.s, "layer.delete"), "null");
  // A was the bottom row: the nearest row above it, B, is next.
  EXPECT_EQ(f.st().active, f.b);
}

TEST(DeleteLayer, NamedLayerKeepsTheActiveOne) {
  Fixture f;
  ASSERT_EQ(run(f.s, "layer.delete", "{\"layer\":" + f.id(f.g) + "}"), "null");
  EXPECT_FALSE(f.doc().layer(f.b));
  EXPECT_FALSE(f.doc().layer(f.c));
  EXPECT_EQ(f.st().active, f.dd);
  EXPECT_EQ(run(f.s, "layer.delete", R"({"layer":"A"})"), "null");
  EXPECT_EQ(run(f.s, "layer.delete", R"({"layer":999999999})"), "no such layer LayerId(999999999)");
  EXPECT_EQ(run(f.s, "layer.delete", R"({"layer":-1})"), "layer id -1 is not a non-negative integer");
}

TEST(DeleteLayer, DocumentKeepsAtLeastOneLayer) {
  Session s;
  auto d = doc::Document::new_("one", 8, 8, color::ColorMode::Rgb, color::SampleType::U8);
  auto group = doc::Layer::new_("G", doc::Group{});
  group.content.group()->children.push_back(doc::Layer::raster("in", RGBA8));
  d.layers.push_back(std::move(group));
  s.add_document(std::move(d));
  const auto before = s.active_doc()->doc;
  EXPECT_EQ(run(s, "layer.delete"), "a document must keep at least one layer");
  EXPECT_EQ(s.active_doc()->doc, before);
  EXPECT_EQ(s.active_doc()->history.entries().size(), 1u);
  ASSERT_TRUE(s.select_layer(s.active_doc()->doc->layers[0].id));
  EXPECT_EQ(run(s, "layer.delete"), "a document must keep at least one layer");
}

TEST(DeleteLayer, SeveralSelectedLayersGoInOneStep) {
  Fixture f;
  f.st().selected = {f.a, f.b, f.dd};
  EXPECT_EQ(run(f.s, "layer.delete"), R"({"deleted":3})");
  EXPECT_FALSE(f.doc().layer(f.a));
  EXPECT_FALSE(f.doc().layer(f.b));
  EXPECT_FALSE(f.doc().layer(f.dd));
  EXPECT_EQ(f.st().active, f.g);
  EXPECT_EQ(f.st().history.entries().back(), "Delete Layers");
  EXPECT_TRUE(f.s.undo());
  EXPECT_TRUE(f.doc().layer(f.a));
}

TEST(DeleteLayer, ClippedLayerLosesItsDeletedBase) {
  Fixture f;
  f.s.execute("layer.setProps", parse("{\"layer\":" + f.id(f.dd) + ",\"clipped\":true}"));
  ASSERT_TRUE(f.doc().layer(f.dd)->clipped);
  ASSERT_EQ(run(f.s, "layer.delete", "{\"layer\":" + f.id(f.g) + "}"), "null");
  EXPECT_FALSE(f.doc().layer(f.dd)->clipped);
}

TEST(LayerMulti, TopLevelAndDeletionNeighbours) {
  Fixture f;
  namespace lm = engine::layer_multi_cmds;
  EXPECT_EQ(lm::top_level(f.doc(), {f.c, f.g, f.dd, f.c, doc::LayerId(424242)}), (std::vector<doc::LayerId>{f.g, f.dd}));
  EXPECT_EQ(lm::top_level(f.doc(), {f.c, f.b}), (std::vector<doc::LayerId>{f.b, f.c}));
  EXPECT_EQ(lm::deletion_neighbours(f.doc().layers, f.c), (std::vector<doc::LayerId>{f.b, f.a, f.g, f.dd}));
  auto collapsed = f.doc();
  collapsed.layers[1].content.group()->expanded = false;
  EXPECT_EQ(lm::deletion_neighbours(collapsed.layers, f.g), (std::vector<doc::LayerId>{f.a, f.dd}));
  // A layer hidden in a collapsed group is found among all rows.
  EXPECT_EQ(lm::deletion_neighbours(collapsed.layers, f.b), (std::vector<doc::LayerId>{f.a, f.c, f.g, f.dd}));
  EXPECT_TRUE(lm::deletion_neighbours(collapsed.layers, doc::LayerId(424242)).empty());
}

}  // namespace
