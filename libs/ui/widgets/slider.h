// The themed horizontal slider: a thin track (optionally a colour gradient), a round knob,
// click-to-set and drag, an optional double-click reset and optional wheel steps.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "ui/theme.h"
#include "ui/widgets/response.h"

namespace ui::widgets {

struct SliderOpts {
  std::optional<float> reset;       // restored by a double click
  std::optional<float> wheel_step;  // change per wheel notch
};

// The knob's place on the track, 0..1; a range that is empty, reversed or not finite puts it at 0.
float slider_fraction(float value, float low, float high);

// Edits `value` within [low, high]; `gradient`, when given, paints the track (two colours or more).
// `id_source` names the slider among its siblings. Marked changed in the frame the value changed.
Response slider_with(std::string_view id_source, float& value, std::optional<std::span<const theme::Color>> gradient,
                     const SliderOpts& opts, float low, float high);

}  // namespace ui::widgets
