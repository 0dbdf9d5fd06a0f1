// The length units of the preferences and of every length field, in their stored order.
#pragma once

#include <cstdint>

namespace engine::prefs {

enum class Unit : std::uint8_t { Pixels, Inches, Cm, Mm, Points, Picas, Percent };

}  // namespace engine::prefs
