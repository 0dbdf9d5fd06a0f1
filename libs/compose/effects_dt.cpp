#include "compose/effects_dt.h"

#include <emmintrin.h>
#include <sys/mman.h>

#include <cmath>
#include <limits>
#include <memory>

#include "compose/effects_par.h"

namespace compose::effects {

namespace detail {

namespace {
constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;
constexpr std::size_t LARGE_PLANE = std::size_t(4) << 20;
}  // namespace

void* plane_allocate(std::size_t bytes) {
  if (bytes < LARGE_PLANE) return ::operator new(bytes);
  void* p = ::operator new(bytes, std::align_val_t(HUGE_PAGE));
  // Only advice: without huge pages the plane works the same, with small pages.
  (void)::madvise(p, bytes / HUGE_PAGE * HUGE_PAGE, MADV_HUGEPAGE);
  return p;
}

void plane_deallocate(void* p, std::size_t bytes) noexcept {
  if (bytes < LARGE_PLANE)
    ::operator delete(p, bytes);
  else
    ::operator delete(p, bytes, std::align_val_t(HUGE_PAGE));
}

}  // namespace detail

Dt1Scratch::Dt1Scratch(std::size_t n) : values(n), distances(n), positions(n), boundaries(n + 1), nearest(n) {}

namespace {

inline float sq(std::size_t v) { return static_cast<float>(static_cast<std::uint64_t>(v) * v); }

// The c x r row-major array transposed, in 32 x 32 blocks, strips of 32 output rows spread over threads.
template <class E>
std::vector<E> transposed(std::span<const E> in, std::size_t c, std::size_t r) {
  std::vector<E> out(in.size());
  constexpr std::size_t B = 32;
  struct None {};
  par_units(in.size(), PAR_PIXELS, std::span<E>(out), B * r, std::span<char>(), 0, [] { return None{}; },
            [&](None&, std::size_t strip, std::span<E> piece, std::span<char>) {
              const std::size_t x0 = strip * B, x1 = std::min(x0 + B, c);
              for (std::size_t y0 = 0; y0 < r; y0 += B) {
                const std::size_t y1 = std::min(y0 + B, r);
                for (std::size_t y = y0; y < y1; ++y) {
                  const E* src = in.data() + y * c;
                  for (std::size_t x = x0; x < x1; ++x) piece[(x - x0) * r + y] = src[x];
                }
              }
            });
  return out;
}

}  // namespace

namespace {

// The lower envelope over the samples [lo, hi) alone, positions counted from the start of the line.
void envelope(const float* values, std::size_t lo, std::size_t hi, float* distances, std::size_t* v, float* z,
              std::size_t* nearest) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  std::size_t k = 0;
  v[0] = lo;
  z[0] = -inf;
  z[1] = inf;
  for (std::size_t q = lo + 1; q < hi; ++q) {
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
  for (std::size_t q = lo; q < hi; ++q) {
    const float fq = static_cast<float>(q);
    while (z[k + 1] < fq) ++k;
    const std::size_t p = v[k];
    const float d = fq - static_cast<float>(p);
    distances[q] = d * d + values[p];
    nearest[q] = p;
  }
}

// Up to this length squared positions are exact in 32-bit floats.
constexpr std::size_t EXACT_SQUARES = 4096;

}  // namespace

void dt1(std::span<const float> values, std::span<float> distances, std::span<std::size_t> positions,
         std::span<float> boundaries, std::span<std::size_t> nearest) {
  const std::size_t m = values.size();
  if (distances.size() < m || nearest.size() < m || positions.empty() || boundaries.size() < 2 ||
      (m > 0 && (positions.size() < m || boundaries.size() < m + 1)))
    detail::broken_invariant("dt1: scratch too short");
  if (m == 0) return;
  const float* val = values.data();
  float* dist = distances.data();
  std::size_t* near = nearest.data();
  std::size_t* v = positions.data();
  float* z = boundaries.data();
  // Splitting needs exact squares and samples that are numbers, finite and not negative (an infinite
  // pair would give intersections that are not numbers, which stop the walk over the envelope).
  bool split = m <= EXACT_SQUARES;
  constexpr float max = std::numeric_limits<float>::max();
  for (std::size_t q = 0; q < m; ++q) split &= val[q] >= 0.0f && val[q] <= max;
  if (!split) {
    envelope(val, 0, m, dist, v, z, near);
    return;
  }
  // No parabola reaches past a zero sample: at and beyond it, the zero's own parabola lies strictly
  // lower than any from the other side, and with exact squares the rounded intersections keep that
  // order (each is bounded by the exact midpoint of the two positions). So the line splits at its
  // zeros into pieces whose envelopes are the whole line's, piece by piece; a zero is its own nearest
  // sample at distance 0, and runs of zeros cost no intersection at all.
  std::size_t lo = 0;
  bool lo_is_zero = false;
  for (std::size_t q = 0; q < m; ++q) {
    if (val[q] != 0.0f) continue;
    if (q > lo + (lo_is_zero ? 1 : 0)) envelope(val, lo, q + 1, dist, v, z, near);
    dist[q] = 0.0f;
    near[q] = q;
    lo = q;
    lo_is_zero = true;
  }
  if (m > lo + (lo_is_zero ? 1 : 0)) envelope(val, lo, m, dist, v, z, near);
}

namespace {

// Up to this height, squared row distances and their differences are exact in 32-bit floats, so the
// lower envelope of a column of 0 / 1e20 values picks exactly the nearest seed, the upper one on ties:
// two linear scans give the same result as the parabola envelope, row by row in memory order.
constexpr std::size_t EXACT_SCAN_HEIGHT = 4096;

// The column pass as two scans over the rows, in bands of columns. What the envelope gives a column
// without any seed is kept as well: 1e20 everywhere, nearest row 0 on the first row and the last row
// below it.
void column_scan(std::span<const std::uint8_t> mask, std::uint32_t width, std::uint32_t height,
                 std::span<float> sq_d, std::span<std::uint32_t> near_row) {
  const std::size_t w = width, h = height;
  // No seed above is a seed far above, none below one far below: then every choice is a plain select,
  // and the loops vectorise.
  constexpr std::int32_t FAR = 1 << 29;
  constexpr std::size_t STRIP = 256;
  const std::size_t strips = (w + STRIP - 1) / STRIP;
  const auto last = static_cast<std::int32_t>(h - 1);
  par_bands(strips, w * h, [&](std::size_t s0, std::size_t s1) {
    const std::size_t x0 = s0 * STRIP, x1 = std::min(s1 * STRIP, w), bw = x1 - x0;
    std::vector<std::int32_t> seen(bw);
    std::int32_t* __restrict sn = seen.data();
    // Upwards: the next seed at or below each row.
    std::fill(seen.begin(), seen.end(), FAR + static_cast<std::int32_t>(h));
    for (std::size_t y = h; y-- > 0;) {
      const std::uint8_t* __restrict m = mask.data() + y * w + x0;
      std::uint32_t* __restrict nr = near_row.data() + y * w + x0;
      const auto yy = static_cast<std::int32_t>(y);
      for (std::size_t x = 0; x < bw; ++x) {
        sn[x] = m[x] ? yy : sn[x];
        nr[x] = static_cast<std::uint32_t>(sn[x]);
      }
    }
    // Downwards: the last seed at or above each row, preferred on ties.
    std::fill(seen.begin(), seen.end(), -FAR);
    for (std::size_t y = 0; y < h; ++y) {
      const std::uint8_t* __restrict m = mask.data() + y * w + x0;
      std::uint32_t* __restrict nr = near_row.data() + y * w + x0;
      float* __restrict d = sq_d.data() + y * w + x0;
      const auto yy = static_cast<std::int32_t>(y);
      const std::int32_t lone = y == 0 ? 0 : last;
      for (std::size_t x = 0; x < bw; ++x) {
        sn[x] = m[x] ? yy : sn[x];
        const std::int32_t up = sn[x], down = static_cast<std::int32_t>(nr[x]);
        const std::int32_t du = yy - up, dd = down - yy;
        const bool take_up = du <= dd;
        const std::int32_t dist = std::min(take_up ? du : dd, 1 << 13);
        const bool none = dist >= (1 << 13);
        d[x] = none ? DIST_INF : static_cast<float>(dist * dist);
        nr[x] = static_cast<std::uint32_t>(none ? lone : (take_up ? up : down));
      }
    }
  });
}

// out[i] = sqrt(in[i]) four at a time: the square root is correctly rounded in every form, so the
// vector one gives the same bits as the scalar one, without the library call's error handling.
void sqrt_row(float* out, const float* in, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) _mm_storeu_ps(out + i, _mm_sqrt_ps(_mm_loadu_ps(in + i)));
  for (; i < n; ++i) out[i] = std::sqrt(in[i]);
}

// The row pass: each row's squared column distances through the envelope, with the nearest seed's index.
// The column results may lie in the output arrays themselves: a row is copied out before it is written.
struct RowScratch {
  Dt1Scratch dt;
  std::vector<std::uint32_t> rows;
  explicit RowScratch(std::size_t n) : dt(n), rows(n) {}
};

void row_pass(NearestSeeds& out, std::uint32_t width, std::uint32_t height, std::span<const float> sq_d,
              std::span<const std::uint32_t> near_row) {
  const std::size_t w = width, n = std::size_t(width) * height;
  const std::size_t line = std::max<std::size_t>(width, height);
  par_units(n, PAR_PIXELS, std::span<float>(out.distance), w, std::span<std::uint32_t>(out.nearest), w,
            [line] { return RowScratch(line); },
            [&](RowScratch& rs, std::size_t y, std::span<float> d, std::span<std::uint32_t> idx) {
              Dt1Scratch& s = rs.dt;
              std::copy_n(sq_d.data() + y * w, w, s.values.data());
              std::copy_n(near_row.data() + y * w, w, rs.rows.data());
              dt1(std::span<const float>(s.values.data(), w), std::span(s.distances.data(), w), s.positions,
                  s.boundaries, std::span(s.nearest.data(), w));
              sqrt_row(d.data(), s.distances.data(), w);
              for (std::size_t x = 0; x < w; ++x) {
                const std::size_t c = s.nearest[x];
                idx[x] = rs.rows[c] * width + static_cast<std::uint32_t>(c);
              }
            });
}

}  // namespace

NearestSeeds edt_nearest(std::span<const std::uint8_t> mask, std::uint32_t width, std::uint32_t height) {
  const std::uint64_t n = std::uint64_t(width) * height;
  if (n != mask.size() || n > 0xFFFFFFFFull)
    return {Plane<float>(mask.size(), DIST_INF), Plane<std::uint32_t>(mask.size(), 0)};
  const std::size_t w = width, h = height;
  NearestSeeds out{Plane<float>(n), Plane<std::uint32_t>(n)};
  if (n == 0) return out;
  const std::size_t line = std::max(w, h);
  auto scratch = [line] { return Dt1Scratch(line); };
  if (h <= EXACT_SCAN_HEIGHT) {
    // The column results go straight into the output arrays, which the row pass then overwrites.
    column_scan(mask, width, height, out.distance, out.nearest);
    row_pass(out, width, height, out.distance, out.nearest);
    return out;
  }

  // Column pass, stored column-major so that every column is one contiguous unit; the mask is read
  // through its transpose so that the pass walks memory in order.
  const auto mask_t = transposed<std::uint8_t>(mask, w, h);
  std::vector<float> col_d(n);
  std::vector<std::uint32_t> col_row(n);
  par_units(n, PAR_PIXELS, std::span<float>(col_d), h, std::span<std::uint32_t>(col_row), h, scratch,
            [&](Dt1Scratch& s, std::size_t x, std::span<float> d, std::span<std::uint32_t> rows) {
              std::span<float> vals(s.values.data(), h);
              const std::uint8_t* col = mask_t.data() + x * h;
              for (std::size_t y = 0; y < h; ++y) vals[y] = col[y] ? 0.0f : DIST_INF;
              dt1(vals, std::span(s.distances.data(), h), s.positions, s.boundaries, std::span(s.nearest.data(), h));
              for (std::size_t y = 0; y < h; ++y) {
                d[y] = s.distances[y];
                rows[y] = static_cast<std::uint32_t>(s.nearest[y]);
              }
            });

  // Row pass, over the column results turned back to rows.
  const auto sq_d = transposed<float>(col_d, h, w);
  col_d = {};
  const auto near_row = transposed<std::uint32_t>(col_row, h, w);
  col_row = {};
  row_pass(out, width, height, sq_d, near_row);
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

// A NaN-skipping minimum: b when it is smaller or a is not a number, else a.
inline float lower(float a, float b) { return (b < a || a != a) ? b : a; }

// Folds the seven candidates from earlier rows into the pixels [x0, x1) of a row: each becomes the least
// of itself and cost + e[k][x], combined in one fixed order. Nothing here reads the row being written,
// so the pixels are independent and the loop runs on whole vectors.
[[gnu::target_clones("avx2", "default")]] void fold_earlier_rows(float* __restrict row, const float* __restrict e1,
                                                                  const float* __restrict e2,
                                                                  const float* __restrict e3,
                                                                  const float* __restrict e4,
                                                                  const float* __restrict e5,
                                                                  const float* __restrict e6,
                                                                  const float* __restrict e7, std::size_t x0,
                                                                  std::size_t x1) {
  for (std::size_t x = x0; x < x1; ++x) {
    const float c1 = CHAMFER[1].cost + e1[x], c2 = CHAMFER[2].cost + e2[x];
    const float c3 = CHAMFER[3].cost + e3[x], c4 = CHAMFER[4].cost + e4[x];
    const float c5 = CHAMFER[5].cost + e5[x], c6 = CHAMFER[6].cost + e6[x];
    const float c7 = CHAMFER[7].cost + e7[x];
    const float m = lower(lower(lower(c1, c2), lower(c3, c4)), lower(lower(c5, c6), c7));
    const float cur = row[x];
    row[x] = m < cur ? m : cur;
  }
}

// One raster pass; `Sign` 1 walks forward with the mask as given, -1 walks backward with it mirrored.
// Taking the candidate only when strictly smaller is a plain minimum with the current value on the right.
template <int Sign>
void chamfer_pass(float* a, std::int64_t w, std::int64_t h) {
  auto relax_checked = [&](std::int64_t x, std::int64_t y) {
    float cur = a[y * w + x];
    for (const Step& st : CHAMFER) {
      const std::int64_t nx = x + Sign * st.dx, ny = y + Sign * st.dy;
      if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
      const float cand = st.cost + a[ny * w + nx];
      cur = cand < cur ? cand : cur;
    }
    a[y * w + x] = cur;
  };
  std::int64_t off[8];
  for (int k = 0; k < 8; ++k) off[k] = Sign * (CHAMFER[k].dy * w + CHAMFER[k].dx);
  for (std::int64_t i = 0; i < h; ++i) {
    const std::int64_t y = Sign > 0 ? i : h - 1 - i;
    const bool row_inside = Sign > 0 ? y >= 2 : y + 2 < h;
    if (!row_inside || w < 5) {
      for (std::int64_t j = 0; j < w; ++j) relax_checked(Sign > 0 ? j : w - 1 - j, y);
      continue;
    }
    // The inner pixels [2, w - 2) have every neighbour of the mask. The candidates from earlier rows
    // are folded in first, over the whole row at once; only the one from the pixel just written (the
    // first mask entry, cost 1) then waits on the previous step. Candidates that are not numbers are
    // passed over, as the strict comparison does. The two outer pixels at each end see only the
    // earlier rows and the pixel before them in the walk, so they may go first or last.
    float* row = a + y * w;
    fold_earlier_rows(row, row + off[1], row + off[2], row + off[3], row + off[4], row + off[5], row + off[6],
                      row + off[7], 2, std::size_t(w - 2));
    for (std::int64_t j = 0; j < 2; ++j) relax_checked(Sign > 0 ? j : w - 1 - j, y);
    float prev = row[Sign > 0 ? 1 : w - 2];
    for (std::int64_t j = 2; j < w - 2; ++j) {
      float* p = row + (Sign > 0 ? j : w - 1 - j);
      const float c0 = CHAMFER[0].cost + prev;
      const float cur = *p;
      prev = c0 < cur ? c0 : cur;
      *p = prev;
    }
    for (std::int64_t j = w - 2; j < w; ++j) relax_checked(Sign > 0 ? j : w - 1 - j, y);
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
