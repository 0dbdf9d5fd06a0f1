// The preference commands of the command table: prefs.get, prefs.set, prefs.reset and one command
// per section of the Preferences dialog.
#pragma once

#include <vector>

#include "engine/commands.h"

namespace engine::prefs {

Result<Json> prefs_get(Session& s, const Json& params);
Result<Json> prefs_set(Session& s, const Json& params);
Result<Json> prefs_reset(Session& s, const Json& params);
std::vector<commands::CommandSpec> specs();

}  // namespace engine::prefs
