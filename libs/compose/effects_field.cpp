#include "compose/effects_field.h"

#include "compose/effects_bevel.h"
#include "compose/effects_dist.h"
#include "compose/effects_edges.h"

namespace compose::effects {

std::vector<float> distance_field(FieldKind kind, std::vector<float> values, std::uint32_t width,
                                  std::uint32_t height, float bevel_size) {
  Map map;
  map.width = width;
  map.height = height;
  map.data = std::move(values);
  switch (kind) {
    case FieldKind::GlowOutside:
    case FieldKind::StrokeOutsideWide:
      return dist_outside_by(map, false);
    case FieldKind::GlowInside:
      return dist_inside_by(map, false);
    case FieldKind::BevelOutside: {
      const SharpEdges se = sharp_edges(map);
      return bevel_dist_outside(map, se, bevel_size).data;
    }
    case FieldKind::BevelInside: {
      const SharpEdges se = sharp_edges(map);
      return bevel_dist_inside(map, se, bevel_size).data;
    }
    case FieldKind::SpreadOutside:
      return dist_outside_by(map, true);
    case FieldKind::SpreadInverted:
      for (float& v : map.data) v = 1.0f - v;
      return dist_outside_by(map, true);
    case FieldKind::StrokeInside:
      return dist_inside_by(map, true);
    case FieldKind::LocalStrokeOutsideWide:
      return dist_outside_by(local_coverage(map), false);
    case FieldKind::LocalStrokeOutsideNarrow:
      return dist_outside_by(local_coverage(map), true);
  }
  return {};
}

}  // namespace compose::effects
