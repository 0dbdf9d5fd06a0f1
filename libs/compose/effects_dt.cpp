#include "compose/effects_dt.h"

#include <sys/mman.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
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
#if defined(MADV_HUGEPAGE)
  // Only advice: without huge pages the plane works the same, with small pages.
  (void)::madvise(p, bytes / HUGE_PAGE * HUGE_PAGE, MADV_HUGEPAGE);
#endif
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

// The first sample in [from, m) that is zero (or nonzero), m when there is none; four at a time.
template <bool Zero>
std::size_t next_sample(const float* val, std::size_t from, std::size_t m) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps();
  for (; i + 4 <= m; i += 4) {
    const int hits = _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(val + i), zero));
    const int want = Zero ? hits : (~hits & 15);
    if (want) return i + std::size_t(std::countr_zero(unsigned(want)));
  }
#endif
  for (; i < m; ++i)
    if ((val[i] == 0.0f) == Zero) return i;
  return m;
}
std::size_t next_zero(const float* val, std::size_t from, std::size_t m) { return next_sample<true>(val, from, m); }
std::size_t next_nonzero(const float* val, std::size_t from, std::size_t m) {
  return next_sample<false>(val, from, m);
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
  std::size_t q = next_zero(val, 0, m);
  while (q < m) {
    if (q > lo + (lo_is_zero ? 1 : 0)) envelope(val, lo, q + 1, dist, v, z, near);
    const std::size_t end = next_nonzero(val, q, m);
    for (std::size_t r = q; r < end; ++r) {
      dist[r] = 0.0f;
      near[r] = r;
    }
    lo = end - 1;
    lo_is_zero = true;
    q = next_zero(val, end, m);
  }
  if (m > lo + (lo_is_zero ? 1 : 0)) envelope(val, lo, m, dist, v, z, near);
}

namespace {

// Up to this height, squared row distances and their differences are exact in 32-bit floats, so the
// lower envelope of a column of 0 / 1e20 values picks exactly the nearest seed, the upper one on ties:
// two linear scans give the same result as the parabola envelope, row by row in memory order.
constexpr std::size_t EXACT_SCAN_HEIGHT = 4096;

// Rows per band of the fused pass: a band's upward results are still in the core's cache when its
// downward scan reads them, and each finished row goes through its row transform at once.
constexpr std::size_t BAND_ROWS = 32;

// No seed above is a seed far above, none below one far below: then every choice is a plain select,
// and the loops vectorise.
constexpr std::int32_t FAR = 1 << 29;

// out[i] = sqrt(in[i]) four at a time: the square root is correctly rounded in every form, so the
// vector one gives the same bits as the scalar one, without the library call's error handling.
void sqrt_row(float* out, const float* in, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) _mm_storeu_ps(out + i, _mm_sqrt_ps(_mm_loadu_ps(in + i)));
#endif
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

// The exact transform for heights the scans cover, in bands of rows. The column pass is two scans per
// column, the nearest seed at or below and the last one at or above each row (the upper one wins ties);
// what the envelope gives a column without any seed is kept as well: 1e20 everywhere, nearest row 0 on
// the first row and the last row below it. The scans carry across bands through a summary of each
// band's first and last seed per column, so every band starts from what the rows above and below it
// hold; its rows then run through the row transform while they are still in cache.
void edt_banded(std::span<const std::uint8_t> mask, std::uint32_t width, std::uint32_t height, NearestSeeds& out) {
  const std::size_t w = width, h = height, n = w * h;
  const std::size_t bands = (h + BAND_ROWS - 1) / BAND_ROWS;
  const std::int32_t none_below = FAR + static_cast<std::int32_t>(h);
  const std::int32_t lone_last = static_cast<std::int32_t>(h - 1);
  struct None {};

  // below[b]: the first seed row of each column in band b; above[b]: the last one.
  std::vector<std::int32_t> below(bands * w), above(bands * w);
  par_units(n, PAR_PIXELS, std::span<std::int32_t>(below), w, std::span<std::int32_t>(above), w,
            [] { return None{}; },
            [&](None&, std::size_t b, std::span<std::int32_t> first, std::span<std::int32_t> last) {
              const std::size_t y0 = b * BAND_ROWS, y1 = std::min(y0 + BAND_ROWS, h);
              std::int32_t* __restrict f = first.data();
              std::int32_t* __restrict l = last.data();
              std::fill_n(f, w, none_below);
              std::fill_n(l, w, -FAR);
              for (std::size_t y = y1; y-- > y0;) {
                const std::uint8_t* __restrict m = mask.data() + y * w;
                const auto yy = static_cast<std::int32_t>(y);
                for (std::size_t x = 0; x < w; ++x) f[x] = m[x] ? yy : f[x];
              }
              for (std::size_t y = y0; y < y1; ++y) {
                const std::uint8_t* __restrict m = mask.data() + y * w;
                const auto yy = static_cast<std::int32_t>(y);
                for (std::size_t x = 0; x < w; ++x) l[x] = m[x] ? yy : l[x];
              }
            });
  // Turned into what lies beyond each band: below[b], the first seed under band b; above[b], the last
  // one over it.
  {
    std::vector<std::int32_t> run(w, none_below);
    for (std::size_t b = bands; b-- > 0;) {
      std::int32_t* f = below.data() + b * w;
      for (std::size_t x = 0; x < w; ++x) {
        const std::int32_t own = f[x];
        f[x] = run[x];
        run[x] = std::min(run[x], own);
      }
    }
    std::fill(run.begin(), run.end(), -FAR);
    for (std::size_t b = 0; b < bands; ++b) {
      std::int32_t* l = above.data() + b * w;
      for (std::size_t x = 0; x < w; ++x) {
        const std::int32_t own = l[x];
        l[x] = run[x];
        run[x] = std::max(run[x], own);
      }
    }
  }

  struct Scratch {
    Dt1Scratch dt;
    std::vector<std::uint32_t> rows;
    std::vector<std::int32_t> seen;
    explicit Scratch(std::size_t n) : dt(n), rows(n), seen(n) {}
  };
  par_units(n, PAR_PIXELS, std::span<float>(out.distance), BAND_ROWS * w, std::span<std::uint32_t>(out.nearest),
            BAND_ROWS * w, [w] { return Scratch(w); },
            [&](Scratch& sc, std::size_t b, std::span<float> dist, std::span<std::uint32_t> near) {
              const std::size_t y0 = b * BAND_ROWS, y1 = y0 + dist.size() / w;
              std::int32_t* __restrict sn = sc.seen.data();
              // Upwards: the next seed at or below each row, kept in the band's own index rows.
              std::copy_n(below.data() + b * w, w, sn);
              for (std::size_t y = y1; y-- > y0;) {
                const std::uint8_t* __restrict m = mask.data() + y * w;
                std::uint32_t* __restrict nr = near.data() + (y - y0) * w;
                const auto yy = static_cast<std::int32_t>(y);
                for (std::size_t x = 0; x < w; ++x) {
                  const std::int32_t down = m[x] ? yy : sn[x];
                  sn[x] = down;
                  nr[x] = static_cast<std::uint32_t>(down);
                }
              }
              // Downwards: the last seed at or above each row, preferred on ties; each row's squared
              // column distances and seed rows, then the row transform over them.
              std::copy_n(above.data() + b * w, w, sn);
              float* __restrict vals = sc.dt.values.data();
              std::uint32_t* __restrict rows = sc.rows.data();
              const std::uint32_t row_len = width;
              for (std::size_t y = y0; y < y1; ++y) {
                const std::uint8_t* __restrict m = mask.data() + y * w;
                std::uint32_t* nr = near.data() + (y - y0) * w;
                const auto yy = static_cast<std::int32_t>(y);
                const std::int32_t lone = y == 0 ? 0 : lone_last;
                {
                  const std::uint32_t* __restrict below_row = nr;
                  // Written as plain selects with one store each, and the distance chosen by its bits
                  // (a select between a converted integer and a constant counts as a branch to the
                  // compiler), so that the loop runs on vectors.
                  constexpr std::int32_t inf_bits = std::bit_cast<std::int32_t>(DIST_INF);
                  for (std::size_t x = 0; x < w; ++x) {
                    const std::int32_t up = m[x] ? yy : sn[x];
                    sn[x] = up;
                    const std::int32_t down = static_cast<std::int32_t>(below_row[x]);
                    const std::int32_t du = yy - up, dd = down - yy;
                    const bool take_up = du <= dd;
                    const std::int32_t d = std::min(take_up ? du : dd, 1 << 13);
                    const bool none = d >= (1 << 13);
                    const std::int32_t none_mask = -static_cast<std::int32_t>(none);
                    const std::int32_t sq_bits = std::bit_cast<std::int32_t>(static_cast<float>(d * d));
                    vals[x] = std::bit_cast<float>((inf_bits & none_mask) | (sq_bits & ~none_mask));
                    const std::int32_t seed_row = take_up ? up : down;
                    rows[x] = static_cast<std::uint32_t>(none ? lone : seed_row);
                  }
                }
                Dt1Scratch& s = sc.dt;
                dt1(std::span<const float>(vals, w), std::span(s.distances.data(), w), s.positions, s.boundaries,
                    std::span(s.nearest.data(), w));
                sqrt_row(dist.data() + (y - y0) * w, s.distances.data(), w);
                const std::size_t* __restrict nearest = s.nearest.data();
                std::uint32_t* __restrict idx = nr;
                for (std::size_t x = 0; x < w; ++x) {
                  const std::size_t c = nearest[x];
                  idx[x] = rows[c] * row_len + static_cast<std::uint32_t>(c);
                }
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
    edt_banded(mask, width, height, out);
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
#if defined(__x86_64__) && defined(__GNUC__)
#define KV_WIDEST_VECTORS [[gnu::target_clones("avx2", "default")]]
#else
#define KV_WIDEST_VECTORS
#endif
KV_WIDEST_VECTORS void fold_earlier_rows(float* __restrict row, const float* __restrict e1, const float* __restrict e2,
                                         const float* __restrict e3, const float* __restrict e4,
                                         const float* __restrict e5, const float* __restrict e6,
                                         const float* __restrict e7, std::size_t x0, std::size_t x1) {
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

// The sequential step of a row's inner pixels [2, w - 2): each takes 1 + the pixel before it in the walk
// when that is strictly smaller. Mostly it is not, and then the pixel keeps its value whatever the
// pixel before holds exactly, so four pixels are checked at once on the guess that none changes: with
// the walk's previous value in front, 1 + each one's predecessor is compared with it, and only a group
// where some comparison holds is walked one pixel at a time. Each guess is checked against values that
// are already final, so the result is the plain walk's, bit for bit.
template <int Sign>
void along_row(float* row, std::int64_t w) {
  float prev = row[Sign > 0 ? 1 : w - 2];
  auto step = [&](float* p) {
    const float c0 = CHAMFER[0].cost + prev;
    const float cur = *p;
    prev = c0 < cur ? c0 : cur;
    *p = prev;
  };
  std::int64_t j = 2;
#if defined(__SSE2__)
  const __m128 one = _mm_set1_ps(CHAMFER[0].cost);
  for (; j + 4 <= w - 2; j += 4) {
    // The four pixels in memory order, and what comes before each in the walk.
    float* p = row + (Sign > 0 ? j : w - 4 - j);
    const __m128 cur = _mm_loadu_ps(p);
    const __m128 pv = _mm_set1_ps(prev);
    __m128 before;
    if constexpr (Sign > 0) {
      before = _mm_shuffle_ps(_mm_shuffle_ps(pv, cur, _MM_SHUFFLE(0, 0, 0, 0)), cur, _MM_SHUFFLE(2, 1, 2, 0));
    } else {
      before = _mm_shuffle_ps(cur, _mm_shuffle_ps(cur, pv, _MM_SHUFFLE(0, 0, 3, 3)), _MM_SHUFFLE(2, 0, 2, 1));
    }
    if (_mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(one, before), cur)) == 0) {
      prev = Sign > 0 ? p[3] : p[0];
      continue;
    }
    if constexpr (Sign > 0) {
      for (int k = 0; k < 4; ++k) step(p + k);
    } else {
      for (int k = 3; k >= 0; --k) step(p + k);
    }
  }
#endif
  for (; j < w - 2; ++j) step(row + (Sign > 0 ? j : w - 1 - j));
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
    along_row<Sign>(row, w);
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
