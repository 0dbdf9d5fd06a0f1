// Keeps a text selection drag in a single-line text edit on its line: while a pointer button is held
// inside the focused single-line edit, the vertical position of incoming pointer events is pinned to
// the edit's first line, however the hand wanders.
//
// The toolkit version we use has no input hooks: the state is decided by an end-of-frame context hook,
// and the input path calls `rewrite` on the next frame's event list before feeding the toolkit.
#pragma once

#include <optional>
#include <string_view>

#include "ui/input.h"
#include "ui/widgets/response.h"

struct ImGuiContext;

namespace ui::single_line_drag {

inline constexpr std::string_view kName = "Razo Квелмо single-line text drag";

struct SingleLineDrag {
  bool active = false;
  float y = 0;  // the pinned vertical position in points
};

// The pinned position for an edit rectangle and a row height, or none when the edit is not a
// single-line one (taller than two rows) or the sizes are unusable.
std::optional<float> pinned_y(const widgets::Rect& edit, float row_height);

// Adds the end-of-frame hook to the context once; later calls do nothing.
void install(ImGuiContext* ctx);
// The state decided at the end of the context's last frame.
SingleLineDrag state(const ImGuiContext* ctx);
// Decides the state from the context as it stands (the hook calls this at the end of every frame).
void end_pass(ImGuiContext* ctx);
// Pins the vertical position of every pointer move and pointer button event while active.
void rewrite(const ImGuiContext* ctx, input::RawInput& raw);

}  // namespace ui::single_line_drag
