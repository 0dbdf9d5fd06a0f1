// Colour work of the engine on whole surfaces: turning the grey surface of a duotone document into RGB
// through its inks, tile by tile on the pool.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "doc/mode.h"
#include "raster/surface.h"

namespace engine::color_cmds {

// For each source tile in order, the bytes of the RGB output tile at the same position. The source is
// Grayscale (with or without alpha); the output has the same sample type and alpha setting.
std::vector<raster::TileBytes> ink_surface(const doc::mode::Duotone& duotone, const color::PixelFormat& source,
                                           const color::PixelFormat& output, std::span<const raster::TileEntry> tiles);

}  // namespace engine::color_cmds
