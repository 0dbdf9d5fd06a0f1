#include "ui/widgets/label_scrub.h"

#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/context_data.h"

namespace ui::widgets {
namespace {

// Kept per label under the label's id; the types keep them apart from other records of that id.
struct ClaimFlag {
  bool claimed = false;
};
struct CarriedFraction {
  float value = 0;
};

context_data::Id record_id() {
  static const context_data::Id id = context_data::id_of(kLabelScrubKey);
  return id;
}

}  // namespace

float scrub_speed(bool alt, bool shift) {
  if (shift) return 10.0f;
  return alt ? 0.1f : 1.0f;
}

ScrubStep scrub_step(float fraction, float speed, float motion) {
  float total = fraction + speed * motion;
  if (!std::isfinite(total)) total = 0;
  const float steps = std::trunc(total);
  return {steps, total - steps};
}

Response scrub_label_within(const Response& label, float max_gap) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  const ImGuiIO& io = ImGui::GetIO();
  const Response r = interact(label.rect, label.id);

  const bool claimed_before = context_data::get<ClaimFlag>(ctx, label.id).value_or(ClaimFlag{}).claimed;
  if (claimed_before && r.enabled && (r.hovered || r.dragged)) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);

  float steps = 0;
  if (r.dragged || r.drag_stopped) {
    const float carried =
        r.drag_started ? 0.0f : context_data::get<CarriedFraction>(ctx, label.id).value_or(CarriedFraction{}).value;
    const float speed = scrub_speed(io.KeyAlt, io.KeyShift);
    // The drag is recognised only past the toolkit's threshold: count the way from the press too.
    float motion = io.MouseDelta.x;
    if (r.drag_started && ImGui::IsMousePosValid(&io.MousePos) && ImGui::IsMousePosValid(&io.MouseClickedPos[0]))
      motion = io.MousePos.x - io.MouseClickedPos[0].x;
    const ScrubStep s = scrub_step(carried, speed, motion);
    steps = s.steps;
    context_data::set(ctx, label.id, CarriedFraction{s.fraction});
  }

  LabelScrub rec;
  rec.rect = label.rect;
  rec.pass = static_cast<std::uint64_t>(ImGui::GetFrameCount());
  rec.label_id = label.id;
  rec.max_gap = max_gap;
  rec.steps = steps;
  rec.drag_started = r.drag_started;
  rec.dragged = r.dragged;
  rec.drag_stopped = r.drag_stopped;
  context_data::set(ctx, record_id(), rec);
  context_data::set(ctx, label.id, ClaimFlag{false});
  return r;
}

Response scrub_label(std::string_view text, float max_gap) {
  const ImGuiID id = ImGui::GetID(text.data(), text.data() + text.size());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
  Response label;
  label.id = id;
  label.rect = {lo.x, lo.y, hi.x, hi.y};
  return scrub_label_within(label, max_gap);
}

std::optional<LabelScrub> claim_label_scrub(const Rect& field) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  std::optional<LabelScrub> rec = context_data::get<LabelScrub>(ctx, record_id());
  if (!rec) return std::nullopt;
  if (rec->pass != static_cast<std::uint64_t>(ImGui::GetFrameCount())) return std::nullopt;
  context_data::remove<LabelScrub>(ctx, record_id());
  const bool same_row = field.top < rec->rect.bottom && field.bottom > rec->rect.top;
  const float gap = field.left - rec->rect.right;
  // A NaN gap fails both comparisons; an infinite max_gap admits any field to the right.
  if (!same_row || !(gap >= -1.0f) || !(gap <= rec->max_gap)) return std::nullopt;
  context_data::set(ctx, rec->label_id, ClaimFlag{true});
  return rec;
}

}  // namespace ui::widgets
