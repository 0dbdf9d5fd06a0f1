#include "cms/pipeline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using cms::curve::Curve;
using cms::pipeline::Pipeline;
using cms::pipeline::Stage;

std::array<float, 16> run(const std::vector<Stage>& stages, std::size_t in, std::size_t out,
                          std::initializer_list<float> values) {
  Pipeline p{stages, in, out};
  std::array<float, 16> src{}, dst{};
  std::copy(values.begin(), values.end(), src.begin());
  p.eval(src, dst);
  return dst;
}

TEST(Pipeline, EmptyCopiesAndPadsWithZeros) {
  auto r = run({}, 2, 4, {0.3f, -7.0f});
  EXPECT_EQ(r[0], 0.3f);
  EXPECT_EQ(r[1], -7.0f);
  EXPECT_EQ(r[2], 0.0f);
  EXPECT_EQ(r[3], 0.0f);
}

TEST(Pipeline, CurvesAndMatrix) {
  // Fewer curves than channels leave the rest; table curves clamp their input.
  auto r = run({Stage::Curves{{Curve(Curve::Table{{0.0f, 1.0f}})}}}, 2, 2, {1.5f, 1.5f});
  EXPECT_EQ(r[0], 1.0f);
  EXPECT_EQ(r[1], 1.5f);
  // 0 columns give the offsets; 3 rows after 4 channels leave 3.
  r = run({Stage::Matrix{{}, {0.25, 0.5}, 2, 0}}, 3, 2, {9, 9, 9});
  EXPECT_EQ(r[0], 0.25f);
  EXPECT_EQ(r[1], 0.5f);
  std::vector<double> m(12, 0.0);
  m[0] = m[5] = m[10] = 1.0;
  m[3] = 2.0;
  r = run({Stage::Matrix{m, {0, 0, 0}, 3, 4}}, 4, 3, {0.1f, 0.2f, 0.3f, 0.4f});
  EXPECT_FLOAT_EQ(r[0], 0.9f);
  EXPECT_FLOAT_EQ(r[2], 0.3f);
}

TEST(Pipeline, LabAndXyzConversions) {
  auto r = run({Stage::XyzToLab{}}, 3, 3, {0.9642f, 1.0f, 0.8249f});
  EXPECT_NEAR(r[0], 100.0f, 1e-4);
  EXPECT_NEAR(r[1], 0.0f, 1e-4);
  EXPECT_NEAR(r[2], 0.0f, 1e-4);
  r = run({Stage::XyzToLab{}}, 3, 3, {0, 0, 0});
  EXPECT_EQ(r[0], 0.0f);
  auto neg = run({Stage::XyzToLab{}}, 3, 3, {-0.5f, 0.2f, 0.1f});
  auto nan = run({Stage::XyzToLab{}}, 3, 3, {NAN, 0.2f, 0.1f});
  auto zero = run({Stage::XyzToLab{}}, 3, 3, {0.0f, 0.2f, 0.1f});
  EXPECT_EQ(neg, zero);
  EXPECT_EQ(nan, zero);
  r = run({Stage::LabToXyz{}}, 3, 3, {0, 0, 0});
  EXPECT_EQ(r[1], 0.0f);
  // L = 8 is where the linear and cubic branches meet.
  auto a = run({Stage::LabToXyz{}}, 3, 3, {7.9999f, 0, 0}), b = run({Stage::LabToXyz{}}, 3, 3, {8.0001f, 0, 0});
  EXPECT_NEAR(a[1], b[1], 1e-5);
  r = run({Stage::EncodeLabV4{}}, 3, 3, {100, 127, -200});
  EXPECT_EQ(r[0], 1.0f);
  EXPECT_EQ(r[1], 1.0f);
  EXPECT_EQ(r[2], 0.0f);
  r = run({Stage::EncodeLabV2{}}, 3, 3, {100, 0, 0});
  EXPECT_FLOAT_EQ(r[0], 65280.0f / 65535.0f);
  r = run({Stage::EncodeXyz{}}, 3, 3, {0, 1, 0});
  EXPECT_FLOAT_EQ(r[1], 0.50000763f);
  r = run({Stage::DecodeLabV2{}, Stage::EncodeLabV2{}}, 3, 3, {0.3f, 0.6f, 0.9f});
  EXPECT_NEAR(r[0], 0.3f, 1e-6);
  EXPECT_NEAR(r[2], 0.9f, 1e-6);
  r = run({Stage::Clamp{}}, 3, 3, {NAN, -0.5f, 1.5f});
  EXPECT_TRUE(std::isnan(r[0]));
  EXPECT_EQ(r[1], 0.0f);
  EXPECT_EQ(r[2], 1.0f);
}

TEST(Pipeline, OptimizeDropsIdentitiesCancelsPairsAndFusesMatrices) {
  Pipeline p{{Stage::EncodeXyz{}, Stage::EncodeLabV4{}, Stage::DecodeLabV4{}, Stage::DecodeXyz{}}, 3, 3};
  p.optimize();
  EXPECT_TRUE(p.stages.empty());

  Pipeline q{{Stage::Curves{{Curve(Curve::Table{{0.0f}}), Curve(Curve::Table{{}}), Curve(Curve::Gamma{1.0})}},
              Stage::matrix3({2, 0, 0, 0, 3, 0, 0, 0, 4}), Stage::matrix3({1, 1, 0, 0, 1, 0, 0, 0, 1})},
             3, 3};
  q.optimize();
  ASSERT_EQ(q.stages.size(), 1u);
  auto m = q.stages[0].get<Stage::Matrix>();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->matrix, (std::vector<double>{2, 3, 0, 0, 3, 0, 0, 0, 4}));

  Pipeline r{{Stage::Matrix{std::vector<double>(12, 0.5), {0, 0, 0}, 3, 4}, Stage::matrix3(cms::math::kIdentity3),
              Stage::matrix3({1, 0, 0, 0, 2, 0, 0, 0, 1})},
             4, 3};
  r.optimize();
  EXPECT_EQ(r.stages.size(), 2u);
  // A ramp table within 1/65535 is an identity.
  std::vector<float> ramp(256);
  for (int i = 0; i < 256; ++i) ramp[i] = i / 255.0f + 1e-5f;
  Pipeline s{{Stage::InverseCurves{{Curve(Curve::Table{ramp})}}}, 1, 1};
  s.optimize();
  EXPECT_TRUE(s.stages.empty());
}

TEST(PipelineDeathTest, ShortBuffersAbort) {
  Pipeline p{{}, 3, 3};
  float two[2] = {};
  float three[3] = {};
  EXPECT_DEATH(p.eval(two, three), "pipeline source");
  EXPECT_DEATH(p.eval(three, two), "pipeline destination");
}

}  // namespace
