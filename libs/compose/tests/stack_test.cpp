#include <gtest/gtest.h>

#include <cmath>

#include "compose/advanced.h"
#include "compose/compose.h"
#include "compose/psblend.h"
#include "fixtures.h"

namespace {

using color::blend::BlendMode;
using fixtures::near;
using fixtures::Px;
using geom::Rect;

compose::Buffer render(const doc::Document& d) {
  return compose::render_tiled(d, Rect{0, 0, int(d.width), int(d.height)}, 256);
}

Px solid_px(float r, float g, float b, float a = 1) { return {r, g, b, a}; }

doc::Layer solid(const Rect& r, Px p) {
  return fixtures::raster_layer(r, [p](int, int) { return p; });
}

Px normal_over(const Px& b, const Px& s, float o) {
  const float as = s[3] * o, u = as + b[3] * (1 - as);
  if (!(u > 0)) return {0, 0, 0, 0};
  return {(b[0] * b[3] * (1 - as) + s[0] * as) / u, (b[1] * b[3] * (1 - as) + s[1] * as) / u,
          (b[2] * b[3] * (1 - as) + s[2] * as) / u, u};
}

TEST(Stack, HiddenBaseHidesItsClippedLayers) {
  auto d = fixtures::document(4, 4);
  d.layers.push_back(solid(Rect{0, 0, 4, 4}, solid_px(0.1f, 0.2f, 0.3f)));
  auto base = solid(Rect{0, 0, 2, 4}, solid_px(1, 0, 0));
  base.visible = false;
  auto clip = solid(Rect{0, 0, 4, 4}, solid_px(0, 1, 0));
  clip.clipped = true;
  d.layers.push_back(base);
  d.layers.push_back(clip);
  for (const auto& p : render(d).pixels) EXPECT_EQ(p, solid_px(0.1f, 0.2f, 0.3f));
  // A bottom layer marked clipped is drawn as an ordinary layer.
  auto e = fixtures::document(2, 2);
  auto bottom = solid(Rect{0, 0, 2, 2}, solid_px(0, 0, 1));
  bottom.clipped = true;
  e.layers.push_back(bottom);
  EXPECT_EQ(render(e).pixels[0], solid_px(0, 0, 1));
}

TEST(Stack, ClippedLayerChangesColourOnlyWhereTheBaseShows) {
  auto d = fixtures::document(3, 1);
  d.layers.push_back(fixtures::raster_layer(Rect{0, 0, 3, 1}, [](int x, int) {
    return Px{0.2f, 0.2f, 0.2f, x == 0 ? 0.0f : x == 1 ? 0.5f : 1.0f};
  }));
  auto clip = solid(Rect{0, 0, 3, 1}, solid_px(1, 1, 1));
  clip.clipped = true;
  clip.blend = BlendMode::Screen;
  clip.opacity = 0.5f;
  d.layers.push_back(clip);
  const auto b = render(d);
  EXPECT_EQ(b.pixels[0][3], 0.0f);
  EXPECT_TRUE(near(b.pixels[1], Px{0.6f, 0.6f, 0.6f, 0.5f}, 1e-6f));
  EXPECT_TRUE(near(b.pixels[2], Px{0.6f, 0.6f, 0.6f, 1}, 1e-6f));
}

TEST(Stack, ClippedKnockoutReturnsToTheBase) {
  for (float opacity : {1.0f, 0.4f}) {
    auto d = fixtures::document(2, 1);
    d.layers.push_back(solid(Rect{0, 0, 2, 1}, solid_px(0.5f, 0.5f, 0.5f)));
    auto c1 = solid(Rect{0, 0, 2, 1}, solid_px(1, 0, 0));
    c1.clipped = true;
    auto c2 = solid(Rect{0, 0, 1, 1}, solid_px(0, 0, 1, 0.0f));  // transparent content, knocks by its shape
    c2.clipped = true;
    c2.opacity = opacity;
    c2.advanced.knockout = doc::advanced::Knockout::Shallow;
    c2.advanced.transparency_shapes = false;  // shape from the masks: all ones
    d.layers.push_back(c1);
    d.layers.push_back(c2);
    const auto b = render(d);
    // Knocked to the base, then opacity gives back 1 - opacity of what was knocked out.
    const float t = 1 - opacity;
    const Px want{0.5f + t * 0.5f, 0.5f - t * 0.5f, 0.5f - t * 0.5f, 1};
    EXPECT_TRUE(near(b.pixels[0], want, 1e-6f)) << opacity << ": " << b.pixels[0][0];
    EXPECT_TRUE(near(b.pixels[1], want, 1e-6f));
  }
}

TEST(Stack, DeepKnockoutAtTopLevelShowsTheBackground) {
  auto d = fixtures::document(1, 1);
  auto bg = solid(Rect{0, 0, 1, 1}, solid_px(1, 1, 1));
  bg.locks.transparency = true;
  bg.locks.position = true;
  d.layers.push_back(bg);
  d.layers.push_back(solid(Rect{0, 0, 1, 1}, solid_px(1, 0, 0)));
  auto ko = solid(Rect{0, 0, 1, 1}, solid_px(0, 0, 0, 0.0f));
  ko.advanced.knockout = doc::advanced::Knockout::Deep;
  ko.advanced.transparency_shapes = false;
  d.layers.push_back(ko);
  EXPECT_TRUE(near(render(d).pixels[0], solid_px(1, 1, 1), 1e-6f));
}

TEST(Stack, ClippingWithoutGroupingFadesByTheBase) {
  auto d = fixtures::document(2, 1);
  d.layers.push_back(solid(Rect{0, 0, 2, 1}, solid_px(0, 0, 0)));
  auto base = solid(Rect{0, 0, 1, 1}, solid_px(0.2f, 0.2f, 0.2f));
  base.opacity = 0.5f;
  base.advanced.blend_clipped = false;
  auto clip = solid(Rect{0, 0, 2, 1}, solid_px(1, 1, 1));
  clip.clipped = true;
  d.layers.push_back(base);
  d.layers.push_back(clip);
  const auto b = render(d);
  // Inside the base: the clipped layer at half strength over what the base made; outside, nothing.
  const Px after_base = normal_over(solid_px(0, 0, 0), solid_px(0.2f, 0.2f, 0.2f), 0.5f);
  const Px full = normal_over(after_base, solid_px(1, 1, 1), 1);
  const Px want = compose::mix(after_base, full, 0.5f);
  EXPECT_TRUE(near(b.pixels[0], want, 1e-6f));
  EXPECT_TRUE(near(b.pixels[1], solid_px(0, 0, 0), 1e-6f));
}

TEST(Stack, ExcludedChannelsKeepTheirBeforeValues) {
  for (auto mode : {color::ColorMode::Rgb, color::ColorMode::Lab}) {
    auto d = fixtures::document(1, 1, color::SampleType::F32, mode);
    d.layers.push_back(solid(Rect{0, 0, 1, 1}, solid_px(0.2f, 0.3f, 0.4f)));
    auto top = solid(Rect{0, 0, 1, 1}, solid_px(0.9f, 0.8f, 0.7f));
    top.excluded_channels = 2;  // green
    d.layers.push_back(top);
    const auto p = render(d).pixels[0];
    if (mode == color::ColorMode::Rgb) {
      EXPECT_TRUE(near(p, Px{0.9f, 0.3f, 0.7f, 1}, 1e-6f));
    } else {
      EXPECT_NEAR(p[1], 0.8f, 1e-4f);  // ignored outside RGB, grey and duotone
    }
  }
}

// Blend-if on split sliders, against the rule written out plainly.
TEST(Stack, BlendIfSplitSliders) {
  const int W = 256;
  auto d = fixtures::document(W, 1, color::SampleType::U8);
  auto under = [](int x) { return Px{float(255 - x) / 255, float(255 - x) / 255, float(255 - x) / 255, 1}; };
  auto mine = [](int x) { return Px{float(x) / 255, float(x) / 255, float(x) / 255, 1}; };
  d.layers.push_back(fixtures::raster_layer(Rect{0, 0, W, 1}, [&](int x, int) { return under(x); }));
  auto top = fixtures::raster_layer(Rect{0, 0, W, 1}, [&](int x, int) { return mine(x); });
  doc::blend_if::ChannelPair grey;
  grey[0].black = {100, 150};
  grey[1].white = {200, 255};
  ASSERT_TRUE(top.blend_if.set(0, grey));
  d.layers.push_back(top);
  const auto b = render(d);
  auto factor = [](float v, float bl, float bh, float wl, float wh) {
    const float black = bh > bl ? std::clamp((v - bl) / (bh - bl), 0.0f, 1.0f) : (v < bl ? 0.0f : 1.0f);
    const float vi = 255 - v, wl2 = 255 - wl, wh2 = 255 - wh;
    const float white = wl2 > wh2 ? std::clamp((vi - wh2) / (wl2 - wh2), 0.0f, 1.0f) : (vi < wh2 ? 0.0f : 1.0f);
    return black * white;
  };
  for (int x = 0; x < W; ++x) {
    const float lm = std::round(mine(x)[0] * 255), lu = std::round(under(x)[0] * 255);
    const float m = factor(lm, 100, 150, 255, 255) * factor(lu, 0, 0, 200, 255);
    const Px want = m >= 1 ? mine(x) : compose::mix(under(x), mine(x), m);
    ASSERT_TRUE(near(b.pixels[x], want, 1e-5f)) << x;
  }
}

TEST(Stack, PassThroughGroups) {
  auto make = [](float opacity, float fill) {
    auto d = fixtures::document(1, 1);
    d.layers.push_back(solid(Rect{0, 0, 1, 1}, solid_px(0.5f, 0.5f, 0.5f)));
    auto child = solid(Rect{0, 0, 1, 1}, solid_px(0.5f, 0.5f, 0.5f));
    child.blend = BlendMode::Multiply;
    doc::Group g;
    g.children.push_back(child);
    auto group = doc::Layer::new_("g", doc::LayerContent(std::move(g)));
    group.blend = BlendMode::PassThrough;
    group.opacity = opacity;
    group.fill_opacity = fill;
    d.layers.push_back(group);
    return render(d).pixels[0];
  };
  EXPECT_TRUE(near(make(1, 1), solid_px(0.25f, 0.25f, 0.25f), 1e-6f));  // darkens what is below the group
  EXPECT_TRUE(near(make(0.5f, 1), solid_px(0.375f, 0.375f, 0.375f), 1e-6f));
  // Fill below 1: drawn as an isolated group, where Multiply has nothing below it.
  EXPECT_TRUE(near(make(1, 0.8f), solid_px(0.5f, 0.5f, 0.5f), 1e-6f));
}

TEST(Stack, AdjustmentRoundsToTheDocumentDepth) {
  for (auto depth : {color::SampleType::U8, color::SampleType::U16, color::SampleType::F32}) {
    auto d = fixtures::document(1, 1, depth);
    d.layers.push_back(solid(Rect{0, 0, 1, 1}, solid_px(0.3331f, 0.5f, 0.7f)));
    doc::adjust::Levels lv;
    lv.master.gamma = 1.3f;
    d.layers.push_back(doc::Layer::new_("levels", doc::LayerContent(doc::adjust::Adjustment(lv))));
    const auto p = render(d).pixels[0];
    const float q = depth == color::SampleType::U8 ? 255.0f : 32768.0f;
    for (int c = 0; c < 3; ++c) {
      if (depth == color::SampleType::F32) continue;
      EXPECT_FLOAT_EQ(p[c] * q, std::round(p[c] * q)) << int(depth);
    }
  }
}

TEST(Stack, AdjustmentMaskMovesHalfway) {
  auto d = fixtures::document(1, 1);
  d.layers.push_back(solid(Rect{0, 0, 1, 1}, solid_px(0.2f, 0.4f, 0.6f)));
  auto inv = doc::Layer::new_("invert", doc::LayerContent(doc::adjust::Adjustment(doc::adjust::Invert{})));
  doc::LayerMask m;
  const float half[1] = {0.5f};
  m.surface = raster::Surface::with_default(color::PixelFormat{color::ColorMode::Grayscale, color::SampleType::F32, false}, half);
  inv.mask = m;
  d.layers.push_back(inv);
  EXPECT_TRUE(near(render(d).pixels[0], solid_px(0.5f, 0.5f, 0.5f), 1e-6f));
}

TEST(Stack, ArtboardBackgroundAndClip) {
  auto d = fixtures::document(6, 1);
  d.layers.push_back(solid(Rect{0, 0, 6, 1}, solid_px(0, 0, 1)));
  doc::Group g;
  g.artboard = doc::comps::Artboard{Rect{2, 0, 4, 1}, doc::comps::ArtboardBackground::White{}, ""};
  g.children.push_back(solid(Rect{1, 0, 5, 1}, solid_px(1, 0, 0, 0.5f)));
  d.layers.push_back(doc::Layer::new_("ab", doc::LayerContent(std::move(g))));
  const auto b = render(d);
  EXPECT_EQ(b.pixels[1], solid_px(0, 0, 1));
  EXPECT_TRUE(near(b.pixels[2], solid_px(1, 0.5f, 0.5f), 1e-6f));
  EXPECT_EQ(b.pixels[4], solid_px(0, 0, 1));
}

TEST(Advanced, Activity) {
  auto l = solid(Rect{0, 0, 1, 1}, solid_px(1, 1, 1));
  EXPECT_FALSE(compose::advanced::advanced_active(l, {}));
  l.advanced.knockout = doc::advanced::Knockout::Shallow;
  EXPECT_TRUE(compose::advanced::advanced_active(l, {}));
  auto a = doc::Layer::new_("a", doc::LayerContent(doc::adjust::Adjustment(doc::adjust::Invert{})));
  a.advanced.blend_clipped = false;
  auto c = solid(Rect{0, 0, 1, 1}, solid_px(1, 1, 1));
  c.clipped = true;
  EXPECT_FALSE(compose::advanced::advanced_active(a, std::span(&c, 1)));
}

}  // namespace
