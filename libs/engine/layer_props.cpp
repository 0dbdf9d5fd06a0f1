// The layer properties command: name, visibility, opacities, blend mode, clipping flag, locks and the
// colour channels that blend, changed in one undo step.
#include <fmt/format.h>

#include "doc/document.h"
#include "engine/select_cmds.h"
#include "engine/session.h"

namespace engine::core_cmds {

Result<Json> layer_set_props(Session& s, const Json& params);

namespace {

constexpr std::string_view kId = "layer.setProps";

Result<std::optional<float>> fraction(const Json& params, std::string_view key) {
  const Json* v = params.is_object() ? params.find(key) : nullptr;
  if (!v) return std::optional<float>{};
  if (!v->is_number() || !(v->as_double() >= 0 && v->as_double() <= 1))
    return std::unexpected(commands::bad(
        kId, fmt::format("{} must be a number in 0..1 (1 = 100 %), got {}", key, base::json::to_string(*v))));
  return std::optional<float>(static_cast<float>(v->as_double()));
}

}  // namespace

Result<Json> layer_set_props(Session& s, const Json& params) {
  auto explicit_layer = commands::explicit_layer(s, params);
  if (!explicit_layer) return std::unexpected(std::move(explicit_layer.error()));
  std::optional<doc::LayerId> id = *explicit_layer;
  if (!id && s.active_doc()) id = s.active_doc()->active;
  if (!id) return std::unexpected(EngineError::message("no active layer"));
  auto opacity = fraction(params, "opacity");
  if (!opacity) return std::unexpected(std::move(opacity.error()));
  auto fill = fraction(params, "fill");
  if (!fill) return std::unexpected(std::move(fill.error()));
  bool visibility_only = params.is_object() && params.find("visible");
  if (params.is_object())
    for (const auto& m : params.as_object())
      if (m.key != "visible" && m.key != "layer" && m.key != "coalesce") visibility_only = false;
  if (!s.active_doc()) return std::unexpected(EngineError::no_document());
  auto get = [&](std::string_view key) -> const Json* { return params.is_object() ? params.find(key) : nullptr; };

  auto r = s.edit(visibility_only ? "Layer Visibility" : "Layer Properties",
                  [&](doc::Document& d, std::optional<doc::LayerId>&) -> Result<void> {
    std::optional<color::blend::BlendMode> blend;
    const Json* b = get("blend");
    if (b && b->is_string()) {
      blend = commands::blend_from_str(b->as_string());
      if (!blend) return std::unexpected(commands::bad(kId, fmt::format("unknown blend mode `{}`", b->as_string())));
    }
    bool loses_background = (*opacity && **opacity < 1) || (*fill && **fill < 1) ||
                             (blend && *blend != color::blend::BlendMode::Normal);
    if (loses_background && commands::is_background(d, *id)) {
      doc::Layer& bg = d.layers.front();
      bg.name = "Layer 0";
      bg.locks.transparency = false;
      bg.locks.position = false;
    }
    doc::Layer* l = d.layer_mut(*id);
    if (!l) return std::unexpected(EngineError::no_such_layer(*id));
    if (const Json* v = get("name"); v && v->is_string()) l->name = v->as_string();
    if (const Json* v = get("visible"); v && v->is_bool()) l->visible = v->as_bool();
    if (*opacity) l->opacity = **opacity;
    if (*fill) l->fill_opacity = **fill;
    if (blend) l->blend = *blend;
    if (const Json* v = get("clipped"); v && v->is_bool()) l->clipped = v->as_bool();
    if (const Json* v = get("locked"); v && v->is_bool()) l->locks.all = v->as_bool();
    if (const Json* v = get("channels"); v && v->is_array()) {
      std::uint32_t mask = 0;
      const auto& a = v->as_array();
      for (std::size_t i = 0; i < a.size() && i < 32; ++i)
        if (a[i].is_bool() && !a[i].as_bool()) mask |= std::uint32_t{1} << i;
      l->excluded_channels = mask;
    }
    if (const Json* v = get("locks"); v && v->is_object()) {
      // Members are kept in key order: all, artboard, pixels, position, transparency.
      for (const auto& m : v->as_object()) {
        bool on = m.value.is_bool() && m.value.as_bool();
        if (m.key == "all") l->locks.all = on;
        else if (m.key == "artboard") l->locks.artboard = on;
        else if (m.key == "position") l->locks.position = on;
        else if (m.key == "pixels") {
          l->locks.pixels = on;
          if (on) l->locks.transparency = false;
        } else if (m.key == "transparency") {
          l->locks.transparency = on && !l->locks.pixels;
        } else {
          return std::unexpected(commands::bad(kId, fmt::format("unknown lock `{}`", m.key)));
        }
      }
    }
    return {};
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return Json(nullptr);
}

}  // namespace engine::core_cmds
