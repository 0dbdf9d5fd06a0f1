// Bevel and emboss: the coverage turned into a height field (a blur for the smooth technique, exact
// distances to the sub-pixel edge for the chisels), then lit from the light's angle and altitude into a
// highlight and a shadow map.
#pragma once

#include <cstdint>
#include <utility>

#include "compose/effects_edges.h"
#include "compose/effects_map.h"
#include "compose/effects_paint.h"
#include "doc/effects.h"

namespace compose::pattern {
class PreparedPatterns;
}

namespace compose::effects {

// Where a bevel's texture comes from: the render's patterns, the pipeline's pattern origin (used when the
// texture is linked) and the map's origin in document pixels.
struct BevelTexturing {
  const pattern::PreparedPatterns* patterns = nullptr;
  double ox = 0, oy = 0;
  std::int32_t x0 = 0, y0 = 0;
};

// For covered pixels the distance from the centre inward to the shape's edge; -0.5 elsewhere.
Map bevel_dist_inside(const Map& coverage, const SharpEdges& edges, float size);

// For uncovered pixels the distance outward to the shape's edge; -0.5 at covered pixels.
Map bevel_dist_outside(const Map& coverage, const SharpEdges& edges, float size);

// The chisel ramp at one pixel. Ramp mode 0: inner bevel and stroke emboss, 1: outer bevel, 2: emboss
// and pillow emboss.
float bevel_chisel_h(std::uint8_t ramp, bool soft, float size, float inside, float outside);

// 2 for emboss and pillow emboss, 1 for an outer bevel, else 0.
std::uint8_t bevel_ramp_mode(doc::effects::BevelStyle style);

// The height field of a bevel: contour, texture (when its pattern is found) and soften applied.
Map bevel_height(const Map& coverage, const doc::effects::Bevel& bevel, const ContourSource& source,
                 const BevelTexturing& texturing = {});

struct BevelLight {
  float lx, ly, lz;  // unit light vector, y down
  float flat;        // brightness of a flat surface
};
BevelLight bevel_light(const doc::effects::Bevel& bevel, float global_angle, float global_altitude);

// The lighting of a height field: (highlight, shadow). With `outer`, only the bevel surface outside the
// fully covered area is lit; `neighbours` extends that surface by one pixel.
std::pair<Map, Map> bevel_shade(const Map& coverage, const Map& height, const BevelLight& light, bool neighbours,
                                const std::optional<Lut>& gloss, bool outer, float strength);

// The highlight and shadow maps of a bevel over the coverage.
std::pair<Map, Map> bevel_maps(const Map& coverage, const doc::effects::Bevel& bevel, float global_angle,
                               float global_altitude, const ContourSource& source,
                               const BevelTexturing& texturing = {});

}  // namespace compose::effects
