#include "compose/effects_paint.h"

#include <gtest/gtest.h>

#include <cmath>

#include "compose/effects_blur.h"
#include "effects_test_shapes.h"

namespace {

using namespace compose::effects;
namespace fx = doc::effects;

// A custom contour whose table is the square of its input, standing in for the tone-table builder.
Lut square_table() {
  Lut t(4096);
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = float(i) / 4095 * (float(i) / 4095);
  return t;
}
const ContourSource squares = [](const fx::ContourCustom&) { return square_table(); };
fx::Contour custom() { return fx::Contour(fx::ContourCustom{"sq", {}, {}}); }

Map square(std::uint32_t size, std::uint32_t a, std::uint32_t b) {
  Map m(size, size, 0.0f);
  for (std::uint32_t y = a; y < b; ++y)
    for (std::uint32_t x = a; x < b; ++x) m.at(x, y) = 1;
  return m;
}

TEST(EffectsPaint, Tables) {
  const Lut t = {0, 1, 4};
  EXPECT_FLOAT_EQ(lut_lookup(t, 0.25f), 0.5f);
  EXPECT_FLOAT_EQ(lut_lookup(t, 0.75f), 2.5f);
  EXPECT_FLOAT_EQ(lut_lookup(t, 7), 4);
  EXPECT_FLOAT_EQ(lut_lookup(t, -1), 0);
  EXPECT_FLOAT_EQ(lut_lookup(t, NAN), 0);
  fx::Glow g;
  // Linear with range 1: no table; range 0.5 doubles values up to 1; range 0 acts as 0.01.
  EXPECT_FALSE(ranged_lut(g, 1, squares));
  EXPECT_FALSE(ranged_lut(g, NAN, squares));
  const auto half = ranged_lut(g, 0.5f, squares);
  ASSERT_TRUE(half);
  EXPECT_NEAR(lut_lookup(*half, 0.2f), 0.4f, 1e-4f);
  EXPECT_FLOAT_EQ(lut_lookup(*half, 0.7f), 1.0f);
  EXPECT_EQ(*ranged_lut(g, 0, squares), *ranged_lut(g, 0.01f, squares));
  g.contour = custom();
  EXPECT_EQ(*ranged_lut(g, 1, squares), square_table());
  EXPECT_NEAR(lut_lookup(*ranged_lut(g, 0.5f, squares), 0.25f), 0.25f, 1e-3f);
  fx::Satin s;
  EXPECT_FALSE(satin_lut(s, squares));
  s.contour = custom();
  const auto sl = satin_lut(s, squares);
  EXPECT_FLOAT_EQ((*sl)[0], 0);
  EXPECT_FLOAT_EQ(sl->back(), 1);
  // A straight contour gives the identity.
  const auto straight = satin_lut(s, [](const fx::ContourCustom&) {
    Lut t(11);
    for (int i = 0; i < 11; ++i) t[i] = i / 10.0f;
    return t;
  });
  for (int i = 0; i < 11; ++i) EXPECT_NEAR((*straight)[i], i / 10.0f, 1e-6f);
}

TEST(EffectsPaint, Noise) {
  Map m(64, 64, 0.5f);
  m.at(3, 3) = 0;
  for (float n : {0.0f, -1.0f, NAN, INFINITY}) {
    Map c = m;
    add_noise(c, n, 10, 20);
    EXPECT_EQ(c, m) << n;
  }
  Map a = m, b = m;
  add_noise(a, 1, 10, 20);
  add_noise(b, 1, 10, 20);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.at(3, 3), 0);
  float lo = 1, hi = 0;
  for (float v : a.data) lo = std::fmin(lo, v), hi = std::fmax(hi, v);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 1);
  // Depends only on the document position: a map one row lower matches shifted.
  Map c(64, 63, 0.5f);
  add_noise(c, 0.3f, 10, 21);
  Map d = Map(64, 64, 0.5f);
  add_noise(d, 0.3f, 10, 20);
  EXPECT_EQ(c.at(5, 0), d.at(5, 1));
}

TEST(EffectsPaint, ShadowOffsetsAndInnerShadow) {
  const Map cov = square(40, 10, 20);
  fx::Shadow s;
  s.angle = 90;
  s.distance = 10;
  Map drop = shadow_map(cov, s, false, 0, 0, 120, nullptr);
  EXPECT_EQ(drop, cov.shifted(0, 10, 0));
  s.distance = 0;
  EXPECT_EQ(shadow_map(cov, s, false, 0, 0, 120, nullptr), cov);
  // Global light at 120 degrees: to the right and down.
  s.distance = 4;
  s.use_global_light = true;
  EXPECT_EQ(shadow_map(cov, s, false, 0, 0, 120, nullptr), cov.shifted(2, 3, 0));
  // Inner shadow, angle 90, distance 10, no size: the square's top 10 rows fully, nothing else.
  const Map big = square(40, 5, 30);
  fx::Shadow in;
  in.angle = 90;
  in.distance = 10;
  const Map ish = shadow_map(big, in, true, 0, 0, 120, nullptr);
  for (std::uint32_t y = 0; y < 40; ++y)
    for (std::uint32_t x = 0; x < 40; ++x)
      EXPECT_EQ(ish.at(x, y), (x >= 5 && x < 30 && y >= 5 && y < 15) ? 1.0f : 0.0f) << x << "," << y;
  // Spread 1: no blur, the shape grown by the size.
  fx::Shadow grown;
  grown.size = 3;
  grown.spread = 1;
  const Map g = shadow_map(cov, grown, false, 0, 0, 0, nullptr);
  EXPECT_EQ(g.at(22, 15), 1.0f);
  EXPECT_EQ(g.at(24, 15), 0.0f);
  // Blur, then the contour.
  fx::Shadow soft;
  soft.size = 6;
  soft.contour = custom();
  Map want = cov;
  tent(want, 6);
  for (float& v : want.data) v = lut_lookup(square_table(), v);
  EXPECT_EQ(shadow_map(cov, soft, false, 0, 0, 0, squares), want);
}

TEST(EffectsPaint, Glows) {
  const Map cov = square(40, 10, 30);
  fx::Glow g;
  g.size = 5;
  g.range = 1;
  g.technique = fx::GlowTechnique::Softer;
  // Outer softer glow: the blurred coverage.
  Map want = cov;
  tent(want, 5);
  EXPECT_EQ(glow_map(cov, g, false, 0, 0, nullptr), want);
  // Inner glow from the centre is strongest at the middle, from the edge at the edges.
  g.source = fx::GlowSource::Center;
  const Map centre = glow_map(cov, g, true, 0, 0, nullptr);
  EXPECT_GT(centre.at(20, 20), centre.at(11, 20));
  g.source = fx::GlowSource::Edge;
  const Map edge = glow_map(cov, g, true, 0, 0, nullptr);
  EXPECT_LT(edge.at(20, 20), edge.at(10, 20));
  EXPECT_EQ(edge.at(5, 5), 0.0f);  // masked by the coverage
  // Precise outer glow: 1 on the layer, falling linearly outside.
  g.technique = fx::GlowTechnique::Precise;
  g.spread = 0;
  const Map p = glow_map(cov, g, false, 0, 0, nullptr);
  EXPECT_EQ(p.at(20, 20), 1.0f);
  EXPECT_FLOAT_EQ(p.at(30, 20), (1 - 1 / 6.0f) * 0.5f);
  EXPECT_FLOAT_EQ(p.at(32, 20), (1 - 3 / 6.0f) * 0.5f);
  EXPECT_EQ(p.at(39, 20), 0.0f);
}

TEST(EffectsPaint, PreparedGradient) {
  fx::Gradient g;
  g.stops = {{0.2f, color::Color::rgb(1, 0, 0)}, {0.8f, color::Color::rgb(0, 0, 1)}};
  const PreparedGradient p(g);
  EXPECT_EQ(p.sample(0.1f), (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_EQ(p.sample(0.2f), (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_EQ(p.sample(0.9f), (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_EQ(p.sample(0.5f), (std::array<float, 4>{0.5f, 0, 0.5f, 1}));
  fx::Gradient step;
  step.stops = {{0.5f, color::Color::rgb(1, 1, 1)}, {0.5f, color::Color::rgb(0, 0, 0)}};
  step.opacity_stops = {{0, 0.0f}, {1, 1.0f}};
  const PreparedGradient s(step);
  EXPECT_EQ(s.sample(0.49f)[0], 1.0f);
  EXPECT_EQ(s.sample(0.51f)[0], 0.0f);
  EXPECT_FLOAT_EQ(s.sample(0.25f)[3], 0.25f);
  EXPECT_EQ(PreparedGradient(fx::Gradient{}).sample(0.3f), (std::array<float, 4>{0.3f, 0.3f, 0.3f, 1}));
}

TEST(EffectsPaint, GradientPositions) {
  using S = fx::GradientStyle;
  const geom::Rect f{10, 0, 110, 50};
  EXPECT_NEAR(gradient_t(S::Linear, false, f, 0, 1, 0, 0, 10.5f, 5), 0, 1e-6f);
  EXPECT_NEAR(gradient_t(S::Linear, false, f, 0, 1, 0, 0, 60.5f, 5), 0.5f, 1e-6f);
  EXPECT_NEAR(gradient_t(S::Linear, false, f, 0, 1, 0, 0, 109.5f, 5), 0.99f, 1e-5f);
  EXPECT_NEAR(gradient_t(S::Linear, true, f, 0, 1, 0, 0, 10.5f, 5), 1, 1e-6f);
  const float cx = 60, cy = 25;
  EXPECT_NEAR(gradient_t(S::Angle, false, f, 0, 1, 0, 0, cx + 10, cy), 0, 1e-6f);
  EXPECT_NEAR(gradient_t(S::Angle, false, f, 0, 1, 0, 0, cx, cy + 10), 0.25f, 1e-6f);
  EXPECT_NEAR(gradient_t(S::Angle, false, f, 0, 1, 0, 0, cx - 10, cy + 1e-4f), 0.5f, 1e-4f);
  EXPECT_NEAR(gradient_t(S::Angle, false, f, 0, 1, 0, 0, cx, cy - 10), 0.75f, 1e-6f);
  EXPECT_EQ(gradient_t(S::Radial, false, f, 0, 1, 0, 0, cx, cy), 0);
  EXPECT_EQ(gradient_t(S::Radial, false, f, 0, 1, 0, 0, 1000, 1000), 1);
  EXPECT_NEAR(gradient_t(S::Reflected, false, f, 0, 1, 0, 0, 60.5f, 5), 0, 1e-6f);
  EXPECT_EQ(gradient_t(S::Diamond, false, f, 0, 1, 0, 0, cx, cy), 0);
}

}  // namespace
