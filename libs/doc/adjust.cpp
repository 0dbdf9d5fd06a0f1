#include "doc/adjust.h"

#include <algorithm>
#include <cmath>

#include "base/num.h"

namespace doc::adjust {

namespace {

float clamp01(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

// The canonical distance from `from` round the circle to `to`: 0 up to just under 360 degrees.
float turn_from(float from, float to) {
  float d = std::fmod(to - from, 360.0f);
  if (d < 0) d += 360.0f;
  return d;
}

}  // namespace

std::array<float, 256> curve_map_outputs(std::span<const CurvePoint> points) {
  std::vector<CurvePoint> kept;
  kept.reserve(points.size());
  for (const auto& p : points)
    if (std::isfinite(p.input) && std::isfinite(p.output)) kept.push_back(p);

  std::array<float, 256> out{};
  if (kept.size() < 2) {
    for (std::size_t k = 0; k < 256; ++k) out[k] = static_cast<float>(k) / 255.0f;
    return out;
  }
  // Stable, so points sharing an input keep their order: the curve steps from the first to the last.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const CurvePoint& a, const CurvePoint& b) { return base::total_less(a.input, b.input); });
  const CurvePoint& first = kept.front();
  const CurvePoint& last = kept.back();
  for (std::size_t k = 0; k < 256; ++k) {
    float x = static_cast<float>(k) / 255.0f;
    float y;
    if (x <= first.input) {
      y = first.output;
    } else if (x >= last.input) {
      y = last.output;
    } else {
      auto q = std::lower_bound(kept.begin(), kept.end(), x,
                                [](const CurvePoint& p, float value) { return p.input < value; });
      auto p = q - 1;
      y = p->output + ((x - p->input) * (q->output - p->output)) / (q->input - p->input);
    }
    out[k] = clamp01(y);
  }
  return out;
}

std::vector<CurvePoint> curve_map(std::span<const float> values) {
  std::vector<CurvePoint> out;
  out.reserve(256);
  float running = 0;
  for (std::size_t k = 0; k < 256; ++k) {
    if (k < values.size() && std::isfinite(values[k])) running = clamp01(values[k]);
    out.push_back({static_cast<float>(k) / 255.0f, running});
  }
  return out;
}

std::array<float, 4> HueRange::canonical_bounds() const {
  for (float b : bounds)
    if (!std::isfinite(b)) return {-45, -15, 15, 45};
  std::array<float, 4> c{};
  c[0] = bounds[0];
  float limit = bounds[0] + 359.0f;
  for (std::size_t i = 1; i < 4; ++i) c[i] = std::fmin(c[i - 1] + turn_from(c[i - 1], bounds[i]), limit);
  float m = (c[1] + c[2]) * 0.5f;
  // A whole number of turns that brings the middle of the inner part into -30..330.
  float shift = (turn_from(0.0f, m + 30.0f) - 30.0f) - m;
  for (auto& b : c) b += shift;
  return c;
}

std::optional<std::uint64_t> lut3d_len(std::uint32_t size) {
  if (size < 2) return std::nullopt;
  std::uint64_t s = size, sq = 0, cube = 0, len = 0;
  if (__builtin_mul_overflow(s, s, &sq) || __builtin_mul_overflow(sq, s, &cube) ||
      __builtin_mul_overflow(cube, std::uint64_t{3}, &len))
    return std::nullopt;
  return len;
}

std::array<HueRange, 6> default_hue_ranges() {
  std::array<HueRange, 6> out{};
  for (std::size_t k = 0; k < 6; ++k) {
    float c = 60.0f * static_cast<float>(k);
    out[k].bounds = {c - 45, c - 15, c + 15, c + 45};
  }
  return out;
}

std::optional<std::span<const float>> ColorLookup::table() const {
  if (!lut) return std::nullopt;
  auto want = lut3d_len(size);
  if (!want || *want > lut->size()) return std::nullopt;
  return std::span<const float>(*lut).first(static_cast<std::size_t>(*want));
}

bool operator==(const ColorLookup& a, const ColorLookup& b) {
  // By numbers, not identity: separately loaded equal looks are equal, a shared table with a NaN is not.
  bool same_table = (!a.lut && !b.lut) || (a.lut && b.lut && *a.lut == *b.lut);
  return a.name == b.name && same_table && a.size == b.size && a.tetrahedral == b.tetrahedral && a.dither == b.dither;
}

}  // namespace doc::adjust
