// Rendering into surfaces of a document's own pixel kind, and simple CMYK stacks composited in CMYK so
// that their ink values survive exactly.
#pragma once

#include <array>
#include <optional>

#include "compose/compose.h"
#include "raster/surface.h"

namespace compose {

// The rectangle rendered into a new surface of `format`, band by band; with a background the result is
// opaque over that colour.
raster::Surface composite_to_surface(const doc::Document& d, const Rect& rect, const color::PixelFormat& format,
                                     const std::optional<std::array<float, 3>>& background);

}  // namespace compose

namespace compose::native {

// None when the document or its layers do not qualify; the caller then takes the general path.
std::optional<raster::Surface> flatten_cmyk(const doc::Document& d, const Rect& rect, const color::PixelFormat& format,
                                            bool over_white);

}  // namespace compose::native
