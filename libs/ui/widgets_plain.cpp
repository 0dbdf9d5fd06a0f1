#include "ui/widgets_plain.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "ui/app.h"
#include "ui/i18n/catalog.h"

namespace ui::widgets {

bool button(std::string_view label, std::string_view id) {
  std::string text = fmt::format("{}##{}", label, id);
  return ImGui::Button(text.c_str());
}

void progress_bar(float fraction) {
  float f = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
  ImGui::ProgressBar(f, ImVec2(-1, 0));
}

}  // namespace ui::widgets
