// Effect::in_mode: every colour an effect holds goes through color::Color::in_mode, nothing else changes.

#include <gtest/gtest.h>

#include <vector>

#include "doc/effects.h"

namespace {

using color::Color;
using color::ColorMode;
using color::blend::BlendMode;
using namespace doc::effects;

constexpr ColorMode kModes[] = {ColorMode::Bitmap, ColorMode::Grayscale, ColorMode::Indexed,      ColorMode::Rgb,
                                ColorMode::Cmyk,   ColorMode::Lab,       ColorMode::Multichannel, ColorMode::Duotone};

const FxCommon kCommon{true, BlendMode::Multiply, 0.5f};
const Contour kCone = Contour::Custom{"Cone", {{0, 0}, {0.5f, 1}, {1, 0}}, {true}};

Gradient three_stops() {
  return {{{0, Color::rgb(1, 0, 0)}, {0.5f, Color::rgb(0, 1, 0, 0.5f)}, {1, Color::rgb(0, 0, 1)}},
          {{0, 1}, {1, 0.25f}},
          GradientStyle::Reflected,
          30,
          1,
          true,
          true,
          {0.5f, 0}};
}

Gradient converted(Gradient g, ColorMode m) {
  for (auto& s : g.stops) s.second = s.second.in_mode(m);
  return g;
}

Shadow shadow(Color c) { return {kCommon, c, 120, true, 5, 0, 3, kCone, true, 0.1f, true}; }
Glow glow(FxPaint p) {
  return {kCommon, std::move(p), GlowTechnique::Softer, 0, 5, kCone, false, 0.5f, 0, 0, GlowSource::Edge};
}
Bevel bevel(Color hi, Color lo) {
  Bevel b;
  b.enabled = true;
  b.gloss_contour = kCone;
  b.highlight = kCommon;
  b.highlight_color = hi;
  b.shadow = kCommon;
  b.shadow_color = lo;
  b.texture = BevelTexture{"Stone", "p", 1, 1, false, true, {0, 0}};
  return b;
}

const Color kOrange = Color::rgb(1, 0.5f, 0, 0.75f);
const Color kTeal = Color::rgb(0, 0.5f, 0.5f);

TEST(EffectInMode, ConvertsEveryColourAndNothingElse) {
  for (ColorMode m : kModes) {
    Color o = kOrange.in_mode(m), t = kTeal.in_mode(m);
    struct Case {
      Effect in;
      Effect want;
    };
    const Case cases[] = {
        {DropShadow{shadow(kOrange)}, DropShadow{shadow(o)}},
        {InnerShadow{shadow(kTeal)}, InnerShadow{shadow(t)}},
        {OuterGlow{glow(kOrange)}, OuterGlow{glow(o)}},
        {InnerGlow{glow(three_stops())}, InnerGlow{glow(converted(three_stops(), m))}},
        {StrokeFx{kCommon, 3, StrokePosition::Inside, three_stops()},
         StrokeFx{kCommon, 3, StrokePosition::Inside, converted(three_stops(), m)}},
        {StrokeFx{kCommon, 3, StrokePosition::Inside, kTeal}, StrokeFx{kCommon, 3, StrokePosition::Inside, t}},
        {ColorOverlay{kCommon, kOrange}, ColorOverlay{kCommon, o}},
        {GradientOverlay{kCommon, three_stops(), true}, GradientOverlay{kCommon, converted(three_stops(), m), true}},
        {GradientOverlay{kCommon, Gradient{}, false}, GradientOverlay{kCommon, Gradient{}, false}},
        {Satin{kCommon, kTeal, 19, 11, 14, kCone, true, true}, Satin{kCommon, t, 19, 11, 14, kCone, true, true}},
        {bevel(kOrange, kTeal), bevel(o, t)},
        // Patterns hold no colour.
        {PatternOverlay{kCommon, "Dots", "p", 2, 45, false, {1, 2}},
         PatternOverlay{kCommon, "Dots", "p", 2, 45, false, {1, 2}}},
        {OuterGlow{glow(PatternPaint{"Dots", "p", 1})}, OuterGlow{glow(PatternPaint{"Dots", "p", 1})}},
        {StrokeFx{kCommon, 1, StrokePosition::Center, PatternPaint{"D", "p", 1}},
         StrokeFx{kCommon, 1, StrokePosition::Center, PatternPaint{"D", "p", 1}}},
    };
    for (const auto& c : cases) {
      Effect got = c.in.in_mode(m);
      EXPECT_EQ(got, c.want) << base::json::debug(c.in) << " to mode " << static_cast<int>(m);
      EXPECT_EQ(got.index(), c.in.index());
    }
  }
}

TEST(EffectInMode, KeepsTheInputAndColoursAlreadyInMode) {
  Effect e = GradientOverlay{kCommon, three_stops(), true};
  Effect before = e;
  Effect out = e.in_mode(ColorMode::Grayscale);
  EXPECT_EQ(e, before);  // the const overload works on a copy
  EXPECT_NE(out, before);

  for (ColorMode m : {ColorMode::Rgb, ColorMode::Indexed, ColorMode::Multichannel}) {
    Effect same = ColorOverlay{kCommon, kOrange};
    EXPECT_EQ(std::move(same).in_mode(m), (Effect{ColorOverlay{kCommon, kOrange}}));
  }
  Effect gray = ColorOverlay{kCommon, Color::gray(0.25f)};
  EXPECT_EQ(gray.in_mode(ColorMode::Grayscale), gray);
}

TEST(EffectInMode, GrayscaleAndBackGivesGrey) {
  Effect e = ColorOverlay{kCommon, kOrange};
  Effect g = e.in_mode(ColorMode::Grayscale);
  const Color& gc = std::get<ColorOverlay>(g).color;
  EXPECT_EQ(gc.mode, ColorMode::Grayscale);
  EXPECT_EQ(gc.alpha, kOrange.alpha);
  Effect back = g.in_mode(ColorMode::Rgb);
  const Color& bc = std::get<ColorOverlay>(back).color;
  EXPECT_EQ(bc.mode, ColorMode::Rgb);
  EXPECT_FLOAT_EQ(bc.c[0], bc.c[1]);
  EXPECT_FLOAT_EQ(bc.c[1], bc.c[2]);
  EXPECT_NE(back, e);
}

}  // namespace
