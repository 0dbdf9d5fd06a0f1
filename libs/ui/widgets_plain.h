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

namespace ui::notices {

enum class Kind : std::uint8_t { Plain = 0, Error = 1 };
struct Notice {
  std::uint64_t id = 0;
  Kind kind = Kind::Plain;
  std::string message;
  std::vector<std::string> details;
};
std::uint64_t post(KelvanorApp& app, Kind kind, std::string message, std::vector<std::string> details = {});
// The warnings of an open or save under its status text, as one plain notice (none without warnings).
void io_warnings(KelvanorApp& app, std::string message, const std::vector<std::string>& warnings);
void show(KelvanorApp& app, ImGuiContext* ctx);

}  // namespace ui::notices
