#include <gtest/gtest.h>

#include <cmath>

#include "base/siphash.h"
#include "compose/layer_identity.h"
#include "compose/native.h"
#include "compose/proxy.h"
#include "fixtures.h"

namespace {

using fixtures::near;
using fixtures::Px;
using geom::Rect;

TEST(CompositeToSurface, TransparentAreasArePruned) {
  auto d = fixtures::document(600, 40);
  d.layers.push_back(fixtures::raster_layer(Rect{0, 0, 10, 10}, [](int, int) { return Px{1, 0, 0, 1}; }));
  const auto s = compose::composite_to_surface(d, Rect{0, 0, 600, 40}, color::PixelFormat{color::ColorMode::Rgb, color::SampleType::U8, true}, std::nullopt);
  EXPECT_EQ(s.tiles.size(), 1u);
  EXPECT_EQ(s.rgba(5, 5), (std::array<float, 4>{1, 0, 0, 1}));
  const auto g = compose::composite_to_surface(d, Rect{0, 0, 600, 40}, color::PixelFormat{color::ColorMode::Grayscale, color::SampleType::F32, true}, std::array<float, 3>{1, 1, 1});
  float v[2];
  g.read_pixel(5, 5, v);
  EXPECT_NEAR(v[0], 0.299f, 1e-6f);
  g.read_pixel(300, 30, v);
  EXPECT_NEAR(v[0], 1.0f, 1e-6f);
  EXPECT_EQ(v[1], 1.0f);
  EXPECT_TRUE(compose::composite_to_surface(d, Rect{3, 3, 3, 9}, color::PixelFormat{}, std::nullopt).tiles.empty());
}

TEST(CompositeToSurface, NativeCmykKeepsInks) {
  auto d = fixtures::document(4, 4, color::SampleType::F32, color::ColorMode::Cmyk);
  const color::PixelFormat fmt{color::ColorMode::Cmyk, color::SampleType::F32, true};
  raster::Surface s = raster::Surface::new_(fmt);
  s.fill_rect(Rect{0, 0, 4, 4}, std::array<float, 5>{0.1f, 0.2f, 0.3f, 0.4f, 1.0f});
  auto l = doc::Layer::new_("ink", doc::LayerContent(std::move(s)));
  l.opacity = 0.5f;
  d.layers.push_back(l);
  auto out = compose::composite_to_surface(d, Rect{0, 0, 4, 4}, fmt, std::nullopt);
  float v[5];
  out.read_pixel(1, 1, v);
  EXPECT_TRUE(near(Px{v[0], v[1], v[2], v[3]}, Px{0.1f, 0.2f, 0.3f, 0.4f}, 1e-6f));
  EXPECT_FLOAT_EQ(v[4], 0.5f);
  out = compose::composite_to_surface(d, Rect{0, 0, 4, 4}, fmt, std::array<float, 3>{1, 1, 1});
  out.read_pixel(1, 1, v);
  EXPECT_TRUE(near(Px{v[0], v[1], v[2], v[3]}, Px{0.05f, 0.1f, 0.15f, 0.2f}, 1e-6f));
  EXPECT_FLOAT_EQ(v[4], 1.0f);
  d.layers[0].excluded_channels = 1;  // takes the general path
  EXPECT_FALSE(compose::native::flatten_cmyk(d, Rect{0, 0, 4, 4}, fmt, false));
}

TEST(Reduced, BoxAverageWeightedByAlpha) {
  auto d = fixtures::document(4, 4);
  d.layers.push_back(fixtures::raster_layer(Rect{0, 0, 1, 1}, [](int, int) { return Px{1, 0, 0, 1}; }));
  const auto b = compose::render_reduced_in_bands(d, Rect{0, 0, 4, 4}, 2, 2, std::nullopt);
  EXPECT_EQ(b.rect, (Rect{0, 0, 2, 2}));
  EXPECT_TRUE(near(b.pixels[0], Px{1, 0, 0, 0.25f}, 1e-6f));
  const auto one = compose::render_reduced_in_bands(d, Rect{0, 0, 4, 4}, 0, 0, std::nullopt);
  EXPECT_TRUE(near(one.pixels[0], Px{1, 0, 0, 1.0f / 16}, 1e-6f));
  auto big = fixtures::document(1000, 1000);
  const auto dmg = compose::render_reduced_damage(big, 100, 100, Rect{10, 10, 11, 11});
  EXPECT_EQ(dmg.rect, (Rect{1, 1, 2, 2}));
  EXPECT_TRUE(compose::render_reduced_damage(big, 100, 100, Rect{2000, 0, 2001, 1}).pixels.empty());
}

TEST(Proxy, DocumentSizesAndFaithfulness) {
  auto d = fixtures::document(1000, 500);
  doc::Group g;
  g.artboard = doc::comps::Artboard{Rect{10, 10, 301, 300}, doc::comps::ArtboardBackground::White{}, ""};
  d.layers.push_back(doc::Layer::new_("ab", doc::LayerContent(std::move(g))));
  const auto p = compose::proxy::proxy_document(d, 3);
  EXPECT_EQ(p.width, 334u);
  EXPECT_EQ(p.height, 167u);
  EXPECT_EQ(p.layers[0].content.group()->artboard->rect, (Rect{4, 4, 101, 100}));
  EXPECT_TRUE(compose::proxy::proxy_faithful(d));
  // Things drawn at fixed document-pixel sizes make a proxy unfaithful.
  auto feathered = d;
  auto l = fixtures::raster_layer(Rect{0, 0, 4, 4}, fixtures::gradient);
  l.mask = doc::LayerMask::reveal_all();
  l.mask->feather = 4;
  feathered.layers.push_back(l);
  EXPECT_FALSE(compose::proxy::proxy_faithful(feathered));
  auto patterned = d;
  patterned.layers.push_back(doc::Layer::new_("p", doc::LayerContent(doc::Fill(doc::Fill::Pattern{}))));
  EXPECT_FALSE(compose::proxy::proxy_faithful(patterned));
  auto hidden_fx = d;
  auto h = fixtures::raster_layer(Rect{0, 0, 4, 4}, fixtures::gradient);
  h.visible = false;
  doc::effects::DropShadow shadow;
  shadow.common.enabled = true;
  h.effects.items.push_back(doc::effects::Effect(shadow));
  hidden_fx.layers.push_back(h);
  EXPECT_FALSE(compose::proxy::proxy_faithful(hidden_fx));
  hidden_fx.layers.back().effects.enabled = false;
  EXPECT_TRUE(compose::proxy::proxy_faithful(hidden_fx));
}

TEST(Proxy, FineDetailAveragesInsteadOfAliasing) {
  // A one-pixel checkerboard: the proxy must come out grey, as the full render averaged down does.
  auto d = fixtures::document(64, 64);
  d.layers.push_back(fixtures::raster_layer(Rect{0, 0, 64, 64}, [](int x, int y) {
    return (x + y) % 2 ? Px{1, 1, 1, 1} : Px{0, 0, 0, 1};
  }));
  const auto full = compose::render_reduced_in_bands(d, Rect{0, 0, 64, 64}, 16, 16, std::nullopt);
  const auto p = compose::proxy::proxy_document(d, 4);
  const auto reduced = compose::render_reduced_in_bands(p, Rect{0, 0, 16, 16}, 16, 16, std::nullopt);
  for (std::size_t i = 0; i < full.pixels.size(); ++i) ASSERT_TRUE(near(full.pixels[i], reduced.pixels[i], 1e-6f)) << i;
  EXPECT_NEAR(reduced.pixels[0][0], 0.5f, 1e-6f);
}

TEST(Proxy, ReducedRenderMatchesFullRenderAveraged) {
  // Blocks aligned to the factor: the proxy's pixel per block equals the block's average.
  auto d = fixtures::document(64, 64);
  d.layers.push_back(fixtures::raster_layer(Rect{0, 0, 64, 64}, [](int x, int y) {
    return Px{float((x / 4) % 3) / 2, float((y / 4) % 5) / 4, 0.5f, (x / 4 + y / 4) % 2 ? 1.0f : 0.5f};
  }));
  const auto full = compose::render_reduced_in_bands(d, Rect{0, 0, 64, 64}, 16, 16, std::nullopt);
  const auto p = compose::proxy::proxy_document(d, 4);
  const auto reduced = compose::render_reduced_in_bands(p, Rect{0, 0, 16, 16}, 16, 16, std::nullopt);
  ASSERT_EQ(full.pixels.size(), reduced.pixels.size());
  for (std::size_t i = 0; i < full.pixels.size(); ++i) ASSERT_TRUE(near(full.pixels[i], reduced.pixels[i], 1e-6f)) << i;
}

std::uint64_t ident(const doc::Layer& l) {
  base::SipHasher13 h;
  compose::layer_identity(l, h);
  return h.finish();
}

TEST(LayerIdentity, WhatCountsAndWhatDoesNot) {
  auto l = fixtures::raster_layer(Rect{0, 0, 300, 4}, fixtures::gradient);
  const auto base = ident(l);
  auto same = l;
  same.opacity = 0.3f;
  same.blend = color::blend::BlendMode::Screen;
  same.name = "other";
  same.visible = false;
  EXPECT_EQ(ident(same), base);
  auto changed = l;
  changed.fill_opacity = 0.5f;
  EXPECT_NE(ident(changed), base);
  auto painted = l;
  std::get<raster::Surface>(painted.content).write_pixel(1, 1, std::array<float, 4>{0, 0, 0, 1});
  EXPECT_NE(ident(painted), base);
  EXPECT_EQ(compose::identity::surface_fp(std::get<raster::Surface>(l.content)),
            compose::identity::surface_fp(std::get<raster::Surface>(same.content)));
  doc::Group g;
  g.children.push_back(l);
  auto group = doc::Layer::new_("g", doc::LayerContent(g));
  const auto gbase = ident(group);
  group.content.group()->children[0].opacity = 0.5f;
  EXPECT_NE(ident(group), gbase);
}

}  // namespace
