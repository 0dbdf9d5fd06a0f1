// Tool memory: keeps, in the preference `toolOptions`, the tool options that differ from their defaults,
// and merges them back key by key at start so that one unreadable option costs only that option.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "ui/tool_options.h"

namespace ui::tool_memory {

// The value to store: the members of `current`'s JSON form whose values differ from `defaults`' form,
// in key order; null when none differ.
base::json::Value changed(const state::ToolOptions& current, const state::ToolOptions& defaults);

// How many nulls a JSON value holds, nested ones included.
std::size_t nulls(const base::json::Value& v);

// What the application object keeps between frames: the record the stored value was last computed
// from (or the record just restored).
struct Memory {
  std::optional<state::ToolOptions> last;
};

// The per-frame step. `stored` is the preference `toolOptions`; `prefs_revision` is raised when it is
// replaced, which makes the preference runtime write the file. Nothing happens while a pointer button
// is held, so a drag on a slider writes once, on release.
void remember(Memory& memory, const state::ToolOptions& live, bool pointer_held, base::json::Value& stored,
              std::uint64_t& prefs_revision);

// The merge at preference load. Returns the warnings to log under the target "ui::tool_memory".
std::vector<std::string> restore(Memory& memory, state::ToolOptions& live, const base::json::Value& stored);

}  // namespace ui::tool_memory
