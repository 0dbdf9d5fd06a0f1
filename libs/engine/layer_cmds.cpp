// New layers and fills of the core table: a new empty pixel layer above or below the active one, and
// filling the selected area of the target with a colour.
#include <algorithm>

#include <fmt/format.h>

#include "doc/document.h"
#include "engine/fill_cmds.h"
#include "engine/select_cmds.h"
#include "engine/session.h"

namespace engine::core_cmds {

Result<Json> new_layer(Session& s, const Json& params);
Result<Json> edit_fill(Session& s, const Json& params);

namespace {
const Json* member(const Json& p, std::string_view key) { return p.is_object() ? p.find(key) : nullptr; }
}  // namespace

Result<Json> new_layer(Session& s, const Json& params) {
  std::optional<std::string> name;
  if (const Json* v = member(params, "name"); v && !v->is_null()) {
    if (!v->is_string()) return std::unexpected(EngineError::message("`name` must be a string"));
    name = v->as_string();
  }
  float opacity = 1;
  if (const Json* v = member(params, "opacity"); v && !v->is_null()) {
    if (!v->is_number() || !(v->as_double() >= 0 && v->as_double() <= 1))
      return std::unexpected(EngineError::message("`opacity` must be a number from 0 to 1"));
    opacity = static_cast<float>(v->as_double());
  }
  auto mode = color::blend::BlendMode::Normal;
  if (const Json* v = member(params, "mode"); v && !v->is_null()) {
    auto m = v->is_string() ? commands::blend_from_str(v->as_string()) : std::nullopt;
    if (!m) return std::unexpected(EngineError::message("`mode` must be a blend mode name"));
    mode = *m;
  }
  bool below = false;
  if (const Json* v = member(params, "position"); v && !v->is_null()) {
    if (!v->is_string() || (v->as_string() != "above" && v->as_string() != "below"))
      return std::unexpected(EngineError::message("`position` must be above or below"));
    below = v->as_string() == "below";
  }
  doc::LabelColor label;
  if (const Json* v = member(params, "color"); v && v->is_string())
    if (auto l = doc::LabelColor::from_id(v->as_string())) label = *l;
  // Filling with a mode's neutral colour and joining a clipping group need the layer commands' own
  // routines, which this build lacks.
  if (const Json* v = member(params, "fillNeutral"); v && v->is_bool() && v->as_bool())
    return std::unexpected(EngineError::message("filling a new layer with a neutral colour is not available in this build"));
  if (const Json* v = member(params, "clipToPrevious"); v && v->is_bool() && v->as_bool())
    return std::unexpected(EngineError::message("clipping a new layer is not available in this build"));
  auto r = s.edit("New Layer", [&](doc::Document& d, std::optional<doc::LayerId>& active) -> Result<doc::LayerId> {
    auto layer = doc::Layer::raster(name.value_or(d.next_layer_name("Layer")), color::PixelFormat{d.mode, d.depth, true});
    layer.opacity = opacity;
    layer.blend = mode;
    layer.label = label;
    // Nothing goes under the Background layer.
    bool under = below && active && !commands::is_background(d, *active);
    doc::LayerId id = under ? d.insert_below(active, std::move(layer)) : d.insert_above(active, std::move(layer));
    active = id;
    return id;
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return object({{"layer", Json(r->value)}});
}

Result<Json> edit_fill(Session& s, const Json& params) {
  constexpr std::string_view id = "edit.fill";
  const Json* c = member(params, "contents");
  std::string contents = c && c->is_string() ? c->as_string() : std::string("color");
  std::array<float, 4> colour;
  if (contents == "foreground") colour = s.tools.foreground;
  else if (contents == "background") colour = s.tools.background;
  else if (contents == "black") colour = {0, 0, 0, 1};
  else if (contents == "gray") colour = {0.5f, 0.5f, 0.5f, 1};
  else if (contents == "white") colour = {1, 1, 1, 1};
  else if (contents == "color") colour = commands::color_param(params, "color", s.tools.foreground);
  else if (contents == "pattern" || contents == "history" || contents == "contentAware")
    return std::unexpected(EngineError::message(fmt::format("filling with {} is not available in this build", contents)));
  else
    return std::unexpected(commands::bad(id, fmt::format("unknown `contents` \"{}\"", contents)));
  fill_cmds::BlendOptions o;
  if (const Json* v = member(params, "mode"); v && v->is_string()) {
    auto m = commands::blend_from_str(v->as_string());
    if (!m) return std::unexpected(commands::bad(id, fmt::format("unknown blend mode `{}`", v->as_string())));
    o.mode = *m;
  }
  if (const Json* v = member(params, "opacity"); v && v->is_number())
    o.opacity = static_cast<float>(std::clamp(v->as_double(), 0.0, 100.0) / 100.0);
  if (const Json* v = member(params, "preserveTransparency"); v && v->is_bool()) o.preserve_transparency = v->as_bool();
  const Json* target = member(params, "target");
  if (target && !target->is_null() && !(target->is_string() && (target->as_string() == "pixels" || target->as_string() == "mask")))
    return std::unexpected(EngineError::message("filling a channel is not available in this build"));
  DocState* st = s.active_doc();
  if (!st || !st->active) return std::unexpected(EngineError::message("no active layer"));
  doc::LayerId layer = *st->active;
  auto r = s.edit("Fill", [&](doc::Document& d, std::optional<doc::LayerId>&) -> Result<void> {
    auto surface = commands::paint_surface(d, layer, params);
    if (!surface) return std::unexpected(std::move(surface.error()));
    geom::Rect canvas{0, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(d.width, INT32_MAX)),
                      static_cast<std::int32_t>(std::min<std::uint32_t>(d.height, INT32_MAX))};
    geom::Rect area = d.selection ? geom::Rect::intersect(d.selection->content_bounds(), canvas) : canvas;
    if (area.is_empty()) return {};
    auto painted = fill_cmds::blend_into(**surface, area, fill_cmds::InkRgba{colour},
                                         d.selection ? &*d.selection : nullptr, o, commands::cmyk_space(d));
    if (!painted) return painted;
    (*surface)->prune();
    return {};
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return Json(nullptr);
}

}  // namespace engine::core_cmds
