#include "engine/layer_prop_edits.h"

#include <algorithm>

#include "engine/session.h"

namespace engine {

namespace {

Result<doc::Layer*> find(doc::Document& d, doc::LayerId id) {
  doc::Layer* l = d.layer_mut(id);
  if (!l) return std::unexpected(EngineError::no_such_layer(id));
  return l;
}

template <class Body>
Result<void> in_edit(Session& s, std::string_view label, Body&& body) {
  return s.edit(label, [&](doc::Document& d, std::optional<doc::LayerId>&) -> Result<void> { return body(d); });
}

}  // namespace

namespace layer_menu_cmds {

Result<void> transfer_effects(doc::Document& d, const Transfer& t) {
  auto target = find(d, t.target);
  if (!target) return std::unexpected(std::move(target.error()));
  doc::Effects& fx = (*target)->effects;
  fx.psd_raw.reset();
  if (t.mode == TransferMode::All) {
    fx = t.style;
  } else {
    fx.enabled = true;
    for (const auto& e : t.style.items) {
      auto same = std::find_if(fx.items.begin(), fx.items.end(), [&](const auto& have) { return have.index() == e.index(); });
      if (same != fx.items.end())
        *same = e;
      else
        fx.items.push_back(e);
    }
  }
  if (t.copy) return {};
  auto source = find(d, t.source);
  if (!source) return std::unexpected(std::move(source.error()));
  doc::Effects& from = (*source)->effects;
  if (t.mode == TransferMode::All) {
    from = doc::Effects{};
    from.enabled = false;
  } else if (t.index < from.items.size()) {
    from.items.erase(from.items.begin() + static_cast<std::ptrdiff_t>(t.index));
    from.psd_raw.reset();
  }
  return {};
}

Result<void> transfer_effects_in(Session& s, const Transfer& t) {
  return in_edit(s, t.copy ? "Copy Layer Effects" : "Move Layer Effects",
                 [&](doc::Document& d) { return transfer_effects(d, t); });
}

}  // namespace layer_menu_cmds

namespace solid_fill_cmds {

Result<void> set(doc::Document& d, doc::LayerId layer, const color::Color& colour) {
  auto l = find(d, layer);
  if (!l) return std::unexpected(std::move(l.error()));
  (*l)->content = doc::LayerContent(doc::Fill(colour));
  return {};
}

Result<void> set_in(Session& s, doc::LayerId layer, const color::Color& colour) {
  if (const DocState* st = s.active_doc()) {
    const doc::Layer* l = st->doc->layer(layer);
    const auto* fill = l ? std::get_if<doc::Fill>(&l->content) : nullptr;
    const auto* solid = fill ? std::get_if<doc::Fill::Solid>(fill) : nullptr;
    if (solid && *solid == colour) return {};
  }
  return in_edit(s, "Solid Color", [&](doc::Document& d) { return set(d, layer, colour); });
}

}  // namespace solid_fill_cmds

namespace type_spell_cmds {

Result<void> check_spelling(doc::Document& d, doc::LayerId layer, std::size_t, std::size_t, const std::string&) {
  doc::Layer* l = d.layer_mut(layer);
  if (!l || !std::holds_alternative<doc::TextLayer>(l->content)) return {};
  // Replacing text keeps its style runs only together with laying the text out again, which comes with
  // the text engine; changing the text without its rendering would show stale pixels.
  return std::unexpected(EngineError::message("replacing text in a type layer is not available in this build"));
}

Result<void> check_spelling_in(Session& s, doc::LayerId layer, std::size_t start, std::size_t end,
                               const std::string& replacement) {
  return in_edit(s, "Check Spelling", [&](doc::Document& d) { return check_spelling(d, layer, start, end, replacement); });
}

}  // namespace type_spell_cmds

namespace layer_label_cmds {

Result<void> set_label(doc::Document& d, const std::vector<std::pair<std::vector<std::size_t>, doc::LayerId>>& layers,
                       doc::LabelColor label) {
  for (const auto& [path, id] : layers) {
    std::vector<doc::Layer>* list = &d.layers;
    doc::Layer* at = nullptr;
    for (std::size_t step : path) {
      if (!list || step >= list->size()) return std::unexpected(EngineError::no_such_layer(id));
      at = &(*list)[step];
      auto* g = at->content.group();
      list = g ? &g->children : nullptr;
    }
    if (!at) return std::unexpected(EngineError::no_such_layer(id));
    at->label = label;
  }
  return {};
}

Result<void> set_label_in(Session& s, const std::vector<std::pair<std::vector<std::size_t>, doc::LayerId>>& layers,
                          doc::LabelColor label) {
  return in_edit(s, "Layer Color", [&](doc::Document& d) { return set_label(d, layers, label); });
}

}  // namespace layer_label_cmds

namespace layer_mask_props_cmds {

Result<void> edit(doc::Document& d, doc::LayerId layer, float density, float feather) {
  auto l = find(d, layer);
  if (!l) return std::unexpected(std::move(l.error()));
  if (!(*l)->mask)
    return std::unexpected(EngineError::invalid_params("layer.layerMask.edit", "the target layer has no pixel mask"));
  (*l)->mask->density = density;
  (*l)->mask->feather = feather;
  return {};
}

Result<void> edit_in(Session& s, doc::LayerId layer, float density, float feather) {
  if (const DocState* st = s.active_doc()) {
    const doc::Layer* l = st->doc->layer(layer);
    if (l && l->mask && l->mask->density == density && l->mask->feather == feather) return {};
  }
  return in_edit(s, "Edit Layer Mask", [&](doc::Document& d) { return edit(d, layer, density, feather); });
}

}  // namespace layer_mask_props_cmds

namespace warp_cmds {

Result<void> set_warp(doc::Document& d, doc::LayerId layer, const geom::warp::Warp& warp) {
  doc::Layer* l = d.layer_mut(layer);
  auto* smart = l ? std::get_if<doc::SmartObject>(&l->content) : nullptr;
  if (!smart) return {};
  smart->warp = warp;
  // The warped rendering comes from the smart-object renderer; a new warp over the old pixels would
  // show a result that is not there.
  return std::unexpected(EngineError::message("rendering a warped smart object is not available in this build"));
}

Result<void> grid(Session& s, doc::LayerId layer, const geom::warp::Warp& warp) {
  return in_edit(s, "Warp Grid", [&](doc::Document& d) { return set_warp(d, layer, warp); });
}

Result<void> split(Session& s, doc::LayerId layer, const geom::warp::Warp& warp, bool removing) {
  return in_edit(s, removing ? "Remove Warp Split" : "Split Warp", [&](doc::Document& d) { return set_warp(d, layer, warp); });
}

}  // namespace warp_cmds

}  // namespace engine
