#include "ui/enable_rules.h"

#include <algorithm>
#include <array>

#include "engine/session.h"

namespace ui::enable_rules {

namespace {

using doc::Layer;

bool is_transform(std::string_view id) {
  return id == "edit.freeTransform" || (id.starts_with("edit.transform.") && id != "edit.transform.again");
}

bool has_style(const Layer& l) { return !l.effects.items.empty(); }

template <class T>
bool holds(const Layer& l) {
  return std::holds_alternative<T>(l.content);
}

bool is_raster(const Layer& l) { return holds<doc::LayerContent::Raster>(l); }
bool is_text(const Layer& l) { return holds<doc::LayerContent::Text>(l); }
bool is_shape(const Layer& l) { return holds<doc::LayerContent::Shape>(l); }

// The document's only top-level layer when it is a locked, unclipped raster layer: the background.
const Layer* lone_background(const doc::Document& d) {
  if (d.layers.size() != 1) return nullptr;
  const Layer& l = d.layers[0];
  if (!is_raster(l) || !l.locks.transparency || !l.locks.position || l.clipped) return nullptr;
  return &l;
}

bool any_hidden(const std::vector<Layer>& layers) {
  for (const Layer& l : layers) {
    if (!l.visible) return true;
    if (const auto* g = l.content.group(); g && any_hidden(g->children)) return true;
  }
  return false;
}

bool one_of(std::string_view id, std::initializer_list<std::string_view> ids) {
  // Lengths first: most ids differ in length, which is cheaper to tell than their text.
  for (std::string_view c : ids)
    if (c.size() == id.size() && c == id) return true;
  return false;
}

// The rules that look at the layer itself; none when they do not decide.
std::optional<bool> layer_rules(const Layer& l, std::string_view id, bool (*can_bake)(const Layer&)) {
  if (one_of(id, {"layer.rasterize.type", "layer.rasterize.rasterizeType"})) return !is_text(l);
  if (one_of(id, {"layer.rasterize.shape", "layer.rasterize.rasterizeShape"})) return !is_shape(l);
  if (id == "layer.rasterize.fillContent") return !holds<doc::LayerContent::Fill>(l);
  if (id == "layer.rasterize.smartObject") return !holds<doc::LayerContent::Smart>(l);
  if (id == "layer.rasterize.layer")
    return !l.vector_mask && (is_raster(l) || holds<doc::LayerContent::Group>(l) ||
                              holds<doc::LayerContent::Adjustment>(l));
  if (id == "layer.rasterize.vectorMask") return !l.vector_mask;
  if (id == "layer.rasterize.layerStyle") return !(can_bake ? can_bake(l) : has_style(l));
  if (one_of(id, {"layer.layerStyle.clear", "layer.layerStyle.copyLayerStyle"})) return !has_style(l);
  return std::nullopt;
}

}  // namespace

std::optional<SelectionMode> selection_targets(std::string_view id) {
  if (one_of(id, {"layer.rasterize.type", "layer.rasterize.layer", "layer.rasterize.shape",
                  "layer.rasterize.layerStyle", "layer.rasterize.fillContent", "layer.rasterize.smartObject",
                  "layer.layerStyle.clear", "layer.layerStyle.pasteLayerStyle", "layer.releaseClippingMask"}))
    return SelectionMode::Any;
  if (id == "layer.createClippingMask") return SelectionMode::AnyButFirst;
  if (one_of(id, {"layer.layerMask.hideAll", "layer.layerMask.revealAll", "layer.layerMask.hideSelection",
                  "layer.layerMask.revealSelection"}))
    return SelectionMode::AnyWithoutMask;
  return std::nullopt;
}

bool disabled_for(const doc::Document& d, const Layer* layer, std::string_view id,
                  bool (*can_bake)(const Layer&)) {
  const Layer* background = lone_background(d);
  if (background && one_of(id, {"layer.mergeLayers", "layer.mergeVisible", "layer.flattenImage",
                                "layer.rasterize.allLayers"}))
    return true;
  if (id == "layer.delete.hiddenLayers") return !any_hidden(d.layers);
  if (!layer) return false;
  bool skip_to_last = false;
  if (background && background->id == layer->id) {
    if (id.starts_with("layer.layerMask.") || id.starts_with("layer.vectorMask.")) return true;
    if (id.starts_with("layer.arrange.") || id.starts_with("layer.matting.")) return true;
    if (id.starts_with("layer.layerStyle.")) {
      if (one_of(id, {"layer.layerStyle.globalLight", "layer.layerStyle.hideAllEffects"}))
        skip_to_last = true;
      else if (id == "layer.layerStyle.copyLayerStyle")
        return !has_style(*layer);
      else
        return true;
    }
    if (!skip_to_last) {
      if (!d.selection && is_transform(id)) return true;
      if (one_of(id, {"layer.mergeDown", "layer.lockLayers", "layer.maskAllObjects", "layer.createClippingMask",
                      "layer.releaseClippingMask", "edit.puppetWarp", "edit.perspectiveWarp",
                      "edit.contentAwareScale"}))
        return true;
    }
  }
  if (!skip_to_last)
    if (auto r = layer_rules(*layer, id, can_bake)) return *r;
  if (id.starts_with("layer.combineShapes.")) return !is_shape(*layer);
  return false;
}

bool disabled_for_selection(const doc::Document& d, std::span<const doc::LayerId> selected,
                            std::optional<doc::LayerId> active, std::string_view id,
                            bool (*can_bake)(const Layer&)) {
  auto mode = selection_targets(id);
  const Layer* active_layer = active ? d.layer(*active) : nullptr;
  if (selected.size() < 2 || !mode) return disabled_for(d, active_layer, id, can_bake);
  bool first = true;
  for (doc::LayerId sid : selected) {
    const Layer* l = d.layer(sid);
    if (!l) continue;
    if (*mode == SelectionMode::AnyButFirst && first) {
      first = false;
      continue;
    }
    first = false;
    if (disabled_for(d, l, id, can_bake)) continue;
    if (*mode == SelectionMode::AnyWithoutMask && l->mask) continue;
    return false;
  }
  return true;
}

bool disabled(const doc::Document& d, std::optional<doc::LayerId> active, std::span<const doc::LayerId> selected,
              const Facts& facts, std::string_view id) {
  const Layer* layer = active ? d.layer(*active) : nullptr;
  if (is_transform(id)) {
    if (facts.path_transform) return false;
    if (facts.paint_target == PaintTarget::QuickMask || facts.paint_target == PaintTarget::Channel) return false;
  }
  // Distorting a text layer's own content would need it rasterised first; with a mask target the
  // transform acts on the mask's surface instead, and the rule goes on.
  if (layer && is_text(*layer) && facts.paint_target == PaintTarget::Pixels &&
      one_of(id, {"edit.transform.distort", "edit.transform.perspective", "edit.transform.removeWarpSplit",
                  "edit.transform.splitWarpCrosswise", "edit.transform.splitWarpVertically",
                  "edit.transform.splitWarpHorizontally"}))
    return true;
  if (selection_targets(id)) return disabled_for_selection(d, selected, layer ? active : std::nullopt, id, facts.can_bake);
  return disabled_for(d, layer, id, facts.can_bake);
}

bool disabled(const engine::Session& session, const Facts& facts, std::string_view id) {
  const engine::DocState* state = session.active_doc();
  if (!state || !state->doc) return false;
  auto selected = state->selected_layers();
  return disabled(*state->doc, state->active, selected, facts, id);
}

}  // namespace ui::enable_rules
