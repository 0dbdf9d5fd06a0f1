// Small steps that several commands contain, each a standard sequence operation with the command's own
// rule: the default crop rectangle, the selection kept after a whole-document transform, the order and
// colours of gradient stops, the collection of surfaces to blend, the smart-object layers of a duplicate,
// the bounds of copied layers, the document a filter parameter names and the equality of alpha channels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document.h"
#include "engine/error.h"
#include "geom/geom.h"
#include "raster/surface.h"

namespace engine {
class Session;
struct DocState;
}  // namespace engine

namespace engine::image_cmds {
// Crop's rectangle when none was given: the active document's selection bounds clipped to the canvas
// (the zero rectangle when they miss it); none without a document or a selection.
std::optional<geom::Rect> default_crop_rect(const Session& s);
}  // namespace engine::image_cmds

namespace engine::transform_cmds {
// A transformed selection stays only while some pixel of it differs from its default.
std::optional<raster::Surface> kept_selection(std::optional<raster::Surface> selection);
}  // namespace engine::transform_cmds

namespace engine::gradient_fill_cmds {
using Stop = std::pair<float, color::Color>;
// Sorted by location, stably, with locations in IEEE 754 total order (-0 before +0, NaN never breaks it).
void sort_stops(std::vector<Stop>& stops);
}  // namespace engine::gradient_fill_cmds

namespace engine::paint_cmds {
// Each stop as (location, [r, g, b, alpha]) in stop order.
std::vector<std::pair<float, std::array<float, 4>>> stop_colors(std::span<const gradient_fill_cmds::Stop> stops);
}  // namespace engine::paint_cmds

namespace engine::align_cmds {
using SurfaceOf = Result<raster::Surface> (*)(const doc::Document&, doc::LayerId);
// One surface per id, in order, from `step`; the first error ends the collection and is answered.
Result<std::vector<raster::Surface>> surfaces_to_blend(const doc::Document& d, std::span<const doc::LayerId> ids,
                                                       SurfaceOf step);
}  // namespace engine::align_cmds

namespace engine::layer_copy_cmds {
// The smart-object layers of the document in walk order (parents before children).
std::vector<doc::LayerId> smart_object_layers(const doc::Document& d);
// The union of the bounds of copied layers, in order, skipping layers without bounds: it starts as the
// zero rectangle; while empty it is replaced by the next rectangle as it is; an empty rectangle never
// widens a non-empty union.
geom::Rect copied_bounds(std::span<const std::optional<geom::Rect>> bounds);
}  // namespace engine::layer_copy_cmds

namespace engine::filters_ext {
// The first document state, in session order, whose document's name or saved path equals `text` byte
// for byte; null when none does.
const DocState* resolve(const Session& s, std::string_view text);
}  // namespace engine::filters_ext

namespace engine::layer_multi_cmds {
// Pairwise equality of two alpha-channel lists of equal length, stopping at the first difference.
bool alpha_channels_equal(std::span<const doc::AlphaChannel> a, std::span<const doc::AlphaChannel> b);
}  // namespace engine::layer_multi_cmds
