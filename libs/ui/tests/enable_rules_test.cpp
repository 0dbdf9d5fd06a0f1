#include "ui/enable_rules.h"

#include <gtest/gtest.h>

namespace ui::enable_rules {
namespace {

using doc::Layer;

Layer raster(const char* name) {
  return Layer::raster(name, color::PixelFormat{color::ColorMode::Rgb, color::SampleType::U8, true});
}
Layer text(const char* name) { return Layer::new_(name, doc::LayerContent(doc::TextLayer{})); }
Layer shape(const char* name) { return Layer::new_(name, doc::LayerContent(doc::vector::ShapeLayer{})); }

doc::Document document() { return doc::Document::new_("t", 100, 100, color::ColorMode::Rgb, color::SampleType::U8); }

// A document whose only layer is the locked background.
doc::Document background_document() {
  doc::Document d = document();
  Layer bg = raster("Background");
  bg.locks.transparency = true;
  bg.locks.position = true;
  d.layers.push_back(std::move(bg));
  return d;
}

bool off(const doc::Document& d, std::optional<doc::LayerId> active, std::string_view id, Facts f = {},
         std::vector<doc::LayerId> selected = {}) {
  if (selected.empty() && active) selected = {*active};
  return disabled(d, active, selected, f, id);
}

TEST(EnableRules, LoneBackground) {
  doc::Document d = background_document();
  doc::LayerId bg = d.layers[0].id;
  for (const char* id : {"layer.flattenImage", "layer.mergeVisible", "layer.arrange.bringForward", "edit.freeTransform",
                         "layer.layerMask.hideAll", "layer.layerStyle.clear", "layer.mergeDown"})
    EXPECT_TRUE(off(d, bg, id)) << id;
  EXPECT_FALSE(off(d, bg, "layer.layerStyle.globalLight"));
  EXPECT_FALSE(off(d, bg, "edit.transform.again"));
  // Free Transform works on a selection, a Quick Mask or a path.
  EXPECT_FALSE(off(d, bg, "edit.freeTransform", Facts{PaintTarget::QuickMask}));
  EXPECT_FALSE(off(d, bg, "edit.freeTransform", Facts{PaintTarget::Pixels, true}));
  d.selection = raster::Surface{};
  EXPECT_FALSE(off(d, bg, "edit.freeTransform"));
  EXPECT_TRUE(off(d, bg, "layer.flattenImage"));
  EXPECT_TRUE(off(d, bg, "layer.arrange.bringForward"));

  d.layers[0].locks.position = false;
  d.selection.reset();
  for (const char* id : {"layer.flattenImage", "layer.arrange.bringForward", "edit.freeTransform"})
    EXPECT_FALSE(off(d, bg, id)) << id;
}

TEST(EnableRules, HiddenLayersLookInsideGroups) {
  doc::Document empty = document();
  EXPECT_TRUE(off(empty, std::nullopt, "layer.delete.hiddenLayers"));
  doc::Document d = document();
  doc::Group g;
  g.children.push_back(raster("inner"));
  d.layers.push_back(raster("a"));
  d.layers.push_back(Layer::new_("group", doc::LayerContent(std::move(g))));
  EXPECT_TRUE(off(d, std::nullopt, "layer.delete.hiddenLayers"));
  d.layers[1].content.group()->children[0].visible = false;
  EXPECT_FALSE(off(d, std::nullopt, "layer.delete.hiddenLayers"));
}

TEST(EnableRules, LayerKinds) {
  doc::Document d = document();
  d.layers.push_back(raster("r"));
  d.layers.push_back(text("t"));
  d.layers.push_back(shape("s"));
  doc::LayerId r = d.layers[0].id, t = d.layers[1].id, s = d.layers[2].id;
  struct Case {
    doc::LayerId layer;
    const char* id;
    bool disabled;
  };
  const Case cases[] = {
      {t, "layer.rasterize.smartObject", true},  {t, "layer.rasterize.type", false},
      {r, "layer.rasterize.layer", true},        {s, "layer.rasterize.layer", false},
      {r, "layer.combineShapes.unite", true},    {s, "layer.combineShapes.unite", false},
      {r, "layer.layerStyle.clear", true},       {r, "layer.rasterize.vectorMask", true},
      {t, "edit.transform.distort", true},       {r, "edit.transform.distort", false},
      {t, "edit.transform.scale", false},
  };
  for (const auto& c : cases) EXPECT_EQ(off(d, c.layer, c.id), c.disabled) << c.id;
  EXPECT_FALSE(off(d, t, "edit.transform.distort", Facts{PaintTarget::QuickMask}));
  d.layers[0].vector_mask = doc::vector::VectorMask{};
  EXPECT_FALSE(off(d, r, "layer.rasterize.layer"));
  d.layers[0].effects.items.push_back(doc::effects::Effect(doc::effects::DropShadow{}));
  EXPECT_FALSE(off(d, r, "layer.layerStyle.clear"));
  // With no active layer only the document rules apply.
  EXPECT_FALSE(off(d, std::nullopt, "layer.rasterize.type"));
}

TEST(EnableRules, SeveralSelectedLayers) {
  doc::Document d = document();
  d.layers.push_back(raster("r1"));
  d.layers.push_back(raster("r2"));
  d.layers.push_back(text("t"));
  doc::LayerId r1 = d.layers[0].id, r2 = d.layers[1].id, t = d.layers[2].id;
  EXPECT_FALSE(off(d, r1, "layer.rasterize.type", {}, {r1, t}));
  EXPECT_FALSE(off(d, t, "layer.rasterize.type", {}, {r1, t}));
  EXPECT_TRUE(off(d, r1, "layer.rasterize.type", {}, {r1, r2}));
  EXPECT_FALSE(off(d, r1, "layer.createClippingMask", {}, {r1, r2}));

  d.layers[0].mask = doc::LayerMask{};
  d.layers[1].mask = doc::LayerMask{};
  EXPECT_TRUE(off(d, r1, "layer.layerMask.hideAll", {}, {r1, r2}));
  EXPECT_FALSE(off(d, r1, "layer.layerMask.hideAll", {}, {r1, r2, t}));
  EXPECT_FALSE(off(d, r1, "layer.layerMask.hideAll", {}, {r1}));  // one layer: its mask is not looked at
  // Ids that left the document are ignored.
  EXPECT_TRUE(off(d, r1, "layer.rasterize.type", {}, {r1, r2, doc::LayerId{}}));
}

}  // namespace
}  // namespace ui::enable_rules
