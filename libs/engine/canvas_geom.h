// Carrying a document's non-pixel geometry through a canvas-wide affine transform (paths, notes, count
// marks, the ruler, slices, guides, and per layer the vector mask, gradient angles, artboards, text,
// shapes and smart-object placement), and turning every layer surface by a quarter turn or flip.
#pragma once

#include <vector>

#include "doc/document.h"
#include "engine/error.h"
#include "engine/pixels.h"
#include "geom/geom.h"

namespace engine::canvas_geom {

// The rectangle spanned by the four mapped corners, rounded half away from zero and clamped to
// ±2^30; an empty rectangle comes back unchanged.
geom::Rect map_rect(const geom::Affine& a, const geom::Rect& r);
// Saved paths, the work path, notes, count points, the ruler, slices and guides follow the transform.
void transform_doc_marks(doc::Document& d, const geom::Affine& a);
// One layer (and a group's whole subtree) follows the transform. `canvas_wide` clear means the caller
// has already transformed the layer's own content and a linked vector mask.
void transform_layer_geometry(doc::Layer& layer, const geom::Affine& a, bool canvas_wide, float resolution);

namespace remap_pixels {
// Every surface of every layer in the tree (masks, fill caches, pixels, rendered text, shapes and
// smart objects, smart-filter masks) turned; nothing changes when memory runs out.
Result<void> rec(std::vector<doc::Layer>& layers, const pixels::Turn& turn);
}  // namespace remap_pixels

}  // namespace engine::canvas_geom

namespace engine::smart_cmds {
// Applies `t` after the smart object's current placement (projective placements included).
void transform_placement(doc::SmartObject& smart, const geom::Affine& t);
// Moves the placement, the rendered pixels and the filter mask by whole pixels.
void shift_smart(doc::SmartObject& smart, std::int32_t dx, std::int32_t dy);
}  // namespace engine::smart_cmds

namespace engine::vector_cmds {
// Applies an affine transform to a shape's outline, keeping its live-shape parameters where the
// transform keeps rectangles axis-aligned; the caller renders the pixels again.
void transform_shape(doc::vector::ShapeLayer& shape, const geom::Affine& a);
}  // namespace engine::vector_cmds
