// Custom-shape presets of the preset library: a named vector outline in a 0..100 design box.
#pragma once

#include <string>

#include "base/json_form.h"
#include "doc/vector.h"

namespace engine::presets::shapes {

struct ShapePreset {
  std::string name;
  doc::vector::Path path;

  friend bool operator==(const ShapePreset&, const ShapePreset&) = default;
};

}  // namespace engine::presets::shapes

namespace base::json {

template <>
struct Form<engine::presets::shapes::ShapePreset> : RecordForm<engine::presets::shapes::ShapePreset> {
  using P = engine::presets::shapes::ShapePreset;
  static constexpr std::string_view name = "ShapePreset";
  static constexpr auto fields = std::make_tuple(field<&P::name>("name"), field<&P::path>("path"));
};

}  // namespace base::json
