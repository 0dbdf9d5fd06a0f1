// Gradient fills: the colour ramp, the geometry of the five styles over a frame, pixel snapping of
// linear and reflected gradients, handles, dithering and the RGBA and CMYK renderers.
#pragma once

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "doc/effects.h"
#include "doc/vector.h"
#include "geom/geom.h"
#include "raster/surface.h"

namespace compose::gradient_fill {

using Style = doc::effects::GradientStyle;

// A gradient's stops ready for sampling, for N colour channels plus alpha.
template <std::size_t N>
struct RampOf {
  std::vector<std::pair<float, std::array<float, N + 1>>> stops;  // sorted by position
  std::vector<float> midpoints;                                  // as stored
  std::vector<std::pair<float, float>> opacity;                  // sorted by position

  // Channels, and alpha times opacity.
  std::array<float, N + 1> sample(float t) const;
};
using Ramp = RampOf<3>;

// The RGB ramp of a gradient fill; none for other fills.
std::optional<Ramp> ramp_new(const doc::Fill& fill);
float midpoint_remap(float t, float m);

struct Layout {
  float angle, scale, ox, oy;
};
// Handles (from, to) of a gradient in document pixels.
std::pair<geom::Point, geom::Point> handles(Style style, const geom::Rect& frame, float angle, float scale,
                                            std::pair<float, float> offset);
Layout from_handles(Style style, geom::Point from, geom::Point to, const geom::Rect& frame, float fallback_angle);

// Straight RGBA of the rectangle; zeros for fills that are not gradients.
std::vector<std::array<float, 4>> render_quantized(const doc::Fill& fill, const geom::Rect& rect, const geom::Rect& frame,
                                                   bool quantise, float levels);
// The fill in CMYK with alpha at `depth`; none for pattern fills.
std::optional<raster::Surface> render_cmyk_fill(const doc::Fill& fill, const geom::Rect& rect, const geom::Rect& frame,
                                                color::SampleType depth);

}  // namespace compose::gradient_fill

namespace compose::fill_layout {
// Linear and reflected gradients snapped so that their ends fall on whole pixels.
gradient_fill::Layout gradient_layout(gradient_fill::Style style, const geom::Rect& frame, float angle, float scale,
                                      std::pair<float, float> offset);
}
