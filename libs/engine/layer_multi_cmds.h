// Which layers a multi-layer command acts on: the named layer, else the selected layers, else the
// active one; and of those, the layers a new layer mask can be given to.
#pragma once

#include <vector>

#include "doc/ids.h"
#include "engine/commands.h"

namespace engine::layer_multi_cmds {

// "layer" (an id or a name; null means the active layer), else the selected layers, else the active
// layer, else "no active layer". Ids are not checked against the document here.
Result<std::vector<doc::LayerId>> targets(const Session& s, const Json& params);
// The targets of a mask command. A single target is kept as it is (a Background is turned into a
// normal layer by the command); of several, only those without a pixel mask that are not the
// Background remain, and none remaining is refused.
Result<std::vector<doc::LayerId>> mask_targets(const Session& s, const Json& params);

}  // namespace engine::layer_multi_cmds
