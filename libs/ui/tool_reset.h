// Putting tools back to their defaults: Reset All Tools with its confirmation dialog, and Reset Tool
// for the current tool.
#pragma once

#include <expected>
#include <string>

#include "base/json.h"
#include "ui/state.h"

namespace engine {
class Session;
}

namespace ui::tool_reset {

// The confirmation dialog's form.
base::json::Object confirmation_form();
// Whether the dialog host should hand a dialog with this form to this module.
bool owns(const base::json::Object& form);
// The dialog body's question, in the current language.
std::string_view body_text();

// Every tool's options to their defaults and the selection mode to 0. The session brush is reset
// separately (reset_session_brush).
void reset_all(state::UiState& ui);
// The dialog's OK: reset_all, answering {"reset": "all"}.
base::json::Value confirm(state::UiState& ui);

// "tool.resetAll": resets at once with {"confirmed": true}; otherwise answers the open confirmation
// dialog, or opens one, with {"dialog": id, "confirmationPending": true}.
base::json::Value reset_all_command(state::UiState& ui, const base::json::Value& params);
// "tool.reset": restores the current tool's options (and the selection mode for the selection tools),
// answering {"reset": the tool's label}.
base::json::Value reset_tool_command(state::UiState& ui);

// Whether Reset Tool also resets the session brush for this tool.
bool resets_brush(state::Tool tool);
// Whether Reset Tool sets the selection mode back to 0 for this tool.
bool is_selection_tool(state::Tool tool);

// The session's current brush back to its defaults. The session keeps no current brush yet, so this
// answers that the brush is not available instead of pretending to succeed.
std::expected<void, std::string> reset_session_brush(engine::Session& session);

}  // namespace ui::tool_reset
