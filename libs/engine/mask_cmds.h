// The Layer > Layer Mask commands: reveal all, hide all, reveal the selection and delete the mask, each
// over the target layers in one undo step.
#pragma once

#include <optional>

#include "doc/mask.h"
#include "engine/commands.h"

namespace engine::commands {
// Gives every target layer a copy of `mask` (at the document's depth), or removes their pixel masks
// when none is given; `deselect` drops the selection in the same step.
Result<Json> set_mask_with(Session& s, const Json& params, std::string_view label, std::optional<doc::LayerMask> mask,
                           bool deselect);
}  // namespace engine::commands

namespace engine::mask_cmds {
Result<Json> reveal_all(Session& s, const Json& params);
Result<Json> hide_all(Session& s, const Json& params);
Result<Json> reveal_selection(Session& s, const Json& params);
Result<Json> delete_mask(Session& s, const Json& params);
}  // namespace engine::mask_cmds
