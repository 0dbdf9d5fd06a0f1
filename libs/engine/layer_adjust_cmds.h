// Changing the settings of an adjustment layer, as the Properties panel does: keys of the layer's kind
// change those settings and keep the rest, no keys return the kind to its defaults, and the Levels and
// Curves eyedroppers sample the image below the layer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "doc/adjust.h"
#include "doc/ids.h"
#include "engine/commands.h"

namespace engine::adjust_params {

// The sorted parameter keys that belong to an adjustment: all but "layer", "channel", "coalesce",
// "targetChannel" and keys beginning with "__".
std::vector<std::string> user_keys(const Json& params);
// None without an "eyedropper" parameter; else the Levels or Curves adjustment of the parameters with
// the picked point, the colour sampled from the image below the adjustment layer.
Result<std::optional<doc::adjust::Adjustment>> layer_eyedropper(const Session& s, doc::LayerId layer,
                                                                 const Json& params);

}  // namespace engine::adjust_params

namespace engine::core_cmds {
// The run function of `layer.setAdjustment`.
Result<Json> set_adjustment(Session& s, const Json& params);
}  // namespace engine::core_cmds
