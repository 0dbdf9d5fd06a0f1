#include "engine/layer_adjust_cmds.h"

#include <algorithm>

#include "doc/document.h"
#include "engine/adjust_params.h"
#include "engine/session.h"

namespace engine::adjust_params {

std::vector<std::string> user_keys(const Json& params) {
  std::vector<std::string> out;
  if (!params.is_object()) return out;
  for (const auto& m : params.as_object()) {
    const std::string& k = m.key;
    if (k == "layer" || k == "channel" || k == "coalesce" || k == "targetChannel" || k.starts_with("__")) continue;
    out.push_back(k);
  }
  std::ranges::sort(out);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

namespace {

// Keeps, along the layer's index path, only what lies below it: in each list the layers under the path's
// entry, and the enclosing groups with their children cut the same way.
void keep_below(std::vector<doc::Layer>& list, const std::vector<std::size_t>& path, std::size_t level) {
  const std::size_t at = path[level];
  if (level + 1 == path.size()) {
    list.resize(at);
    return;
  }
  list.resize(at + 1);
  if (auto* g = list[at].content.group()) keep_below(g->children, path, level + 1);
}

}  // namespace

Result<std::optional<doc::adjust::Adjustment>> layer_eyedropper(const Session& s, doc::LayerId layer,
                                                                 const Json& params) {
  const Json* e = params.is_object() ? params.find("eyedropper") : nullptr;
  if (!e) return std::optional<doc::adjust::Adjustment>{};
  const DocState* st = s.active_doc();
  if (!st) return std::unexpected(EngineError::no_document());
  const doc::Layer* l = st->doc->layer(layer);
  if (!l) return std::unexpected(EngineError::no_such_layer(layer));
  const auto* a = std::get_if<doc::adjust::Adjustment>(&l->content);
  const std::string_view kind = a ? commands::adjustment_kind(*a) : std::string_view{};
  if (kind != "levels" && kind != "curves")
    return std::unexpected(EngineError::message("`eyedropper` applies to Levels and Curves adjustment layers only"));
  // The picker samples what the layer adjusts: the image with this layer and everything above it left out.
  doc::Document below = *st->doc;
  keep_below(below.layers, *st->doc->path_of(layer), 0);
  Session view;
  view.add_document(std::move(below));
  Json rest = params;
  std::erase_if(rest.as_object(), [](const base::json::Member& m) { return m.key == "layer"; });
  return eyedropper_from_params(view, kind, rest);
}

}  // namespace engine::adjust_params

namespace engine::core_cmds {

Result<Json> set_adjustment(Session& s, const Json& params) {
  auto layer = commands::layer_param(s, params);
  if (!layer) return std::unexpected(std::move(layer.error()));
  auto picked = adjust_params::layer_eyedropper(s, *layer, params);
  if (!picked) return std::unexpected(std::move(picked.error()));
  if (!s.active_doc()) return std::unexpected(EngineError::no_document());
  auto r = s.edit("Modify Adjustment", [&](doc::Document& d, std::optional<doc::LayerId>&) -> Result<bool> {
    doc::Layer* l = d.layer_mut(*layer);
    if (!l) return std::unexpected(EngineError::no_such_layer(*layer));
    auto* current = std::get_if<doc::adjust::Adjustment>(&l->content);
    if (!current) return std::unexpected(EngineError::message("not an adjustment layer"));
    if (std::holds_alternative<doc::adjust::Unsupported>(*current))
      return std::unexpected(EngineError::message("this adjustment can't be edited (kept as imported)"));
    if (*picked) {
      *current = std::move(**picked);
      return true;
    }
    const std::string_view kind = commands::adjustment_kind(*current);
    const bool keys = !adjust_params::user_keys(params).empty();
    auto next = keys ? adjust_params::from_params(kind, params, current, d.mode)
                     : adjust_params::from_params(kind, Json::object(), nullptr, d.mode);
    if (!next) return std::unexpected(std::move(next.error()));
    *current = std::move(*next);
    return true;
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return Json(nullptr);
}

}  // namespace engine::core_cmds
