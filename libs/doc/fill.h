// What a fill layer carries besides its fill (`doc::Fill`, with the paints of shapes): pixels made for a
// fill elsewhere (PSD import) that stand in for rendering it while it stays unchanged.
#pragma once

#include "color/color.h"
#include "doc/vector.h"
#include "raster/surface.h"

namespace doc {

// A fill with the pixels made for it. Renderers use `surface` only while `fill` equals the layer's
// current fill. Copies share the surface's tiles.
struct FillCache {
  Fill fill;
  raster::Surface surface;

  friend bool operator==(const FillCache&, const FillCache&) = default;
};

}  // namespace doc
