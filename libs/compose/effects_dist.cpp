#include "compose/effects_dist.h"

#include <algorithm>
#include <cmath>

#include "compose/effects_dt.h"

namespace compose::effects {

Map local_coverage(const Map& map) {
  Map out = map;
  const std::int64_t w = map.width, h = map.height;
  if (w < 1 || h < 1 || map.data.size() != std::size_t(w * h)) return out;
  const float* a = map.data.data();
  par_bands(std::size_t(h), std::size_t(w * h), [&](std::size_t r0, std::size_t r1) {
    for (std::int64_t y = std::int64_t(r0); y < std::int64_t(r1); ++y) {
      for (std::int64_t x = 0; x < w; ++x) {
        const float v = a[y * w + x];
        if (!(v > COVERED)) continue;
        float m = v;
        for (std::int64_t yy = std::max<std::int64_t>(y - 1, 0); yy <= std::min(y + 1, h - 1); ++yy)
          for (std::int64_t xx = std::max<std::int64_t>(x - 1, 0); xx <= std::min(x + 1, w - 1); ++xx)
            m = std::fmax(m, a[yy * w + xx]);
        out.data[y * w + x] = std::fmin(v / m, 1.0f);
      }
    }
  });
  return out;
}

namespace {

std::vector<float> finish(const Map& map, const std::vector<float>& dist, bool outside) {
  const std::size_t n = std::min(map.data.size(), dist.size());
  const std::size_t row = map.width == 0 ? 1 : map.width;
  return par_fill<float>(n, row, [&](std::size_t i) {
    const float v = map.data[i];
    const bool far_side = outside ? (v > COVERED) : !(v > COVERED);
    return far_side ? -0.5f : dist[i] - 0.5f;
  });
}

}  // namespace

std::vector<float> dist_inside_at(const Map& map, float threshold) {
  const auto seeds = covered(map, [threshold](float v) { return v <= threshold; });
  const auto t = edt_nearest(seeds, map.width, map.height);
  const std::size_t row = map.width == 0 ? 1 : map.width;
  return par_fill<float>(t.distance.size(), row,
                         [&](std::size_t i) { return seeds[i] ? -0.5f : t.distance[i] - 0.5f; });
}

std::vector<float> dist_outside_at(const Map& map, float threshold) {
  const auto seeds = covered(map, [threshold](float v) { return v > threshold; });
  const auto t = edt_nearest(seeds, map.width, map.height);
  const std::size_t row = map.width == 0 ? 1 : map.width;
  return par_fill<float>(t.distance.size(), row, [&](std::size_t i) {
    if (seeds[i]) return -0.5f;
    return (t.distance[i] - 0.5f) + (1.0f - std::fmin(map.data[t.nearest[i]], 1.0f));
  });
}

std::vector<float> dist_inside_by(const Map& map, bool chamfer) {
  if (!chamfer) return dist_inside_at(map, COVERED);
  const Map local = local_coverage(map);
  std::vector<float> init(map.data.size());
  for (std::size_t i = 0; i < init.size(); ++i) {
    const float v = map.data[i];
    init[i] = v <= COVERED ? 0.0f : (v < FULL ? local.data[i] : DIST_INF);
  }
  // A map whose size disagrees with its length is left as it is by the transform.
  if (init.size() != std::size_t(map.width) * map.height) return finish(map, init, false);
  return finish(map, chamfer_from(std::move(init), map.width, map.height), false);
}

std::vector<float> dist_outside_by(const Map& map, bool chamfer) {
  if (!chamfer) return dist_outside_at(map, COVERED);
  std::vector<float> init(map.data.size());
  for (std::size_t i = 0; i < init.size(); ++i) {
    const float v = map.data[i];
    init[i] = v > COVERED ? 1.0f - std::fmin(v, 1.0f) : DIST_INF;
  }
  if (init.size() != std::size_t(map.width) * map.height) return finish(map, init, true);
  return finish(map, chamfer_from(std::move(init), map.width, map.height), true);
}

}  // namespace compose::effects
