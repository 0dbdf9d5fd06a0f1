// Text helpers of the numeric fields around the expression evaluator.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/prefs_unit.h"

namespace ui::widgets {

// Removes every white-space character and turns U+2212 MINUS SIGN into "-": "5 mm" -> "5mm".
std::string clean(std::string_view text);
// The parser of unit-less numeric fields.
std::optional<double> parse_num(std::string_view text);
// The unit of a unit-chooser key: "in", "cm", "mm", "pt", "pica", "percent"; pixels for any other.
engine::prefs::Unit unit_of_key(std::string_view key);

}  // namespace ui::widgets
