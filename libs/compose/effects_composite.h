// A layer put onto the pixels below with its layer effects: the effects under it, its content with the
// effects on it, embossing over both, faded in by the layer's opacity; and the painters that lay an
// effect's colour, gradient or pattern through an alpha map.
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "compose/compose.h"
#include "compose/effects_pipeline.h"
#include "compose/pattern.h"

namespace compose::effects {

// Paints a colour, gradient or pattern with per-pixel alphas over the run `run` (row-major pixels).
void paint_fx(std::span<Px> pixels, std::span<const float> alphas, const doc::effects::FxPaint& paint,
              const Rect& frame, const Rect& run, color::blend::BlendMode mode, double pox, double poy, float opacity,
              const pattern::PreparedPatterns* patterns);
// A glow's paint; gradients run from the glow's far end to its strongest point.
void paint_glow(std::span<Px> pixels, std::span<const float> alphas, const doc::effects::Glow& glow, const Rect& frame,
                const Rect& run, const pattern::PreparedPatterns* patterns, double pox, double poy);
void paint_pattern(std::span<Px> pixels, std::span<const float> alphas, const pattern::PreparedPatterns* patterns,
                   const std::string& name, const std::string& id, float opacity, const pattern::Placement& placement,
                   const Rect& run, color::blend::BlendMode mode);

// Composites `content` (the layer's pixels over its rectangle) with the layer's effects into `target`.
// `stroke` is the stroke part of a stroked shape layer.
void composite_with_effects_prepared(const doc::Layer& layer, const Buffer& content, Buffer& target, const FxMaps& maps,
                                     const Rect& frame, const pattern::PreparedPatterns* patterns,
                                     const std::optional<SplitParts>& stroke);
void composite_with_effects(const doc::Layer& layer, const Buffer& content, Buffer& target, const FxMaps& maps,
                            const Rect& frame, std::span<const doc::pattern::Pattern> patterns);

// The compositor's layer-effects renderer, the one `effects_renderer()` gives unless another was set.
std::shared_ptr<EffectsRenderer> renderer();

}  // namespace compose::effects
