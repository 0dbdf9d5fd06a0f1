// Crisp anti-aliased borders of a coverage map: each border pixel's straight edge line (unit normal into
// the shape and signed offset), refined by fitting lines through neighbouring edge points, and the
// distance from any point to those lines. Sub-pixel precise bevels are measured from them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "compose/effects_map.h"

namespace compose::effects {

struct EdgePixel {
  std::uint32_t index = 0;  // row * width + column
  float coverage = 0;       // local coverage
  float nx = 0, ny = 0;     // unit normal towards higher coverage, or (0, 0)
  float offset = 0;         // signed distance from the pixel's centre to the edge line, positive inside

  friend bool operator==(const EdgePixel&, const EdgePixel&) = default;
};

struct SharpEdges {
  std::vector<std::uint32_t> index_map;  // 0: no edge pixel; else 1 + position in `edges`
  std::vector<EdgePixel> edges;          // in increasing pixel index
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The edge line's offset from a pixel's local coverage `a` and its normal.
float edge_offset(float a, float nx, float ny);

SharpEdges sharp_edges(const Map& map);

// Distance from the point (qx, qy) to the edge lines near the edge pixel (col, row), measured into the
// shape when `inside` is set and out of it otherwise; nothing when the point is on the other side.
std::optional<float> edge_distance(const SharpEdges& e, float qx, float qy, std::int64_t col, std::int64_t row,
                                   bool inside);

}  // namespace compose::effects
