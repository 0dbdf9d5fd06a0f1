// New fill layers by command: a solid colour or a two-colour gradient above the active layer, masked by
// a path (as a vector mask) or by the selection.
#pragma once

#include <optional>
#include <string_view>

#include "doc/effects.h"
#include "engine/commands.h"

namespace engine::layer_style {
// "radial", "angle", "reflected" or "diamond" in any letter case; any other text is linear.
doc::effects::GradientStyle gradient_style(std::string_view name);
}  // namespace engine::layer_style

namespace engine::fill_layer_cmds {

Result<Json> new_solid_color(Session& s, const Json& params);
Result<Json> new_gradient(Session& s, const Json& params);

}  // namespace engine::fill_layer_cmds
