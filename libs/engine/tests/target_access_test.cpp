#include "engine/target_access.h"

#include <gtest/gtest.h>

#include "engine/availability.h"
#include "engine/layer_multi_cmds.h"
#include "engine/mask_cmds.h"
#include "engine/select_cmds.h"
#include "engine/session.h"
#include "engine/vector_cmds.h"

namespace {

using engine::Json;
using engine::Session;

Json parse(std::string_view text) { return *base::json::parse(text); }

std::string run(Session& s, std::string_view id, std::string_view params = "null") {
  auto r = s.execute(id, parse(params));
  return r ? base::json::to_string(*r) : r.error().to_string();
}

std::string text_of(const engine::EngineError& e) { return e.to_string(); }

const color::PixelFormat kRgba{color::ColorMode::Rgb, color::SampleType::U8, true};

// A document with a pixel layer "P" (pixels locked, with a mask), a type layer "T" and an adjustment
// layer "A", bottom to top.
doc::Document three_layers(color::SampleType depth = color::SampleType::U8) {
  auto d = doc::Document::new_("t", 32, 32, color::ColorMode::Rgb, depth);
  auto p = doc::Layer::raster("P", kRgba);
  p.locks.pixels = true;
  p.mask = doc::LayerMask::reveal_all();
  d.layers.push_back(std::move(p));
  d.layers.push_back(doc::Layer::new_("T", doc::TextLayer{}));
  d.layers.push_back(doc::Layer::new_("A", doc::adjust::Adjustment{doc::adjust::Invert{}}));
  return d;
}

TEST(PaintSurface, MaskTargetSkipsThePixelsLockButNotTheMissingLayer) {
  auto d = three_layers();
  const auto pid = d.layers[0].id;
  auto mask = engine::commands::paint_surface(d, pid, parse(R"({"target":"mask"})"));
  ASSERT_TRUE(mask);
  EXPECT_EQ(*mask, &d.layer_mut(pid)->mask->surface);
  auto pixels = engine::commands::paint_surface(d, pid, Json(nullptr));
  ASSERT_FALSE(pixels);
  EXPECT_EQ(text_of(pixels.error()), "Could not complete your request because the layer \"P\" is locked");
  EXPECT_EQ(engine::commands::check_pixels_unlocked(d, pid).error(), pixels.error());
  auto missing = engine::commands::paint_surface(d, doc::LayerId(999999), parse(R"({"target":"mask"})"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is<engine::EngineError::NoSuchLayer>());
  EXPECT_EQ(text_of(engine::commands::paint_surface(d, d.layers[1].id, Json(nullptr)).error()), "not a pixel layer");
  EXPECT_EQ(text_of(engine::commands::paint_surface(d, d.layers[1].id, parse(R"({"target":"mask"})")).error()),
            "layer has no mask");
}

TEST(CheckPixelsUnlocked, GroupLocksCount) {
  auto d = doc::Document::new_("t", 8, 8, color::ColorMode::Rgb, color::SampleType::U8);
  auto child = doc::Layer::raster("Inner", kRgba);
  const auto child_id = child.id;
  doc::Group g;
  g.children.push_back(std::move(child));
  auto group = doc::Layer::new_("G", std::move(g));
  d.layers.push_back(std::move(group));
  EXPECT_TRUE(engine::commands::check_pixels_unlocked(d, child_id));
  d.layers[0].locks.all = true;
  EXPECT_EQ(text_of(engine::commands::check_pixels_unlocked(d, child_id).error()),
            "Could not complete your request because the layer \"Inner\" is locked");
  EXPECT_TRUE(engine::commands::check_pixels_unlocked(d, doc::LayerId(999999)).error().is<engine::EngineError::NoSuchLayer>());
}

TEST(HasPaintable, KindsMasksAndQuickMask) {
  Session s;
  EXPECT_EQ(engine::commands::has_paintable(s), "no document open");
  s.add_document(three_layers());
  auto& st = *s.active_doc();
  const auto ids = std::array{st.doc->layers[0].id, st.doc->layers[1].id, st.doc->layers[2].id};
  st.active = ids[1];
  EXPECT_EQ(engine::commands::has_paintable(s), "active layer is a Type layer without a mask");
  EXPECT_EQ(engine::commands::has_pixel_or_channel(s), "active layer is a Type layer, not a pixel layer");
  st.active = ids[2];
  EXPECT_EQ(engine::commands::has_paintable(s), "active layer is an Adjustment layer without a mask");
  // A type layer that has a mask can be painted: strokes go to the mask.
  auto d = std::make_shared<doc::Document>(*st.doc);
  d->layer_mut(ids[1])->mask = doc::LayerMask::reveal_all();
  st.doc = d;
  st.active = ids[1];
  EXPECT_EQ(engine::commands::has_paintable(s), std::nullopt);
  // In Quick Mask mode with the composite targeted, whatever the active layer is.
  st.active = ids[2];
  d = std::make_shared<doc::Document>(*st.doc);
  d->quick_mask = doc::AlphaChannel{"Quick Mask", engine::core_cmds::new_selection()};
  st.doc = d;
  EXPECT_EQ(engine::commands::has_paintable(s), std::nullopt);
  EXPECT_EQ(engine::commands::has_pixel_or_channel(s), std::nullopt);
  st.view.target = {engine::channel_cmds::ChannelTarget::Kind::Color, 0};
  EXPECT_EQ(engine::commands::has_paintable(s), "active layer is an Adjustment layer without a mask");
}

TEST(MaskNewLayer, PathsByNameAndForm) {
  auto d = doc::Document::new_("t", 32, 32, color::ColorMode::Rgb, color::SampleType::U8);
  doc::vector::Path work;
  work.subpaths.push_back({true, {{{1, 1}, {1, 1}, {1, 1}, false}, {{9, 1}, {9, 1}, {9, 1}, false}, {{9, 9}, {9, 9}, {9, 9}, false}}});
  doc::vector::Path saved = work;
  saved.inverted = true;
  d.paths.push_back({"work path", saved, {}});
  const std::string_view id = "layer.newAdjustmentLayer.invert";
  struct Case {
    std::string_view params;
    std::string_view error;  // empty: succeeds
    std::optional<bool> inverted;
  };
  const Case no_work[] = {
      {R"({"path":"WORK"})", "invalid parameters for `layer.newAdjustmentLayer.invert`: no work path", {}},
      {R"({"path":""})", "invalid parameters for `layer.newAdjustmentLayer.invert`: no work path", {}},
      // The long form matches in its own letter case only; otherwise it names a saved path.
      {R"({"path":"work path"})", "", true},
      {R"({"path":"Other"})", "invalid parameters for `layer.newAdjustmentLayer.invert`: no path named \"Other\"", {}},
      {R"({"path":{"knots":[]}})", "invalid parameters for `layer.newAdjustmentLayer.invert`: path needs `subpaths`", {}},
      {R"({"path":{"subpaths":[{"knots":[[0,0],[4,0],[4,4]]}],"inverted":true}})", "", true},
  };
  for (const auto& c : no_work) {
    auto layer = doc::Layer::new_("L", doc::adjust::Adjustment{doc::adjust::Invert{}});
    auto r = engine::commands::mask_new_layer(d, layer, parse(c.params), id);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.params << ": " << r.error().to_string();
      ASSERT_TRUE(layer.vector_mask) << c.params;
      EXPECT_EQ(layer.vector_mask->path.inverted, *c.inverted);
      EXPECT_FALSE(layer.mask);
    } else {
      ASSERT_FALSE(r) << c.params;
      EXPECT_EQ(r.error().to_string(), c.error) << c.params;
      EXPECT_FALSE(layer.vector_mask);
    }
  }
  d.work_path = work;
  for (std::string_view name : {R"({"path":"WORK"})", R"({"path":"Work Path"})", R"({"path":"wOrK"})"}) {
    auto layer = doc::Layer::new_("L", doc::adjust::Adjustment{doc::adjust::Invert{}});
    ASSERT_TRUE(engine::commands::mask_new_layer(d, layer, parse(name), id)) << name;
    ASSERT_TRUE(layer.vector_mask);
    EXPECT_EQ(layer.vector_mask->path, work) << name;
    EXPECT_EQ(layer.vector_mask->density, 1.0f);
    EXPECT_TRUE(layer.vector_mask->enabled && layer.vector_mask->linked);
  }
}

TEST(MaskNewLayer, SelectionOrRevealAllAtTheDocumentDepth) {
  auto d = doc::Document::new_("t", 32, 32, color::ColorMode::Rgb, color::SampleType::U16);
  auto layer = doc::Layer::new_("L", doc::adjust::Adjustment{doc::adjust::Invert{}});
  ASSERT_TRUE(engine::commands::mask_new_layer(d, layer, Json(nullptr), "x"));
  ASSERT_TRUE(layer.mask);
  EXPECT_EQ(layer.mask->surface.pixel_format.sample, color::SampleType::U16);
  EXPECT_EQ(layer.mask->surface.sample_channel(5, 5), 1.0f);
  EXPECT_TRUE(layer.mask->surface.tiles.empty());

  auto sel = engine::core_cmds::new_selection();
  const float one = 1;
  sel.fill_rect({4, 4, 8, 8}, std::span(&one, 1));
  d.selection = sel;
  auto made = engine::commands::selection_mask(d);
  ASSERT_TRUE(made && *made);
  EXPECT_EQ((*made)->surface.pixel_format.sample, color::SampleType::U16);
  EXPECT_EQ((*made)->surface.sample_channel(5, 5), 1.0f);
  EXPECT_EQ((*made)->surface.sample_channel(9, 9), 0.0f);
  ASSERT_TRUE(engine::commands::mask_new_layer(d, layer, parse(R"({"path":null})"), "x"));
  EXPECT_EQ(layer.mask->surface, (*made)->surface);
  d.selection.reset();
  EXPECT_FALSE(*engine::commands::selection_mask(d));
}

TEST(MaskTargets, SeveralLayersKeepOnlyThoseThatCanTakeAMask) {
  Session s;
  ASSERT_EQ(run(s, "file.new", R"({"width":16,"height":16})"), R"({"document":0})");
  auto a = s.execute("layer.new.layer", Json(nullptr));
  auto b = s.execute("layer.new.layer", Json(nullptr));
  ASSERT_TRUE(a && b);
  auto& st = *s.active_doc();
  const auto bg = st.doc->layers[0].id, la = st.doc->layers[1].id, lb = st.doc->layers[2].id;
  st.selected = {bg, la, lb};
  st.active = lb;
  auto t = engine::layer_multi_cmds::mask_targets(s, Json(nullptr));
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, (std::vector<doc::LayerId>{la, lb}));
  ASSERT_EQ(run(s, "layer.layerMask.hideAll"), "null");
  EXPECT_TRUE(st.doc->layer(la)->mask && st.doc->layer(lb)->mask);
  // The Background was left alone: it keeps its name and locks.
  EXPECT_EQ(st.doc->layers[0].name, "Background");
  EXPECT_FALSE(st.doc->layers[0].mask);
  st.selected = {bg, la, lb};
  EXPECT_EQ(run(s, "layer.layerMask.revealAll"), "none of the selected layers can take a layer mask");
  // An explicit layer is one target, kept whatever it holds.
  auto one = engine::layer_multi_cmds::mask_targets(s, parse(R"({"layer":"Background"})"));
  ASSERT_TRUE(one);
  EXPECT_EQ(*one, std::vector<doc::LayerId>{bg});
  EXPECT_EQ(*engine::layer_multi_cmds::targets(s, parse(R"({"layer":null})")), std::vector<doc::LayerId>{lb});
}

TEST(SetMaskWith, DeselectWithoutSelectionAndNoActiveLayer) {
  Session s;
  EXPECT_EQ(text_of(engine::commands::set_mask_with(s, Json(nullptr), "Add Layer Mask", doc::LayerMask::reveal_all(), true)
                        .error()),
            "no active layer");
  EXPECT_EQ(text_of(engine::commands::set_mask_with(s, Json(nullptr), "Delete Layer Mask", std::nullopt, false).error()),
            "no active layer");
  ASSERT_EQ(run(s, "file.new", R"({"width":16,"height":16})"), R"({"document":0})");
  auto r = engine::commands::set_mask_with(s, Json(nullptr), "Add Layer Mask", doc::LayerMask::reveal_all(), true);
  ASSERT_TRUE(r) << r.error().to_string();
  const auto& st = *s.active_doc();
  EXPECT_EQ(st.doc->layers[0].name, "Layer 0");
  EXPECT_FALSE(st.doc->layers[0].locks.position);
  EXPECT_EQ(st.history.current_label(), "Add Layer Mask");
  EXPECT_EQ(st.history.undo_states().size(), 1u);
  // A missing layer changes nothing and records nothing.
  EXPECT_EQ(text_of(engine::commands::set_mask_with(s, parse(R"({"layer":4000000000})"), "Delete Layer Mask",
                                                    std::nullopt, false)
                        .error()),
            "no such layer LayerId(4000000000)");
  EXPECT_EQ(st.history.undo_states().size(), 1u);
}

TEST(ParsePath, FormsAliasesAndRefusals) {
  struct Case {
    std::string_view json;
    std::string_view error;
  };
  const Case refusals[] = {
      {"null", "path needs `subpaths`"},
      {R"({"subpaths":{}})", "path needs `subpaths`"},
      {R"({"subpaths":[{"knots":[]},{}]})", "subpath 1 needs `knots`"},
      {R"({"subpaths":[{"knots":[[10]]}]})", "knot 0.0: expected [x, y]"},
      {R"({"subpaths":[{"knots":[[0,0],{"in":[1,1]}]}]})", "knot 0.1: missing anchor"},
      {R"({"subpaths":[{"knots":[[0,0],5]}]})", "knot 0.1: missing anchor"},
      {R"({"subpaths":[{"knots":[],"op":""}]})", "subpath 0: unknown op ``"},
      {R"({"subpaths":[{"knots":[],"op":"Nope"}]})", "subpath 0: unknown op `Nope`"},
  };
  for (const auto& c : refusals) {
    auto p = engine::vector_cmds::parse_path(parse(c.json));
    ASSERT_FALSE(p) << c.json;
    EXPECT_EQ(p.error(), c.error) << c.json;
  }
  auto p = engine::vector_cmds::parse_path(parse(
      R"({"subpaths":[{"knots":[[10,20,30],{"anchor":{"x":1,"y":2},"in":"bad","inCtrl":[0,2],"smooth":true}],"op":"XOR","closed":"yes"},
                      {"knots":[],"op":7,"closed":false}],"fillRule":"Even-Odd","fill_rule":"nonzero"})"));
  ASSERT_TRUE(p) << p.error();
  ASSERT_EQ(p->subpaths.size(), 2u);
  const auto& k = p->subpaths[0].knots;
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[0].anchor, (geom::Point{10, 20}));
  EXPECT_EQ(k[0].in_ctrl, k[0].anchor);
  EXPECT_EQ(k[1].in_ctrl, (geom::Point{0, 2}));
  EXPECT_EQ(k[1].out_ctrl, (geom::Point{1, 2}));
  EXPECT_TRUE(k[1].smooth);
  EXPECT_EQ(p->subpaths[0].op, doc::vector::PathOp::Exclude);
  EXPECT_TRUE(p->subpaths[0].closed);
  EXPECT_EQ(p->subpaths[1].op, doc::vector::PathOp::Combine);
  EXPECT_FALSE(p->subpaths[1].closed);
  EXPECT_EQ(p->fill_rule, doc::vector::FillRule::EvenOdd);
  EXPECT_FALSE(p->inverted);
}

}  // namespace
