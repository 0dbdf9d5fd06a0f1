// The adjustment commands of the kind table: a new adjustment layer of any kind, and any kind applied
// to pixels; with the enabled test they share and the readers of Selective Color and Color Lookup.
#pragma once

#include <optional>
#include <string_view>

#include "doc/adjust.h"
#include "engine/commands.h"

namespace engine::adjust_cmds {

// The name of an adjustment in history labels and layer names ("Hue/Saturation", "Levels", ...).
std::string_view display_name(const doc::adjust::Adjustment& a);
// A channel or the Quick Mask is targeted, or the active layer takes an adjustment of its pixels (a
// pixel layer, or a smart object with rendered pixels).
commands::Availability has_adjustable(const Session& s);
// True after adding the adjustment as a smart filter of the active smart object; false (nothing
// changed) when the target is not a smart object's composite.
Result<bool> adjust_as_smart_filter(Session& s, std::string_view kind, std::string_view label, const Json& params);

// "layer.newAdjustmentLayer.{kind}": {"layer": id} of the new layer, above the active one and active.
Result<Json> new_adjustment_layer(Session& s, const Json& params);
// "image.adjustments.{kind}": the adjustment applied to the target pixels as one step.
Result<Json> adjust_pixels(Session& s, const Json& params);

// Small readers; errors name `command`.
Result<std::optional<std::string>> opt_str(std::string_view command, const Json& params, std::string_view key);
Result<std::optional<bool>> opt_bool(std::string_view command, const Json& params, std::string_view key);
Result<float> percent(std::string_view name, const Json& value);
std::string_view base_name(std::string_view path);

}  // namespace engine::adjust_cmds
