#include "gpu/prefix.h"

#include <gtest/gtest.h>

#include "compose/compose.h"
#include "docs.h"
#include "gpu_fixture.h"

namespace {

using gpu::plan::Checkpoint;
using gpu::prefix::Prefix;
using color::SampleType;

doc::Document five_layers() {
  auto d = gpu_test::document(64, 64, SampleType::U8);
  for (int i = 0; i < 5; ++i) d.layers.push_back(gpu_test::raster("l" + std::to_string(i), {0, 0, 8 + i, 8}));
  return d;
}

const std::vector<Checkpoint> CHECKPOINTS = {{0, 1, 3, 0}, {0, 3, 7, 0}, {0, 5, 12, 0}};

TEST(Prefix, ABudgetOfZeroNeverChooses) {
  Prefix p;
  p.set_budget(0);
  EXPECT_FALSE(p.prepare(five_layers(), CHECKPOINTS).has_value());
}

TEST(Prefix, KeepsItsCheckpointWhileOnlyLayersAboveChange) {
  Prefix p;
  auto d = five_layers();
  EXPECT_EQ(p.prepare(d, CHECKPOINTS), (Checkpoint{0, 3, 7, 0}));  // the last but one
  d.layers[4].opacity = 0.5f;
  EXPECT_EQ(p.prepare(d, CHECKPOINTS), (Checkpoint{0, 3, 7, 0}));
  d.layers.push_back(gpu_test::raster("new", {0, 0, 4, 4}));
  EXPECT_EQ(p.prepare(d, CHECKPOINTS), (Checkpoint{0, 3, 7, 0}));
  // An edit inside the prefix falls back to the highest prefix below it.
  d.layers[1].opacity = 0.5f;
  EXPECT_EQ(p.prepare(d, CHECKPOINTS), (Checkpoint{0, 1, 3, 0}));
  d.layers[0].opacity = 0.5f;
  EXPECT_FALSE(p.prepare(d, CHECKPOINTS).has_value());
}

TEST(Prefix, AHeaderChangeStartsAfresh) {
  Prefix p;
  auto d = five_layers();
  d.layers[2].visible = true;
  ASSERT_TRUE(p.prepare(d, CHECKPOINTS).has_value());
  d.layers[1].opacity = 0.3f;  // would choose the lowest prefix if the header were equal
  d.resolution_dpi = 300;
  EXPECT_EQ(p.prepare(d, CHECKPOINTS), (Checkpoint{0, 3, 7, 0}));
  const std::vector<Checkpoint> one = {{0, 2, 5, 0}, {0, 4, 1, 0}};
  d.resolution_dpi = 72;
  EXPECT_EQ(p.prepare(d, one), (Checkpoint{0, 2, 5, 0}));  // the only one with two passes or more
}

using gpu_test::Gpu;

TEST_F(Gpu, CapturedHalvesCoverOnlyThemselvesAndCellsBeyondTheBudgetAreNotCached) {
  Prefix p;
  p.set_edge(256);
  p.set_budget(2 * 256 * 256 * 16);
  gpu::device::Texture src(*ctx_, "qv_compose_test", 256, 256, gpu::device::Format::Rgba32F);
  gpu::device::Renderer r(*ctx_);
  p.capture(*ctx_, r, gpu::device::Format::Rgba32F, {0, 0, 256, 128}, src);
  EXPECT_TRUE(p.covered_by({0, 0, 256, 128}).has_value());
  EXPECT_TRUE(p.covered_by({10, 10, 100, 100}).has_value());
  EXPECT_FALSE(p.covered_by({0, 0, 256, 256}).has_value());
  p.capture(*ctx_, r, gpu::device::Format::Rgba32F, {0, 128, 256, 256}, src);
  EXPECT_FALSE(p.covered_by({0, 0, 256, 256}).has_value());
  p.capture(*ctx_, r, gpu::device::Format::Rgba32F, {0, 0, 256, 256}, src);
  EXPECT_TRUE(p.covered_by({0, 0, 256, 256}).has_value());
  EXPECT_EQ(p.bytes(), 256u * 256 * 16);
  p.capture(*ctx_, r, gpu::device::Format::Rgba32F, {256, 0, 512, 256}, src);
  p.capture(*ctx_, r, gpu::device::Format::Rgba32F, {512, 0, 768, 256}, src);
  EXPECT_EQ(p.cells(), 2u);
  EXPECT_FALSE(p.covered_by({512, 0, 768, 256}).has_value());
  const auto cov = p.covered_by({300, 20, 310, 30});
  ASSERT_TRUE(cov.has_value());
  EXPECT_EQ(cov->x, 44);
  EXPECT_EQ(cov->y, 20);
}

geom::Rect FULL{0, 0, 600, 400};

gpu_test::Px tone(int x, int y) { return {float(x % 97) / 96.0f, float(y % 89) / 88.0f, 0.3f, float((x + y) % 7 + 3) / 9.0f}; }

doc::Layer layer8(const std::string& name, const geom::Rect& r, color::blend::BlendMode m) {
  auto l = doc::Layer::new_(name, doc::LayerContent(gpu_test::surface(r, tone, SampleType::U8)));
  l.blend = m;
  return l;
}

// Frames after the first restore the unchanged lower stack from the cache, and still agree with the CPU
// compositor when the top layer changes; an edit below the cached part renders everything again.
TEST_F(Gpu, FramesReuseTheCompositeOfTheUnchangedLowerStack) {
  comp_->set_texture_limit(256);
  auto d = gpu_test::document(600, 400, SampleType::U8);
  d.layers.push_back(layer8("a", FULL, color::blend::BlendMode::Normal));
  d.layers.push_back(layer8("b", FULL, color::blend::BlendMode::Multiply));
  d.layers.push_back(layer8("c", FULL, color::blend::BlendMode::Screen));
  d.layers.push_back(layer8("top", FULL, color::blend::BlendMode::Overlay));
  gpu::Stats st;
  auto first = comp_->render_pixels(d, FULL, &st);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(st.prefix_hits, 0u);
  ASSERT_TRUE(comp_->prefix_cache().current().has_value());

  d.layers[3].opacity = 0.4f;
  auto second = comp_->render_pixels(d, FULL, &st);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(st.prefix_hits, st.chunks);
  EXPECT_GT(st.prefix_skipped, 0u);
  EXPECT_LE(gpu_test::compare(*second, compose::render_tiled(d, FULL, 256)).largest, gpu_test::TOLERANCE);

  d.layers[0].opacity = 0.7f;
  auto third = comp_->render_pixels(d, FULL, &st);
  ASSERT_TRUE(third.has_value());
  EXPECT_EQ(st.prefix_hits, 0u);
  EXPECT_LE(gpu_test::compare(*third, compose::render_tiled(d, FULL, 256)).largest, gpu_test::TOLERANCE);

  comp_->forget_doc(d.id.value);
  EXPECT_FALSE(comp_->prefix_cache().current().has_value());
  EXPECT_EQ(comp_->prefix_cache().bytes(), 0u);
}

TEST_F(Gpu, ACacheBudgetOfZeroClearsThePrefix) {
  auto d = gpu_test::document(64, 64, SampleType::U8);
  for (int i = 0; i < 3; ++i) d.layers.push_back(layer8("l", {0, 0, 64, 64}, color::blend::BlendMode::Multiply));
  ASSERT_TRUE(comp_->render_pixels(d, {0, 0, 64, 64}).has_value());
  EXPECT_GT(comp_->prefix_cache().bytes(), 0u);
  comp_->set_composite_cache_budget(0);
  EXPECT_EQ(comp_->prefix_cache().bytes(), 0u);
  gpu::Stats st;
  ASSERT_TRUE(comp_->render_pixels(d, {0, 0, 64, 64}, &st).has_value());
  EXPECT_EQ(st.prefix_hits, 0u);
  EXPECT_EQ(comp_->prefix_cache().bytes(), 0u);
}

}  // namespace
