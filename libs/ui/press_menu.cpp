#include "ui/press_menu.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/context_data.h"
#include "ui/theme.h"

namespace ui::press_menu {
namespace {

struct GestureOwner {
  Id popup = 0;
};
struct RepaintRequest {
  bool asked = false;
};

context_data::Id gesture_id() {
  static const context_data::Id id = context_data::id_of(kGestureKey);
  return id;
}

bool primary_press() { return ImGui::GetIO().MouseClicked[ImGuiMouseButton_Left]; }
bool primary_release() { return ImGui::GetIO().MouseReleased[ImGuiMouseButton_Left]; }
// A release that forms a click with its press: the pointer stayed within the drag threshold.
bool primary_click() {
  const ImGuiIO& io = ImGui::GetIO();
  return io.MouseReleased[ImGuiMouseButton_Left] &&
         io.MouseDragMaxDistanceSqr[ImGuiMouseButton_Left] < io.MouseDragThreshold * io.MouseDragThreshold;
}

bool owns(Id popup) {
  const auto owner = gesture_owner(ImGui::GetCurrentContext());
  return owner && *owner == popup;
}

void set_owner(Id popup) { context_data::set(ImGui::GetCurrentContext(), gesture_id(), GestureOwner{popup}); }

// Closes the innermost popup being drawn, if any.
void close_enclosing_popup() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (!g.BeginPopupStack.empty()) ImGui::CloseCurrentPopup();
}

}  // namespace

std::optional<Id> gesture_owner(const ImGuiContext* ctx) {
  const auto o = context_data::get<GestureOwner>(ctx, gesture_id());
  if (!o) return std::nullopt;
  return o->popup;
}

bool take_repaint_request(const ImGuiContext* ctx) {
  const bool asked = context_data::get<RepaintRequest>(ctx, gesture_id()).value_or(RepaintRequest{}).asked;
  if (asked) context_data::remove<RepaintRequest>(ctx, gesture_id());
  return asked;
}

Command open_command(const widgets::Response& button, Id popup) {
  if (button.long_touched || button.secondary_clicked) return Command::Open;
  if (!primary_press()) return Command::None;
  const bool ours = button.pressed || button.keyboard_activated || (button.clicked && primary_click());
  if (!ours) return Command::None;
  if (ImGui::IsPopupOpen(popup, 0)) return Command::Close;
  set_owner(popup);
  return Command::Open;
}

bool PressMenu::dragged_over(const widgets::Response& item) const {
  return item.enabled && item.contains_pointer && !item.hovered && ImGui::GetIO().MouseDown[ImGuiMouseButton_Left] &&
         owns(popup);
}

bool PressMenu::chosen(const widgets::Response& item) const {
  if (item.keyboard_activated) return true;
  if (item.clicked && primary_click()) return true;
  return item.enabled && item.contains_pointer && primary_release() && owns(popup);
}

PressMenu::Item PressMenu::item_response(std::string_view label) const {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 text = ImGui::CalcTextSize(label.data(), label.data() + label.size(), true);
  const ImVec2 pos = window->DC.CursorPos;
  const float width = std::max(ImGui::GetContentRegionAvail().x, text.x + 2 * style.FramePadding.x);
  const widgets::Rect rect{pos.x, pos.y, pos.x + width, pos.y + text.y + 2 * style.FramePadding.y};
  ImGui::ItemSize(ImRect(rect.left, rect.top, rect.right, rect.bottom));
  Item out;
  out.response = widgets::interact(rect, window->GetID(label.data(), label.data() + label.size()));
  const widgets::Response& r = out.response;
  const theme::Tokens tk = theme::Tokens::get();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (r.hovered || dragged_over(r))
    dl->AddRectFilled({rect.left, rect.top}, {rect.right, rect.bottom}, ImGui::GetColorU32(tk.hover.to_imgui()),
                      theme::whole_radius(tk.radius_small));
  dl->AddText({rect.left + style.FramePadding.x, rect.top + style.FramePadding.y},
              ImGui::GetColorU32(ImGuiCol_Text), label.data(), label.data() + label.size());
  out.chosen = chosen(r);
  if (out.chosen) close_enclosing_popup();
  return out;
}

PressCombo PressCombo::before(std::string_view id_source, bool* opening_click) {
  PressCombo c;
  c.popup = ImGui::GetID(id_source.data(), id_source.data() + id_source.size());
  if (opening_click) *opening_click = owns(c.popup) && primary_click();
  return c;
}

void PressCombo::after(const widgets::Response& button) const {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (primary_press() && button.pressed && !ImGui::IsPopupOpen(popup, 0)) {
    ImGui::OpenPopupEx(popup);
    set_owner(popup);
    context_data::set(ctx, gesture_id(), RepaintRequest{true});
    return;
  }
  if (!owns(popup)) return;
  // The popup takes focus from the button when it opens, so "held" is the pointer button itself.
  if (!primary_release() && ImGui::GetIO().MouseDown[ImGuiMouseButton_Left]) return;
  context_data::remove<GestureOwner>(ctx, gesture_id());
}

bool PressCombo::chosen(const widgets::Response& item) const {
  if (item.enabled && item.contains_pointer && primary_release() && owns(popup)) {
    close_enclosing_popup();
    return true;
  }
  if (item.keyboard_activated) return true;
  return item.clicked && primary_click();
}

}  // namespace ui::press_menu
