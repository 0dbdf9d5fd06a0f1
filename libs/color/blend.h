// The 34 blend modes: their names, labels and colour arithmetic (per-channel formulas for the separable
// modes, whole-colour rules for the six non-separable ones). Opacity, masks and alpha compositing belong
// to the callers.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/json_form.h"

namespace color::blend {

enum class BlendMode : std::uint8_t {
  PassThrough,
  Normal,
  Dissolve,
  Darken,
  Multiply,
  ColorBurn,
  LinearBurn,
  DarkerColor,
  Lighten,
  Screen,
  ColorDodge,
  LinearDodge,
  LighterColor,
  Overlay,
  SoftLight,
  HardLight,
  VividLight,
  LinearLight,
  PinLight,
  HardMix,
  Difference,
  Exclusion,
  Subtract,
  Divide,
  Hue,
  Saturation,
  Color,
  Luminosity,
  Reflect,
  Glow,
  Negation,
  Xor,
  PaintNetColorBurn,
  PaintNetColorDodge,
};
inline constexpr std::size_t BLEND_MODE_COUNT = 34;

inline constexpr std::array<std::string_view, BLEND_MODE_COUNT> blend_mode_names = {
    "PassThrough", "Normal",       "Dissolve",    "Darken",     "Multiply",   "ColorBurn",
    "LinearBurn",  "DarkerColor",  "Lighten",     "Screen",     "ColorDodge", "LinearDodge",
    "LighterColor", "Overlay",     "SoftLight",   "HardLight",  "VividLight", "LinearLight",
    "PinLight",    "HardMix",      "Difference",  "Exclusion",  "Subtract",   "Divide",
    "Hue",         "Saturation",   "Color",       "Luminosity", "Reflect",    "Glow",
    "Negation",    "Xor",          "PaintNetColorBurn", "PaintNetColorDodge"};

// The display label ("Linear Dodge (Add)", "XOR").
std::string_view label(BlendMode m);
// The JSON and debug name ("LinearDodge", "Xor").
inline std::string_view name(BlendMode m) { return blend_mode_names[static_cast<std::size_t>(m)]; }

}  // namespace color::blend

namespace base::json {

template <>
struct Form<color::blend::BlendMode> : EnumForm<color::blend::BlendMode> {
  static constexpr auto names = color::blend::blend_mode_names;
  static constexpr bool index_in_buffered = true;
};

}  // namespace base::json
