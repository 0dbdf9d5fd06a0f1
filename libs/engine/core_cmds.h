// The run functions of the rows written directly into the command table (documents, tool colours,
// undo and redo, the command list), and the list of command modules that contribute rows.
#pragma once

#include <string_view>
#include <vector>

#include "engine/commands.h"

namespace engine::core_cmds {

// The run function of a core row, or null while the command is not built.
commands::RunFn run_of(std::string_view id);
// The run functions of the generated adjustment rows (null while adjustments are not built).
commands::RunFn new_adjustment_layer_run();
commands::RunFn adjust_pixels_run();
commands::Availability has_adjustable(const Session& s);

using SpecsFn = std::vector<commands::CommandSpec> (*)();
// The `specs` functions of the built command modules, in table order.
std::vector<SpecsFn> module_specs();

// The refusal of `file.new` parameters that are not understood, before anything is created.
std::optional<EngineError> validate_new_params(const Session& s, const Json& params);

}  // namespace engine::core_cmds
