// Layer-style presets of the preset library: a named list of layer effects with an optional blend mode
// and fill opacity, persisted as stored (nothing clamped or checked beyond the JSON form).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_form.h"
#include "color/blend.h"
#include "doc/effects.h"

namespace engine::presets::styles {

struct StylePreset {
  std::string name;
  std::vector<doc::effects::Effect> effects;
  std::optional<color::blend::BlendMode> blend;
  std::optional<float> fill_opacity;  // 0..1

  friend bool operator==(const StylePreset&, const StylePreset&) = default;
};

}  // namespace engine::presets::styles

namespace base::json {

template <>
struct Form<engine::presets::styles::StylePreset> : RecordForm<engine::presets::styles::StylePreset> {
  using P = engine::presets::styles::StylePreset;
  static constexpr std::string_view name = "StylePreset";
  static constexpr auto fields =
      std::make_tuple(field<&P::name>("name"), field<&P::effects>("effects"), field<&P::blend>("blend").defaulted(),
                      field<&P::fill_opacity>("fill_opacity").defaulted());
};

}  // namespace base::json
