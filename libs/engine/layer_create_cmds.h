// The layer creation, duplication and deletion rows of the core table: a new empty group, a copy of a
// layer (in the same document or in a new one) and the deletion of a layer, each one undo step.
#pragma once

#include "engine/commands.h"

namespace engine::core_cmds {

Result<Json> new_group(Session& s, const Json& params);
Result<Json> delete_layer(Session& s, const Json& params);

}  // namespace engine::core_cmds
