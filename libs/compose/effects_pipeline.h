// The layer-effects pipeline: the coverage a layer's effects are computed from, the maps every enabled
// effect needs over the layer's effect area, and the process-wide cache that builds those maps once per
// layer identity, region, global light and pattern content.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "compose/compose.h"
#include "compose/effects_map.h"
#include "compose/effects_paint.h"
#include "doc/document.h"
#include "doc/layer.h"

namespace compose {

// The layer's filled path when it is exactly the silhouette of a shape layer: filled, not inverted, with
// knots, and no shape stroke reaching outside it.
const doc::vector::Path* effect_outline(const doc::Layer& layer);

// The coverage (0..1) the layer's effects are computed from over `region`, row-major.
std::vector<float> effect_shape(const doc::Layer& layer, const Rect& region, const Ctx& ctx);

// `effect_shape` for callers without a render: under a context made for the document, dropped afterwards.
std::vector<float> layer_shape(const doc::Document& doc, const doc::Layer& layer, const Rect& region);

// The frame over which the layer's gradient stroke `stroke` lays out its gradient, as the effects renderer
// uses it; none for a stroke painted otherwise or a layer whose effects are off.
std::optional<Rect> stroke_frame(const doc::Document& doc, const doc::Layer& layer, const doc::effects::StrokeFx& stroke);

// A layer whose effect maps a render prepares: the layer itself or an adjusted copy of it.
struct EffectLayer {
  const doc::Layer* layer = nullptr;
  std::shared_ptr<const doc::Layer> copy;
  const doc::Layer& get() const { return copy ? *copy : *layer; }
};

// Appends the visible layers with effects among `layers` (and, to depth 63, inside their groups).
void effect_layers(std::span<const doc::Layer> layers, const Rect& rect, int depth, std::vector<EffectLayer>& out);

}  // namespace compose

namespace compose::effects {

// The contour tables of the tone-table builder.
ContourSource contour_source();

// Everything the effects of one layer need over one region; every plane has the region's size.
struct FxMaps {
  Map coverage;
  std::vector<std::vector<Map>> per_effect;  // per enabled effect: one map, two for bevels, none for paints
  std::vector<std::uint8_t> ramp_modes;      // per enabled effect; bevels' ramp mode
  std::vector<std::pair<float, Rect>> stroke_frames;
  std::optional<std::vector<float>> inside, outside_near, outside_far, local_outside_near, local_outside_far;
  Rect rect;
  bool outline = false;

  // `plane` (laid over `rect`) cut out over `q`, `fill` outside.
  static std::vector<float> crop_vec(std::span<const float> plane, const Rect& rect, const Rect& q, float fill);
  // What the maps hold: 4 bytes per pixel of every plane.
  std::uint64_t bytes() const;
};

struct FxPlacement {
  std::span<const doc::pattern::Pattern> patterns;
  Rect rect;
  std::pair<double, double> origin{};
};

FxMaps build_maps_prepared(const doc::Layer& layer, std::vector<float> coverage, const Rect& region,
                           std::array<float, 2> global_light, const FxPlacement& placement,
                           const pattern::PreparedPatterns& store);
FxMaps build_maps(const doc::Layer& layer, std::vector<float> coverage, const Rect& region,
                  std::array<float, 2> global_light, const FxPlacement& placement);

}  // namespace compose::effects

namespace compose {

// The process-wide byte budget of the effects cache (768 MiB until the engine sets it).
inline std::atomic<std::uint64_t> FX_CACHE_BUDGET{805'306'368};
// Sets the budget (the engine passes its effect-cache preference in bytes) and at once evicts the oldest
// maps the cache holds beyond it, so that lowering the budget frees the memory now.
void set_effect_cache_budget(std::uint64_t bytes);

// Whether "KELVANOR_FX_NOCACHE" is set in the environment (with any value): maps are then built afresh
// for every request and nothing is cached. Read on every request, so the switch takes effect at once.
bool effect_cache_switched_off();

// The maps of the layer's effects for a render; built at most once per key while cached.
std::shared_ptr<const effects::FxMaps> effect_maps(const doc::Layer& layer, const Rect& rect, const Ctx& ctx);

std::uint64_t effect_cache_bytes();
std::uint64_t purge_effect_cache();

namespace effects::detail {
// How many times maps were built (for the tests of the cache).
std::uint64_t builds();
}  // namespace effects::detail

}  // namespace compose
