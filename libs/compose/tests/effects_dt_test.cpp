#include "compose/effects_dt.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <tuple>

#include "effects_test_shapes.h"

namespace {

using namespace compose::effects;

// Brute force: every seed tried, the nearest by exact integer squared distance; ties go to the lowest
// column, then the lowest row.
NearestSeeds brute(const std::vector<std::uint8_t>& mask, std::uint32_t w, std::uint32_t h) {
  NearestSeeds r{Plane<float>(mask.size()), Plane<std::uint32_t>(mask.size())};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::int64_t best = -1;
      std::uint32_t at = 0;
      for (std::uint32_t sx = 0; sx < w; ++sx)
        for (std::uint32_t sy = 0; sy < h; ++sy) {
          if (!mask[sy * w + sx]) continue;
          const std::int64_t dx = std::int64_t(x) - sx, dy = std::int64_t(y) - sy, d = dx * dx + dy * dy;
          if (best < 0 || d < best) best = d, at = sy * w + sx;
        }
      r.distance[y * w + x] = best < 0 ? 1e10f : std::sqrt(float(best));
      r.nearest[y * w + x] = best < 0 ? 0 : at;
    }
  return r;
}

std::vector<std::uint8_t> seeds_of(const Map& m, bool outside) {
  std::vector<std::uint8_t> s(m.data.size());
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = outside ? m.data[i] > 0.5f / 255 : m.data[i] <= 0.5f / 255;
  return s;
}

TEST(EffectsDt, ExactAgainstBruteForce) {
  std::mt19937 g(7);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> mask;
    std::uint32_t w, h;
  };
  std::vector<Case> cases = {
      {"disc", seeds_of(fx_test::disc(48, 15), true), 48, 48},
      {"outside of disc", seeds_of(fx_test::disc(48, 15), false), 48, 48},
      {"square with a hole", seeds_of(fx_test::framed_square(40), true), 40, 40},
      {"thin line", seeds_of(fx_test::thin_line(50), true), 50, 50},
      {"glyph inside", seeds_of(fx_test::glyph(45), false), 45, 45},
  };
  for (std::uint32_t w : {1u, 5u, 33u}) {
    std::vector<std::uint8_t> sparse(std::size_t(w) * 29);
    for (auto& v : sparse) v = g() % 23 == 0;
    cases.push_back({"sparse random", sparse, w, 29});
  }
  // Seeds on a lattice make many exact ties.
  std::vector<std::uint8_t> lattice(30 * 30);
  for (std::uint32_t y = 0; y < 30; y += 4)
    for (std::uint32_t x = 0; x < 30; x += 4) lattice[y * 30 + x] = 1;
  cases.push_back({"lattice of ties", lattice, 30, 30});
  for (const auto& c : cases) {
    const auto got = edt_nearest(c.mask, c.w, c.h);
    const auto want = brute(c.mask, c.w, c.h);
    EXPECT_EQ(got.distance, want.distance) << c.name;
    EXPECT_EQ(got.nearest, want.nearest) << c.name;
  }
}

// The separable transform written plainly with dt1, columns then rows.
NearestSeeds by_dt1(const std::vector<std::uint8_t>& mask, std::uint32_t w, std::uint32_t h) {
  Dt1Scratch s(std::max(w, h));
  std::vector<float> col(std::size_t(w) * h);
  std::vector<std::size_t> rows(col.size());
  for (std::uint32_t x = 0; x < w; ++x) {
    std::vector<float> v(h);
    for (std::uint32_t y = 0; y < h; ++y) v[y] = mask[y * w + x] ? 0.0f : DIST_INF;
    dt1(v, s.distances, s.positions, s.boundaries, s.nearest);
    for (std::uint32_t y = 0; y < h; ++y) col[y * w + x] = s.distances[y], rows[y * w + x] = s.nearest[y];
  }
  NearestSeeds r{Plane<float>(col.size()), Plane<std::uint32_t>(col.size())};
  for (std::uint32_t y = 0; y < h; ++y) {
    std::vector<float> v(col.begin() + y * w, col.begin() + (y + 1) * w);
    dt1(v, s.distances, s.positions, s.boundaries, s.nearest);
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t c = s.nearest[x];
      r.distance[y * w + x] = std::sqrt(s.distances[x]);
      r.nearest[y * w + x] = std::uint32_t(rows[y * w + c] * w + c);
    }
  }
  return r;
}

// Columns without seeds, rows without seeds and ties: the fast column scan agrees with the envelope,
// also over many bands of rows with seeds so sparse that columns cross bands without any.
TEST(EffectsDt, SameAsPlainEnvelope) {
  std::mt19937 g(3);
  for (auto [w, h, density] : {std::tuple{40u, 31u, 60u}, {17u, 1u, 3u}, {1u, 23u, 4u}, {64u, 64u, 500u}, {9u, 9u, 2u},
                               {300u, 257u, 40u}, {130u, 97u, 3000u}, {7u, 1000u, 900u}}) {
    std::vector<std::uint8_t> mask(std::size_t(w) * h);
    for (auto& v : mask) v = g() % density == 0;
    for (std::uint32_t y = 0; y < h; ++y) mask[y * w + w / 2] = 0;  // one column always empty
    const auto got = edt_nearest(mask, w, h);
    const auto want = by_dt1(mask, w, h);
    EXPECT_EQ(got.distance, want.distance) << w << "x" << h;
    EXPECT_EQ(got.nearest, want.nearest) << w << "x" << h;
  }
  // Taller than the scan covers: the general column pass.
  std::vector<std::uint8_t> tall(3 * 5000);
  for (auto& v : tall) v = g() % 700 == 0;
  const auto got = edt_nearest(tall, 3, 5000);
  const auto want = by_dt1(tall, 3, 5000);
  EXPECT_EQ(got.distance, want.distance);
  EXPECT_EQ(got.nearest, want.nearest);
}

TEST(EffectsDt, EdgeCases) {
  // No seed at all.
  const auto none = edt_nearest(std::vector<std::uint8_t>(12, 0), 4, 3);
  for (float d : none.distance) EXPECT_FLOAT_EQ(d, 1e10f);
  // Seeds at columns 0 and 4 of one row: the middle pixel is 2 away and names the left seed.
  const auto two = edt_nearest(std::vector<std::uint8_t>{1, 0, 0, 0, 1}, 5, 1);
  EXPECT_EQ(two.distance, (Plane<float>{0, 1, 2, 1, 0}));
  EXPECT_EQ(two.nearest, (Plane<std::uint32_t>{0, 0, 0, 4, 4}));
  // Wrong length, or sizes beyond 32-bit indices: 1e20 and index 0 everywhere, without a fault.
  const auto wrong = edt_nearest(std::vector<std::uint8_t>(7, 1), 2, 3);
  EXPECT_EQ(wrong.distance, Plane<float>(7, DIST_INF));
  EXPECT_EQ(wrong.nearest, Plane<std::uint32_t>(7, 0));
  const auto huge = edt_nearest(std::vector<std::uint8_t>(3, 1), 0x10000, 0x10000);
  EXPECT_EQ(huge.distance, Plane<float>(3, DIST_INF));
  EXPECT_TRUE(edt_nearest({}, 0, 5).distance.empty());
  EXPECT_TRUE(edt_nearest({}, 5, 0).nearest.empty());
}

TEST(EffectsDt, OneDimensionalTransform) {
  Dt1Scratch s(6);
  const std::vector<float> v = {DIST_INF, 0, DIST_INF, DIST_INF, 4, DIST_INF};
  dt1(v, s.distances, s.positions, s.boundaries, s.nearest);
  EXPECT_EQ(std::vector<float>(s.distances.begin(), s.distances.end()), (std::vector<float>{1, 0, 1, 4, 4, 5}));
  EXPECT_EQ(std::vector<std::size_t>(s.nearest.begin(), s.nearest.end()), (std::vector<std::size_t>{1, 1, 1, 1, 4, 4}));
  Dt1Scratch empty(0);
  dt1({}, {}, std::span<std::size_t>(s.positions), std::span<float>(s.boundaries), {});
}

// The lower envelope of parabolas over the whole line at once, as the textbook gives it, in the same
// float operations: dt1 must give the same bits and the same nearest samples on any line.
void whole_line_envelope(const std::vector<float>& f, std::vector<float>& d, std::vector<std::size_t>& near) {
  const std::size_t m = f.size();
  d.assign(m, 0);
  near.assign(m, 0);
  if (m == 0) return;
  constexpr float inf = std::numeric_limits<float>::infinity();
  auto sqr = [](std::size_t v) { return float(std::uint64_t(v) * v); };
  std::vector<std::size_t> v(m);
  std::vector<float> z(m + 1);
  std::size_t k = 0;
  v[0] = 0, z[0] = -inf, z[1] = inf;
  for (std::size_t q = 1; q < m; ++q) {
    const float fq = float(q), num_q = f[q] + sqr(q);
    auto cut = [&](std::size_t p) { return (num_q - (f[p] + sqr(p))) / ((fq + fq) - (float(p) + float(p))); };
    float s = cut(v[k]);
    while (k > 0 && s <= z[k]) s = cut(v[--k]);
    if (s <= z[k]) {
      v[0] = q, z[0] = -inf, z[1] = inf;
      continue;
    }
    ++k;
    v[k] = q, z[k] = s, z[k + 1] = inf;
  }
  k = 0;
  for (std::size_t q = 0; q < m; ++q) {
    while (z[k + 1] < float(q)) ++k;
    const float dq = float(q) - float(v[k]);
    d[q] = dq * dq + f[v[k]];
    near[q] = v[k];
  }
}

TEST(EffectsDt, OneDimensionalTransformSameAsWholeLine) {
  std::mt19937 g(9);
  std::uniform_real_distribution<float> frac(0.0f, 1.0f);
  constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Kinds of lines: squared distances of a column pass (0, k^2 or 1e20), then any non-negative numbers,
  // then values that must not be split (infinities, NaN, negatives).
  for (std::size_t m : {1u, 2u, 3u, 7u, 64u, 301u, 4096u, 4097u})
    for (int kind = 0; kind < 5; ++kind)
      for (int density : {2, 9, 60}) {
        SCOPED_TRACE(testing::Message() << "length " << m << ", kind " << kind << ", density " << density);
        std::vector<float> f(m);
        for (auto& v : f) {
          const unsigned r = g() % density;
          if (r == 0) v = g() % 4 == 0 ? -0.0f : 0.0f;
          else if (kind == 0) v = g() % 3 == 0 ? DIST_INF : float((g() % 4096) * (g() % 4096));
          else if (kind == 1) v = frac(g) * float(g() % 5000);
          else if (kind == 2) v = g() % 5 == 0 ? std::numeric_limits<float>::max() : frac(g) * 3;
          else if (kind == 3) v = g() % 7 == 0 ? inf : (g() % 11 == 0 ? nan : frac(g) * 40);
          else v = frac(g) * 20 - 2;
        }
        std::vector<float> want;
        std::vector<std::size_t> want_near;
        whole_line_envelope(f, want, want_near);
        Dt1Scratch s(m);
        dt1(f, s.distances, s.positions, s.boundaries, s.nearest);
        for (std::size_t q = 0; q < m; ++q) {
          ASSERT_EQ(std::bit_cast<std::uint32_t>(s.distances[q]), std::bit_cast<std::uint32_t>(want[q])) << "at " << q;
          ASSERT_EQ(s.nearest[q], want_near[q]) << "at " << q;
        }
      }
}

TEST(EffectsDt, ChamferPropagation) {
  // From a partial seed: right neighbour 1.3, diagonal 0.3 + sqrt 2, knight's move 0.3 + sqrt 5.
  std::vector<float> init(5 * 5, DIST_INF);
  init[2 * 5 + 2] = 0.3f;
  const auto d = chamfer_from(init, 5, 5);
  EXPECT_FLOAT_EQ(d[2 * 5 + 3], 1.3f);
  EXPECT_FLOAT_EQ(d[3 * 5 + 3], 0.3f + 1.4142135f);
  EXPECT_FLOAT_EQ(d[4 * 5 + 3], 0.3f + 2.236068f);
  EXPECT_FLOAT_EQ(d[0], 0.3f + 2 * 1.4142135f);
  // Nothing to start from stays infinite; empty sizes return the input.
  EXPECT_EQ(chamfer_from(std::vector<float>(6, DIST_INF), 3, 2), std::vector<float>(6, DIST_INF));
  EXPECT_EQ(chamfer_from({1, 2}, 0, 2), (std::vector<float>{1, 2}));
  // Close to the Euclidean distance over a larger field (mask 5 errs by about 2 %).
  const std::uint32_t n = 61;
  std::vector<float> one(n * n, DIST_INF);
  one[30 * n + 30] = 0;
  const auto c = chamfer_from(one, n, n);
  for (std::uint32_t y = 0; y < n; ++y)
    for (std::uint32_t x = 0; x < n; ++x) {
      const float e = std::hypot(float(x) - 30, float(y) - 30);
      EXPECT_NEAR(c[y * n + x], e, 0.03f * e + 1e-6f);
      EXPECT_GE(c[y * n + x], e - 1e-4f);
    }
}

// The propagation written as plainly as it reads: every pixel in walk order takes each of the eight
// candidates of its half-mask in turn when strictly smaller; forward, then backward with the mask
// mirrored. The fast passes must give the same bits, whatever the values (fractions, infinities, NaN,
// negative zero) and sizes.
std::vector<float> plain_chamfer(std::vector<float> a, std::int64_t w, std::int64_t h) {
  struct Step {
    int dx, dy;
    float cost;
  };
  constexpr float R2 = 1.4142135f, R5 = 2.236068f;
  constexpr Step steps[8] = {{-1, 0, 1.0f}, {-1, -1, R2}, {0, -1, 1.0f}, {1, -1, R2},
                             {-1, -2, R5},  {1, -2, R5},  {-2, -1, R5},  {2, -1, R5}};
  for (int sign : {1, -1})
    for (std::int64_t i = 0; i < h; ++i)
      for (std::int64_t j = 0; j < w; ++j) {
        const std::int64_t y = sign > 0 ? i : h - 1 - i, x = sign > 0 ? j : w - 1 - j;
        float cur = a[y * w + x];
        for (const Step& st : steps) {
          const std::int64_t nx = x + sign * st.dx, ny = y + sign * st.dy;
          if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
          const float cand = st.cost + a[ny * w + nx];
          cur = cand < cur ? cand : cur;
        }
        a[y * w + x] = cur;
      }
  return a;
}

TEST(EffectsDt, ChamferSameBitsAsPlainPropagation) {
  std::mt19937 rng(5);
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {4, 7}, {5, 5}, {6, 3}, {9, 2},
                                                           {37, 29}, {64, 40}, {131, 97}};
  for (auto [w, h] : sizes)
    for (int kind = 0; kind < 4; ++kind) {
      SCOPED_TRACE(testing::Message() << w << " x " << h << ", kind " << kind);
      std::vector<float> init(std::size_t(w) * h, DIST_INF);
      std::uniform_real_distribution<float> frac(0.0f, 1.0f);
      for (auto& v : init) {
        const unsigned r = rng() % 100;
        if (r < 6) v = 0;                 // seeds
        else if (r < 12) v = frac(rng);   // partial seeds
        else if (kind >= 1 && r < 16) v = frac(rng) * 300.0f;
        else if (kind >= 2 && r < 18) v = std::numeric_limits<float>::quiet_NaN();
        else if (kind >= 2 && r < 19) v = std::numeric_limits<float>::infinity();
        else if (kind == 3 && r < 21) v = -0.0f;
      }
      const auto want = plain_chamfer(init, w, h);
      const auto got = chamfer_from(init, w, h);
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t k = 0; k < got.size(); ++k)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[k]), std::bit_cast<std::uint32_t>(want[k])) << "pixel " << k;
    }
}

}  // namespace
