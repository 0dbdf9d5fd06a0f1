#include "compose/effects_dist.h"

#include <gtest/gtest.h>

#include <cmath>

#include "compose/effects_dt.h"
#include "effects_test_shapes.h"

namespace {

using namespace compose::effects;

Map row(std::vector<float> v) {
  Map m(std::uint32_t(v.size()), 1);
  m.data = std::move(v);
  return m;
}

TEST(EffectsDist, EmptyAndFullMaps) {
  const Map empty(8, 6, 0.0f), full(8, 6, 1.0f);
  for (float v : dist_outside_by(empty, false)) EXPECT_FLOAT_EQ(v, 1e10f - 0.5f + 1.0f);
  for (float v : dist_outside_by(empty, true)) EXPECT_EQ(v, DIST_INF - 0.5f);
  for (bool chamfer : {false, true}) {
    EXPECT_EQ(dist_inside_by(empty, chamfer), std::vector<float>(48, -0.5f));
    EXPECT_EQ(dist_outside_by(full, chamfer), std::vector<float>(48, -0.5f));
  }
  for (float v : dist_inside_by(full, false)) EXPECT_FLOAT_EQ(v, 1e10f);
  for (float v : dist_inside_by(full, true)) EXPECT_EQ(v, DIST_INF);
}

TEST(EffectsDist, ThresholdAndHardSquare) {
  // Exactly half a step counts as uncovered both ways.
  const Map t = row({COVERED, 1});
  EXPECT_EQ(dist_inside_by(t, false)[0], -0.5f);
  EXPECT_EQ(dist_outside_by(t, false)[0], 0.5f);
  Map sq(9, 9, 0.0f);
  for (std::uint32_t y = 3; y < 6; ++y)
    for (std::uint32_t x = 3; x < 6; ++x) sq.at(x, y) = 1;
  const auto out = dist_outside_by(sq, false);
  EXPECT_EQ(out[4 * 9 + 6], 0.5f);
  EXPECT_EQ(out[4 * 9 + 7], 1.5f);
  EXPECT_EQ(out[4 * 9 + 4], -0.5f);
  const auto in = dist_inside_by(sq, false);
  EXPECT_EQ(in[4 * 9 + 3], 0.5f);
  EXPECT_EQ(in[4 * 9 + 4], 1.5f);
  EXPECT_EQ(in[0], -0.5f);
}

TEST(EffectsDist, ChamferBorderPixel) {
  // full | 0.5 | empty
  const Map m = row({1, 0.5f, 0});
  EXPECT_EQ(dist_inside_by(m, true)[1], 0.0f);
  const auto out = dist_outside_by(m, true);
  EXPECT_EQ(out[1], -0.5f);
  EXPECT_FLOAT_EQ(out[2], 1.0f);
  // Exact method: a faint nearest pixel pushes the distance out.
  EXPECT_FLOAT_EQ(dist_outside_by(m, false)[2], 0.5f + 0.5f);
}

TEST(EffectsDist, LocalCoverage) {
  EXPECT_EQ(local_coverage(row({0, 0.3f, 0})).data, (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(local_coverage(row({0.3f, 0.6f})).data, (std::vector<float>{0.5f, 1}));
  // Uncovered pixels and NaN neighbours are left alone.
  const auto n = local_coverage(row({0.001f, NAN, 0.5f})).data;
  EXPECT_EQ(n[0], 0.001f);
  EXPECT_TRUE(std::isnan(n[1]));
  EXPECT_EQ(n[2], 1.0f);
}

// The exact method against an independent brute force over the anti-aliased shapes.
TEST(EffectsDist, ExactOutsideAgainstBruteForce) {
  for (const Map& m : {fx_test::disc(40, 12), fx_test::framed_square(36), fx_test::thin_line(40)}) {
    const auto d = dist_outside_by(m, false);
    const auto in = dist_inside_by(m, false);
    for (std::uint32_t y = 0; y < m.height; ++y)
      for (std::uint32_t x = 0; x < m.width; ++x) {
        // Ties go to the lowest column, then the lowest row, as the transform resolves them.
        std::int64_t best_out = -1, best_in = -1;
        float cov = 0;
        for (std::uint32_t sx = 0; sx < m.width; ++sx)
          for (std::uint32_t sy = 0; sy < m.height; ++sy) {
            const std::int64_t dx = std::int64_t(sx) - x, dy = std::int64_t(sy) - y, e = dx * dx + dy * dy;
            const float v = m.at(sx, sy);
            if (v > COVERED && (best_out < 0 || e < best_out)) best_out = e, cov = v;
            if (!(v > COVERED) && (best_in < 0 || e < best_in)) best_in = e;
          }
        const std::size_t i = y * m.width + x;
        if (m.at(x, y) > COVERED) {
          EXPECT_EQ(d[i], -0.5f);
          EXPECT_EQ(in[i], std::sqrt(float(best_in)) - 0.5f);
        } else {
          EXPECT_EQ(in[i], -0.5f);
          EXPECT_EQ(d[i], (std::sqrt(float(best_out)) - 0.5f) + (1 - std::fmin(cov, 1.0f)));
        }
      }
  }
}

}  // namespace
