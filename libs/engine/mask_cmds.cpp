#include "engine/mask_cmds.h"

#include "doc/document.h"
#include "engine/layer_multi_cmds.h"
#include "engine/select_cmds.h"
#include "engine/target_access.h"
#include "engine/session.h"

namespace engine::commands {

Result<Json> set_mask_with(Session& s, const Json& params, std::string_view label, std::optional<doc::LayerMask> mask,
                           bool deselect) {
  std::vector<doc::LayerId> targets;
  if (mask) {
    auto t = layer_multi_cmds::mask_targets(s, params);
    if (!t) return std::unexpected(std::move(t.error()));
    targets = std::move(*t);
  } else {
    auto e = explicit_layer(s, params);
    if (!e) return std::unexpected(std::move(e.error()));
    if (*e) targets.push_back(**e);
    else if (const DocState* st = s.active_doc(); st && st->active) targets.push_back(*st->active);
    else return std::unexpected(EngineError::message("no active layer"));
  }
  if (!s.active_doc()) return std::unexpected(EngineError::no_document());
  auto r = s.edit(label, [&](doc::Document& d, std::optional<doc::LayerId>&) -> Result<void> {
    std::optional<doc::LayerMask> m;
    if (mask) {
      auto converted = mask_at_depth(*mask, d.depth);
      if (!converted) return std::unexpected(std::move(converted.error()));
      m = std::move(*converted);
    }
    for (auto id : targets) {
      if (m && is_background(d, id)) {
        doc::Layer& bg = d.layers.front();
        bg.name = "Layer 0";
        bg.locks.transparency = false;
        bg.locks.position = false;
      }
      doc::Layer* l = d.layer_mut(id);
      if (!l) return std::unexpected(EngineError::no_such_layer(id));
      l->mask = m;
    }
    if (deselect) d.selection.reset();
    return {};
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return Json(nullptr);
}

}  // namespace engine::commands

namespace engine::mask_cmds {

Result<Json> reveal_all(Session& s, const Json& params) {
  return commands::set_mask_with(s, params, "Add Layer Mask", doc::LayerMask::reveal_all(), false);
}
Result<Json> hide_all(Session& s, const Json& params) {
  return commands::set_mask_with(s, params, "Add Layer Mask", doc::LayerMask::hide_all(), false);
}
Result<Json> reveal_selection(Session& s, const Json& params) {
  const DocState* st = s.active_doc();
  if (!st || !st->doc->selection) return std::unexpected(EngineError::message("no selection"));
  doc::LayerMask mask = doc::LayerMask::reveal_all();
  mask.surface = *st->doc->selection;
  return commands::set_mask_with(s, params, "Add Layer Mask", std::move(mask), true);
}
Result<Json> delete_mask(Session& s, const Json& params) {
  return commands::set_mask_with(s, params, "Delete Layer Mask", std::nullopt, false);
}

}  // namespace engine::mask_cmds
