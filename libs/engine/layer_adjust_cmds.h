// Changing the settings of an adjustment layer, as the Properties panel does: keys of the layer's kind
// change those settings and keep the rest, no keys return the kind to its defaults, and the Levels and
// Curves eyedroppers pick their point from the image without the layer.
#pragma once

#include "engine/commands.h"

namespace engine::core_cmds {
// The run function of `layer.setAdjustment`.
Result<Json> set_adjustment(Session& s, const Json& params);
}  // namespace engine::core_cmds
