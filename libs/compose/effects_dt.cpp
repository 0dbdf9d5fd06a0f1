#include "compose/effects_dt.h"

#include <cmath>
#include <limits>

#include "compose/effects_par.h"

namespace compose::effects {

Dt1Scratch::Dt1Scratch(std::size_t n) : values(n), distances(n), positions(n), boundaries(n + 1), nearest(n) {}

namespace {

inline float sq(std::size_t v) { return static_cast<float>(static_cast<std::uint64_t>(v) * v); }

}  // namespace

void dt1(std::span<const float> values, std::span<float> distances, std::span<std::size_t> positions,
         std::span<float> boundaries, std::span<std::size_t> nearest) {
  const std::size_t m = values.size();
  if (distances.size() < m || nearest.size() < m || positions.empty() || boundaries.size() < 2 ||
      (m > 0 && (positions.size() < m || boundaries.size() < m + 1)))
    detail::broken_invariant("dt1: scratch too short");
  if (m == 0) return;
  constexpr float inf = std::numeric_limits<float>::infinity();
  std::size_t* v = positions.data();
  float* z = boundaries.data();
  std::size_t k = 0;
  v[0] = 0;
  z[0] = -inf;
  z[1] = inf;
  for (std::size_t q = 1; q < m; ++q) {
    const float fq = static_cast<float>(q);
    const float num_q = values[q] + sq(q);
    auto intersect = [&](std::size_t p) {
      const float fp = static_cast<float>(p);
      return (num_q - (values[p] + sq(p))) / ((fq + fq) - (fp + fp));
    };
    float s = intersect(v[k]);
    while (k > 0 && s <= z[k]) {
      --k;
      s = intersect(v[k]);
    }
    if (s <= z[k]) {
      v[0] = q;
      z[0] = -inf;
      z[1] = inf;
      continue;
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = inf;
  }
  k = 0;
  for (std::size_t q = 0; q < m; ++q) {
    const float fq = static_cast<float>(q);
    while (z[k + 1] < fq) ++k;
    const std::size_t p = v[k];
    const float d = fq - static_cast<float>(p);
    distances[q] = d * d + values[p];
    nearest[q] = p;
  }
}

NearestSeeds edt_nearest(std::span<const std::uint8_t> mask, std::uint32_t width, std::uint32_t height) {
  const std::uint64_t n = std::uint64_t(width) * height;
  if (n != mask.size() || n > 0xFFFFFFFFull)
    return {std::vector<float>(mask.size(), DIST_INF), std::vector<std::uint32_t>(mask.size(), 0)};
  const std::size_t w = width, h = height;
  NearestSeeds out{std::vector<float>(n), std::vector<std::uint32_t>(n)};
  if (n == 0) return out;
  const std::size_t line = std::max(w, h);
  auto scratch = [line] { return Dt1Scratch(line); };

  // Column pass, stored column-major so that every column is one contiguous unit.
  std::vector<float> col_d(n);
  std::vector<std::uint32_t> col_row(n);
  par_units(n, PAR_PIXELS, std::span<float>(col_d), h, std::span<std::uint32_t>(col_row), h, scratch,
            [&](Dt1Scratch& s, std::size_t x, std::span<float> d, std::span<std::uint32_t> rows) {
              std::span<float> vals(s.values.data(), h);
              for (std::size_t y = 0; y < h; ++y) vals[y] = mask[y * w + x] ? 0.0f : DIST_INF;
              dt1(vals, std::span(s.distances.data(), h), s.positions, s.boundaries, std::span(s.nearest.data(), h));
              for (std::size_t y = 0; y < h; ++y) {
                d[y] = s.distances[y];
                rows[y] = static_cast<std::uint32_t>(s.nearest[y]);
              }
            });

  // Row pass.
  par_units(n, PAR_PIXELS, std::span<float>(out.distance), w, std::span<std::uint32_t>(out.nearest), w, scratch,
            [&](Dt1Scratch& s, std::size_t y, std::span<float> d, std::span<std::uint32_t> idx) {
              std::span<float> vals(s.values.data(), w);
              for (std::size_t x = 0; x < w; ++x) vals[x] = col_d[x * h + y];
              dt1(vals, std::span(s.distances.data(), w), s.positions, s.boundaries, std::span(s.nearest.data(), w));
              for (std::size_t x = 0; x < w; ++x) {
                const std::size_t c = s.nearest[x];
                d[x] = std::sqrt(s.distances[x]);
                idx[x] = col_row[c * h + y] * width + static_cast<std::uint32_t>(c);
              }
            });
  return out;
}

namespace {

struct Step {
  int dx, dy;
  float cost;
};
constexpr float R2 = 1.4142135f, R5 = 2.236068f;
constexpr Step CHAMFER[8] = {{-1, 0, 1.0f}, {-1, -1, R2}, {0, -1, 1.0f}, {1, -1, R2},
                             {-1, -2, R5},  {1, -2, R5},  {-2, -1, R5},  {2, -1, R5}};

// One raster pass; `sign` 1 walks forward with the mask as given, -1 walks backward with it mirrored.
template <int Sign>
void chamfer_pass(float* a, std::int64_t w, std::int64_t h) {
  auto relax = [&](std::int64_t x, std::int64_t y, bool checked) {
    float cur = a[y * w + x];
    for (const Step& st : CHAMFER) {
      const std::int64_t nx = x + Sign * st.dx, ny = y + Sign * st.dy;
      if (checked && (nx < 0 || nx >= w || ny < 0 || ny >= h)) continue;
      const float cand = st.cost + a[ny * w + nx];
      if (cand < cur) cur = cand;
    }
    a[y * w + x] = cur;
  };
  for (std::int64_t i = 0; i < h; ++i) {
    const std::int64_t y = Sign > 0 ? i : h - 1 - i;
    const bool row_inside = Sign > 0 ? y >= 2 : y + 2 < h;
    for (std::int64_t j = 0; j < w; ++j) {
      const std::int64_t x = Sign > 0 ? j : w - 1 - j;
      relax(x, y, !(row_inside && x >= 2 && x + 2 < w));
    }
  }
}

}  // namespace

std::vector<float> chamfer_from(std::vector<float> init, std::uint32_t width, std::uint32_t height) {
  if (width < 1 || height < 1) return init;
  if (init.size() < std::size_t(width) * height) detail::broken_invariant("chamfer_from: too few values");
  chamfer_pass<1>(init.data(), width, height);
  chamfer_pass<-1>(init.data(), width, height);
  return init;
}

}  // namespace compose::effects
