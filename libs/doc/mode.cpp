#include "doc/mode.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace doc::mode {

std::expected<ColorTable, std::string> ColorTable::new_(std::vector<Rgb8> colors,
                                                       std::optional<std::uint8_t> transparent) {
  if (colors.size() > MAX_ENTRIES)
    return std::unexpected("a colour table holds at most 256 entries, not " + std::to_string(colors.size()));
  return ColorTable{std::move(colors), transparent};
}

std::span<const Rgb8> ColorTable::palette() const {
  return std::span<const Rgb8>(colors).first(std::min(colors.size(), MAX_ENTRIES));
}

std::optional<Rgb8> ColorTable::entry(std::size_t index) const {
  auto p = palette();
  if (index >= p.size()) return std::nullopt;
  return p[index];
}

std::optional<std::uint8_t> ColorTable::transparent_entry() const {
  if (!transparent || *transparent >= palette().size()) return std::nullopt;
  return transparent;
}

DuotoneInk DuotoneInk::new_(std::string name, std::array<float, 3> color) {
  return DuotoneInk{std::move(name), color, {{0, 0}, {1, 1}}};
}

namespace {

// The coverage an ink's curve gives for ink amount x, reading the curve in its stored order.
float coverage(const adjust::Curve& curve, float x) {
  if (curve.empty()) return x;
  if (curve.size() == 1 || x <= curve[0].input) return curve[0].output;
  for (std::size_t i = 1; i < curve.size(); ++i) {
    const auto& k = curve[i];
    if (k.input >= x) {
      const auto& p = curve[i - 1];
      // The floor keeps a curve whose inputs fall or repeat from dividing by zero or a negative.
      return p.output + ((x - p.input) * (k.output - p.output)) / std::fmax(k.input - p.input, 0.000001f);
    }
  }
  return curve.back().output;
}

}  // namespace

std::array<float, 3> Duotone::render(float level) const {
  std::array<float, 3> rgb{1, 1, 1};
  if (inks.empty()) return rgb;
  level = std::fmin(std::fmax(level, 0.0f), 1.0f);
  float x = 1 - level;
  for (const auto& ink : inks) {
    // A curve that overshoots (or a NaN) would darken past the ink or go negative, and callers turn
    // the result into integer samples: coverage is held to 0..1, NaN counting as none.
    float f = std::fmin(std::fmax(coverage(ink.curve, x), 0.0f), 1.0f);
    for (std::size_t c = 0; c < 3; ++c) rgb[c] *= 1 - (1 - ink.color[c]) * f;
  }
  for (float& v : rgb) v = std::fmin(std::fmax(v, 0.0f), 1.0f);
  return rgb;
}

}  // namespace doc::mode
