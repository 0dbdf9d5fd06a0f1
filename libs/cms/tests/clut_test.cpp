#include "cms/clut.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using cms::clut::Clut;

// A 3-input table whose outputs are (x, y, z) and x*y at its nodes.
Clut cube(std::size_t g) {
  std::vector<float> v;
  for (std::size_t i = 0; i < g; ++i)
    for (std::size_t j = 0; j < g; ++j)
      for (std::size_t k = 0; k < g; ++k) {
        float x = float(i) / float(g - 1), y = float(j) / float(g - 1), z = float(k) / float(g - 1);
        v.insert(v.end(), {x, y, z, x * y});
      }
  return Clut::new_({g, g, g}, 4, v);
}

TEST(Clut, StridesAndNodes) {
  Clut c = cube(5);
  EXPECT_EQ(c.strides, (std::vector<std::size_t>{100, 20, 4}));
  float out[4];
  float in[3] = {0.25f, 0.5f, 1.0f};
  c.eval(in, out);
  EXPECT_FLOAT_EQ(out[0], 0.25f);
  EXPECT_FLOAT_EQ(out[1], 0.5f);
  EXPECT_FLOAT_EQ(out[2], 1.0f);
  EXPECT_FLOAT_EQ(out[3], 0.125f);
  // Out of range inputs act as the ends.
  float lo[3] = {-0.5f, 0.0f, 2.0f}, a[4], b[4];
  float lo2[3] = {0.0f, 0.0f, 1.0f};
  c.eval(lo, a);
  c.eval(lo2, b);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(a[k], b[k]);
}

TEST(Clut, TetrahedralCasesFollowTheTieOrder) {
  // Node values chosen so every tetrahedron gives a different answer at its test point.
  std::vector<float> v(8);
  for (int n = 0; n < 8; ++n) v[n] = float(n * n + 1);
  Clut c = Clut::new_({2, 2, 2}, 1, v);  // corner (i, j, k) at 4i + 2j + k
  auto val = [&](int i, int j, int k) { return v[4 * i + 2 * j + k]; };
  struct Case {
    float rx, ry, rz;
    int c1[3], c2[3];
  } cases[] = {{0.5f, 0.5f, 0.2f, {1, 0, 0}, {1, 1, 0}}, {0.5f, 0.2f, 0.5f, {1, 0, 0}, {1, 0, 1}},
               {0.3f, 0.2f, 0.6f, {0, 0, 1}, {1, 0, 1}}, {0.1f, 0.3f, 0.6f, {0, 0, 1}, {0, 1, 1}},
               {0.2f, 0.5f, 0.5f, {0, 1, 0}, {0, 1, 1}}, {0.3f, 0.6f, 0.1f, {0, 1, 0}, {1, 1, 0}}};
  for (const auto& k : cases) {
    float w[3] = {k.rx, k.ry, k.rz};
    // Sort weights largest first with ties to the lower input, as the kernel does.
    float s[3] = {k.rx, k.ry, k.rz};
    std::sort(s, s + 3, [](float a, float b) { return a > b; });
    float v0 = val(0, 0, 0), v1 = val(k.c1[0], k.c1[1], k.c1[2]), v2 = val(k.c2[0], k.c2[1], k.c2[2]),
          v3 = val(1, 1, 1);
    float want = v0 + s[0] * (v1 - v0) + s[1] * (v2 - v1) + s[2] * (v3 - v2);
    float out[1];
    c.eval(w, out);
    EXPECT_EQ(out[0], want) << k.rx << " " << k.ry << " " << k.rz;
  }
}

TEST(Clut, FourInputsBlendAlongTheFirst) {
  std::vector<float> v;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 2; ++b)
      for (int c = 0; c < 2; ++c)
        for (int d = 0; d < 2; ++d) v.push_back(float(a * 10 + b * 4 + c * 2 + d));
  Clut t = Clut::new_({3, 2, 2, 2}, 1, v);
  float out[1];
  float on_node[4] = {0.5f, 0.5f, 0.25f, 0.0f};
  t.eval(on_node, out);
  EXPECT_FLOAT_EQ(out[0], 10 + 2 + 0.5f);
  float between[4] = {0.25f, 1.0f, 0.0f, 0.0f};
  t.eval(between, out);
  EXPECT_FLOAT_EQ(out[0], 5 + 4);
  // A NaN first input counts as fraction 0 of the first cell.
  float nan_first[4] = {NAN, 1.0f, 0.0f, 0.0f};
  t.eval(nan_first, out);
  EXPECT_FLOAT_EQ(out[0], 4);
  float nan_inner[3] = {0.5f, NAN, 0.5f};
  float o3[4];
  cube(3).eval(nan_inner, o3);
  EXPECT_TRUE(std::isnan(o3[0]));
}

TEST(Clut, MultilinearAndSingleInputs) {
  // 2 inputs: bilinear.
  Clut bi = Clut::new_({2, 2}, 1, {0, 1, 2, 4});
  float out[1], in2[2] = {0.5f, 0.5f};
  bi.eval(in2, out);
  EXPECT_FLOAT_EQ(out[0], (0 + 1 + 2 + 4) / 4.0f);
  // 5 inputs: sum of the 32 corners' weights is 1 for a constant table.
  Clut five = Clut::new_({2, 2, 2, 2, 2}, 1, std::vector<float>(32, 0.75f));
  float in5[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
  five.eval(in5, out);
  EXPECT_NEAR(out[0], 0.75f, 1e-6);
  // A single-point dimension ignores its input.
  Clut one = Clut::new_({1, 3}, 1, {0, 0.5f, 1});
  float a[2] = {0.3f, 0.75f}, b[2] = {0.9f, 0.75f}, oa[1], ob[1];
  one.eval(a, oa);
  one.eval(b, ob);
  EXPECT_EQ(oa[0], ob[0]);
  EXPECT_FLOAT_EQ(oa[0], 0.75f);
  Clut lin = Clut::new_({3}, 2, {0, 1, 0.5f, 2, 1, 3});
  float o[2];
  lin.eval1(0.75f, o);
  EXPECT_FLOAT_EQ(o[0], 0.75f);
  EXPECT_FLOAT_EQ(o[1], 2.5f);
}

TEST(Clut, SampleAndSharedValues) {
  Clut s = Clut::sample({3, 2}, [](std::span<const float> c) { return c[0] + 10 * c[1]; });
  EXPECT_EQ(std::vector<float>(s.values.begin(), s.values.end()), (std::vector<float>{0, 10, 0.5f, 10.5f, 1, 11}));
  Clut copy = s;
  EXPECT_TRUE(copy.values.shares_with(s.values));
  copy.values.make_mut()[0] = 5;
  EXPECT_FALSE(copy.values.shares_with(s.values));
  EXPECT_EQ(s.values[0], 0.0f);
}

TEST(ClutDeathTest, BadDimensionsAbort) {
  EXPECT_DEATH(Clut::new_({2}, 16, std::vector<float>(32)), "bad CLUT dimensions");
  EXPECT_DEATH(Clut::new_({}, 1, {}), "bad CLUT dimensions");
  EXPECT_DEATH(Clut::new_({2, 2}, 1, std::vector<float>(3)), "CLUT data length");
}

}  // namespace
