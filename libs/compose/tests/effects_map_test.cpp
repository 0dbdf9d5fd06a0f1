#include "compose/effects_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace fx = doc::effects;
using compose::effects::Map;

fx::Effect drop(float distance, float size, bool on = true) {
  fx::DropShadow d;
  d.common.enabled = on;
  d.distance = distance;
  d.size = size;
  return fx::Effect(d);
}
fx::Effect glow(float size, float noise = 0, fx::GlowTechnique t = fx::GlowTechnique::Softer) {
  fx::OuterGlow g;
  g.common.enabled = true;
  g.size = size;
  g.noise = noise;
  g.technique = t;
  return fx::Effect(g);
}
fx::Effect satin(float distance, float size) {
  fx::Satin s;
  s.common.enabled = true;
  s.distance = distance;
  s.size = size;
  return fx::Effect(s);
}
fx::Effect bevel(float size, float soften, fx::BevelTechnique t = fx::BevelTechnique::Smooth) {
  fx::Bevel b;
  b.enabled = true;
  b.size = size;
  b.soften = soften;
  b.technique = t;
  return fx::Effect(b);
}

doc::Effects list(std::vector<fx::Effect> items) {
  doc::Effects e;
  e.items = std::move(items);
  return e;
}

TEST(EffectsMap, Margin) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    doc::Effects effects;
    std::uint32_t expected;
  } cases[] = {
      {"none", list({}), 2},
      {"drop 10+5", list({drop(10, 5)}), 17},
      {"huge glow is capped", list({glow(1000)}), 514},
      {"satin distance 0 counts as 1", list({satin(0, 4)}), 7},
      {"satin NaN distance counts as 1", list({satin(nan, 4)}), 7},
      {"NaN distance moves nothing, its blur still counts", list({drop(nan, 5), glow(3)}), 7},
      {"NaN size ignored", list({glow(nan), glow(3)}), 5},
      {"infinite extent ignored", list({glow(inf), glow(3)}), 5},
      {"disabled counts nothing", list({drop(1e6f, 1e6f, false)}), 2},
      {"negative size never lowers", list({glow(-50)}), 2},
      {"negative distance moves the other way", list({drop(-50, 0)}), 52},
      // Only the blur part is capped: a shadow far from its layer is drawn whole.
      {"far shadow is not clipped", list({drop(600, 20)}), 622},
      {"huge shadow blur is capped, its distance kept", list({drop(10, 1000)}), 524},
      {"offset has its own limit", list({drop(1e9f, 5)}), 30007},
      {"satin distance is an offset", list({satin(700, 600)}), 1214},
      {"fractional rounds up", list({bevel(2.25f, 0.5f)}), 5},
      {"largest wins", list({glow(3), drop(4, 4), satin(2, 1)}), 10},
  };
  for (const auto& c : cases) EXPECT_EQ(compose::effects::margin(c.effects), c.expected) << c.name;
}

TEST(EffectsMap, BlurMarginLeavesOutTheOffset) {
  EXPECT_EQ(compose::effects::blur_margin(list({drop(600, 20)})), 22u);
  EXPECT_EQ(compose::effects::blur_margin(list({glow(1000), satin(300, 4)})), 514u);
  EXPECT_EQ(compose::effects::blur_margin(list({})), 2u);
}

TEST(EffectsMap, Locality) {
  fx::StrokeFx gradient_stroke;
  gradient_stroke.common.enabled = true;
  gradient_stroke.paint = fx::FxPaint(fx::Gradient{});
  fx::StrokeFx colour_stroke;
  colour_stroke.common.enabled = true;
  auto noisy_drop = drop(1, 1);
  std::get<fx::DropShadow>(noisy_drop).noise = 0.1f;
  auto noisy_off = noisy_drop;
  std::get<fx::DropShadow>(noisy_off).common.enabled = false;
  struct Case {
    const char* name;
    std::vector<fx::Effect> items;
    bool local;
  } cases[] = {
      {"empty", {}, true},
      {"plain drop", {drop(3, 3)}, true},
      {"noisy drop", {noisy_drop}, false},
      {"disabled noisy drop", {noisy_off}, true},
      {"glow with NaN noise", {glow(3, std::numeric_limits<float>::quiet_NaN())}, false},
      {"precise glow", {glow(3, 0, fx::GlowTechnique::Precise)}, false},
      {"gradient stroke", {fx::Effect(gradient_stroke)}, false},
      {"colour stroke", {fx::Effect(colour_stroke)}, true},
      {"chisel bevel", {bevel(3, 0, fx::BevelTechnique::ChiselHard)}, false},
      {"smooth bevel", {bevel(3, 0)}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(compose::effects::maps_are_local(c.items), c.local) << c.name;
}

TEST(EffectsMap, HasEffectsNeedsMasterSwitchAndAnEnabledItem) {
  doc::Layer layer;
  EXPECT_FALSE(compose::effects::has_effects(layer));
  layer.effects = list({drop(1, 1, false)});
  EXPECT_FALSE(compose::effects::has_effects(layer));
  layer.effects = list({drop(1, 1, false), bevel(1, 1)});
  EXPECT_TRUE(compose::effects::has_effects(layer));
  layer.effects.enabled = false;
  EXPECT_FALSE(compose::effects::has_effects(layer));
}

TEST(EffectsMap, ShiftMovesContent) {
  Map m(3, 2);
  for (std::uint32_t i = 0; i < 6; ++i) m.data[i] = float(i + 1);  // rows 1 2 3 / 4 5 6
  EXPECT_EQ(m.shifted(1, 0, 0).data, (std::vector<float>{0, 1, 2, 0, 4, 5}));
  EXPECT_EQ(m.shifted(0, 1, 9).data, (std::vector<float>{9, 9, 9, 1, 2, 3}));
  EXPECT_EQ(m.shifted(-1, -1, 0).data, (std::vector<float>{5, 6, 0, 0, 0, 0}));
  // Half a pixel: each value is the mean of itself and its left neighbour.
  EXPECT_EQ(m.shifted(0.5, 0, 0).data, (std::vector<float>{0.5f, 1.5f, 2.5f, 2.0f, 4.5f, 5.5f}));
  // Non-finite offsets count as 0; huge ones move everything out.
  EXPECT_EQ(m.shifted(std::nan(""), INFINITY, 0).data, m.data);
  EXPECT_EQ(m.shifted(1e300, 0, 7).data, std::vector<float>(6, 7));
}

}  // namespace
