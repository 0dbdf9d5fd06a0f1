#include "compose/effects_bevel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "compose/effects_blur.h"
#include "compose/effects_dist.h"
#include "compose/effects_field.h"
#include "effects_test_shapes.h"

namespace {

using namespace compose::effects;
namespace fx = doc::effects;

fx::Bevel bevel(fx::BevelStyle style, fx::BevelTechnique tech, float size) {
  fx::Bevel b;
  b.enabled = true;
  b.style = style;
  b.technique = tech;
  b.size = size;
  b.depth = 1;
  b.up = true;
  b.angle = 120;
  b.altitude = 30;
  return b;
}

float max_of(const Map& m) {
  float v = -1e30f;
  for (float x : m.data) v = std::fmax(v, x);
  return v;
}

TEST(EffectsBevel, ChiselRamps) {
  const float g = 4, l = 6.0f / 5.0f;
  struct Case {
    std::uint8_t ramp;
    bool soft;
    float m, o, want;
  } cases[] = {
      {0, false, -0.5f, 3, 0},         {0, false, 1.5f, -0.5f, 2 / 5.0f}, {0, false, 9, -0.5f, 1},
      {0, true, NAN, 0, 0},            {0, true, 9, -0.5f, l},            {1, false, 2, -0.5f, l},
      {1, false, -0.5f, 0.5f, 1},      {1, false, -0.5f, 4, 1.5f / 5},     {1, true, -0.5f, 2, 1 - 2.5f / 5},
      {2, false, 1, -0.5f, 0.5f + 0.5f * (1 / 2.5f)}, {2, true, -0.5f, 9, 0}, {2, false, -0.5f, -0.5f, 0.5f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(bevel_chisel_h(c.ramp, c.soft, g, c.m, c.o), c.want)
        << int(c.ramp) << " " << c.soft << " " << c.m << " " << c.o;
}

// Near an anti-aliased circle the chisel distances follow the true circle to a fraction of a pixel.
TEST(EffectsBevel, ChiselDistancesFollowTheTrueEdge) {
  const double r = 20.3, c = 32;
  const Map cov = fx_test::disc(64, r);
  const SharpEdges se = sharp_edges(cov);
  ASSERT_FALSE(se.edges.empty());
  const Map din = bevel_dist_inside(cov, se, 4), dout = bevel_dist_outside(cov, se, 4);
  double worst_in = 0, worst_out = 0;
  for (std::uint32_t y = 0; y < 64; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) {
      const double d = std::hypot(x + 0.5 - c, y + 0.5 - c) - r;  // positive outside
      if (std::fabs(d) > 5) continue;
      const std::size_t i = y * 64 + x;
      if (cov.data[i] > 0.99f) worst_in = std::max(worst_in, std::fabs(din.data[i] - -d));
      if (cov.data[i] < 0.001f) worst_out = std::max(worst_out, std::fabs(dout.data[i] - d));
    }
  EXPECT_LT(worst_in, 0.2);
  EXPECT_LT(worst_out, 0.2);
}

TEST(EffectsBevel, SizeBelowOneAndFlatFields) {
  const Map cov = fx_test::glyph(48);
  auto b = bevel(fx::BevelStyle::InnerBevel, fx::BevelTechnique::ChiselHard, 0.3f);
  auto one = b;
  one.size = 1;
  EXPECT_EQ(bevel_maps(cov, b, 120, 30, nullptr), bevel_maps(cov, one, 120, 30, nullptr));
  b.size = NAN;
  EXPECT_EQ(bevel_maps(cov, b, 120, 30, nullptr), bevel_maps(cov, one, 120, 30, nullptr));
  // A flat height field lights nothing, whatever the light.
  const Map flat(20, 20, 0.7f), full(20, 20, 1.0f);
  for (float alt : {0.0f, 30.0f, 75.0f}) {
    auto lb = bevel(fx::BevelStyle::InnerBevel, fx::BevelTechnique::Smooth, 5);
    lb.altitude = alt;
    const auto [h, s] = bevel_shade(full, flat, bevel_light(lb, 0, 0), false, std::nullopt, false, 3);
    for (std::uint32_t y = 1; y < 19; ++y)
      for (std::uint32_t x = 1; x < 19; ++x) {
        EXPECT_NEAR(h.at(x, y), 0, 1e-6f);
        EXPECT_NEAR(s.at(x, y), 0, 1e-6f);
      }
  }
}

TEST(EffectsBevel, ContourAndSoften) {
  const Map cov = fx_test::disc(40, 12);
  auto outer = bevel(fx::BevelStyle::OuterBevel, fx::BevelTechnique::ChiselHard, 5);
  EXPECT_FLOAT_EQ(max_of(bevel_height(cov, outer, nullptr)), 7.0f / 6.0f);
  outer.contour = fx::BevelContour{};
  EXPECT_FLOAT_EQ(max_of(bevel_height(cov, outer, nullptr)), 1.0f);
  auto smooth = bevel(fx::BevelStyle::InnerBevel, fx::BevelTechnique::Smooth, 5);
  const Map base = bevel_height(cov, smooth, nullptr);
  smooth.soften = 0.5f;
  EXPECT_EQ(bevel_height(cov, smooth, nullptr), base);
  smooth.soften = 1;
  EXPECT_EQ(bevel_height(cov, smooth, nullptr), base);
  smooth.soften = 2;
  Map want = base;
  tent(want, 2);
  EXPECT_EQ(bevel_height(cov, smooth, nullptr), want);
}

TEST(EffectsBevel, FullyCoveredLayer) {
  const Map full(30, 30, 1.0f);
  const auto [oh, os] = bevel_maps(full, bevel(fx::BevelStyle::OuterBevel, fx::BevelTechnique::Smooth, 4), 120, 30, nullptr);
  EXPECT_EQ(max_of(oh), 0.0f);
  EXPECT_EQ(max_of(os), 0.0f);
  const auto [ih, is] = bevel_maps(full, bevel(fx::BevelStyle::InnerBevel, fx::BevelTechnique::Smooth, 4), 120, 30, nullptr);
  EXPECT_EQ(ih.at(15, 15), 0.0f);
  EXPECT_EQ(is.at(15, 15), 0.0f);
  EXPECT_GT(max_of(ih) + max_of(is), 0.1f);
}

TEST(EffectsBevel, StylesLightTheExpectedSides) {
  // Light from the upper left (angle 135): a raised inner bevel is bright at the top left of a disc.
  const Map cov = fx_test::disc(60, 20);
  for (auto tech : {fx::BevelTechnique::Smooth, fx::BevelTechnique::ChiselHard, fx::BevelTechnique::ChiselSoft}) {
    auto b = bevel(fx::BevelStyle::InnerBevel, tech, 6);
    b.angle = 135;
    const auto [h, s] = bevel_maps(cov, b, 0, 0, nullptr);
    EXPECT_GT(h.at(18, 18), 0.2f) << int(tech);
    EXPECT_GT(s.at(41, 41), 0.2f) << int(tech);
    EXPECT_EQ(h.at(2, 2), 0.0f);
    b.up = false;  // pressed in: the sides swap
    const auto [h2, s2] = bevel_maps(cov, b, 0, 0, nullptr);
    EXPECT_GT(s2.at(18, 18), 0.2f) << int(tech);
    EXPECT_GT(h2.at(41, 41), 0.2f) << int(tech);
  }
  // Pillow emboss lights its outer half from the other side than emboss does.
  auto e = bevel(fx::BevelStyle::Emboss, fx::BevelTechnique::Smooth, 8);
  e.angle = 135;
  auto p = e;
  p.style = fx::BevelStyle::PillowEmboss;
  const auto [eh, es] = bevel_maps(cov, e, 0, 0, nullptr);
  const auto [ph, ps] = bevel_maps(cov, p, 0, 0, nullptr);
  for (auto [x, y] : {std::pair{14u, 14u}, std::pair{45u, 45u}}) {
    EXPECT_GT(std::fabs(eh.at(x, y) - es.at(x, y)), 0.02f) << x;
    EXPECT_EQ(eh.at(x, y) > es.at(x, y), ps.at(x, y) > ph.at(x, y)) << x;
  }
  // Inside, both are the same inner bevel.
  EXPECT_EQ(eh.at(20, 20), ph.at(20, 20));
}

TEST(EffectsField, KindsAreTheirComputations) {
  const Map m = fx_test::glyph(40);
  auto field = [&](FieldKind k) { return distance_field(k, m.data, m.width, m.height, 5); };
  EXPECT_EQ(field(FieldKind::GlowOutside), dist_outside_by(m, false));
  EXPECT_EQ(field(FieldKind::StrokeOutsideWide), field(FieldKind::GlowOutside));
  EXPECT_EQ(field(FieldKind::GlowInside), dist_inside_by(m, false));
  EXPECT_EQ(field(FieldKind::SpreadOutside), dist_outside_by(m, true));
  EXPECT_EQ(field(FieldKind::StrokeInside), dist_inside_by(m, true));
  EXPECT_EQ(field(FieldKind::LocalStrokeOutsideWide), dist_outside_by(local_coverage(m), false));
  EXPECT_EQ(field(FieldKind::LocalStrokeOutsideNarrow), dist_outside_by(local_coverage(m), true));
  const auto se = sharp_edges(m);
  EXPECT_EQ(field(FieldKind::BevelInside), bevel_dist_inside(m, se, 5).data);
  EXPECT_EQ(field(FieldKind::BevelOutside), bevel_dist_outside(m, se, 5).data);
  EXPECT_EQ(distance_field(FieldKind::SpreadInverted, std::vector<float>(12, 0.0f), 4, 3, 1),
            std::vector<float>(12, -0.5f));
  // A map whose length disagrees with its size: no edge pixels, no fault.
  const auto odd = distance_field(FieldKind::BevelInside, std::vector<float>(10, 1.0f), 4, 3, 2);
  EXPECT_EQ(odd.size(), 10u);
}

}  // namespace
