// Where the copy of an artboard goes: beside the artboards rather than on top of its source, with the
// canvas widened to hold it. Also the move of a layer's vector geometry that goes with every whole-pixel
// layer move.
#pragma once

#include <cstdint>

#include "doc/ids.h"
#include "engine/commands.h"

namespace doc {
struct Document;
struct Layer;
}  // namespace doc

namespace engine::artboard_cmds {

// Nothing for a layer that is not an artboard. An artboard is moved right, 100 pixels beyond the right
// edge of every other artboard it would overlap, and the canvas is widened to hold it (at most 300,000
// pixels). "no such layer" for an unknown id; a position past the 32-bit range is refused.
Result<void> place_copy(doc::Document& d, doc::LayerId layer);

}  // namespace engine::artboard_cmds

namespace engine::vector_cmds {

// Moves the layer's vector mask and shape outline, and those of every layer inside it, by (dx, dy).
void translate_vectors(doc::Layer& layer, double dx, double dy);

}  // namespace engine::vector_cmds
