#include "ui/kys_import.h"

#include <imgui.h>

#include "ui/app.h"
#include "ui/i18n/catalog.h"

namespace ui::kys_import {

void remember(KelvanorApp& app, std::string_view path, bool imported) {
  Json value = engine::object({{"source", Json(path)}, {"imported", Json(imported)}});
  app.set_pref("dialogs.quennelShortcuts", std::move(value));
}

void not_imported(KelvanorApp& app, std::string_view error) {
  app.set_status(i18n::fmt(i18n::t("Keyboard shortcuts not imported: {error}"), {{"error", error}}), true);
}

void offer_import(KelvanorApp& app) {
  if (auto settled = app.pref("dialogs.quennelShortcuts"); settled && !settled->is_null()) return;
  if (!app.services.find_shortcut_set) return;
  auto found = app.services.find_shortcut_set();
  if (!found) return;
  if (auto shortcuts = app.pref("shortcuts");
      shortcuts && shortcuts->is_object() && !shortcuts->as_object().empty()) {
    remember(app, found->first, false);
    return;
  }
  // Mapping the set onto the program's commands needs the menus' command table; until it is built the
  // offer is not made and nothing is remembered, so it comes at a later start.
}

void answer_offer(KelvanorApp& app, bool accepted) {
  if (!app.ui.kys_offer) return;
  auto offer = std::move(*app.ui.kys_offer);
  app.ui.kys_offer.reset();
  remember(app, offer.path, accepted);
  if (accepted) not_imported(app, "importing keyboard shortcut sets is not available yet");
}

void show_offer(KelvanorApp& app, ImGuiContext* ctx) {
  if (!app.ui.kys_offer) return;
  ImGui::SetCurrentContext(ctx);
  const auto& offer = *app.ui.kys_offer;
  ImGui::SetNextWindowSize(ImVec2(440, 0));
  std::string title = std::string(i18n::t("Import keyboard shortcuts?")) + "###kys-offer";
  std::optional<bool> answer;
  if (ImGui::Begin(title.c_str(), nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse)) {
    ImGui::TextWrapped("%s", i18n::fmt(i18n::t("Kelvanor found your keyboard shortcut set {set} from another image editor "
                                               "on this computer: {n} of its shortcuts differ from Kelvanor's. Import it?"),
                                       {{"set", offer.name}, {"n", std::to_string(offer.differing)}})
                                 .c_str());
    ImGui::TextWrapped("%s", std::string(i18n::t("Edit \u203a Keyboard Shortcuts \u203a Reset All to Defaults undoes an import.")).c_str());
    ImGui::Dummy(ImVec2(0, 8));
    int clicked = widgets::dialog_buttons({{std::string(i18n::t("Import")), widgets::Role::Primary, 100, true},
                                           {std::string(i18n::t("Don't Import")), widgets::Role::Secondary, 120, true}});
    if (clicked >= 0) answer = clicked == 0;
  }
  ImGui::End();
  if (answer) answer_offer(app, *answer);
}

}  // namespace ui::kys_import
