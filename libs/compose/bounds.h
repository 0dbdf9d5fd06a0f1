// Where a layer can change pixels, answered without rendering: content, composite and effect-source
// bounds, the content bounds of surfaces with a process-wide per-tile cache, and whether a layer is
// transparent outside its tiles, hides what is below it, or reaches below when changed.
#pragma once

#include <optional>

#include "compose/compose.h"

namespace compose {

Rect layer_bounds(const doc::Layer& layer, const Rect& canvas);
// None: unbounded, the layer may change every pixel.
std::optional<Rect> composite_bounds(const doc::Layer& layer, const Rect& canvas);
Rect effect_source_bounds(const doc::Layer& layer, const Rect& canvas);
std::optional<Rect> shapeless_stroke_bounds(const doc::Layer& layer);
std::optional<Rect> paint_bounds(const doc::Layer& layer);
bool transparent_outside(const doc::Layer& layer);
bool occludes_below(const doc::Layer& layer, color::ColorMode mode);

}  // namespace compose

namespace compose::bounds {

// Every pixel that differs from the default pixel; (0, 0, 0, 0) when none. Repeated questions about
// unchanged tiles cost one lookup per tile.
Rect content_bounds(const raster::Surface& surface);
// Tile scans made by content_bounds since the process started (for tests of the cache).
std::uint64_t scans();

}  // namespace compose::bounds

namespace compose::change_bounds {
bool reaches_below(const doc::Layer& layer);
}
