#include "engine/fill_layer_cmds.h"

#include <cmath>

#include "doc/document.h"
#include "engine/session.h"
#include "engine/target_access.h"

namespace engine::layer_style {

doc::effects::GradientStyle gradient_style(std::string_view name) {
  std::string lower(name);
  for (auto& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  using G = doc::effects::GradientStyle;
  if (lower == "radial") return G::Radial;
  if (lower == "angle") return G::Angle;
  if (lower == "reflected") return G::Reflected;
  if (lower == "diamond") return G::Diamond;
  return G::Linear;
}

}  // namespace engine::layer_style

namespace engine::fill_layer_cmds {

namespace {

color::Color colour(const std::array<float, 4>& c) { return color::Color::rgb(c[0], c[1], c[2], c[3]); }

// One step adding a fill layer named from `base` above the active layer, masked by the path or the
// selection; {"layer": id}.
Result<Json> add_fill_layer(Session& s, const Json& params, std::string_view command, std::string_view base,
                            std::string_view label, const doc::Fill& fill) {
  if (!s.active_doc()) return std::unexpected(EngineError::no_document());
  auto r = s.edit(label, [&](doc::Document& d, std::optional<doc::LayerId>& active) -> Result<doc::LayerId> {
    auto layer = doc::Layer::new_(d.next_layer_name(base), fill.in_mode(d.mode));
    if (auto masked = commands::mask_new_layer(d, layer, params, command); !masked)
      return std::unexpected(std::move(masked.error()));
    doc::LayerId id = d.insert_above(active, std::move(layer));
    active = id;
    return id;
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return object({{"layer", Json(r->value)}});
}

}  // namespace

Result<Json> new_solid_color(Session& s, const Json& params) {
  const doc::Fill fill{colour(commands::color_param(params, "color", s.tools.foreground))};
  return add_fill_layer(s, params, "layer.newFillLayer.solidColor", "Color Fill", "New Color Fill Layer", fill);
}

Result<Json> new_gradient(Session& s, const Json& params) {
  doc::FillGradient g;
  g.stops = {{0.0f, colour(commands::color_param(params, "from", s.tools.foreground))},
             {1.0f, colour(commands::color_param(params, "to", s.tools.background))}};
  g.angle = 90;
  if (const Json* a = params.is_object() ? params.find("angle") : nullptr; a && a->is_number()) {
    const double deg = a->as_double();
    // A float beyond the 32-bit range keeps the default rather than becoming infinite.
    if (std::isfinite(deg) && std::fabs(deg) <= 3.4e38) g.angle = static_cast<float>(deg);
  }
  g.scale = 1;
  if (const Json* st = params.is_object() ? params.find("style") : nullptr; st && st->is_string())
    g.style = layer_style::gradient_style(st->as_string());
  if (const Json* rv = params.is_object() ? params.find("reverse") : nullptr; rv && rv->is_bool()) g.reverse = rv->as_bool();
  g.dither = false;
  g.align = true;
  return add_fill_layer(s, params, "layer.newFillLayer.gradient", "Gradient Fill", "New Gradient Fill Layer",
                        doc::Fill{std::move(g)});
}

}  // namespace engine::fill_layer_cmds
