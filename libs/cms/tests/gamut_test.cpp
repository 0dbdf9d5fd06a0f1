#include "cms/gamut.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cms/builtin.h"
#include "cms/transform.h"
#include "test_profiles.h"

namespace {

using cms::Intent;
using cms::gamut::GamutCheck;
using cms::profile::ColorSpace;
using cms::profile::Profile;
using cms::transform::Transform;
using cms::transform::TransformOptions;

TEST(GamutCheck, MeasuresTheRoundTrip) {
  Profile s = cms_test::srgb(), cmyk = cms_test::cmyk_profile();
  auto g = GamutCheck::new_(s, cmyk, 2.0f);
  ASSERT_TRUE(g) << g.error().text();
  EXPECT_EQ(g->channels, 3u);
  ASSERT_TRUE(g->table);
  EXPECT_EQ(g->table->grid, (std::vector<std::size_t>{33, 33, 33}));
  EXPECT_EQ(g->threshold, 2.0f);
  float grey[3] = {0.5f, 0.5f, 0.5f}, green[3] = {0.0f, 1.0f, 0.0f};
  EXPECT_LT(g->delta_e(grey), 2.0f);
  // Inputs are clamped before the table.
  float over[3] = {1.2f, 0.5f, 0.5f}, at[3] = {1.0f, 0.5f, 0.5f};
  EXPECT_EQ(g->delta_e(over), g->delta_e(at));
  // Against the built-in press profile a saturated green moves far.
  const auto& coated = cms::builtin::Builtin::profile(cms::builtin::Builtin::CoatedCmyk);
  auto press = GamutCheck::new_(s, coated, 2.0f);
  ASSERT_TRUE(press) << press.error().text();
  EXPECT_GT(press->delta_e(green), 10.0f);
  EXPECT_LT(press->delta_e(grey), 2.0f);
}

TEST(GamutCheck, GreyTablesAndSpacesWithoutTables) {
  Profile gray;
  gray.color_space = ColorSpace::Gray;
  gray.gray_trc = cms::curve::Curve(cms::curve::Curve::Gamma{2.2});
  gray = std::move(gray).with_encoded_bytes();
  auto g = GamutCheck::new_(gray, cms_test::cmyk_profile(), 1.0f);
  ASSERT_TRUE(g);
  ASSERT_TRUE(g->table);
  EXPECT_EQ(g->table->grid, (std::vector<std::size_t>{256}));
  // Between nodes the 256-node table interpolates linearly.
  float lo[1] = {100 / 255.0f}, hi[1] = {101 / 255.0f}, mid[1] = {100.5f / 255.0f};
  EXPECT_NEAR(g->delta_e(mid), (g->delta_e(lo) + g->delta_e(hi)) / 2, 1e-4);

  // Five channels: no table, both pipelines every time.
  Profile five;
  five.class_ = cms::profile::ProfileClass::Output;
  five.color_space = ColorSpace::color(5);
  five.pcs = cms::profile::Pcs::Lab;
  std::vector<float> v(32 * 3, 0.5f);
  cms::profile::Lut l{{cms::clut::Clut::new_({2, 2, 2, 2, 2}, 3, v)}, 5, 3, cms::profile::LutKind::LutAtoB};
  five.a2b[0] = l;
  auto f = GamutCheck::new_(five, cms_test::srgb(), 1.0f);
  ASSERT_TRUE(f) << f.error().text();
  EXPECT_FALSE(f->table);
  float c5[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
  EXPECT_TRUE(std::isfinite(f->delta_e(c5)));
  // A profile without a way back fails to build.
  Profile no_b2a = five;
  EXPECT_FALSE(GamutCheck::new_(cms_test::srgb(), no_b2a, 1.0f));
}

}  // namespace
