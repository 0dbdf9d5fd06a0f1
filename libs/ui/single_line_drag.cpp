#include "ui/single_line_drag.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/context_data.h"
#include "ui/theme.h"

namespace ui::single_line_drag {
namespace {

struct Installed {
  ImGuiID hook = 0;
};

context_data::Id state_id() {
  static const context_data::Id id = context_data::id_of(kName);
  return id;
}

void on_end_frame(ImGuiContext* ctx, ImGuiContextHook*) { end_pass(ctx); }

// The rectangle of the widget with keyboard focus when it is a text edit, else none.
std::optional<widgets::Rect> focused_text_edit(const ImGuiContext& g) {
  const ImGuiID id = g.ActiveId;
  if (id == 0 || g.InputTextState.ID != id || g.NavId != id) return std::nullopt;
  ImGuiWindow* window = g.NavWindow;
  if (!window) return std::nullopt;
  // Focusing the edit stored its rectangle relative to the window's content origin.
  const ImRect r = ImGui::WindowRectRelToAbs(window, window->NavRectRel[g.NavLayer]);
  return widgets::Rect{r.Min.x, r.Min.y, r.Max.x, r.Max.y};
}

}  // namespace

std::optional<float> pinned_y(const widgets::Rect& edit, float row_height) {
  const float h = edit.height();
  if (!std::isfinite(h) || !(h > 0)) return std::nullopt;
  const float r = std::max(row_height, 1.0f);
  if (!std::isfinite(r)) return std::nullopt;
  if (h > 2 * r) return std::nullopt;  // a multi-line edit
  return edit.top + std::min(h / 2, r / 2);
}

void install(ImGuiContext* ctx) {
  if (context_data::get<Installed>(ctx, state_id())) return;
  ImGuiContextHook hook;
  hook.Type = ImGuiContextHookType_EndFramePre;
  hook.Callback = on_end_frame;
  context_data::set(ctx, state_id(), Installed{ImGui::AddContextHook(ctx, &hook)});
}

SingleLineDrag state(const ImGuiContext* ctx) {
  return context_data::get<SingleLineDrag>(ctx, state_id()).value_or(SingleLineDrag{});
}

void end_pass(ImGuiContext* ctx) {
  const ImGuiContext& g = *ctx;
  const ImGuiIO& io = g.IO;
  SingleLineDrag s;
  const bool button_down = std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), [](bool b) { return b; });
  if (ImGui::IsMousePosValid(&io.MousePos) && button_down) {
    if (auto edit = focused_text_edit(g)) {
      const ImVec2 p = io.MousePos;
      if (p.x >= edit->left && p.x <= edit->right && p.y >= edit->top && p.y <= edit->bottom) {
        if (auto y = pinned_y(*edit, theme::kMetrics.min_interact_h)) s = {true, *y};
      }
    }
  }
  context_data::set(ctx, state_id(), s);
}

void rewrite(const ImGuiContext* ctx, input::RawInput& raw) {
  const SingleLineDrag s = state(ctx);
  if (!s.active) return;
  for (input::Event& e : raw.events) {
    if (auto* m = std::get_if<input::PointerMoved>(&e.kind)) m->y = s.y;
    else if (auto* b = std::get_if<input::PointerButton>(&e.kind)) b->y = s.y;
  }
}

}  // namespace ui::single_line_drag
