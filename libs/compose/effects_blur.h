// The blur and the spread of soft layer effects: a separable tent blur made of two running-sum box passes
// per direction (its cost flat in the width), the same tent as explicit taps for the GPU compositor, and
// the growing of a coverage map by a number of pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "compose/effects_map.h"

namespace compose::effects {

// Widths are limited to this many pixels, the same ceiling as the blur part of the effect margin.
inline constexpr float MAX_BLUR_WIDTH = 512.0f;

struct TentKernel {
  std::int32_t radius = 0;
  std::vector<float> taps;  // 2 * radius + 1, centred, summing to 1

  friend bool operator==(const TentKernel&, const TentKernel&) = default;
};

// The tent of width w (a box of width w convolved with itself) as explicit taps.
TentKernel tent_kernel(float w);

// One box pass of width w along `src` (zeros outside it): dst[j] is centred on source position start + j.
void box_line(std::span<const double> src, std::int64_t start, std::span<double> dst, float w);

// The row blurred with the tent of width w (zeros beyond its ends), into the first min(n, m) of `dst`.
void tent_row(std::span<const float> src, std::span<float> dst, float w);

// tent_row over every row of `row_len` values, in bands of whole rows on scoped threads for large arrays.
void rows_par(std::span<const float> src, std::span<float> dst, std::size_t row_len, float w);

// The c x r row-major array transposed (r values per row, c rows).
std::vector<float> transpose_map(std::span<const float> values, std::size_t c, std::size_t r);

// Blurs the map in place with the tent of width w; widths up to 1 and NaN leave it as it is.
void tent(Map& map, float w);

// A copy of the map whose covered area (full coverage only) is grown by rho pixels, with a one-pixel
// anti-aliased rim; no pixel loses coverage.
Map dilate(const Map& map, float rho);

}  // namespace compose::effects
