#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "cms/builtin.h"
#include "cms/pipeline.h"
#include "compose/compose.h"
#include "compose/multichannel.h"
#include "compose/pattern.h"
#include "fixtures.h"

namespace {

using compose::Buffer;
using compose::RenderStatus;
using fixtures::Px;
using geom::Rect;

doc::Document gradient_doc(int w, int h) {
  auto d = fixtures::document(w, h);
  d.layers.push_back(fixtures::raster_layer(Rect{0, 0, w, h}, fixtures::gradient));
  auto top = fixtures::raster_layer(Rect{10, 5, w - 7, h - 3}, [](int x, int y) {
    return Px{0.9f, float(x % 7) / 7.0f, float(y % 5) / 5.0f, 0.75f};
  });
  top.blend = color::blend::BlendMode::Multiply;
  top.opacity = 0.6f;
  d.layers.push_back(top);
  return d;
}

TEST(RenderTiled, TileShapesGiveOneResult) {
  const auto d = gradient_doc(1000, 300);
  const Rect r{0, 0, 1000, 300};
  const Buffer whole = compose::render_tiled(d, r, 4096);
  ASSERT_EQ(whole.pixels.size(), 300000u);
  for (int edge : {256, 97}) {
    const Buffer tiled = compose::render_tiled(d, r, edge);
    EXPECT_EQ(tiled.rect, r);
    EXPECT_EQ(tiled.pixels, whole.pixels) << edge;
  }
  // Edges of 1 and below render 1 x 1 tiles.
  const Rect small{3, 4, 12, 9};
  const Buffer ref = compose::render_tiled(d, small, 256);
  for (int edge : {1, 0, -5}) EXPECT_EQ(compose::render_tiled(d, small, edge).pixels, ref.pixels) << edge;
}

TEST(RenderTiled, RefusalOfHugeAreasIsVisible) {
  const auto d = gradient_doc(16, 16);
  const Buffer b = compose::render_tiled(d, Rect{0, 0, 32768, 32769}, 256);
  EXPECT_TRUE(b.too_large());
  EXPECT_TRUE(b.pixels.empty());
  EXPECT_EQ(b.rect, (Rect{0, 0, 0, 0}));
  const Buffer empty = compose::render_tiled(d, Rect{5, 5, 5, 9}, 256);
  EXPECT_EQ(empty.status, RenderStatus::Complete);
  EXPECT_EQ(empty.rect, (Rect{5, 5, 5, 9}));
  EXPECT_TRUE(empty.pixels.empty());
}

TEST(RenderInPieces, PiecesCoverTheRectangleOnce) {
  const auto d = gradient_doc(700, 600);
  compose::pattern::PreparedPatterns pats(d.patterns, compose::pattern::STORE_BUDGET, d.mode);
  auto ctx = compose::Ctx::for_doc(d, pats);
  const Rect r{0, 0, 700, 600};
  const Buffer whole = compose::render_tiled(d, r, 256);
  Buffer joined(r);
  std::size_t pieces = 0, covered = 0;
  compose::render_in_pieces(d, r, *ctx, [&](Buffer&& p) {
    ++pieces;
    EXPECT_LE(p.pixels.size(), 50'000u);
    for (int y = p.rect.y0; y < p.rect.y1; ++y)
      for (int x = p.rect.x0; x < p.rect.x1; ++x) {
        joined.pixels[std::size_t(y) * 700 + std::size_t(x)] = p.pixels[std::size_t(y - p.rect.y0) * p.width() + std::size_t(x - p.rect.x0)];
        ++covered;
      }
  }, 50'000);
  EXPECT_GT(pieces, 3u);
  EXPECT_EQ(covered, whole.pixels.size());
  EXPECT_EQ(joined.pixels, whole.pixels);
}

TEST(RenderTiled, OutsideTheLayersIsTransparent) {
  const auto d = gradient_doc(20, 20);
  const Buffer b = compose::render_tiled(d, Rect{-5, -5, 0, 0}, 256);
  for (const auto& p : b.pixels) EXPECT_EQ(p, (Px{0, 0, 0, 0}));
}

TEST(RenderTiled, RectangleChangeDropsOnlyLocalEffectMaps) {
  const auto d = gradient_doc(8, 8);
  compose::pattern::PreparedPatterns pats(d.patterns, compose::pattern::STORE_BUDGET, d.mode);
  auto ctx = compose::Ctx::for_doc(d, pats);
  ctx->fx_maps[1] = {nullptr, true};
  ctx->fx_maps[2] = {nullptr, false};
  compose::render_tiled_with(d, Rect{0, 0, 4, 4}, 256, *ctx);
  EXPECT_EQ(ctx->fx_maps.size(), 1u);
  ctx->fx_maps[3] = {nullptr, true};
  compose::render_tiled_with(d, Rect{0, 0, 4, 4}, 256, *ctx);
  EXPECT_EQ(ctx->fx_maps.size(), 2u);
}

TEST(Buffer, ToRgba8AndBackground) {
  Buffer b(Rect{0, 0, 2, 2});
  b.pixels = {{0.5f, 1.2f, -0.1f, NAN}, {1.0f / 255, 0, 1, 1}, {0, 0, 0, 0}, {1, 0, 0, 0.5f}};
  const auto img = b.to_rgba8();
  EXPECT_EQ(img.width, 2u);
  EXPECT_EQ(img.height, 2u);
  EXPECT_EQ((std::vector<std::uint8_t>(img.bytes.begin(), img.bytes.begin() + 8)),
            (std::vector<std::uint8_t>{128, 255, 0, 0, 1, 0, 255, 255}));
  const Buffer o = b.over_background({1, 1, 1});
  EXPECT_EQ(o.pixels[2], (Px{1, 1, 1, 1}));
  EXPECT_EQ(o.pixels[3], (Px{1, 0.5f, 0.5f, 1}));
  EXPECT_EQ(b.pixels[3], (Px{1, 0, 0, 0.5f}));
}

TEST(Thumbnail, SizeAndContent) {
  auto d = fixtures::document(400, 300);
  d.layers.push_back(fixtures::raster_layer(Rect{0, 0, 400, 300}, [](int, int) { return Px{0.2f, 0.4f, 0.6f, 1}; }));
  const auto t = compose::thumbnail_buffer(d, 40);
  EXPECT_EQ(t.rect, (Rect{0, 0, 40, 30}));
  EXPECT_TRUE(fixtures::near(t.pixels[17], Px{0.2f, 0.4f, 0.6f, 1}, 1e-6f));
}

// A CMYK space that converts visibly differently from the defaults.
color::convert::ProfileBytes bent_cmyk() {
  static const auto bytes = [] {
    using cms::builtin::Builtin;
    using cms::curve::Curve;
    using cms::pipeline::Stage;
    auto p = Builtin::profile(Builtin::CoatedCmyk).clone();
    const Curve bent(Curve::Table{{0.0f, 0.1f, 0.3f, 0.6f, 1.0f}});
    for (auto& lut : p.a2b)
      if (lut) lut->stages.front() = Stage(Stage::Curves{std::vector<Curve>(4, bent)});
    p.description = "Bent press";
    return std::move(p).with_encoded_bytes().bytes;
  }();
  return bytes;
}

doc::Document cmyk_doc(bool bent) {
  const color::PixelFormat fmt{color::ColorMode::Cmyk, color::SampleType::F32, true};
  auto d = fixtures::document(600, 520, color::SampleType::F32, color::ColorMode::Cmyk);
  if (bent) d.icc_profile = bent_cmyk();
  raster::Surface s = raster::Surface::new_(fmt);
  std::vector<float> v;
  for (int y = 0; y < 520; ++y)
    for (int x = 0; x < 600; ++x) v.insert(v.end(), {float(x % 50) / 50.0f, 0.3f, float(y % 40) / 40.0f, 0.1f, 1.0f});
  s.write_region(Rect{0, 0, 600, 520}, v);
  d.layers.push_back(doc::Layer::new_("ink", doc::LayerContent(std::move(s))));
  return d;
}

TEST(RenderTiled, ConcurrentRendersOfDifferentCmykSpacesMatchSequentialOnes) {
  const auto a = cmyk_doc(true), b = cmyk_doc(false);
  const Rect r{0, 0, 600, 520};
  const Buffer ra = compose::render_tiled(a, r, 256), rb = compose::render_tiled(b, r, 256);
  ASSERT_NE(ra.pixels, rb.pixels);  // the two spaces really differ
  for (int round = 0; round < 3; ++round) {
    Buffer ca, cb;
    std::thread ta([&] { ca = compose::render_tiled(a, r, 64); });
    std::thread tb([&] { cb = compose::render_tiled(b, r, 64); });
    ta.join();
    tb.join();
    EXPECT_EQ(ca.pixels, ra.pixels);
    EXPECT_EQ(cb.pixels, rb.pixels);
  }
  // Nothing of the renders' state stays behind on the calling thread.
  EXPECT_EQ(color::convert::ACTIVE_CMYK, nullptr);
}

TEST(Multichannel, InksComeFromSpotSettings) {
  auto d = fixtures::document(4, 1, color::SampleType::U8, color::ColorMode::Multichannel);
  doc::AlphaChannel ch;
  ch.surface = raster::Surface::new_(color::PixelFormat{color::ColorMode::Grayscale, color::SampleType::F32, false});
  const float cov[4] = {0, 0.5f, 1, 1};
  ch.surface.write_region(Rect{0, 0, 4, 1}, cov);
  // The overlay colour differs from the ink: the ink must win.
  ch.color = color::Color::rgb(0, 1, 0);
  ch.opacity = 0.5f;
  ch.spot = std::pair{color::Color::rgb(1, 0, 0), 1.0f};
  d.channels.push_back(ch);
  const Buffer b = compose::render_tiled(d, Rect{0, 0, 4, 1}, 256);
  auto expect = [](float D) {
    const float ink[3] = {1, 0, 0};
    Px p{1, 1, 1, 1};
    if (D == 0) return p;
    const float E = 1.0f * D;
    for (int c = 0; c < 3; ++c) p[c] = ink[c] * E + (1 - E) * 1.0f * ((1 - D) + ink[c] * D);
    return p;
  };
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(fixtures::near(b.pixels[i], expect(cov[i]), 1e-6f)) << i;
  // A channel without spot settings multiplies as black ink.
  d.channels[0].spot.reset();
  const Buffer k = compose::render_tiled(d, Rect{0, 0, 4, 1}, 256);
  EXPECT_TRUE(fixtures::near(k.pixels[1], Px{0.5f, 0.5f, 0.5f, 1}, 1e-6f));
}

// A renderer that can draw no effects, standing in for one that fails.
class DecliningRenderer : public compose::EffectsRenderer {
 public:
  void prepare(std::span<const doc::Layer>, const Rect&, const compose::Ctx&) override {}
  bool composite(const doc::Layer&, Buffer&, Buffer&, const compose::Ctx&, const std::optional<compose::SplitParts>&,
                 const Rect&) override {
    return false;
  }
};

// An opaque square with a hard black shadow 4 pixels to its left: visible pixels left of the square
// exist only when the effect is drawn.
doc::Document shadowed_square() {
  auto d = fixtures::document(40, 40);
  auto l = fixtures::raster_layer(Rect{15, 15, 25, 25}, [](int, int) { return Px{1, 0, 0, 1}; });
  doc::effects::DropShadow shadow;
  shadow.common = {true, color::blend::BlendMode::Normal, 1.0f};
  shadow.color = color::Color::rgb(0, 0, 0);
  shadow.distance = 4;
  l.effects.items.push_back(doc::effects::Effect(shadow));
  d.layers.push_back(std::move(l));
  return d;
}

float alpha_at(const Buffer& b, int x, int y) { return b.pixels[std::size_t(y - b.rect.y0) * b.width() + std::size_t(x - b.rect.x0)][3]; }

TEST(RenderTiled, EffectsAreDrawnWithoutAnySetUp) {
  const auto d = shadowed_square();
  const Buffer b = compose::render_tiled(d, Rect{0, 0, 40, 40}, 16);
  EXPECT_EQ(b.status, RenderStatus::Complete);
  EXPECT_NEAR(alpha_at(b, 12, 20), 1.0f, 1e-4f);  // shadow, left of the square
  EXPECT_EQ(b.pixels[std::size_t(20) * 40 + 20], (Px{1, 0, 0, 1}));
  EXPECT_EQ(alpha_at(b, 5, 5), 0.0f);
}

TEST(RenderTiled, EffectsThatCannotBeDrawnAreReported) {
  auto d = shadowed_square();
  const auto installed = compose::effects_renderer();
  ASSERT_NE(installed, nullptr);
  for (auto stand_in : {std::shared_ptr<compose::EffectsRenderer>(std::make_shared<DecliningRenderer>()),
                        std::shared_ptr<compose::EffectsRenderer>()}) {
    compose::set_effects_renderer(stand_in);
    const Buffer b = compose::render_tiled(d, Rect{0, 0, 40, 40}, 16);
    compose::set_effects_renderer(installed);
    EXPECT_EQ(b.status, RenderStatus::EffectsUnavailable);
    // The layer itself is still drawn, without its shadow.
    EXPECT_EQ(b.pixels[std::size_t(20) * 40 + 20], (Px{1, 0, 0, 1}));
    EXPECT_EQ(alpha_at(b, 12, 20), 0.0f);
  }
  d.layers[0].effects.enabled = false;
  EXPECT_EQ(compose::render_tiled(d, Rect{0, 0, 40, 40}, 16).status, RenderStatus::Complete);
}

TEST(RenderLayer, HiddenLayerIsTransparent) {
  auto l = fixtures::raster_layer(Rect{0, 0, 4, 4}, fixtures::gradient);
  l.visible = false;
  const Buffer b = compose::render_layer(l, Rect{0, 0, 4, 4});
  for (const auto& p : b.pixels) EXPECT_EQ(p, (Px{0, 0, 0, 0}));
  l.visible = true;
  EXPECT_EQ(compose::render_layer(l, Rect{0, 0, 4, 4}).pixels[5], fixtures::gradient(1, 1));
}

}  // namespace
