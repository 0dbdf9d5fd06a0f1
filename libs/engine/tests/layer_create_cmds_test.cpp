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

TEST(NewGroup, UnderAClippedLayerTheGroupIsAClippingBaseAndDamageUnknown) {
  Fixture f;
  f.s.execute("layer.setProps", parse("{\"layer\":" + f.id(f.dd) + ",\"clipped\":true}"));
  ASSERT_TRUE(f.s.select_layer(f.g));
  ASSERT_NE(run(f.s, "layer.new.group", "{}").find("layer"), std::string::npos);
  EXPECT_TRUE(f.st().damage.whole);
  namespace lm = engine::layer_multi_cmds;
  auto layers = f.doc().layers;
  EXPECT_FALSE(lm::inert_at(layers, 2));  // the new group, under the clipped D
  EXPECT_FALSE(lm::inert_at(layers, 9));
  layers[3].clipped = false;
  EXPECT_TRUE(lm::inert_at(layers, 2));
  layers[2].effects.items.push_back(doc::effects::Effect{doc::effects::DropShadow{}});
  EXPECT_TRUE(lm::inert_at(layers, 2));  // an effect that is off paints nothing
  layers[2].blend = color::blend::BlendMode::Multiply;
  EXPECT_FALSE(lm::inert_at(layers, 2));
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

TEST(DeleteLayer, ActiveLayerInsideTheDeletedGroup) {
  Fixture f;
  ASSERT_TRUE(f.s.select_layer(f.c));
  ASSERT_EQ(run(f.s, "layer.delete", "{\"layer\":" + f.id(f.g) + "}"), "null");
  // The rows below the group come first; its own children went with it.
  EXPECT_EQ(f.st().active, f.a);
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

TEST(DuplicateLayer, ActiveLayerCopiedAboveItself) {
  Fixture f;
  ASSERT_TRUE(f.s.select_layer(f.b));
  auto r = f.s.execute("layer.duplicate", parse("{}"));
  ASSERT_TRUE(r) << r.error().to_string();
  doc::LayerId copy(r->find("layer")->as_uint());
  const auto& children = f.doc().layers[1].content.group()->children;
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[1].id, copy);
  EXPECT_EQ(children[1].name, "B copy");
  EXPECT_EQ(f.st().active, copy);
  EXPECT_EQ(f.st().history.entries().back(), "Duplicate Layer");
  ASSERT_EQ(run(f.s, "layer.duplicate", R"({"name":"Mine","document":0})").rfind("{\"layer\":", 0), 0u);
  EXPECT_EQ(f.doc().layers[1].content.group()->children[2].name, "Mine");
}

TEST(DuplicateLayer, BackgroundCopyIsUnlocked) {
  Session s;
  auto made = doc::Document::with_background("bg", 8, 8, color::ColorMode::Rgb, color::SampleType::U8,
                                             color::Color::rgb(1, 1, 1));
  ASSERT_TRUE(made);
  s.add_document(std::move(*made));
  ASSERT_NE(run(s, "layer.duplicate", "{}").find("layer"), std::string::npos);
  const auto& layers = s.active_doc()->doc->layers;
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers[1].name, "Background copy");
  EXPECT_FALSE(layers[1].locks.transparency || layers[1].locks.position || layers[1].locks.pixels);
  EXPECT_TRUE(layers[0].locks.transparency);
}

TEST(DuplicateLayer, DocumentParameterRefusals) {
  Fixture f;
  f.s.add_document(doc::Document::new_("other", 4, 4, color::ColorMode::Rgb, color::SampleType::U8));
  ASSERT_TRUE(f.s.set_active(0));
  EXPECT_EQ(run(f.s, "layer.duplicate", R"({"document":1})"),
            "invalid parameters for `layer.duplicate`: the destination is another open document (use layer.copyToDocument)");
  for (const char* bad : {R"({"document":-1})", R"({"document":1.5})", R"({"document":"New"})", R"({"document":null})"})
    EXPECT_EQ(run(f.s, "layer.duplicate", bad),
              "invalid parameters for `layer.duplicate`: `document` must be a document index or \"new\"")
        << bad;
  EXPECT_EQ(f.st().history.entries().size(), 1u);
}

TEST(DuplicateLayer, SeveralSelectedLayersInOneStep) {
  Fixture f;
  f.st().selected = {f.a, f.c, f.dd};
  auto r = f.s.execute("layer.duplicate", parse("{}"));
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(f.st().history.entries().back(), "Duplicate Layers");
  const auto& copies = r->find("layers")->as_array();
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_EQ(f.doc().layers[1].name, "A copy");
  EXPECT_EQ(f.doc().layers[2].content.group()->children[2].name, "C copy");
  EXPECT_EQ(f.doc().layers.back().name, "D copy");
  // The active layer D's copy is active, and every copy is selected.
  EXPECT_EQ(r->find("layer")->as_uint(), f.doc().layers.back().id.value);
  EXPECT_EQ(f.st().selected_layers().size(), 3u);
  // Naming a layer duplicates that one alone.
  f.st().selected = {f.a, f.dd};
  ASSERT_NE(run(f.s, "layer.duplicate", "{\"layer\":" + f.id(f.a) + "}").find("\"layer\""), std::string::npos);
  EXPECT_EQ(f.st().history.entries().back(), "Duplicate Layer");
}

TEST(DuplicateLayer, IntoANewDocument) {
  Fixture f;
  f.st().selected = {f.g, f.c, f.dd};
  auto r = f.s.execute("layer.duplicate", parse(R"({"document":"new","name":"ignored"})"));
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->find("document")->as_uint(), 1u);
  EXPECT_FALSE(r->find("layer"));
  ASSERT_EQ(f.s.active, std::optional<std::size_t>(1));
  const auto& d = *f.s.docs[1].doc;
  EXPECT_EQ(d.name, "doc copy");
  EXPECT_EQ(d.width, 16u);
  ASSERT_EQ(d.layers.size(), 2u);  // the group (holding C) and D
  EXPECT_EQ(d.layers[0].name, "G");
  EXPECT_EQ(d.layers[1].name, "D");
  EXPECT_NE(d.layers[1].id, f.dd);
  EXPECT_EQ(f.s.docs[1].active, d.layers[1].id);
  EXPECT_EQ(f.s.docs[0].history.entries().size(), 1u);

  ASSERT_TRUE(f.s.set_active(0));
  r = f.s.execute("layer.duplicate", parse("{\"document\":\"new\",\"layer\":" + f.id(f.a) +
                                           ",\"name\":\"Solo\",\"documentName\":\"Fresh\"}"));
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(f.s.active_doc()->doc->name, "Fresh");
  EXPECT_EQ(f.s.active_doc()->doc->layers[0].name, "Solo");
  EXPECT_EQ(r->find("layer")->as_uint(), f.s.active_doc()->doc->layers[0].id.value);

  Session idx;
  auto indexed = doc::Document::new_("ix", 4, 4, color::ColorMode::Indexed, color::SampleType::U8);
  indexed.layers.push_back(doc::Layer::raster("L", RGBA8));
  idx.add_document(std::move(indexed));
  EXPECT_EQ(run(idx, "layer.duplicate", R"({"document":"new"})"), "layers can't be duplicated with a Indexed document");
}

TEST(DuplicateLayer, SmartObjectCopiesShareContentsOnlyWithEachOther) {
  Session s;
  auto d = doc::Document::new_("so", 8, 8, color::ColorMode::Rgb, color::SampleType::U8);
  doc::SmartObject so;
  so.contents_id = doc::SmartContentsId(777);
  d.layers.push_back(doc::Layer::new_("S1", so));
  d.layers.push_back(doc::Layer::new_("S2", so));
  auto ids = std::vector<doc::LayerId>{d.layers[0].id, d.layers[1].id};
  s.add_document(std::move(d));
  s.active_doc()->selected = ids;
  ASSERT_NE(run(s, "layer.duplicate", R"({"document":"new"})").find("document"), std::string::npos);
  const auto& copy = *s.active_doc()->doc;
  auto contents = [&](std::size_t i) { return std::get<doc::SmartObject>(copy.layers[i].content).contents_id; };
  EXPECT_EQ(contents(0), contents(1));
  EXPECT_NE(contents(0), doc::SmartContentsId(777));
}

TEST(DuplicateLayer, ArtboardCopyGoesBesideTheArtboards) {
  Session s;
  auto d = doc::Document::new_("ab", 200, 100, color::ColorMode::Rgb, color::SampleType::U8);
  auto board = doc::Layer::new_("Board", doc::Group{});
  board.content.group()->artboard = doc::comps::Artboard{{0, 0, 100, 100}, doc::comps::BackgroundWhite{}, ""};
  auto inner = doc::Layer::raster("Inner", RGBA8);
  std::get<raster::Surface>(inner.content).fill_rect({10, 10, 20, 20}, std::array<float, 4>{1, 0, 0, 1});
  board.content.group()->children.push_back(std::move(inner));
  auto other = doc::Layer::new_("Other", doc::Group{});
  other.content.group()->artboard = doc::comps::Artboard{{150, 0, 250, 100}, doc::comps::BackgroundWhite{}, ""};
  doc::LayerId board_id = board.id;
  d.layers.push_back(std::move(board));
  d.layers.push_back(std::move(other));
  s.add_document(std::move(d));
  ASSERT_TRUE(s.select_layer(board_id));
  auto r = s.execute("layer.duplicate", parse("{}"));
  ASSERT_TRUE(r) << r.error().to_string();
  const auto* copy = s.active_doc()->doc->layer(doc::LayerId(r->find("layer")->as_uint()));
  ASSERT_TRUE(copy);
  // Past its source (to 200), then past Other (to 350).
  EXPECT_EQ(copy->content.group()->artboard->rect, (geom::Rect{350, 0, 450, 100}));
  EXPECT_EQ(std::get<raster::Surface>(copy->content.group()->children[0].content).content_bounds(),
            (geom::Rect{360, 10, 370, 20}));
  EXPECT_EQ(s.active_doc()->doc->width, 450u);
  r = s.execute("layer.duplicate", parse("{\"inPlace\":true,\"layer\":" + std::to_string(board_id.value) + "}"));
  ASSERT_TRUE(r);
  copy = s.active_doc()->doc->layer(doc::LayerId(r->find("layer")->as_uint()));
  EXPECT_EQ(copy->content.group()->artboard->rect, (geom::Rect{0, 0, 100, 100}));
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
