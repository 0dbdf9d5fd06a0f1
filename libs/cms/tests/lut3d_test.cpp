#include "cms/lut3d.h"

#include <gtest/gtest.h>

#include <cmath>

#include "test_profiles.h"

namespace {

using cms::Intent;
using cms::lut3d::Lut3d;
using cms::profile::ColorSpace;
using cms::profile::Profile;
using cms::transform::Transform;
using cms::transform::TransformOptions;

TEST(Lut3d, BakesAndPacks) {
  auto t = Transform::with_options(cms_test::srgb(), cms_test::ridaz_like(),
                                   TransformOptions{Intent::RelativeColorimetric, false, true});
  ASSERT_TRUE(t);
  auto l = Lut3d::from_transform(*t, 2);
  ASSERT_EQ(l.texels.size(), 8u);
  float red[3] = {1, 0, 0}, blue[3] = {0, 0, 1}, o[3];
  t->pipeline.eval(red, o);
  EXPECT_EQ(l.texels[1][0], o[0]);
  EXPECT_EQ(l.texels[1][3], 1.0f);
  t->pipeline.eval(blue, o);
  EXPECT_EQ(l.texels[4][2], o[2]);
  Lut3d p;
  p.size = 1;
  p.texels = {{0.5f, 1.2f, -1.0f, NAN}};
  EXPECT_EQ(p.to_rgba8(), (std::vector<std::uint8_t>{128, 255, 0, 0}));
  // A three-to-one transform gives grey entries.
  Profile gray;
  gray.color_space = ColorSpace::Gray;
  gray.gray_trc = cms::curve::Curve();
  auto tg = Transform::with_options(cms_test::srgb(), gray, TransformOptions{});
  ASSERT_TRUE(tg);
  auto lg = Lut3d::from_transform(*tg, 3);
  for (const auto& e : lg.texels) {
    EXPECT_EQ(e[0], e[1]);
    EXPECT_EQ(e[1], e[2]);
  }
}

TEST(Lut3dDeathTest, ShapeAndSize) {
  auto t = Transform::with_options(cms_test::srgb(), cms_test::cmyk_profile(), TransformOptions{});
  ASSERT_TRUE(t);
  EXPECT_DEATH(Lut3d::from_transform(*t, 9), "display LUTs need a 3\u21923 or 3\u21921 transform");
  auto r = Transform::with_options(cms_test::srgb(), cms_test::srgb(), TransformOptions{});
  EXPECT_DEATH(Lut3d::from_transform(*r, 1), "LUT size");
}

}  // namespace
