// From coverage to effect alpha, and the tables and gradients effects are painted with: shadow and glow
// maps (offset, spread, blur or exact distance, contour or range, noise, inner masking), contour lookup
// tables, and effect gradients made ready for sampling with their five layouts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "compose/effects_map.h"
#include "doc/effects.h"
#include "geom/geom.h"

namespace compose::effects {

// A lookup table over 0..1; absent means the identity.
using Lut = std::vector<float>;

// Where the tables of custom contours come from (the tone-table builder); Linear contours need none.
using ContourSource = std::function<Lut(const doc::effects::ContourCustom&)>;

// The table of a contour: absent for Linear, else the source's table of the custom curve.
std::optional<Lut> contour_lut(const doc::effects::Contour& c, const ContourSource& source);

// v looked up in `table` with linear interpolation; v is limited to 0..1 (NaN counts as 0).
float lut_lookup(std::span<const float> table, float v);

// Every value replaced by its lookup; an absent or empty table keeps the map.
void apply_lut(Map& map, const std::optional<Lut>& table);

// A shadow's contour applied to its map (Linear changes nothing).
void apply_contour(Map& map, const doc::effects::Contour& contour, const ContourSource& source);

// A glow's contour squeezed into its range: full strength from the fraction `range` of the scale on.
std::optional<Lut> ranged_lut(const doc::effects::Glow& glow, float range, const ContourSource& source);

// The satin's contour read backwards, measured from its last value.
std::optional<Lut> satin_lut(const doc::effects::Satin& satin, const ContourSource& source);

// Noise of strength `noise` on every positive value, a pure function of the document position (x0, y0
// being the map's origin), so tiles and repeated renders agree.
void add_noise(Map& map, float noise, std::int32_t x0, std::int32_t y0);

// The alpha map of a drop (inner false) or inner shadow from the layer's coverage.
Map shadow_map(const Map& coverage, const doc::effects::Shadow& shadow, bool inner, std::int32_t x0, std::int32_t y0,
               float global_angle, const ContourSource& source);

// The alpha map of an outer (inner false) or inner glow from the layer's coverage.
Map glow_map(const Map& coverage, const doc::effects::Glow& glow, bool inner, std::int32_t x0, std::int32_t y0,
             const ContourSource& source);

// An effect gradient made ready for sampling: stop colours converted to RGB once, stops kept in the
// order given.
struct PreparedGradient {
  struct ColorStop {
    float pos, r, g, b;
  };
  struct OpacityStop {
    float pos, a;
  };
  std::vector<ColorStop> colors;
  std::vector<OpacityStop> opacities;

  explicit PreparedGradient(const doc::effects::Gradient& g);
  // (red, green, blue, opacity) at t.
  std::array<float, 4> sample(float t) const;
};

// The position along an effect gradient, 0..1, of the pixel point (px, py) for a gradient laid over
// `frame` with the given angle (degrees), scale and offset (fractions of the frame).
float gradient_t(doc::effects::GradientStyle style, bool reverse, const geom::Rect& frame, float angle, float scale,
                 float ox, float oy, float px, float py);

}  // namespace compose::effects
