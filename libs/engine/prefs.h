// Preference and shortcut texts of the engine: the canonical form of keyboard shortcuts that every
// stored, compared or imported shortcut passes through.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/prefs_model.h"

namespace engine::prefs {

// The canonical text of a shortcut ("cmd+shift+n" gives "Cmd+Shift+N"): modifiers Cmd, Ctrl, Alt,
// Shift, each at most once and in that order, then one key name, joined by "+"; none when the text is
// not a shortcut. Canonical texts come back unchanged.
std::optional<std::string> normalize_shortcut(std::string_view text);

}  // namespace engine::prefs
