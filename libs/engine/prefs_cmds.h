// The preference commands of the command table: prefs.get, prefs.set, prefs.reset and one command
// per section of the Preferences dialog.
#pragma once

#include <vector>

#include "engine/commands.h"

namespace engine::prefs {

Result<Json> prefs_get(Session& s, const Json& params);
Result<Json> prefs_set(Session& s, const Json& params);
Result<Json> prefs_reset(Session& s, const Json& params);
// Hides, shows and colours menu items; answers the menu customisation.
Result<Json> menus(Session& s, const Json& params);
// Sets the tools left off the tool bar and its order; answers the tool-bar customisation.
Result<Json> toolbar(Session& s, const Json& params);
std::vector<commands::CommandSpec> specs();

}  // namespace engine::prefs
