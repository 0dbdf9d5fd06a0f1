// A layer's advanced blending options: the knockout mode and five switches, with their JSON form. A record
// equal to the default never changes how a layer composites, so writers of documents may leave it out.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/json_form.h"

namespace doc::advanced {

// How far the layer's shape cuts through the layers beneath it.
struct Knockout {
  enum Value : std::uint8_t {
    None,     // no knockout
    Shallow,  // down to the backdrop its layer stack started from
    Deep,     // down to the document's background layer
  };
  Value value = None;

  constexpr Knockout() = default;
  constexpr Knockout(Value v) : value(v) {}  // implicit: a knockout is its value

  // A knockout name as commands give it: "none", "shallow" or "deep" in any mix of ASCII capitals;
  // nothing is trimmed, and any other text (the empty name included) gives no value.
  static std::optional<Knockout> from_name(std::string_view name);

  friend constexpr bool operator==(Knockout, Knockout) = default;
};

// The JSON keys are in lower camel case ("blendInterior"); every key may be left out and takes the
// default below. Note the two switches that default to true.
struct AdvancedBlending {
  Knockout knockout;
  bool blend_interior = false;      // "Blend Interior Effects as Group"
  bool blend_clipped = true;        // "Blend Clipped Layers as Group"
  bool transparency_shapes = true;  // knockout shape from content alpha (else from the masks alone)
  bool layer_mask_hides_effects = false;
  bool vector_mask_hides_effects = false;

  friend bool operator==(const AdvancedBlending&, const AdvancedBlending&) = default;
};

}  // namespace doc::advanced

namespace base::json {

template <>
struct Form<doc::advanced::Knockout::Value> : EnumForm<doc::advanced::Knockout::Value> {
  static constexpr std::array<std::string_view, 3> names = {"none", "shallow", "deep"};
};

template <>
struct Form<doc::advanced::Knockout> {
  using T = doc::advanced::Knockout;
  static bool read(const Value& v, T& out, Reader& r) { return Form<T::Value>::read(v, out.value, r); }
  static Value write(T k, const Writer& w) { return Form<T::Value>::write(k.value, w); }
  static bool walk(T, finite::Check&, std::string&) { return true; }
  static void debug(T k, Debug& d) { Form<T::Value>::debug(k.value, d); }
};

template <>
struct Form<doc::advanced::AdvancedBlending> : RecordForm<doc::advanced::AdvancedBlending> {
  using T = doc::advanced::AdvancedBlending;
  static constexpr std::string_view name = "AdvancedBlending";
  static constexpr auto fields = std::make_tuple(
      field<&T::knockout>("knockout").defaulted(),
      field<&T::blend_interior>("blendInterior").defaulted().debug_as("blend_interior"),
      field<&T::blend_clipped>("blendClipped").defaulted().debug_as("blend_clipped"),
      field<&T::transparency_shapes>("transparencyShapes").defaulted().debug_as("transparency_shapes"),
      field<&T::layer_mask_hides_effects>("layerMaskHidesEffects").defaulted().debug_as("layer_mask_hides_effects"),
      field<&T::vector_mask_hides_effects>("vectorMaskHidesEffects").defaulted().debug_as("vector_mask_hides_effects"));
};

}  // namespace base::json
