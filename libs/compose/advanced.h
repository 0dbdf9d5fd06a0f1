// Advanced blending: clipping groups composited in isolation, knockout shapes and targets, and the masks
// that hide a layer's effects.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "compose/compose.h"

namespace compose::advanced {

// Whether the advanced settings change the layer's composite.
bool advanced_active(const doc::Layer& layer, std::span<const doc::Layer> clipped);
// One value per pixel: 0 no knockout, 1 full knockout.
std::vector<float> knockout_shape(const doc::Layer& layer, const Rect& rect, const Ctx& ctx);
// What a deep knockout shows: transparency (or the inks of a Multichannel document) with the
// background layer.
Buffer deep_target(const Ctx& ctx, const Rect& rect);
std::optional<std::vector<float>> hiding_mask(const doc::Layer& layer, const Rect& rect, const Ctx& ctx);
// The layer whose content feeds the effects: without the masks that only hide them.
const doc::Layer& effects_source(const doc::Layer& layer, std::optional<doc::Layer>& storage);
// Lays the clipped layers onto the base's pixels.
void composite_clipped(std::span<const doc::Layer> clipped, Buffer& buf, const Ctx& ctx);

}  // namespace compose::advanced

namespace compose {
// Lays one clipped layer onto its base: colour changes where the base shows; the base's alpha stays.
void composite_atop(const doc::Layer& layer, Buffer& buf, const Ctx& ctx);
}  // namespace compose
