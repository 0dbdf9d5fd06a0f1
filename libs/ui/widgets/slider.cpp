#include "ui/widgets/slider.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/context_data.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/wheel.h"

namespace ui::widgets {
namespace {

constexpr float kMinWidth = 60, kHeight = 18, kInset = 7;
constexpr double kDoubleClickSeconds = 0.5;

// The last click, for the double-click test.
struct LastClick {
  double time = 0;
  float x = 0, y = 0;
};

ImU32 col(theme::Color c) { return ImGui::GetColorU32(c.to_imgui()); }

bool usable_range(float low, float high) {
  const float span = high - low;
  return std::isfinite(low) && std::isfinite(high) && std::isfinite(span) && span > 0;
}

}  // namespace

float slider_fraction(float value, float low, float high) {
  if (!usable_range(low, high)) return 0;
  const float t = (value - low) / (high - low);
  if (std::isnan(t)) return 0;
  return std::clamp(t, 0.0f, 1.0f);
}

Response slider_with(std::string_view id_source, float& value, std::optional<std::span<const theme::Color>> gradient,
                     const SliderOpts& opts, float low, float high) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  const ImGuiIO& io = ImGui::GetIO();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const theme::Tokens tk = theme::Tokens::get();

  const float width = std::max(ImGui::GetContentRegionAvail().x, kMinWidth);
  const ImVec2 pos = window->DC.CursorPos;
  const Rect rect{pos.x, pos.y, pos.x + width, pos.y + kHeight};
  ImGui::ItemSize(ImRect(rect.left, rect.top, rect.right, rect.bottom));
  const ImGuiID id = window->GetID(id_source.data(), id_source.data() + id_source.size());
  Response r = interact(rect, id);

  const float track_l = rect.left + kInset, track_r = rect.right - kInset;
  const float track_w = track_r - track_l;
  const float cy = (rect.top + rect.bottom) / 2;
  const bool pointer_known = ImGui::IsMousePosValid(&io.MousePos);

  if (pointer_known && (r.dragged || r.clicked) && usable_range(low, high)) {
    const float t = std::clamp((io.MousePos.x - track_l) / track_w, 0.0f, 1.0f);
    const float next = low + (high - low) * t;
    if (std::fabs(next - value) > FLT_EPSILON) {
      value = next;
      r.changed = true;
    }
  }

  if (opts.reset && r.clicked) {
    const std::optional<LastClick> last = context_data::get<LastClick>(ctx, id);
    const double now = ImGui::GetTime();
    if (last && pointer_known && now - last->time < kDoubleClickSeconds &&
        std::hypot(io.MousePos.x - last->x, io.MousePos.y - last->y) < io.MouseDoubleClickMaxDist) {
      context_data::remove<LastClick>(ctx, id);
      value = *opts.reset;
      r.changed = true;
    } else if (pointer_known) {
      context_data::set(ctx, id, LastClick{now, io.MousePos.x, io.MousePos.y});
    } else {
      context_data::remove<LastClick>(ctx, id);
    }
  }

  if (opts.wheel_step) {
    const float n = wheel_notches_of(id, r.hovered, 10);
    if (n != 0) {
      const float next = std::clamp(value + *opts.wheel_step * n, low, high);
      if (next != value) {
        value = next;
        r.changed = true;
      }
    }
  }

  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float knob_x = track_l + track_w * slider_fraction(value, low, high);
  const float half = gradient ? 2.5f : 1.5f;
  if (gradient && gradient->size() >= 2) {
    const std::size_t n = gradient->size();
    for (std::size_t i = 1; i < n; ++i) {
      const float x0 = track_l + track_w * float(i - 1) / float(n - 1);
      const float x1 = track_l + track_w * float(i) / float(n - 1);
      const ImU32 c0 = col((*gradient)[i - 1]), c1 = col((*gradient)[i]);
      dl->AddRectFilledMultiColor({x0, cy - half}, {x1, cy + half}, c0, c1, c1, c0);
    }
  } else {
    dl->AddRectFilled({track_l, cy - half}, {track_r, cy + half}, col(tk.control_border), 2.0f);
    dl->AddRectFilled({track_l, cy - half}, {knob_x, cy + half}, col(tk.classic ? tk.accent : tk.text_muted), 2.0f);
  }

  if (tk.classic) {
    surface({knob_x - 5, cy - 8, knob_x + 5, cy + 8}, tk.window, true);
  } else {
    const theme::Color shadow{0, 0, 0, 90};
    dl->AddCircleFilled({knob_x, cy + 1}, tk.pro ? 6.5f : 7.5f, col(shadow), 24);
    if (tk.pro) {
      dl->AddCircleFilled({knob_x, cy}, 6.0f, col(theme::Color::hex(0xECECEC)), 24);
      dl->AddCircle({knob_x, cy}, 6.0f, col(theme::Color::hex(0x282828)), 24, 1.0f);
    } else {
      dl->AddCircleFilled({knob_x, cy}, 7.0f, col(theme::Color::hex(0xFFFFFF)), 24);
    }
    if (r.hovered || r.dragged) dl->AddCircle({knob_x, cy}, 9.5f, col(tk.selection_bg), 24, 2.0f);
  }
  return r;
}

}  // namespace ui::widgets
