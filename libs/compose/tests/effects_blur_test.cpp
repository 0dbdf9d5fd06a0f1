#include "compose/effects_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "compose/effects_par.h"
#include "effects_test_shapes.h"

namespace {

using namespace compose::effects;

// Direct 2-D convolution with the explicit taps, zeros outside the map, in doubles.
Map direct(const Map& m, float w) {
  const auto k = tent_kernel(w);
  const std::int64_t W = m.width, H = m.height, r = k.radius;
  std::vector<double> h(m.data.size());
  for (std::int64_t y = 0; y < H; ++y)
    for (std::int64_t x = 0; x < W; ++x) {
      double s = 0;
      for (std::int64_t i = -r; i <= r; ++i)
        if (x + i >= 0 && x + i < W) s += double(k.taps[i + r]) * m.data[y * W + x + i];
      h[y * W + x] = s;
    }
  Map out(m.width, m.height);
  for (std::int64_t y = 0; y < H; ++y)
    for (std::int64_t x = 0; x < W; ++x) {
      double s = 0;
      for (std::int64_t i = -r; i <= r; ++i)
        if (y + i >= 0 && y + i < H) s += double(k.taps[i + r]) * h[(y + i) * W + x];
      out.data[y * W + x] = float(s);
    }
  return out;
}

TEST(EffectsBlur, TentKernel) {
  struct Case {
    float w;
    std::int32_t radius;
    std::vector<float> taps;
  } cases[] = {
      {1, 0, {1}},
      {0.5f, 0, {1}},
      {NAN, 0, {1}},
      {2, 2, {0.0625f, 0.25f, 0.375f, 0.25f, 0.0625f}},
      {3, 2, {1 / 9.f, 2 / 9.f, 3 / 9.f, 2 / 9.f, 1 / 9.f}},
  };
  for (const auto& c : cases) {
    const auto k = tent_kernel(c.w);
    EXPECT_EQ(k.radius, c.radius) << c.w;
    ASSERT_EQ(k.taps.size(), c.taps.size()) << c.w;
    for (std::size_t i = 0; i < c.taps.size(); ++i) EXPECT_NEAR(k.taps[i], c.taps[i], 1e-7f) << c.w;
  }
  EXPECT_EQ(tent_kernel(4).radius, 4);
  EXPECT_EQ(tent_kernel(1.0001f).radius, 2);
  EXPECT_EQ(tent_kernel(1e6f), tent_kernel(512));
  for (float w : {1.5f, 7.3f, 100.0f}) {
    const auto k = tent_kernel(w);
    EXPECT_NEAR(std::accumulate(k.taps.begin(), k.taps.end(), 0.0), 1.0, 1e-5) << w;
  }
}

TEST(EffectsBlur, BoxLine) {
  const std::vector<double> src = {0, 0, 3, 0, 0};
  std::vector<double> dst(5);
  box_line(src, 0, dst, 1.5f);  // taps 0.25, 1, 0.25 over 1.5
  EXPECT_EQ(dst, (std::vector<double>{0, 0.5, 2, 0.5, 0}));
  box_line(src, -2, dst, 1);  // identity, shifted
  EXPECT_EQ(dst, (std::vector<double>{0, 0, 0, 0, 3}));
}

TEST(EffectsBlur, TentMatchesDirectConvolution) {
  const Map shapes[] = {fx_test::disc(40, 11), fx_test::framed_square(37), fx_test::thin_line(33),
                        fx_test::noise(29, 41, 5)};
  for (const Map& m : shapes)
    for (float w : {1.0001f, 1.5f, 2.0f, 3.0f, 4.7f, 16.0f, 90.0f}) {
      Map t = m;
      tent(t, w);
      const Map d = direct(m, w);
      ASSERT_EQ(t.width, m.width);
      for (std::size_t i = 0; i < d.data.size(); ++i) ASSERT_NEAR(t.data[i], d.data[i], 2e-6f) << w << " at " << i;
    }
}

// The blur is exactly rows, a transpose, rows again and a transpose back, whatever shortcut it takes.
TEST(EffectsBlur, TentIsRowsTransposedBitForBit) {
  for (const Map& m : {fx_test::noise(300, 270, 6), fx_test::glyph(97), fx_test::noise(7, 130, 2)})
    for (float w : {1.7f, 2.0f, 9.5f, 64.0f, 700.0f}) {
      Map t = m;
      tent(t, w);
      std::vector<float> h(m.data.size()), v(m.data.size());
      rows_par(m.data, h, m.width, w);
      const auto cols = transpose_map(h, m.width, m.height);
      rows_par(cols, v, m.height, w);
      EXPECT_EQ(t.data, transpose_map(v, m.height, m.width)) << w;
    }
}

TEST(EffectsBlur, TentEdgeCases) {
  const Map m = fx_test::noise(10, 7, 1);
  for (float w : {1.0f, 0.5f, -3.0f, NAN}) {
    Map t = m;
    tent(t, w);
    EXPECT_EQ(t, m) << w;
  }
  Map dot(9, 9, 0.0f);
  dot.at(4, 4) = 1;
  tent(dot, 2);
  const float k[5] = {0.0625f, 0.25f, 0.375f, 0.25f, 0.0625f};
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(dot.at(2 + i, 4), k[i] * 0.375f);
    EXPECT_FLOAT_EQ(dot.at(4, 2 + i), k[i] * 0.375f);
  }
  EXPECT_NEAR(std::accumulate(dot.data.begin(), dot.data.end(), 0.0), 1.0, 1e-6);
  // A full row blurred with width 3: the end pixel keeps 2/3 of the horizontal pass.
  Map ones(9, 1, 1.0f);
  std::vector<float> row(9);
  tent_row(ones.data, row, 3);
  EXPECT_FLOAT_EQ(row[0], 2 / 3.0f);
  EXPECT_FLOAT_EQ(row[4], 1.0f);
  // Widths above 512 blur as 512.
  Map a = fx_test::noise(40, 1100, 2), b = a;
  tent(a, 5000);
  tent(b, 512);
  EXPECT_EQ(a, b);
  Map empty;
  tent(empty, 4);
  EXPECT_TRUE(empty.data.empty());
}

TEST(EffectsBlur, Transpose) {
  EXPECT_EQ(transpose_map(std::vector<float>{1, 2, 3, 4, 5, 6}, 3, 2), (std::vector<float>{1, 4, 2, 5, 3, 6}));
  const Map m = fx_test::noise(70, 45, 9);
  const auto t = transpose_map(m.data, 70, 45);
  EXPECT_EQ(transpose_map(t, 45, 70), m.data);
}

TEST(EffectsBlur, RowsInBandsAreBitIdentical) {
  const Map m = fx_test::noise(256, 256, 4);
  std::vector<float> one(m.data.size()), many(m.data.size());
  detail::override_processors(1);
  rows_par(m.data, one, 256, 37.5f);
  detail::override_processors(16);
  rows_par(m.data, many, 256, 37.5f);
  detail::override_processors(std::nullopt);
  EXPECT_EQ(one, many);
}

TEST(EffectsBlur, Dilate) {
  const Map m = fx_test::noise(12, 12, 8);
  EXPECT_EQ(dilate(m, 0), m);
  EXPECT_EQ(dilate(m, -2), m);
  // One full pixel at column 0 of a row: distances outside are 0.5, 1.5, 2.5 ...; a spread of 2.5 puts
  // the rim at distance 2.5, half covered.
  Map r(6, 1, 0.0f);
  r.at(0, 0) = 1;
  r.at(4, 0) = 0.7f;
  EXPECT_EQ(dilate(r, 2).data, (std::vector<float>{1, 1, 1, 0, 0.7f, 0}));
  EXPECT_EQ(dilate(r, 2.5f).data, (std::vector<float>{1, 1, 1, 0.5f, 0.7f, 0}));
  // Only full coverage seeds the growth: a faint shape alone does not spread.
  Map p(3, 1, 0.0f);
  p.at(1, 0) = 0.3f;
  EXPECT_EQ(dilate(p, 4).data, p.data);
}

}  // namespace
