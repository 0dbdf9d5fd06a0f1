#include "color/blend.h"

namespace color::blend {

std::string_view label(BlendMode m) {
  static constexpr std::array<std::string_view, BLEND_MODE_COUNT> labels = {
      "Pass Through", "Normal",       "Dissolve",           "Darken",         "Multiply",    "Color Burn",
      "Linear Burn",  "Darker Color", "Lighten",            "Screen",         "Color Dodge", "Linear Dodge (Add)",
      "Lighter Color", "Overlay",     "Soft Light",         "Hard Light",     "Vivid Light", "Linear Light",
      "Pin Light",    "Hard Mix",     "Difference",         "Exclusion",      "Subtract",    "Divide",
      "Hue",          "Saturation",   "Color",              "Luminosity",     "Reflect",     "Glow",
      "Negation",     "XOR",          "Color Burn (Paint.NET)", "Color Dodge (Paint.NET)"};
  return labels[static_cast<std::size_t>(m)];
}

}  // namespace color::blend
