#include "ui/widgets/wheel.h"

#include <cmath>
#include <cstdint>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/context_data.h"

namespace ui::widgets {
namespace {

struct FrameScroll {
  std::uint64_t pass = 0;
  std::vector<ScrollEvent> events;
};
struct WheelFraction {
  float value = 0;
};
struct WheelRest {
  float x = 0, y = 0;
};

context_data::Id frame_scroll_id() {
  static const context_data::Id id = context_data::id_of("qv-frame-scroll");
  return id;
}

}  // namespace

NotchCount count_notches(std::span<const ScrollEvent> events, float fraction, float points_per_notch,
                         float multiplier) {
  const float p = std::isfinite(points_per_notch) && points_per_notch > 0 ? points_per_notch : kLineScrollPoints;
  float f = fraction;
  float result = 0;
  for (const ScrollEvent& e : events) {
    float d = e.dy != 0 ? e.dy : e.dx;
    if (e.unit == ScrollUnit::Point) d /= p;
    f += d;
    const float whole = std::trunc(f);
    f -= whole;
    result += e.alt ? whole * multiplier : whole;
  }
  return {std::isfinite(result) ? result : 0.0f, std::isfinite(f) ? f : 0.0f};
}

void set_frame_scroll(ImGuiContext* ctx, std::vector<ScrollEvent> events) {
  // The list belongs to the frame about to start.
  context_data::set(ctx, frame_scroll_id(), FrameScroll{std::uint64_t(ctx->FrameCount + 1), std::move(events)});
}

std::vector<ScrollEvent> frame_scroll(ImGuiContext* ctx) {
  if (auto s = context_data::get<FrameScroll>(ctx, frame_scroll_id()); s && s->pass == std::uint64_t(ctx->FrameCount))
    return std::move(s->events);
  const ImGuiIO& io = ctx->IO;
  if (io.MouseWheel == 0 && io.MouseWheelH == 0) return {};
  return {ScrollEvent{io.MouseWheelH, io.MouseWheel, ScrollUnit::Line, io.KeyAlt}};
}

float wheel_notches_of(unsigned control_id, bool under_pointer, float multiplier) {
  if (!under_pointer) return 0;
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  const std::vector<ScrollEvent> events = frame_scroll(ctx);
  const float carried = context_data::get<WheelFraction>(ctx, control_id).value_or(WheelFraction{}).value;
  const NotchCount n = count_notches(events, carried, kLineScrollPoints, multiplier);
  context_data::set(ctx, control_id, WheelFraction{n.fraction});
  return n.notches;
}

bool wheel_rests(unsigned control_id, bool under_pointer) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  const ImVec2 p = ctx->IO.MousePos;
  const bool known = ImGui::IsMousePosValid(&p);
  if (under_pointer && known) context_data::set(ctx, control_id, WheelRest{p.x, p.y});
  if (auto rest = context_data::get<WheelRest>(ctx, control_id); rest && known && rest->x == p.x && rest->y == p.y)
    return true;
  context_data::remove<WheelRest>(ctx, control_id);
  return false;
}

}  // namespace ui::widgets
