// The vocabulary shared by the layer-effects renderer, the bounds questions and the GPU compositor: one
// plane of floats, which effects of a layer count, how far they reach and whether their maps may be
// computed over part of the layer only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "doc/layer.h"
#include "doc/style.h"

namespace compose::effects {

// One plane of an effect (coverage, distance, alpha...): width x height floats, row-major, top row first.
struct Map {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<float> data;

  Map() = default;
  // A plane of the given size with every value `fill`.
  Map(std::uint32_t w, std::uint32_t h, float fill = 0.0f);

  float at(std::uint32_t x, std::uint32_t y) const { return data[std::size_t(y) * width + x]; }
  float& at(std::uint32_t x, std::uint32_t y) { return data[std::size_t(y) * width + x]; }

  // The content moved by (dx, dy) with bilinear weights; samples from outside the plane read `fill`.
  // Offsets are limited to +-1e9 and a non-finite offset counts as 0.
  [[nodiscard]] Map shifted(double dx, double dy, float fill) const;

  friend bool operator==(const Map&, const Map&) = default;
};

// Whether one item of a layer's effect list is switched on (the bevel has its own flag).
bool is_enabled(const doc::effects::Effect& e);

// The master switch is on and at least one item is enabled.
bool has_effects(const doc::Layer& layer);

// The blur part of an effect's reach is capped where blurs stop growing.
inline constexpr float MAX_BLUR_REACH = 512.0f;
// The offset part (shadow and satin distance) is capped at the farthest an effect can be moved.
inline constexpr float MAX_OFFSET_REACH = 30000.0f;

// Extra pixels the enabled effects need around the layer's content: 2 plus, for the effect reaching
// farthest, its blur part (at most 512) and its offset part (at most 30,000). The master switch is not
// tested here; callers test it (or `has_effects`) first.
std::uint32_t margin(const doc::Effects& effects);

// The blur part alone of the margin: 2 plus the largest blur or growth of an enabled effect (at most
// 512). Effect maps extend this far beyond the canvas; how far effects are moved does not enlarge them.
std::uint32_t blur_margin(const doc::Effects& effects);

// Whether the maps of these effects may be computed over a restricted area: noise, precise glows,
// gradient strokes and chiselled bevels look at the whole layer.
bool maps_are_local(std::span<const doc::effects::Effect> items);

}  // namespace compose::effects
