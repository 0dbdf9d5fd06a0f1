#include "ui/kys_import.h"

#include <imgui.h>

#include "engine/kys.h"
#include "engine/prefs.h"
#include "ui/app.h"
#include "ui/i18n/catalog.h"
#include "ui/widgets/buttons.h"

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
  auto set = engine::kys::parse(found->second);
  if (!set) {
    remember(app, found->first, false);
    not_imported(app, set.error());
    return;
  }
  auto candidates = engine::kys::command_candidates();
  auto plan = engine::kys::make_plan(*set, candidates);
  std::uint64_t differing = 0;
  for (const auto& [id, shortcut] : plan.assignments) {
    std::optional<std::string> def;
    for (const auto& c : candidates)
      if (c.id == id && c.shortcut) def = engine::prefs::normalize_shortcut(*c.shortcut);
    if (!def || *def != shortcut) ++differing;
  }
  if (differing == 0) {
    remember(app, found->first, false);
    return;
  }
  std::string name;
  if (set->name) {
    name = *set->name;
  } else {
    std::string_view path = found->first;
    auto slash = path.find_last_of('/');
    name = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (name == "." || name == "..") name.clear();
  }
  app.ui.kys_offer = state::ShortcutOffer{found->first, std::move(name), std::move(found->second), differing};
}

void answer_offer(KelvanorApp& app, bool accepted) {
  if (!app.ui.kys_offer) return;
  auto offer = std::move(*app.ui.kys_offer);
  app.ui.kys_offer.reset();
  if (!accepted) {
    remember(app, offer.path, false);
    return;
  }
  // Taking the set over goes through the Keyboard Shortcuts dialog, which comes with the preferences
  // dialog; until then nothing is remembered, so the offer comes again.
  not_imported(app, "the Keyboard Shortcuts dialog is not available yet");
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
    const widgets::DialogButton row[] = {{"Import", 100, widgets::ButtonRole::Primary, true},
                                         {"Don't Import", 120, widgets::ButtonRole::Alternate, true}};
    if (auto clicked = widgets::dialog_buttons(row)) answer = *clicked == widgets::ButtonRole::Primary;
  }
  ImGui::End();
  if (answer) answer_offer(app, *answer);
}

}  // namespace ui::kys_import
