// Layer masks: pixel and vector masks combined into one value per pixel, feathered masks computed once
// over the canvas and kept in a process-wide cache, and the feather blur.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "compose/compose.h"
#include "raster/surface.h"

namespace compose::masks {

inline constexpr std::size_t CACHE_ENTRIES = 64;
inline constexpr std::uint64_t CACHE_BYTES = 805'306'368;  // 768 MiB

// The layer's masks combined over the canvas as a 16-bit greyscale surface; none unless the vector mask
// is enabled or the pixel mask is enabled and feathered.
std::optional<raster::Surface> combined_mask(const doc::Layer& layer, const Rect& canvas);
std::uint64_t cache_bytes();
// Empties the cache; answers the bytes it held.
std::uint64_t purge_cache();
// Finished entries held (for tests).
std::size_t cache_entries();
// Three box blurs each way, standing in for a Gaussian of `sigma`.
void gaussian(std::span<float> values, std::size_t width, std::size_t height, float sigma);
void blur_rows(std::span<float> values, std::size_t row_width, std::size_t radius);

}  // namespace compose::masks
