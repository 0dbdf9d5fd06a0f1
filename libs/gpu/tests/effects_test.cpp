#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "compose/compose.h"
#include "docs.h"
#include "gpu/plan.h"
#include "gpu_fixture.h"

namespace {

using color::SampleType;
using gpu_test::Gpu;
using gpu_test::Px;
using BM = color::blend::BlendMode;
namespace fx = doc::effects;

fx::FxCommon common(BM mode, float opacity) { return fx::FxCommon{true, mode, opacity}; }

fx::ColorOverlay colour(BM mode, float opacity, color::Color c) { return fx::ColorOverlay{common(mode, opacity), c}; }

fx::GradientOverlay ramp(BM mode, float opacity) {
  fx::GradientOverlay g;
  g.common = common(mode, opacity);
  g.gradient.stops = {{0.0f, color::Color::rgb(1, 0.2f, 0)}, {1.0f, color::Color::rgb(0, 0.3f, 1)}};
  g.gradient.opacity_stops = {{0.0f, 1.0f}, {1.0f, 0.5f}};
  g.gradient.angle = 45;
  g.gradient.scale = 1;
  g.gradient.style = fx::GradientStyle::Radial;
  return g;
}

fx::PatternOverlay tiles(const doc::pattern::Pattern& p, BM mode, float opacity) {
  fx::PatternOverlay o;
  o.common = common(mode, opacity);
  o.name = p.name;
  o.id = p.id;
  o.scale = 1.5f;
  o.angle = 20;
  return o;
}

Px art(int x, int y) {
  const float inside = (x - 40) * (x - 40) + (y - 30) * (y - 30) < 500 ? 1.0f : float((x + y) % 3) / 4.0f;
  return {float(x % 31) / 30.0f, float(y % 19) / 18.0f, 0.6f, inside};
}
Px backdrop(int x, int y) { return {float((x * 3) % 41) / 40.0f, 0.4f, float(y % 23) / 22.0f, 1.0f}; }

doc::Layer with_effects(std::vector<fx::Effect> items) {
  auto l = doc::Layer::new_("fx", doc::LayerContent(gpu_test::surface({10, 5, 75, 58}, art, SampleType::U8)));
  l.effects.enabled = true;
  l.effects.items = std::move(items);
  return l;
}

TEST(EffectsPlan, EffectsThatNeedMapsStayOnTheCpu) {
  auto d = gpu_test::document(64, 64, SampleType::U8);
  fx::DropShadow shadow;
  shadow.common = common(BM::Multiply, 0.7f);
  d.layers.push_back(with_effects({fx::Effect(shadow), fx::Effect(colour(BM::Normal, 1, color::Color::rgb(1, 0, 0)))}));
  auto p = gpu::plan::plan(d);
  ASSERT_FALSE(p.has_value());
  EXPECT_EQ(p.error().text, "layer effects on `fx` (composited on the CPU)");
}

TEST(EffectsPlan, OverlaysNeedNoEffectMap) {
  auto d = gpu_test::document(64, 64, SampleType::U8);
  d.layers.push_back(with_effects({fx::Effect(colour(BM::Normal, 1, color::Color::rgb(1, 0, 0))), fx::Effect(ramp(BM::Screen, 0.5f))}));
  auto p = gpu::plan::plan(d);
  ASSERT_TRUE(p.has_value()) << p.error().text;
  ASSERT_EQ(p->fx_layers.size(), 1u);
  for (const auto& pass : p->passes)
    if (pass.kernel == gpu::plan::Kernel::FxPaint) {
      EXPECT_EQ(pass.kind, 1);  // full coverage
    }
}

// Colour, gradient and pattern overlays, alone and together, under fill opacity, blend modes with and
// without blending the interior as a group, and on a layer clipped to a base, on both compositors.
TEST_F(Gpu, OverlayEffectsAgreeWithTheCpuCompositor) {
  const geom::Rect full{0, 0, 90, 64};
  auto pat_surface = gpu_test::surface({0, 0, 7, 5}, [](int x, int y) { return Px{float(x) / 6.0f, float(y) / 4.0f, 0.5f, 0.8f}; },
                                       SampleType::U8);
  auto pat = doc::pattern::Pattern::new_("Check", std::move(pat_surface), 7, 5);
  ASSERT_TRUE(pat.has_value());
  struct Case {
    std::string name;
    std::vector<fx::Effect> items;
    BM mode;
    float fill;
    bool interior;
    bool clipped;
  };
  const std::vector<Case> cases = {
      {"colour", {colour(BM::Normal, 0.8f, color::Color::rgb(0.9f, 0.1f, 0.3f))}, BM::Normal, 1, false, false},
      {"colour multiply", {colour(BM::Multiply, 1, color::Color::rgb(0.2f, 0.8f, 0.3f))}, BM::Normal, 0.5f, false, false},
      {"gradient", {ramp(BM::Screen, 0.9f)}, BM::Normal, 1, false, false},
      {"pattern", {tiles(*pat, BM::Normal, 0.7f)}, BM::Normal, 1, false, false},
      {"all three", {tiles(*pat, BM::Overlay, 0.7f), ramp(BM::Normal, 0.5f), colour(BM::Normal, 0.3f, color::Color::rgb(0, 0, 1))},
       BM::Normal, 0.8f, false, false},
      {"pre-blended", {colour(BM::Normal, 0.6f, color::Color::rgb(1, 1, 0))}, BM::Multiply, 1, false, false},
      {"pre-blended at half fill", {colour(BM::Normal, 0.6f, color::Color::rgb(1, 1, 0))}, BM::Multiply, 0.5f, false, false},
      {"clipped", {colour(BM::Normal, 0.7f, color::Color::rgb(0.1f, 0.9f, 0.9f))}, BM::Normal, 1, false, true},
  };
  float worst = 0;
  for (const auto& c : cases) {
    auto d = gpu_test::document(90, 64, SampleType::U8);
    d.patterns.push_back(*pat);
    d.layers.push_back(doc::Layer::new_("under", doc::LayerContent(gpu_test::surface(full, backdrop, SampleType::U8))));
    if (c.clipped)
      d.layers.push_back(doc::Layer::new_("base", doc::LayerContent(gpu_test::surface({0, 0, 60, 50}, art, SampleType::U8))));
    auto l = with_effects(c.items);
    l.blend = c.mode;
    l.fill_opacity = c.fill;
    l.opacity = 0.9f;
    l.advanced.blend_interior = c.interior;
    l.clipped = c.clipped;
    d.layers.push_back(l);
    ASSERT_TRUE(comp_->supports(d).has_value()) << c.name << ": " << comp_->supports(d).error().text;
    auto px = comp_->render_pixels(d, full);
    ASSERT_TRUE(px.has_value()) << px.error().text;
    const float diff = gpu_test::compare(*px, compose::render_tiled(d, full, 256)).largest;
    worst = std::fmax(worst, diff);
    EXPECT_LE(diff, gpu_test::TOLERANCE) << c.name;
  }
  RecordProperty("largest_difference", std::to_string(worst));
}

}  // namespace
