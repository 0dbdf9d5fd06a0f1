// Menus and combo boxes that open on the press of the mouse button: press on the button, drag onto an
// item while holding, release over it to choose. A normal click still works. The gesture a press
// starts belongs to one popup at a time; its owner is kept beside the context under
// "press-menu-gesture".
#pragma once

#include <optional>
#include <string_view>

#include "ui/widgets/response.h"

struct ImGuiContext;

namespace ui::press_menu {

using Id = unsigned;

inline constexpr std::string_view kGestureKey = "press-menu-gesture";

// The popup that owns the current press gesture, or none.
std::optional<Id> gesture_owner(const ImGuiContext* ctx);

// Whether the widgets asked for another frame (a popup opened by a press is drawn in the next one);
// reading clears the request.
bool take_repaint_request(const ImGuiContext* ctx);

enum class Command { None, Open, Close };
// What a menu button asks of its menu this frame.
Command open_command(const widgets::Response& button, Id popup);

// A menu of items with their own actions.
struct PressMenu {
  Id popup = 0;

  // The item lies under a press gesture of this menu (drawn highlighted).
  bool dragged_over(const widgets::Response& item) const;
  // The item was chosen this frame.
  bool chosen(const widgets::Response& item) const;
  // Draws an item as a full-width button, highlighted while dragged over; a chosen item closes the
  // popup around it.
  struct Item {
    widgets::Response response;
    bool chosen = false;
  };
  Item item_response(std::string_view label) const;
};

// A dropdown.
struct PressCombo {
  Id popup = 0;

  // The combo's popup id from the current id stack and `id_source`. `opening_click` tells whether a
  // primary click completed this frame while this popup owns the gesture: the release of the press
  // that opened it, which a button that toggles its popup on click must not take as a second toggle.
  static PressCombo before(std::string_view id_source, bool* opening_click = nullptr);
  // After the popup was drawn: opens it on a press of the button, ends the gesture on release.
  void after(const widgets::Response& button) const;
  // The item was chosen this frame; a choice by releasing the gesture closes the popup.
  bool chosen(const widgets::Response& item) const;
};

}  // namespace ui::press_menu
