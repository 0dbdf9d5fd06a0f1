// The identity of a shared pixel tile, the one key by which every compositor cache recognises unchanged
// pixels: the tile's process-wide serial, which is new for every new tile and for every write in
// place, and never handed out twice, so equal identities mean equal pixels.
#pragma once

#include <cstdint>

#include "raster/tile.h"

namespace compose {

inline std::uint64_t tile_identity(const raster::TileRef& tile) { return tile.serial(); }

}  // namespace compose
