// The selection rows of the core table (all, deselect, inverse, rectangular marquee) and the Clear
// command, with the layer access they share: the surface a pixel command paints and clearing an area.
#pragma once

#include "engine/commands.h"
#include "color_convert/convert.h"
#include "raster/surface.h"

namespace doc {
struct Document;
}

namespace engine::commands {
// The surface a pixel command edits on `layer`: its mask when "target" is "mask", else its pixels;
// locked, missing, maskless and non-pixel layers are refused.
Result<raster::Surface*> paint_surface(doc::Document& d, doc::LayerId layer, const Json& params);
// The document's own CMYK space, handed to pool tasks that convert colours (none for other modes, or
// for the built-in profile).
std::shared_ptr<const color::convert::CmykSpace> cmyk_space(const doc::Document& d);
// Whether the layer is the document's Background layer.
bool is_background(const doc::Document& d, doc::LayerId layer);
}  // namespace engine::commands

namespace engine::edit_cmds {
// Clears `area` of the layer through the mask: the Background layer takes the background colour, any
// other pixel layer becomes transparent there.
Result<void> clear_area(doc::Document& d, doc::LayerId layer, const geom::Rect& area, const raster::Surface* mask,
                        std::array<float, 4> background);
}  // namespace engine::edit_cmds

namespace engine::core_cmds {
Result<Json> select_all(Session& s, const Json& params);
Result<Json> select_deselect(Session& s, const Json& params);
Result<Json> select_inverse(Session& s, const Json& params);
Result<Json> select_rect(Session& s, const Json& params);
Result<Json> edit_clear(Session& s, const Json& params);
// A new, empty selection surface: Grayscale, 8-bit, no alpha, default 0.
raster::Surface new_selection();
// The inverse of a selection over the canvas, built tile by tile.
Result<raster::Surface> invert_selection(const raster::Surface& selection, const geom::Rect& canvas);
}  // namespace engine::core_cmds
