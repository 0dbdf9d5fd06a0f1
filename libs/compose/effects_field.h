// The distance fields an effect may need, by kind: the GPU compositor keys its effect textures by the
// kind and has the CPU compute the field from a layer's coverage.
#pragma once

#include <cstdint>
#include <vector>

namespace compose::effects {

enum class FieldKind : std::uint8_t {
  GlowOutside,               // outside distance, exact: precise outer glow
  GlowInside,                // inside distance, exact: precise inner glow
  BevelOutside,              // chisel bevels, outside
  BevelInside,               // chisel bevels, inside
  SpreadOutside,             // outside distance, chamfer: spread of drop shadows and outer glows, narrow strokes
  SpreadInverted,            // outside distance of 1 - coverage, chamfer: spread of inner shadows and glows
  StrokeInside,              // inside distance, chamfer: strokes with an inside part
  StrokeOutsideWide,         // outside distance, exact: strokes reaching 20 pixels or more
  LocalStrokeOutsideWide,    // the same over the local coverage: wide strokes of shapes without an outline
  LocalStrokeOutsideNarrow,  // outside distance of the local coverage, chamfer: their narrow strokes
};

// The field of `kind` over a coverage map (width x height floats, row-major); `bevel_size` is used by the
// bevel kinds only.
std::vector<float> distance_field(FieldKind kind, std::vector<float> map, std::uint32_t width, std::uint32_t height,
                                  float bevel_size);

}  // namespace compose::effects
