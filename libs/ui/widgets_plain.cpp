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

namespace ui::notices {

std::uint64_t post(KelvanorApp& app, Kind kind, std::string message, std::vector<std::string> details) {
  std::uint64_t id = app.ui.take_id();
  app.notices.push_back(Notice{id, kind, std::move(message), std::move(details)});
  return id;
}

void io_warnings(KelvanorApp& app, std::string message, const std::vector<std::string>& warnings) {
  if (warnings.empty()) return;
  post(app, Kind::Plain, std::move(message), warnings);
}

void show(KelvanorApp& app, ImGuiContext* ctx) {
  if (app.notices.empty()) return;
  ImGui::SetCurrentContext(ctx);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  float y = vp->Pos.y + 48;
  std::optional<std::uint64_t> dismissed;
  for (const auto& n : app.notices) {
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x - 16, y), ImGuiCond_Always, ImVec2(1, 0));
    ImGui::SetNextWindowSize(ImVec2(340, 0));
    std::string id = fmt::format("##notice-{}", n.id);
    if (ImGui::Begin(id.c_str(), nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove)) {
      if (n.kind == Kind::Error) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.45f, 0.4f, 1.0f));
      ImGui::TextWrapped("%s", n.message.c_str());
      if (n.kind == Kind::Error) ImGui::PopStyleColor();
      for (const auto& d : n.details) ImGui::TextWrapped("%s", d.c_str());
      if (widgets::button(i18n::t("Dismiss"), fmt::format("notice-{}", n.id))) dismissed = n.id;
      y += ImGui::GetWindowHeight() + 8;
    }
    ImGui::End();
  }
  if (dismissed) std::erase_if(app.notices, [&](const Notice& n) { return n.id == *dismissed; });
}

}  // namespace ui::notices
