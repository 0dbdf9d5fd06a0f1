#include "engine/layer_moves.h"

#include <gtest/gtest.h>

#include "compose/bounds.h"
#include "engine/session.h"

namespace {

using engine::EngineError;
using engine::Session;
namespace lm = engine::layer_moves;

constexpr color::PixelFormat RGBA{color::ColorMode::Rgb, color::SampleType::U8, true};
constexpr color::PixelFormat MASK{color::ColorMode::Grayscale, color::SampleType::U8, false};

doc::Layer painted(std::string name, geom::Rect r) {
  auto l = doc::Layer::raster(std::move(name), RGBA);
  const float red[4] = {1, 0, 0, 1};
  std::get<raster::Surface>(l.content).fill_rect(r, red);
  return l;
}
doc::Layer group(std::string name, std::vector<doc::Layer> children = {}) {
  auto g = doc::Layer::new_(std::move(name), doc::LayerContent(doc::Group{}));
  g.content.group()->children = std::move(children);
  return g;
}
geom::Rect bounds(const doc::Layer& l) { return std::get<raster::Surface>(l.content).content_bounds(); }

// Background, "A", group "G" holding "C", and "B" on top; "A" is active.
void open_doc(Session& s) {
  auto d = *doc::Document::with_background("doc", 100, 100, color::ColorMode::Rgb, color::SampleType::U8,
                                           color::Color::rgb(1, 1, 1));
  d.layers.push_back(painted("A", {0, 0, 10, 10}));
  d.layers.push_back(group("G", {painted("C", {20, 20, 30, 30})}));
  d.layers.push_back(painted("B", {50, 50, 60, 60}));
  s.add_document(std::move(d));
  ASSERT_TRUE(s.select_layer(s.active_doc()->doc->layers[1].id));
}

const doc::Document& D(const Session& s) { return *s.active_doc()->doc; }
doc::LayerId id_of(const Session& s, std::string_view name) {
  for (const auto& e : D(s).walk())
    if (e.layer->name == name) return e.layer->id;
  return doc::LayerId(0);
}
std::vector<std::string> names(const std::vector<doc::Layer>& list) {
  std::vector<std::string> out;
  for (const auto& l : list) out.push_back(l.name);
  return out;
}

TEST(CopyToDocument, CopiesLandAsOneBlockAboveTheActiveLayer) {
  Session s;
  open_doc(s);
  std::vector<doc::Layer> copies{painted("X", {0, 0, 1, 1}), painted("Y", {0, 0, 1, 1})};
  auto x = copies[0].id, y = copies[1].id;
  doc::pattern::Pattern dots{"Dots", "dots-1", 8, 8, raster::Surface(MASK)};
  auto r = lm::copy_to_document_in(s, copies, {dots});
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(*r, (std::vector<doc::LayerId>{x, y}));
  EXPECT_EQ(names(D(s).layers), (std::vector<std::string>{"Background", "A", "X", "Y", "G", "B"}));
  EXPECT_EQ(s.active_doc()->active, y);
  EXPECT_EQ(D(s).patterns.size(), 1u);
  EXPECT_EQ(s.active_doc()->history.entries().back(), "Duplicate Layers");

  ASSERT_TRUE(lm::copy_to_document_in(s, {painted("Z", {0, 0, 1, 1})}, {}));
  EXPECT_EQ(s.active_doc()->history.entries().back(), "Duplicate Layer");
  EXPECT_EQ(names(D(s).layers), (std::vector<std::string>{"Background", "A", "X", "Y", "Z", "G", "B"}));

  auto active = s.active_doc()->active;
  ASSERT_TRUE(lm::copy_to_document_in(s, {}, {}));
  EXPECT_EQ(s.active_doc()->active, active);
}

TEST(CopyToDocument, WithoutAnActiveLayerCopiesGoOnTop) {
  auto d = doc::Document::new_("doc", 10, 10, color::ColorMode::Rgb, color::SampleType::U8);
  d.layers.push_back(painted("A", {0, 0, 1, 1}));
  std::optional<doc::LayerId> active;
  auto r = lm::copy_to_document(d, active, {painted("X", {0, 0, 1, 1}), painted("Y", {0, 0, 1, 1})}, {});
  ASSERT_TRUE(r);
  EXPECT_EQ(names(d.layers), (std::vector<std::string>{"A", "X", "Y"}));
  EXPECT_EQ(active, d.layers[2].id);
}

TEST(Translate, WholeLayersMoveWithTheirLinkedLayers) {
  Session s;
  open_doc(s);
  ASSERT_TRUE(s.edit("Link", [&](doc::Document& d, std::optional<doc::LayerId>&) -> engine::Result<int> {
    d.layer_mut(id_of(s, "A"))->link_group = 7;
    d.layer_mut(id_of(s, "B"))->link_group = 7;
    return 0;
  }));
  auto r = lm::translate_in(s, {id_of(s, "A"), id_of(s, "C"), id_of(s, "G")}, false, 5, -3);
  ASSERT_TRUE(r) << r.error().to_string();
  // Tree order, the group standing for its child.
  EXPECT_EQ(*r, (std::vector<doc::LayerId>{id_of(s, "A"), id_of(s, "G"), id_of(s, "B")}));
  // Pixels moved past the canvas edge are kept.
  EXPECT_EQ(bounds(*D(s).layer(id_of(s, "A"))), (geom::Rect{5, -3, 15, 7}));
  EXPECT_EQ(bounds(*D(s).layer(id_of(s, "C"))), (geom::Rect{25, 17, 35, 27}));
  EXPECT_EQ(bounds(*D(s).layer(id_of(s, "B"))), (geom::Rect{55, 47, 65, 57}));
  EXPECT_EQ(s.active_doc()->history.entries().back(), "Move");
  auto steps = s.active_doc()->history.entries().size();
  ASSERT_TRUE(lm::translate_in(s, {id_of(s, "A")}, false, 0, 0));
  EXPECT_EQ(s.active_doc()->history.entries().size(), steps);
}

TEST(Translate, MaskOnlyMovesAnUnlinkedMaskAlone) {
  Session s;
  open_doc(s);
  auto a = id_of(s, "A"), b = id_of(s, "B"), c = id_of(s, "C");
  ASSERT_TRUE(s.edit("Masks", [&](doc::Document& d, std::optional<doc::LayerId>&) -> engine::Result<int> {
    for (auto id : {a, b}) {
      doc::LayerMask m = doc::LayerMask::hide_all();
      const float one[1] = {1};
      m.surface.fill_rect({0, 0, 4, 4}, one);
      m.linked = id == b;
      d.layer_mut(id)->mask = m;
    }
    return 0;
  }));
  auto r = lm::translate_in(s, {a, b, c}, true, 2, 2);
  ASSERT_TRUE(r) << r.error().to_string();
  // The linked mask and the layer without a mask move whole; the unlinked mask comes last.
  EXPECT_EQ(*r, (std::vector<doc::LayerId>{c, b, a}));
  const auto& la = *D(s).layer(a);
  EXPECT_EQ(bounds(la), (geom::Rect{0, 0, 10, 10}));
  EXPECT_EQ(compose::bounds::content_bounds(la.mask->surface), (geom::Rect{2, 2, 6, 6}));
  EXPECT_EQ(bounds(*D(s).layer(b)), (geom::Rect{52, 52, 62, 62}));
}

TEST(Translate, RefusalsLeaveTheDocumentUnchanged) {
  Session s;
  open_doc(s);
  auto bg = D(s).layers[0].id;
  auto doc = s.active_doc()->doc;
  struct Case {
    std::vector<doc::LayerId> ids;
    bool mask_only;
    std::string error;
  } cases[] = {
      {{doc::LayerId(123456789), doc::LayerId(123456790)}, false, "no such layer"},
      {{bg}, false, "layer \"Background\" is position-locked"},
  };
  for (const auto& c : cases) {
    auto r = lm::translate_in(s, c.ids, c.mask_only, 1, 1);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().to_string().starts_with(c.error)) << r.error().to_string();
  }
  EXPECT_EQ(lm::translate_in(s, cases[0].ids, false, 1, 1).error(), EngineError::no_such_layer(doc::LayerId(123456789)));
  EXPECT_EQ(s.active_doc()->doc, doc);
}

TEST(Translate, MovingAnArtboardGrowsTheCanvasToFit) {
  auto d = doc::Document::new_("doc", 100, 100, color::ColorMode::Rgb, color::SampleType::U8);
  auto board = group("Artboard 1");
  board.content.group()->artboard = doc::comps::Artboard{{0, 0, 100, 100}, {}, ""};
  d.layers.push_back(board);
  auto id = d.layers[0].id;
  auto before = d;
  auto r = lm::translate(d, {id}, false, 30, 10, before);
  ASSERT_TRUE(r);
  EXPECT_EQ(d.layers[0].content.group()->artboard->rect, (geom::Rect{30, 10, 130, 110}));
  EXPECT_EQ(d.width, 130u);
  EXPECT_EQ(d.height, 110u);
}

TEST(Translate, AnArtboardMovedLeftAndUpMovesTheDocumentUnderIt) {
  auto d = doc::Document::new_("doc", 100, 100, color::ColorMode::Rgb, color::SampleType::U8);
  d.layers.push_back(painted("Pixels", {0, 0, 10, 10}));
  auto board = group("Artboard 1", {painted("Inside", {20, 20, 30, 30})});
  board.content.group()->artboard = doc::comps::Artboard{{0, 0, 100, 100}, {}, ""};
  d.layers.push_back(board);
  raster::Surface sel(MASK);
  const float one[1] = {1};
  sel.fill_rect({5, 5, 15, 15}, one);
  d.selection = sel;
  auto id = d.layers[1].id;
  auto before = d;
  ASSERT_TRUE(lm::translate(d, {id}, false, -30, -10, before));
  // The board lands at the origin and everything else keeps its place relative to it.
  EXPECT_EQ(d.layers[1].content.group()->artboard->rect, (geom::Rect{0, 0, 100, 100}));
  EXPECT_EQ(bounds(d.layers[1].content.group()->children[0]), (geom::Rect{20, 20, 30, 30}));
  EXPECT_EQ(bounds(d.layers[0]), (geom::Rect{30, 10, 40, 20}));
  EXPECT_EQ(compose::bounds::content_bounds(*d.selection), (geom::Rect{35, 15, 45, 25}));
  EXPECT_EQ(d.width, 130u);
  EXPECT_EQ(d.height, 110u);
}

lm::MoveTo move(const Session& s, std::vector<std::string_view> what, std::string_view target, lm::Position p) {
  lm::MoveTo m;
  for (auto n : what) m.ids.push_back(id_of(s, n));
  m.target = id_of(s, target);
  m.position = p;
  m.background = D(s).layers[0].id;
  return m;
}

TEST(MoveTo, AboveBelowAndInto) {
  Session s;
  open_doc(s);
  ASSERT_TRUE(lm::move_to_in(s, move(s, {"B"}, "C", lm::Position::Below)));
  EXPECT_EQ(names(D(s).layer(id_of(s, "G"))->content.group()->children), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(s.active_doc()->active, id_of(s, "B"));
  EXPECT_EQ(s.active_doc()->history.entries().back(), "Reorder Layers");
  ASSERT_TRUE(lm::move_to_in(s, move(s, {"A"}, "G", lm::Position::Into)));
  EXPECT_EQ(names(D(s).layer(id_of(s, "G"))->content.group()->children), (std::vector<std::string>{"B", "C", "A"}));
  ASSERT_TRUE(lm::move_to_in(s, move(s, {"B", "C"}, "G", lm::Position::Above)));
  EXPECT_EQ(names(D(s).layers), (std::vector<std::string>{"Background", "G", "B", "C"}));
}

TEST(MoveTo, DuplicatesAreCopiesWithFreshIdsAndTheLastIsActive) {
  Session s;
  open_doc(s);
  auto m = move(s, {"A", "B"}, "G", lm::Position::Into);
  m.duplicate = true;
  auto r = lm::move_to_in(s, m);
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->count, 2u);
  ASSERT_EQ(r->copies.size(), 2u);
  EXPECT_EQ(names(D(s).layer(id_of(s, "G"))->content.group()->children),
            (std::vector<std::string>{"C", "A copy", "B copy"}));
  EXPECT_EQ(s.active_doc()->active, r->copies[1]);
  EXPECT_NE(r->copies[0], id_of(s, "A"));
  EXPECT_EQ(s.active_doc()->history.entries().back(), "Duplicate Layer");
}

TEST(MoveTo, ActiveLayerAfterMovingAList) {
  Session s;
  open_doc(s);
  auto m = move(s, {"A", "B"}, "G", lm::Position::Above);
  m.layers_list = true;
  m.requested = m.ids;
  m.previous_active = id_of(s, "A");
  ASSERT_TRUE(lm::move_to_in(s, m));
  EXPECT_EQ(s.active_doc()->active, id_of(s, "A"));
  m = move(s, {"A"}, "Background", lm::Position::Above);
  m.layers_list = true;
  m.requested = {id_of(s, "A"), id_of(s, "B")};
  m.previous_active = id_of(s, "C");
  ASSERT_TRUE(lm::move_to_in(s, m));
  EXPECT_EQ(s.active_doc()->active, id_of(s, "B"));
}

TEST(MoveTo, RefusalsLeaveTheDocumentUnchanged) {
  Session s;
  open_doc(s);
  auto doc = s.active_doc()->doc;
  auto missing = move(s, {"A"}, "G", lm::Position::Above);
  missing.target = doc::LayerId(123456789);
  auto bottom = move(s, {"A"}, "Background", lm::Position::Below);
  auto bg_up = move(s, {"Background"}, "B", lm::Position::Above);
  struct Case {
    lm::MoveTo m;
    std::string error;
  } cases[] = {
      {move(s, {"A"}, "B", lm::Position::Into), "invalid parameters for `layer.moveTo`: target is not a group"},
      {missing, EngineError::no_such_layer(doc::LayerId(123456789)).to_string()},
      {bottom, "the Background layer stays at the bottom of the stack (Layer \u203a New \u203a Layer from Background "
               "makes it a normal layer)"},
      {bg_up, "the Background layer stays at the bottom of the stack (Layer \u203a New \u203a Layer from Background "
              "makes it a normal layer)"},
  };
  for (const auto& c : cases) {
    auto r = lm::move_to_in(s, c.m);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), c.error);
    EXPECT_EQ(s.active_doc()->doc, doc);
  }
  // Without a Background, "below" the lowest layer lands at index 0.
  auto free = move(s, {"B"}, "Background", lm::Position::Below);
  free.background.reset();
  ASSERT_TRUE(lm::move_to_in(s, free));
  EXPECT_EQ(D(s).layers[0].name, "B");
}

TEST(MoveTo, NestingPastOneHundredGroupsIsRefused) {
  for (std::size_t depth : {100u, 101u}) {
    auto d = doc::Document::new_("doc", 10, 10, color::ColorMode::Rgb, color::SampleType::U8);
    doc::Layer chain = group("g0");
    doc::LayerId innermost = chain.id;
    for (std::size_t i = 1; i < depth; ++i) {
      doc::Layer outer = group("g" + std::to_string(i), {std::move(chain)});
      chain = std::move(outer);
    }
    d.layers.push_back(std::move(chain));
    d.layers.push_back(painted("P", {0, 0, 1, 1}));
    lm::MoveTo m;
    m.ids = {d.layers[1].id};
    m.target = innermost;
    m.position = lm::Position::Into;
    std::optional<doc::LayerId> active;
    auto r = lm::move_to(d, active, m);
    if (depth == 100) {
      EXPECT_TRUE(r) << r.error().to_string();
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().to_string(), "Reorder Layer would nest layers deeper than 100 groups");
    }
  }
}

TEST(ConvertToLayers, ReplacementTakesTheSmartObjectsPlace) {
  Session s;
  open_doc(s);
  auto a = id_of(s, "A");
  ASSERT_TRUE(s.edit("Smart", [&](doc::Document& d, std::optional<doc::LayerId>&) -> engine::Result<int> {
    d.layer_mut(a)->content = doc::LayerContent(doc::SmartObject{});
    return 0;
  }));
  auto replacement = group("Contents", {painted("Inside", {0, 0, 2, 2})});
  auto inside = replacement.content.group()->children[0].id;
  ASSERT_TRUE(lm::convert_to_layers_in(s, replacement, a, inside));
  EXPECT_EQ(names(D(s).layers), (std::vector<std::string>{"Background", "Contents", "G", "B"}));
  EXPECT_EQ(s.active_doc()->active, inside);
  EXPECT_EQ(s.active_doc()->history.entries().back(), "Convert to Layers");
  auto r = lm::convert_to_layers_in(s, group("X"), a, inside);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), EngineError::no_such_layer(a));
}

}  // namespace
