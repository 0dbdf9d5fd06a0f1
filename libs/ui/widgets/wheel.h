// Whole wheel notches for wheel-aware controls, and whether the wheel rests on a control. Trackpads
// scroll in points, mice in lines: both become notches, and the fraction left over is carried per
// control so that slow scrolling still steps.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct ImGuiContext;

namespace ui::widgets {

enum class ScrollUnit : std::uint8_t { Point, Line, Page };

// One scroll event of a frame.
struct ScrollEvent {
  float dx = 0, dy = 0;
  ScrollUnit unit = ScrollUnit::Line;
  bool alt = false;  // made with Option (Alt) held
};

// Points per notch when the toolkit gives no line-scroll distance of its own.
inline constexpr float kLineScrollPoints = 40;

struct NotchCount {
  float notches = 0;
  float fraction = 0;  // carried to the next frame
};
// The notches of `events` starting from the carried `fraction`; events made with Alt count
// `multiplier` notches per notch. Non-finite totals count as 0.
NotchCount count_notches(std::span<const ScrollEvent> events, float fraction, float points_per_notch,
                         float multiplier);

// The input path hands over the frame's scroll events before the widgets run. Without such a list
// the toolkit's summed wheel of the frame counts as one line event.
void set_frame_scroll(ImGuiContext* ctx, std::vector<ScrollEvent> events);
std::vector<ScrollEvent> frame_scroll(ImGuiContext* ctx);

// The whole notches of this frame for the control (0 when it is not under the pointer).
float wheel_notches_of(unsigned control_id, bool under_pointer, float multiplier);
// Whether the wheel rests on the control: it keeps the wheel while the pointer has not moved since the
// control was last reported under it.
bool wheel_rests(unsigned control_id, bool under_pointer);

}  // namespace ui::widgets
