// What the widgets would announce to assistive technology. The toolkit version we use has no
// accessibility output, so the widgets of the current frame are kept in a log that tests read.
#pragma once

#include <string>
#include <vector>

struct ImGuiContext;

namespace ui::widgets {

enum class AccessKind : unsigned char { Button, Slider, Label };

struct AccessEntry {
  AccessKind kind = AccessKind::Button;
  std::string name;
  bool enabled = true;
  bool operator==(const AccessEntry&) const = default;
};

// Adds an entry for the current frame of the current context; entries of earlier frames are dropped.
void announce(AccessEntry entry);
// The entries of the context's current (or last) frame, in drawing order.
std::vector<AccessEntry> access_log(const ImGuiContext* ctx);

}  // namespace ui::widgets
