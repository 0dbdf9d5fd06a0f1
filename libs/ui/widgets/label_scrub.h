// Label scrubbing: dragging the caption left of a value field changes the field in whole steps. The
// label does not know its field; it leaves a `LabelScrub` record beside the context, and the first value
// field drawn after it in the same frame claims the record when it sits to the right on the same row.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/widgets/response.h"

namespace ui::widgets {

// The one record of a context, replaced by every scrubbable label drawn.
struct LabelScrub {
  Rect rect;                // the label's rectangle
  std::uint64_t pass = 0;   // the frame in which it was stored
  unsigned label_id = 0;
  float max_gap = 0;        // largest gap from the label's right edge to a field that may claim it
  float steps = 0;          // whole signed steps of this frame
  bool drag_started = false, dragged = false, drag_stopped = false;
};

inline constexpr std::string_view kLabelScrubKey = "qv-label-scrub";

// Steps per point of drag: 0.1 with Alt, 10 with Shift (Shift wins), 1 otherwise.
float scrub_speed(bool alt, bool shift);

struct ScrubStep {
  float steps = 0;     // whole steps, truncated toward zero
  float fraction = 0;  // carried to the next frame
};
// fraction + speed x motion split into whole steps and the rest; a non-finite total counts as 0.
ScrubStep scrub_step(float fraction, float speed, float motion);

// Makes the label (an already drawn widget with a non-zero id) draggable, publishes the record and
// returns the label's response with drag sensing.
Response scrub_label_within(const Response& label, float max_gap);

// Draws `text` as a label with an id of its own and makes it scrubbable.
Response scrub_label(std::string_view text, float max_gap);

// The field side: claims this frame's record when `field` starts between -1 and `max_gap` points right
// of the label and overlaps it vertically. The first field drawn after the label removes the record,
// so one field at most claims it.
std::optional<LabelScrub> claim_label_scrub(const Rect& field);

}  // namespace ui::widgets
