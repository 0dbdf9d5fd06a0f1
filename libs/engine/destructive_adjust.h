// Applying an adjustment permanently, as one undo step, to the active layer's mask, an alpha channel or
// the Quick Mask, or the active layer's pixels, through the selection when there is one.
#pragma once

#include <string_view>

#include "doc/adjust.h"
#include "engine/commands.h"

namespace engine::commands {

// The route comes from "target": "mask" adjusts the active layer's pixel mask (locks are not tested), an
// alpha channel or "quickMask" that channel, anything else the active layer's pixels (in the document's
// colour mode). The "layer" parameter is not read: the active layer is always the one adjusted.
Result<Json> destructive_adjust(Session& s, std::string_view label, doc::adjust::Adjustment adjustment,
                                const Json& params);

}  // namespace engine::commands

namespace engine::adjust_cmds {
// Image > Adjustments > Desaturate: saturation -100 on the active layer's pixels, whatever is passed.
Result<Json> desaturate(Session& s, const Json& params);
}  // namespace engine::adjust_cmds
