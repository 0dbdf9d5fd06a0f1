#include "engine/layer_adjust_cmds.h"

#include "doc/document.h"
#include "engine/adjust_params.h"
#include "engine/session.h"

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
    const bool keys = !adjust_params::user_keys(params).as_object().empty();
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
