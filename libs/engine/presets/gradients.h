// Gradient presets of the preset library: a named list of colour stops, each a fixed colour or a
// reference to the foreground or background colour, and an optional list of opacity stops. This header
// holds the value and its persisted JSON form, which keeps the stops exactly as stored.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/json_form.h"

namespace engine::presets::gradients {

struct Foreground {
  friend bool operator==(Foreground, Foreground) = default;
};
struct Background {
  friend bool operator==(Background, Background) = default;
};
// Red, green, blue in 0..1.
using Rgb = std::array<float, 3>;
using StopColor = std::variant<Foreground, Background, Rgb>;

struct GradientPreset {
  std::string name;
  std::vector<std::pair<float, StopColor>> stops;  // (location, colour)
  std::vector<std::pair<float, float>> opacity;    // (location, opacity); empty: opaque throughout

  // "Foreground to Background": the current gradient of a fresh library.
  static GradientPreset foreground_to_background();
  friend bool operator==(const GradientPreset&, const GradientPreset&) = default;
};

}  // namespace engine::presets::gradients

namespace base::json {

template <>
struct Form<engine::presets::gradients::StopColor> : UnionForm<engine::presets::gradients::StopColor> {
  using G = engine::presets::gradients::StopColor;
  static constexpr std::string_view name = "StopColor";
  static constexpr auto cases =
      std::make_tuple(unit_case<engine::presets::gradients::Foreground>("foreground"),
                      unit_case<engine::presets::gradients::Background>("background"),
                      newtype_case<engine::presets::gradients::Rgb>("rgb"));
};

template <>
struct Form<engine::presets::gradients::GradientPreset> : RecordForm<engine::presets::gradients::GradientPreset> {
  using P = engine::presets::gradients::GradientPreset;
  static constexpr std::string_view name = "GradientPreset";
  static constexpr auto fields = std::make_tuple(field<&P::name>("name"), field<&P::stops>("stops"),
                                                 field<&P::opacity>("opacity").defaulted());
};

}  // namespace base::json
