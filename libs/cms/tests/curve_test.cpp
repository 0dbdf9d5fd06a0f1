#include "cms/curve.h"
#include "cms/pipeline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using cms::curve::Curve;

TEST(Curve, EvaluatesEveryKind) {
  EXPECT_EQ(Curve().eval64(0.3), 0.3);
  EXPECT_DOUBLE_EQ(Curve(Curve::Gamma{2.2}).eval64(-0.25), -std::pow(0.25, 2.2));
  EXPECT_DOUBLE_EQ(Curve(Curve::Gamma{2.2}).eval64(0.5), std::pow(0.5, 2.2));
  // One entry everywhere, empty table is the identity (rounded to float).
  EXPECT_EQ(Curve(Curve::Table{{0.25f}}).eval64(0.9), 0.25);
  EXPECT_EQ(Curve(Curve::Table{{}}).eval64(0.1), static_cast<double>(0.1f));
  Curve t(Curve::Table{{0.0f, 0.5f, 1.0f}});
  EXPECT_FLOAT_EQ(static_cast<float>(t.eval64(0.25)), 0.25f);
  EXPECT_EQ(t.eval64(1.5), 1.0);
  EXPECT_EQ(t.eval64(-1.0), 0.0);
  EXPECT_TRUE(std::isnan(t.eval64(NAN)));
}

TEST(Curve, ParametricKinds) {
  std::array<double, 7> srgb{2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045, 0, 0};
  EXPECT_NEAR(cms::curve::para(3, srgb, 0.5), 0.21404, 1e-5);
  EXPECT_DOUBLE_EQ(cms::curve::para(3, srgb, 0.01), 0.01 / 12.92);
  // Kind 3 with b = d = 0 is odd-symmetric; other kind-3 curves give c x below d.
  std::array<double, 7> odd{2.0, 1, 0, 0.5, 0, 0, 0};
  EXPECT_DOUBLE_EQ(cms::curve::para(3, odd, -0.5), -0.25);
  EXPECT_DOUBLE_EQ(cms::curve::para(3, srgb, -0.5), -0.5 / 12.92);
  // Kind 1 below -b/a is 0, kind 2 there is c, kind 4 is c x + f below d.
  std::array<double, 7> p{2.0, 1.0, -0.5, 0.1, 0.5, 0.2, 0.3};
  EXPECT_EQ(cms::curve::para(1, p, 0.25), 0.0);
  EXPECT_DOUBLE_EQ(cms::curve::para(2, p, 0.25), 0.1);
  EXPECT_DOUBLE_EQ(cms::curve::para(2, p, 1.0), 0.25 + 0.1);
  EXPECT_DOUBLE_EQ(cms::curve::para(4, p, 0.25), 0.1 * 0.25 + 0.3);
  EXPECT_DOUBLE_EQ(cms::curve::para(4, p, 1.0), 0.25 + 0.2);
  EXPECT_DOUBLE_EQ(cms::curve::para(7, p, 1.0), 0.25 + 0.2);
}

TEST(Curve, InversesRoundTrip) {
  std::array<double, 7> srgb{2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045, 0, 0};
  const Curve curves[] = {Curve(Curve::Gamma{2.2}), Curve(Curve::Parametric{3, srgb}),
                          Curve(Curve::Parametric{4, {2.2, 0.9, 0.1, 0.05, 0.1, 0.01, 0.02}}),
                          Curve(Curve::Parametric{1, {1.8, 1.0, 0.0, 0, 0, 0, 0}}),
                          Curve(Curve::Parametric{2, {2.0, 1.0, 0.0, 0.1, 0, 0, 0}})};
  for (const auto& c : curves)
    for (double x : {0.05, 0.3, 0.7, 1.0}) EXPECT_NEAR(c.eval_inverse64(c.eval64(x)), x, 1e-9);
  // a = 0 has no closed form: 60 bisection rounds within 0..1.
  Curve flat(Curve::Parametric{2, {1.0, 0.0, 0.5, 0.0, 0, 0, 0}});
  double x = flat.eval_inverse64(0.7);
  EXPECT_GE(x, 0.0);
  EXPECT_LE(x, 1.0);
  EXPECT_FALSE(cms::curve::para_inverse(2, {1.0, 0.0, 0.5, 0.0, 0, 0, 0}, 0.7));
  EXPECT_EQ(Curve(Curve::Gamma{0.0}).eval_inverse64(0.3), 0.3);
}

TEST(Curve, TableInversePlateaus) {
  std::vector<float> t{0, 0, 0.5f, 1, 1};
  EXPECT_FLOAT_EQ(cms::curve::table_inverse(t, 0.0f), 0.25f);
  EXPECT_FLOAT_EQ(cms::curve::table_inverse(t, 1.0f), 0.75f);
  EXPECT_FLOAT_EQ(cms::curve::table_inverse(t, 0.25f), 0.375f);
  std::vector<float> flat{0.4f, 0.4f, 0.4f};
  EXPECT_EQ(cms::curve::table_inverse(flat, 0.4f), 1.0f);
  EXPECT_EQ(cms::curve::table_inverse(flat, 0.1f), 1.0f);
  EXPECT_EQ(cms::curve::table_inverse(flat, 0.5f), 0.0f);
  std::vector<float> falling{1.0f, 0.5f, 0.0f};
  EXPECT_FLOAT_EQ(cms::curve::table_inverse(falling, 0.25f), 0.75f);
  EXPECT_EQ(cms::curve::table_inverse(std::vector<float>{0.3f}, 0.7f), 0.7f);
}

TEST(Curve, TableInverseWithKnownEndsGivesTheSameAnswers) {
  std::vector<std::vector<float>> tables = {{0, 0, 0.5f, 1, 1},      {0.4f, 0.4f, 0.4f}, {1.0f, 0.5f, 0.0f},
                                            {1, 1, 0.7f, 0.2f, 0.2f}, {0.25f, 0.75f},    {0.3f},
                                            {},                       {0, 0.1f, 0.1f, 0.1f, 0.9f, 1}};
  const float ys[] = {-1.0f, 0.0f, 0.1f, 0.2f, 0.25f, 0.4f, 0.5f, 0.7f, 0.75f, 0.9f, 1.0f, 2.0f};
  for (const auto& t : tables) {
    auto ends = cms::curve::table_ends(t);
    for (float y : ys) EXPECT_EQ(cms::curve::table_inverse(t, y, ends), cms::curve::table_inverse(t, y)) << y;
  }
}

// A flat table of a million entries is answered from its ends: inverting it per colour must not scan it.
TEST(Curve, InvertingALongFlatTableDoesNotScanIt) {
  std::vector<float> flat(1'048'576, 0.5f);
  cms::pipeline::Pipeline p{{cms::pipeline::Stage::InverseCurves{{Curve(Curve::Table{flat}), Curve(Curve::Table{flat})}}},
                            2, 2};
  float in[2] = {0.25f, 0.75f}, out[2];
  for (int i = 0; i < 20'000; ++i) p.eval(in, out);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], 0.0f);
}

}  // namespace
