// Distances of a layer's coverage from the shape's edge, inside or outside it: exact (Euclidean with a
// sub-pixel correction from the nearest covered pixel) or chamfer (seeded from the anti-aliased border).
#pragma once

#include <cstdint>
#include <vector>

#include "compose/effects_map.h"
#include "compose/effects_par.h"

namespace compose::effects {

// A pixel is covered above this coverage (half of one 8-bit step).
inline constexpr float COVERED = 0.5f / 255.0f;
// A pixel is fully covered from this coverage on.
inline constexpr float FULL = 254.5f / 255.0f;

// One flag per pixel of `map`: pred(value).
template <class Pred>
std::vector<std::uint8_t> covered(const Map& map, Pred&& pred) {
  const std::size_t row = map.width == 0 ? 1 : map.width;
  return par_fill<std::uint8_t>(map.data.size(), row,
                                [&](std::size_t i) { return static_cast<std::uint8_t>(pred(map.data[i]) ? 1 : 0); });
}

// Every covered pixel divided by the largest coverage of its 3 x 3 neighbourhood, at most 1: partial
// pixels of a faint shape count as much as those of an opaque one.
Map local_coverage(const Map& map);

// Distance inside the shape: -0.5 at uncovered pixels, else distance to the nearest uncovered pixel - 0.5.
std::vector<float> dist_inside_by(const Map& map, bool chamfer);

// Distance outside the shape: -0.5 at covered pixels, else distance to the shape - 0.5 (plus how faint
// the nearest covered pixel is).
std::vector<float> dist_outside_by(const Map& map, bool chamfer);

// The exact methods with another coverage threshold: covered means above `threshold`.
std::vector<float> dist_inside_at(const Map& map, float threshold);
std::vector<float> dist_outside_at(const Map& map, float threshold);

}  // namespace compose::effects
