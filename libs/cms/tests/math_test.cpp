#include "cms/math.h"

#include <gtest/gtest.h>

namespace {

TEST(Math, RgbToXyzAndBradford) {
  auto m = cms::math::rgb_to_xyz_matrix({0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06},
                                        {0.9504559270516716, 1.0, 1.0890577507598784});
  ASSERT_TRUE(m);
  EXPECT_NEAR((*m)[3] + (*m)[4] + (*m)[5], 1.0, 1e-12);
  EXPECT_NEAR((*m)[0], 0.4123908, 1e-6);
  EXPECT_FALSE(cms::math::rgb_to_xyz_matrix({0.64, 0.33}, {0.64, 0.33}, {0.15, 0.06}, {0.95, 1.0, 1.09}));
  auto id = cms::math::bradford({0.9642, 1.0, 0.8249}, {0.9642, 1.0, 0.8249});
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(id[i], cms::math::kIdentity3[i], 1e-15);
  auto b = cms::math::bradford({0.9504559270516716, 1.0, 1.0890577507598784}, cms::math::kD50);
  auto w = cms::math::mul(b, cms::math::Vec3{0.9504559270516716, 1.0, 1.0890577507598784});
  EXPECT_NEAR(w[0], 0.9642, 1e-12);
  EXPECT_NEAR(w[2], 0.8249, 1e-12);
  auto inv = cms::math::inverse(*m);
  ASSERT_TRUE(inv);
  auto e = cms::math::mul(*inv, *m);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(e[i], cms::math::kIdentity3[i], 1e-12);
  EXPECT_FALSE(cms::math::inverse({1, 1, 0, 1, 1, 0, 0, 0, 1}));
}

}  // namespace
