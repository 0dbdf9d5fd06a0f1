#include "ui/widgets/response.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/context_data.h"

namespace ui::widgets {
namespace {

// Whether the widget's drag was under way at the end of its previous frame.
struct DragMark {
  bool dragging = false;
};

}  // namespace

Response interact(const Rect& rect, unsigned id, bool drags) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  ImGuiContext& g = *ctx;
  Response r;
  r.id = id;
  r.rect = rect;
  r.enabled = (g.CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
  const ImRect bb(rect.left, rect.top, rect.right, rect.bottom);
  ImGui::ItemAdd(bb, id);
  bool hovered = false, held = false;
  const bool released_on = ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_PressedOnClickRelease);
  const bool was_dragging = drags && context_data::get<DragMark>(ctx, id).value_or(DragMark{}).dragging;
  const bool dragging = drags && held && (was_dragging || ImGui::IsMouseDragging(ImGuiMouseButton_Left));
  r.hovered = hovered;
  r.pressed = held;
  r.dragged = dragging;
  r.drag_started = dragging && !was_dragging;
  r.drag_stopped = was_dragging && !held;
  r.clicked = released_on && !was_dragging;
  r.has_focus = g.NavId == id && !g.NavDisableHighlight;
  r.keyboard_activated = released_on && g.NavActivateId == id;
  const ImGuiIO& io = g.IO;
  r.contains_pointer = ImGui::IsMousePosValid(&io.MousePos) && bb.Contains(io.MousePos);
  r.secondary_clicked = r.enabled && r.contains_pointer && io.MouseReleased[ImGuiMouseButton_Right] &&
                        bb.Contains(io.MouseClickedPos[ImGuiMouseButton_Right]) &&
                        io.MouseDragMaxDistanceSqr[ImGuiMouseButton_Right] < io.MouseDragThreshold * io.MouseDragThreshold;
  if (dragging != was_dragging) context_data::set(ctx, id, DragMark{dragging});
  return r;
}

}  // namespace ui::widgets
