#include "compose/effects_composite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "compose/effects_dist.h"
#include "effects_test_shapes.h"
#include "fixtures.h"

namespace {

using namespace compose;
using namespace compose::effects;
namespace fx = doc::effects;
using fixtures::Px;

// The tent of width w computed plainly: a box of width w integrated over each pixel, convolved with itself.
std::vector<double> tent_taps(double w) {
  const double h = std::clamp(w, 1.0, 512.0) / 2;
  const int r = int(std::ceil(h - 0.5));
  std::vector<double> box;
  for (int i = -r; i <= r; ++i) box.push_back(std::max(0.0, std::min(i + 0.5, h) - std::max(i - 0.5, -h)) / (2 * h));
  std::vector<double> t(2 * box.size() - 1, 0.0);
  for (std::size_t i = 0; i < box.size(); ++i)
    for (std::size_t j = 0; j < box.size(); ++j) t[i + j] += box[i] * box[j];
  return t;
}

// Direct 2-D convolution of the map moved by (dx, dy) whole pixels; everything outside the map reads
// `fill` (the empty plane around a layer: 0, or 1 when inverted), inverted maps take 1 - v.
std::vector<double> blurred_shift(const Map& m, int dx, int dy, double w, bool invert = false, double fill = 0) {
  const auto k = tent_taps(w);
  const int r = int(k.size() / 2), W = int(m.width), H = int(m.height);
  auto at = [&](int x, int y) {
    x -= dx, y -= dy;
    if (x < 0 || y < 0 || x >= W || y >= H) return fill;
    return invert ? 1.0 - m.at(x, y) : double(m.at(x, y));
  };
  std::vector<double> out(std::size_t(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double s = 0;
      for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i) s += k[i + r] * k[j + r] * at(x + i, y + j);
      out[std::size_t(y) * W + x] = s;
    }
  return out;
}

// Exact outside distance with the faint-pixel correction, by brute force; ties as the transform takes them.
std::vector<float> outside_distance(const Map& m, float threshold) {
  std::vector<float> d(m.data.size());
  const int W = int(m.width), H = int(m.height);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      std::int64_t best = -1;
      float faint = 0;
      for (int sx = 0; sx < W; ++sx)
        for (int sy = 0; sy < H; ++sy)
          if (m.at(sx, sy) > threshold) {
            const std::int64_t e = std::int64_t(sx - x) * (sx - x) + std::int64_t(sy - y) * (sy - y);
            if (best < 0 || e < best) best = e, faint = m.at(sx, sy);
          }
      d[std::size_t(y) * W + x] = m.at(x, y) > threshold ? -0.5f : (std::sqrt(float(best)) - 0.5f) + (1 - std::fmin(faint, 1.0f));
    }
  return d;
}

doc::Layer layer_of(const Map& m, Px colour = {0.2f, 0.4f, 0.6f, 1}) {
  return fixtures::raster_layer({0, 0, int(m.width), int(m.height)}, [&m, colour](int x, int y) {
    return Px{colour[0], colour[1], colour[2], m.at(x, y)};
  });
}

Buffer render_one(const doc::Layer& l, int w, int h) {
  auto d = fixtures::document(w, h);
  d.layers = {l};
  purge_effect_cache();
  Buffer b = render_tiled(d, {0, 0, w, h}, 256);
  return b;
}

const Map& shape(int which) {
  static const Map shapes[] = {fx_test::disc(56, 14), fx_test::framed_square(56), fx_test::thin_line(56),
                               fx_test::glyph(56)};
  return shapes[which];
}

class EffectGolden : public ::testing::TestWithParam<int> {};

TEST_P(EffectGolden, DropShadowIsTheBlurredMovedShape) {
  const Map& m = shape(GetParam());
  for (auto [distance, size] : {std::pair{6.0f, 4.0f}, {0.0f, 9.0f}, {3.0f, 1.0f}}) {
    doc::Layer l = layer_of(m);
    l.fill_opacity = 0;  // the whole shadow shows, also under the layer
    fx::DropShadow s;
    s.common.enabled = true;
    s.common.opacity = 0.75f;
    s.angle = 90;
    s.distance = distance;
    s.size = size;
    l.effects.items = {fx::Effect(s)};
    const Buffer b = render_one(l, 56, 56);
    const auto want = blurred_shift(m, 0, int(distance), size);
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(b.pixels[i][3], 0.75 * want[i], 2e-5) << i;
  }
}

TEST_P(EffectGolden, PreciseOuterGlowFollowsTheDistance) {
  const Map& m = shape(GetParam());
  for (float size : {3.0f, 8.0f}) {
    doc::Layer l = layer_of(m);
    fx::OuterGlow g;
    g.common.enabled = true;
    g.common.opacity = 1;
    g.technique = fx::GlowTechnique::Precise;
    g.size = size;
    g.range = 1;
    g.paint = fx::FxPaint(color::Color::rgb(1, 1, 0));
    l.effects.items = {fx::Effect(g)};
    const Buffer b = render_one(l, 56, 56);
    const auto d = outside_distance(m, 0.0f);
    for (std::size_t i = 0; i < d.size(); ++i) {
      if (m.data[i] > 0) continue;  // under the layer the content hides the glow
      const float e = d[i] + 0.5f;
      const float v = e <= 0 ? 1.0f : std::clamp(1.0f - e / (size + 1), 0.0f, 1.0f) * 0.5f;
      ASSERT_NEAR(b.pixels[i][3], v, 1e-6f) << i;
    }
  }
}

TEST_P(EffectGolden, WideOutsideStrokeFollowsTheDistance) {
  const Map& m = shape(GetParam());
  doc::Layer l = layer_of(m);
  fx::StrokeFx s;
  s.common.enabled = true;
  s.common.opacity = 1;
  s.size = 21;
  s.position = fx::StrokePosition::Outside;
  s.paint = fx::FxPaint(color::Color::rgb(1, 0, 0));
  l.effects.items = {fx::Effect(s)};
  const Buffer b = render_one(l, 56, 56);
  const auto d = outside_distance(m, COVERED);
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (m.data[i] > COVERED) continue;
    ASSERT_NEAR(b.pixels[i][3], std::clamp(21.5f - d[i], 0.0f, 1.0f), 1e-6f) << i;
    if (b.pixels[i][3] > 0) {
      ASSERT_NEAR(b.pixels[i][0], 1.0f, 1e-6f);
    }
  }
}

// Black content, white effect: the red channel of a covered pixel is the effect's strength there.
doc::Layer black_layer(const Map& m) { return layer_of(m, Px{0, 0, 0, 1}); }

TEST_P(EffectGolden, InnerShadowIsTheBlurredMovedInverse) {
  const Map& m = shape(GetParam());
  for (auto [distance, size] : {std::pair{4.0f, 3.0f}, {2.0f, 6.0f}}) {
    doc::Layer l = black_layer(m);
    fx::InnerShadow s;
    s.common = {true, color::blend::BlendMode::Normal, 1};
    s.color = color::Color::rgb(1, 1, 1);
    s.angle = 180;  // to the right
    s.distance = distance;
    s.size = size;
    l.effects.items = {fx::Effect(s)};
    const Buffer b = render_one(l, 56, 56);
    const auto v = blurred_shift(m, int(distance), 0, size, true, 1.0);
    for (std::size_t i = 0; i < v.size(); ++i) {
      const double c = m.data[i];
      if (c < 0.01) continue;
      ASSERT_NEAR(b.pixels[i][3], c, 1e-6) << i;
      ASSERT_NEAR(b.pixels[i][0], std::min(v[i], 1.0), 2e-5) << i;
    }
  }
}

TEST_P(EffectGolden, SofterInnerGlowIsTheBlurredInverse) {
  const Map& m = shape(GetParam());
  for (float size : {2.5f, 7.0f}) {
    doc::Layer l = black_layer(m);
    fx::InnerGlow g;
    g.common = {true, color::blend::BlendMode::Normal, 1};
    g.paint = fx::FxPaint(color::Color::rgb(1, 1, 1));
    g.technique = fx::GlowTechnique::Softer;
    g.source = fx::GlowSource::Edge;
    g.size = size;
    g.range = 1;
    l.effects.items = {fx::Effect(g)};
    const Buffer b = render_one(l, 56, 56);
    const auto v = blurred_shift(m, 0, 0, size, true, 1.0);
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (m.data[i] < 0.01) continue;
      ASSERT_NEAR(b.pixels[i][0], std::min(v[i], 1.0), 2e-5) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, EffectGolden, ::testing::Values(0, 1, 2, 3));

// Two copies of one layer share a cache key; rendering them on many tiles at once must neither deadlock
// nor build the key twice.
TEST(EffectsComposite, CopiesOfALayerShareTheirMaps) {
  const Map m = fx_test::glyph(300);
  doc::Layer l = layer_of(m);
  fx::DropShadow s;
  s.common = {true, color::blend::BlendMode::Normal, 0.5f};
  s.distance = 5;
  s.size = 8;
  l.effects.items = {fx::Effect(s)};
  auto d = fixtures::document(300, 300);
  d.layers = {l, l};
  purge_effect_cache();
  const auto before = detail::builds();
  const Buffer b = render_tiled(d, {0, 0, 300, 300}, 64);
  purge_effect_cache();
  EXPECT_EQ(b.status, RenderStatus::Complete);
  EXPECT_EQ(detail::builds() - before, 1u);
}

// A shadow moved farther than the blur cap from its layer is drawn whole, and its maps stay within the
// canvas grown by the blur part.
TEST(EffectsComposite, FarShadowIsDrawnWhole) {
  Map m(700, 40, 0.0f);
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 30; ++x) m.at(x, y) = 1;
  doc::Layer l = layer_of(m);
  fx::DropShadow s;
  s.common = {true, color::blend::BlendMode::Normal, 1};
  s.angle = 180;  // to the right
  s.distance = 600;
  s.size = 0;
  l.effects.items = {fx::Effect(s)};
  const Buffer b = render_one(l, 700, 40);
  for (int x = 600; x < 640; ++x) EXPECT_EQ(b.pixels[20 * 700 + x][3], (x >= 610 && x < 630) ? 1.0f : 0.0f) << x;
  const pattern::PreparedPatterns store({}, pattern::STORE_BUDGET, color::ColorMode::Rgb);
  const auto ctx = Ctx::for_layer({0, 0, 700, 40}, store);
  const auto maps = effect_maps(l, {0, 0, 700, 40}, *ctx);
  EXPECT_EQ(maps->rect, (geom::Rect{-2, -2, 702, 42}));
  purge_effect_cache();
}

// Direct calls: the layer composited over a transparent target.
struct Scene {
  doc::Layer layer;
  Buffer content;
  Buffer target{geom::Rect{0, 0, 24, 24}};
  FxMaps maps;
  explicit Scene(const Map& m, Px colour = {0.2f, 0.4f, 0.6f, 1}) : layer(layer_of(m, colour)), content(geom::Rect{0, 0, 24, 24}) {
    for (std::size_t i = 0; i < content.pixels.size(); ++i) content.pixels[i] = {colour[0], colour[1], colour[2], m.data[i]};
  }
  void run() {
    maps = build_maps(layer, coverage(), {0, 0, 24, 24}, {120, 30}, {{}, {0, 0, 24, 24}, {0, 0}});
    composite_with_effects(layer, content, target, maps, {0, 0, 24, 24}, {});
  }
  std::vector<float> coverage() const {
    std::vector<float> v;
    for (const auto& p : content.pixels) v.push_back(p[3]);
    return v;
  }
};

Map square() {
  Map m(24, 24, 0.0f);
  for (int y = 6; y < 18; ++y)
    for (int x = 6; x < 18; ++x) m.at(x, y) = 1;
  return m;
}

TEST(EffectsComposite, DisabledEffectsDrawTheContentAlone) {
  Scene s(square());
  s.layer.fill_opacity = 0.5f;
  s.layer.opacity = 0.5f;
  fx::ColorOverlay off;
  s.layer.effects.items = {fx::Effect(off)};
  s.run();
  EXPECT_TRUE(fixtures::near(s.target.pixels[10 * 24 + 10], Px{0.2f, 0.4f, 0.6f, 0.25f}, 1e-6f));
  EXPECT_EQ(s.target.pixels[0], (Px{0, 0, 0, 0}));
}

TEST(EffectsComposite, FirstListedOverlayIsOnTop) {
  Scene s(square());
  fx::ColorOverlay red, blue;
  red.common = blue.common = {true, color::blend::BlendMode::Normal, 1};
  red.color = color::Color::rgb(1, 0, 0);
  blue.color = color::Color::rgb(0, 0, 1);
  s.layer.effects.items = {fx::Effect(red), fx::Effect(blue)};
  s.run();
  EXPECT_TRUE(fixtures::near(s.target.pixels[10 * 24 + 10], Px{1, 0, 0, 1}, 1e-6f));
}

TEST(EffectsComposite, KnockoutShadowUnderAnInvisibleLayer) {
  fx::DropShadow d;
  d.common = {true, color::blend::BlendMode::Normal, 1};
  d.size = 1;
  d.distance = 0;
  for (bool knock : {false, true}) {
    Scene s(square());
    s.layer.fill_opacity = 0;
    d.knocks_out = knock;
    s.layer.effects.items = {fx::Effect(d)};
    s.run();
    EXPECT_EQ(s.target.pixels[10 * 24 + 10][3], knock ? 0.0f : 1.0f) << knock;
  }
}

TEST(EffectsComposite, InsideStrokeWidth) {
  Scene s(square());
  fx::StrokeFx st;
  st.common = {true, color::blend::BlendMode::Normal, 1};
  st.size = 4;
  st.position = fx::StrokePosition::Inside;
  st.paint = fx::FxPaint(color::Color::rgb(1, 1, 1));
  s.layer.effects.items = {fx::Effect(st)};
  s.run();
  // Inside distance values 0.5 .. 3.5 are fully painted, 4.5 gets none.
  for (int x = 6; x < 10; ++x) EXPECT_TRUE(fixtures::near(s.target.pixels[12 * 24 + x], Px{1, 1, 1, 1}, 1e-6f)) << x;
  EXPECT_TRUE(fixtures::near(s.target.pixels[12 * 24 + 10], Px{0.2f, 0.4f, 0.6f, 1}, 1e-6f));
}

TEST(EffectsComposite, OpacityZeroLeavesTheTarget) {
  Scene s(square());
  s.layer.opacity = 0;
  s.target.pixels[5] = {0.3f, 0.3f, 0.3f, 0.5f};
  s.target.pixels[6] = {0.9f, 0.9f, 0.9f, 0.0f};
  fx::DropShadow d;
  d.common = {true, color::blend::BlendMode::Normal, 1};
  s.layer.effects.items = {fx::Effect(d)};
  s.run();
  EXPECT_EQ(s.target.pixels[5], (Px{0.3f, 0.3f, 0.3f, 0.5f}));
  EXPECT_EQ(s.target.pixels[6], (Px{0, 0, 0, 0}));
}

}  // namespace

namespace {

// Hostile settings (NaN, infinities, negative and huge values) in every kind of effect never crash and
// never leave the target's pixels undefined in size.
TEST(EffectsComposite, HostileSettingsAreSurvived) {
  const float values[] = {0, 1, 5, 37, -3, NAN, INFINITY, -INFINITY, 1e30f, 0.5f};
  std::mt19937 g(17);
  auto v = [&] { return values[g() % std::size(values)]; };
  const Map m = fx_test::glyph(24);
  for (int round = 0; round < 150; ++round) {
    fx::DropShadow ds;
    ds.common = {true, color::blend::BlendMode::Multiply, v()};
    ds.distance = v(), ds.size = v(), ds.spread = v(), ds.noise = v(), ds.angle = v();
    ds.knocks_out = g() % 2;
    fx::InnerShadow is;
    is.common = {true, color::blend::BlendMode::Normal, v()};
    is.distance = v(), is.size = v(), is.spread = v();
    fx::OuterGlow og;
    og.common = {true, color::blend::BlendMode::Screen, v()};
    og.size = v(), og.spread = v(), og.range = v(), og.noise = v();
    og.technique = g() % 2 ? fx::GlowTechnique::Precise : fx::GlowTechnique::Softer;
    if (g() % 2) og.paint = fx::FxPaint(fx::Gradient{{{v(), color::Color::rgb(1, 0, 0)}}, {{v(), v()}}, fx::GradientStyle(g() % 5), v(), v()});
    fx::InnerGlow ig;
    ig.common = {true, color::blend::BlendMode::Normal, v()};
    ig.size = v(), ig.spread = v(), ig.range = v();
    ig.technique = og.technique;
    fx::StrokeFx st;
    st.common = {true, color::blend::BlendMode::Normal, v()};
    st.size = v();
    st.position = fx::StrokePosition(g() % 3);
    if (g() % 2) st.paint = fx::FxPaint(fx::Gradient{{}, {}, fx::GradientStyle(g() % 5), v(), v()});
    fx::Satin sa;
    sa.common = {true, color::blend::BlendMode::Multiply, v()};
    sa.distance = v(), sa.size = v(), sa.angle = v();
    fx::GradientOverlay go;
    go.common = {true, color::blend::BlendMode::Normal, v()};
    go.gradient.style = fx::GradientStyle(g() % 5);
    go.gradient.angle = v(), go.gradient.scale = v(), go.gradient.offset = {v(), v()};
    fx::Bevel bv;
    bv.enabled = true;
    bv.style = fx::BevelStyle(g() % 5);
    bv.technique = fx::BevelTechnique(g() % 3);
    bv.size = v(), bv.depth = v(), bv.soften = v(), bv.angle = v(), bv.altitude = v();
    bv.highlight = {true, color::blend::BlendMode::Screen, v()};
    bv.shadow = {true, color::blend::BlendMode::Multiply, v()};
    Scene s(m);
    s.layer.fill_opacity = v();
    s.layer.opacity = v();
    s.layer.effects.items = {fx::Effect(ds), fx::Effect(is), fx::Effect(og), fx::Effect(ig), fx::Effect(st),
                             fx::Effect(sa), fx::Effect(go), fx::Effect(bv)};
    std::shuffle(s.layer.effects.items.begin(), s.layer.effects.items.end(), g);
    s.run();
    ASSERT_EQ(s.target.pixels.size(), 24u * 24u);
    (void)effects::margin(s.layer.effects);
  }
}

}  // namespace
