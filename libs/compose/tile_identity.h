// The identity of a shared pixel tile, the one key by which every compositor cache recognises unchanged
// pixels. Tiles are copy-on-write: shared storage is never written in place, so an edit always gives new
// storage and a new identity. A cache that keys by it must keep the tile (or a weak watcher that sees
// it die) so that the identity is not reused while the key is held.
#pragma once

#include <cstdint>

#include "raster/tile.h"

namespace compose {

inline std::uint64_t tile_identity(const raster::TileRef& tile) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(tile.get()));
}

}  // namespace compose
