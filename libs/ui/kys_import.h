// The offer to take over the other editor's keyboard shortcut set found on this computer.
#pragma once

#include <string_view>

struct ImGuiContext;

namespace ui {
class KelvanorApp;
}

namespace ui::kys_import {

// Decides at start-up whether to offer the found set.
void offer_import(KelvanorApp& app);
// Draws the offer while one is pending.
void show_offer(KelvanorApp& app, ImGuiContext* ctx);
void answer_offer(KelvanorApp& app, bool accepted);
// Records in the preferences that the offer was settled.
void remember(KelvanorApp& app, std::string_view path, bool imported);
void not_imported(KelvanorApp& app, std::string_view error);

}  // namespace ui::kys_import
