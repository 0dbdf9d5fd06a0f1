// A stroked shape layer rendered twice, fill alone and stroke alone, kept in a process-wide cache.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "color/color.h"
#include "doc/vector.h"
#include "geom/geom.h"
#include "raster/surface.h"

namespace compose::shape_split {

inline constexpr std::size_t CACHE_ENTRIES = 32;
inline constexpr std::uint64_t CACHE_BYTES = 268'435'456;  // 256 MiB

// (fill part, stroke part) over the rectangle, RGB with alpha at `depth`; none without a stroke.
std::optional<std::pair<raster::Surface, raster::Surface>> split(const doc::vector::ShapeLayer& shape,
                                                                  const geom::Rect& rect, color::SampleType depth);
// Empties the cache; answers the tile bytes it held.
std::uint64_t purge_cache();
// Renders made by split since the process started (for tests of the cache).
std::uint64_t renders();

}  // namespace compose::shape_split
