// The few widgets and notices the frame loop draws, in their plainest form: the widget library and its
// themes give them their final look under the same names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ImGuiContext;

namespace ui {
class KelvanorApp;
}

namespace ui::widgets {

bool button(std::string_view label, std::string_view id);
void progress_bar(float fraction);

}  // namespace ui::widgets
