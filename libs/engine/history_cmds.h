// The commands on the undo history and on named snapshots of the active document: undo, redo,
// deleting states, a new document from a state, snapshots, and jumping to any state in one step.
#pragma once

#include <vector>

#include "engine/availability.h"
#include "engine/commands.h"

namespace engine::history_cmds {

Result<Json> undo_run(Session& s, const Json& params);
Result<Json> redo_run(Session& s, const Json& params);
commands::Availability can_delete(const Session& s);
// `EngineError::InvalidParams` with "no snapshot {id}".
EngineError no_snapshot(std::string_view command, std::uint64_t id);

std::vector<commands::CommandSpec> specs();

}  // namespace engine::history_cmds

namespace engine::history_select_cmds {

commands::Availability can_select(const Session& s);
Result<Json> select_state(Session& s, const Json& params);
std::vector<commands::CommandSpec> specs();

}  // namespace engine::history_select_cmds
