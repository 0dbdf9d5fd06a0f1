#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "compose/compose.h"
#include "docs.h"
#include "gpu/plan.h"
#include "gpu_fixture.h"

namespace {

using color::ColorMode;
using color::SampleType;
using gpu_test::Gpu;
using gpu_test::Px;
using Style = doc::effects::GradientStyle;

doc::Fill::Gradient gradient(Style style) {
  doc::Fill::Gradient g;
  g.style = style;
  g.angle = 30;
  g.scale = 0.8f;
  g.stops = {{0.0f, color::Color::rgb(0.9f, 0.1f, 0.2f)}, {0.45f, color::Color::rgb(0.1f, 0.8f, 0.3f, 0.7f)},
             {1.0f, color::Color::rgb(0.2f, 0.3f, 1.0f)}};
  g.midpoints = {0.3f, 0.6f};
  g.opacity_stops = {{0.0f, 1.0f}, {0.7f, 0.4f}, {1.0f, 0.9f}};
  g.offset = {0.1f, -0.05f};
  return g;
}

doc::Layer fill_layer(doc::Fill f) { return doc::Layer::new_("fill", doc::LayerContent(std::move(f))); }

TEST(GradientFill, RowsHoldTheRampWithOpacity) {
  const auto rows = gpu::plan::gradient_fill_rows(doc::Fill(gradient(Style::Linear)));
  ASSERT_EQ(rows->size(), 4 * gpu::plan::LUT_ROW);
  EXPECT_FLOAT_EQ((*rows)[0], 0.9f);              // red at t = 0
  EXPECT_FLOAT_EQ((*rows)[3 * 4096 + 4095], 0.9f);  // alpha at t = 1: colour 1 x opacity 0.9
  const auto none = gpu::plan::gradient_fill_rows(doc::Fill(doc::Fill::Gradient{}));
  for (float v : *none) ASSERT_EQ(v, 0.0f);
}

TEST(GradientFill, CoincidentStopsAndNativeCmykFillsAreRefused) {
  auto g = gradient(Style::Linear);
  g.stops = {{0.3f, color::Color::rgb(1, 0, 0)}, {0.3001f, color::Color::rgb(0, 1, 0)}};
  auto d = gpu_test::document(16, 16, SampleType::U8);
  d.layers.push_back(fill_layer(doc::Fill(g)));
  auto p = gpu::plan::plan(d);
  ASSERT_FALSE(p.has_value());
  EXPECT_EQ(p.error().text, "coincident gradient stops (composited on the CPU)");
  d.layers.back() = fill_layer(doc::Fill([&] {
    auto h = g;
    h.stops[1].first = 0.31f;
    return h;
  }()));
  EXPECT_TRUE(gpu::plan::plan(d).has_value());

  auto cmyk = gpu_test::document(16, 16, SampleType::U8, ColorMode::Cmyk);
  cmyk.layers.push_back(fill_layer(doc::Fill(color::Color::rgb(0.2f, 0.5f, 0.1f, 0.5f))));
  auto q = gpu::plan::plan(cmyk);
  ASSERT_FALSE(q.has_value());
  EXPECT_EQ(q.error().text, "native CMYK fill (composited on the CPU)");
}

Px backdrop(int x, int y) { return {float(x % 50) / 49.0f, float(y % 30) / 29.0f, 0.5f, 1.0f}; }

// Every gradient style, reversed, dithered and laid over a mask's frame, on both compositors.
TEST_F(Gpu, GradientFillsAgreeWithTheCpuCompositor) {
  const geom::Rect full{0, 0, 96, 64};
  float worst = 0;
  for (const auto depth : {SampleType::U8, SampleType::F32}) {
    for (const Style style : {Style::Linear, Style::Radial, Style::Angle, Style::Reflected, Style::Diamond}) {
      for (int variant = 0; variant < 3; ++variant) {
        auto d = gpu_test::document(96, 64, depth);
        d.layers.push_back(doc::Layer::new_("under", doc::LayerContent(gpu_test::surface(full, backdrop, SampleType::U8))));
        auto g = gradient(style);
        g.reverse = variant == 1;
        g.dither = variant == 2;
        auto l = fill_layer(doc::Fill(g));
        l.opacity = 0.9f;
        if (variant == 2) {
          // A mask that hides everything outside a box: the frame shrinks to the box.
          l.mask = doc::LayerMask{};
          std::vector<float> m(96 * 64, 0.0f);
          for (int y = 10; y < 50; ++y)
            for (int x = 20; x < 70; ++x) m[std::size_t(y) * 96 + std::size_t(x)] = 1.0f;
          l.mask->surface.write_region(full, m);
        }
        d.layers.push_back(l);
        ASSERT_TRUE(comp_->supports(d).has_value());
        auto px = comp_->render_pixels(d, full);
        ASSERT_TRUE(px.has_value()) << px.error().text;
        const float diff = gpu_test::compare(*px, compose::render_tiled(d, full, 256)).largest;
        worst = std::fmax(worst, diff);
        EXPECT_LE(diff, gpu_test::TOLERANCE) << "style " << int(style) << " variant " << variant << " depth " << int(depth);
      }
    }
  }
  RecordProperty("largest_difference", std::to_string(worst));
}

TEST_F(Gpu, SolidFillsAgreeWithTheCpuCompositor) {
  const geom::Rect full{0, 0, 40, 30};
  auto d = gpu_test::document(40, 30, SampleType::U8, ColorMode::Lab);
  d.layers.push_back(doc::Layer::new_("under", doc::LayerContent(gpu_test::surface(full, backdrop, SampleType::U8))));
  auto l = fill_layer(doc::Fill(color::Color::rgb(0.3f, 0.6f, 0.9f, 0.6f)));
  l.blend = color::blend::BlendMode::Normal;
  d.layers.push_back(l);
  auto px = comp_->render_pixels(d, full);
  ASSERT_TRUE(px.has_value()) << px.error().text;
  EXPECT_LE(gpu_test::compare(*px, compose::render_tiled(d, full, 256)).largest, gpu_test::TOLERANCE);
}

}  // namespace

namespace {

doc::pattern::Pattern make_pattern(const std::string& name, std::uint32_t w, std::uint32_t h, float shift = 0) {
  auto s = gpu_test::surface({0, 0, std::int32_t(w), std::int32_t(h)}, [&](int x, int y) {
    return Px{float((x * 37 + y * 11) % 23) / 22.0f, std::fmod(float(y) / float(h) + shift, 1.0f), float(x) / float(w),
              float((x + y) % 5 + 1) / 5.0f};
  }, SampleType::U8);
  auto p = doc::pattern::Pattern::new_(name, std::move(s), w, h);
  EXPECT_TRUE(p.has_value());
  return std::move(*p);
}

doc::Layer pattern_layer(const doc::pattern::Pattern& p, float scale, float angle, std::pair<float, float> phase) {
  doc::Fill::Pattern f;
  f.name = p.name;
  f.id = p.id;
  f.scale = scale;
  f.angle = angle;
  f.phase = phase;
  return fill_layer(doc::Fill(f));
}

// Pattern fills at several scales and angles, linked to a mask's frame or not, on both compositors.
TEST_F(Gpu, PatternFillsAgreeWithTheCpuCompositor) {
  const geom::Rect full{0, 0, 90, 70};
  struct Case {
    float scale, angle;
    std::pair<float, float> phase;
    bool masked, link;
  };
  float worst = 0;
  for (const Case& c : {Case{1, 0, {0, 0}, false, true}, Case{0.7f, 25, {3, -2}, false, true},
                        Case{2.5f, -60, {0, 5}, true, true}, Case{0, 10, {1, 1}, true, false}}) {
    auto d = gpu_test::document(90, 70, SampleType::U8);
    d.patterns.push_back(make_pattern("Dots", 13, 9));
    d.layers.push_back(doc::Layer::new_("under", doc::LayerContent(gpu_test::surface(full, backdrop, SampleType::U8))));
    auto l = pattern_layer(d.patterns[0], c.scale, c.angle, c.phase);
    std::get<doc::Fill::Pattern>(std::get<doc::Fill>(l.content)).link = c.link;
    l.opacity = 0.85f;
    if (c.masked) {
      l.mask = doc::LayerMask{};
      std::vector<float> m(90 * 70, 0.0f);
      for (int y = 7; y < 60; ++y)
        for (int x = 11; x < 80; ++x) m[std::size_t(y) * 90 + std::size_t(x)] = 0.8f;
      l.mask->surface.write_region(full, m);
    }
    d.layers.push_back(l);
    auto px = comp_->render_pixels(d, full);
    ASSERT_TRUE(px.has_value()) << px.error().text;
    const float diff = gpu_test::compare(*px, compose::render_tiled(d, full, 256)).largest;
    worst = std::fmax(worst, diff);
    EXPECT_LE(diff, gpu_test::TOLERANCE) << "scale " << c.scale << " angle " << c.angle;
  }
  RecordProperty("largest_difference", std::to_string(worst));
}

TEST_F(Gpu, AMissingPatternShowsNothing) {
  const geom::Rect full{0, 0, 32, 32};
  auto d = gpu_test::document(32, 32, SampleType::U8);
  d.layers.push_back(doc::Layer::new_("under", doc::LayerContent(gpu_test::surface(full, backdrop, SampleType::U8))));
  d.layers.push_back(pattern_layer(make_pattern("Gone", 4, 4), 1, 0, {0, 0}));
  auto px = comp_->render_pixels(d, full);
  ASSERT_TRUE(px.has_value()) << px.error().text;
  EXPECT_LE(gpu_test::compare(*px, compose::render_tiled(d, full, 256)).largest, gpu_test::TOLERANCE);
  EXPECT_TRUE(comp_->patterns().empty());
}

TEST_F(Gpu, PatternLargerThanTheTextureLimitIsRefused) {
  comp_->set_texture_limit(256);
  auto d = gpu_test::document(32, 32, SampleType::U8);
  d.patterns.push_back(make_pattern("Wide", 300, 2));
  d.layers.push_back(pattern_layer(d.patterns[0], 1, 0, {0, 0}));
  auto ok = comp_->supports(d);
  ASSERT_FALSE(ok.has_value());
  EXPECT_EQ(ok.error().text, "pattern `Wide` larger than the GPU texture limit");
}

// The cache keys on tile serials: a pattern tile replaced by a new one, wherever the allocator puts
// it, is a new fingerprint and a new texture; an unchanged pattern keeps its texture across frames.
TEST_F(Gpu, PatternTexturesFollowTheirTiles) {
  const geom::Rect full{0, 0, 32, 32};
  auto d = gpu_test::document(32, 32, SampleType::U8);
  d.patterns.push_back(make_pattern("Dots", 8, 8));
  d.layers.push_back(pattern_layer(d.patterns[0], 1, 0, {0, 0}));
  ASSERT_TRUE(comp_->render_pixels(d, full).has_value());
  ASSERT_EQ(comp_->patterns().size(), 1u);
  const std::uint32_t first = comp_->patterns().begin()->second.tex.id();
  const std::uint64_t fp = gpu::pattern_fingerprint(d.patterns[0]);
  ASSERT_TRUE(comp_->render_pixels(d, full).has_value());
  EXPECT_EQ(comp_->patterns().begin()->second.tex.id(), first);

  // Same size, same place, new pixels: the old tile is freed before the new one is made.
  auto& pat = d.patterns[0];
  pat.surface.tiles.erase(geom::TileCoord{0, 0});
  pat.surface = make_pattern("Dots", 8, 8, 0.5f).surface;
  EXPECT_NE(gpu::pattern_fingerprint(pat), fp);
  auto px = comp_->render_pixels(d, full);
  ASSERT_TRUE(px.has_value());
  EXPECT_LE(gpu_test::compare(*px, compose::render_tiled(d, full, 256)).largest, gpu_test::TOLERANCE);
}

// Pattern textures are shared by every document the compositor draws, and counted in its budget:
// the least recently used leave first.
TEST_F(Gpu, PatternTexturesCountInTheBudget) {
  const geom::Rect full{0, 0, 32, 32};
  auto a = gpu_test::document(32, 32, SampleType::U8);
  a.patterns.push_back(make_pattern("A", 64, 64));
  a.layers.push_back(pattern_layer(a.patterns[0], 1, 0, {0, 0}));
  auto b = gpu_test::document(32, 32, SampleType::U8);
  b.patterns.push_back(make_pattern("B", 64, 64));
  b.layers.push_back(pattern_layer(b.patterns[0], 1, 0, {0, 0}));
  ASSERT_TRUE(comp_->render_pixels(a, full).has_value());
  ASSERT_TRUE(comp_->render_pixels(b, full).has_value());
  EXPECT_EQ(comp_->patterns().size(), 2u);
  comp_->set_resident_budget(64 * 64 * 16 + 1);
  ASSERT_TRUE(comp_->render_pixels(b, full).has_value());
  ASSERT_EQ(comp_->patterns().size(), 1u);
  EXPECT_EQ(comp_->patterns().begin()->first.substr(0, 1), "B");
}

}  // namespace
