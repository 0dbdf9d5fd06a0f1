// The routines that copy a layer, move a layer by whole pixels and turn or flip the whole canvas, and
// the canvas rotation rows built on them.
#pragma once

#include <cstdint>
#include <string_view>

#include "doc/document.h"
#include "engine/commands.h"

namespace engine::commands {

// A copy of the layer (its whole subtree) with fresh ids and an unused " copy" name, ready to insert;
// a Background's copy is an ordinary unlocked layer. The document is not changed.
Result<doc::Layer> layer_copy(const doc::Document& d, doc::LayerId layer);
// Moves everything the layer owns by (dx, dy): style reference point, a linked pixel mask, its pixels,
// an artboard's frame (saturating), children, text placement and smart-object placement. Vector masks
// and shape outlines are left to the caller. Locks are not tested here.
void translate_layer(const doc::Document& d, doc::Layer& layer, std::int32_t dx, std::int32_t dy);
// One step turning or flipping the whole canvas by kind (0 flip horizontal, 1 flip vertical, 2 rotate
// 180°, 3 rotate 90° clockwise, 4 rotate 90° counter-clockwise): every surface, the canvas size, the
// document's and layers' geometry and the colour samplers.
Result<Json> turn(Session& s, std::string_view label, std::uint8_t kind);

}  // namespace engine::commands

namespace engine::image_rotation {
Result<Json> flip_horizontal(Session& s, const Json& params);
Result<Json> flip_vertical(Session& s, const Json& params);
Result<Json> rotate_180(Session& s, const Json& params);
Result<Json> rotate_90cw(Session& s, const Json& params);
Result<Json> rotate_90ccw(Session& s, const Json& params);
}  // namespace engine::image_rotation
