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
