#include "compose/masks.h"

#include <gtest/gtest.h>

#include <cmath>

#include "compose/pattern.h"
#include "fixtures.h"

namespace {

using fixtures::Px;
using geom::Rect;

doc::LayerMask mask_from(const Rect& r, const std::function<float(int, int)>& f, float fill_default = 0) {
  doc::LayerMask m;
  const float d[1] = {fill_default};
  m.surface = raster::Surface::with_default(color::PixelFormat{color::ColorMode::Grayscale, color::SampleType::F32, false}, d);
  std::vector<float> v;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) v.push_back(f(x, y));
  m.surface.write_region(r, v);
  return m;
}

struct Env {
  doc::Document d = fixtures::document(64, 64);
  compose::pattern::PreparedPatterns pats{d.patterns, compose::pattern::STORE_BUDGET, d.mode};
  std::unique_ptr<compose::Ctx> ctx = compose::Ctx::for_doc(d, pats);
};

// Three box blurs each way, with repeated edges, written plainly.
std::vector<float> plain_blur(std::vector<float> v, int W, int H, float sigma) {
  const int r = int(std::floor(std::sqrt(sigma * (sigma * 12.0f) / 3.0f + 1.0f))) / 2;
  if (r == 0) return v;
  auto pass = [&](std::vector<float>& line) {
    const int n = int(line.size());
    std::vector<float> out(line.size());
    for (int k = 0; k < n; ++k) {
      double s = 0;
      for (int j = k - r; j <= k + r; ++j) s += line[std::clamp(j, 0, n - 1)];
      out[k] = float(s / (2 * r + 1));
    }
    line = out;
  };
  for (int y = 0; y < H; ++y) {
    std::vector<float> line(v.begin() + y * W, v.begin() + (y + 1) * W);
    for (int p = 0; p < 3; ++p) pass(line);
    std::copy(line.begin(), line.end(), v.begin() + y * W);
  }
  for (int x = 0; x < W; ++x) {
    std::vector<float> line(H);
    for (int y = 0; y < H; ++y) line[y] = v[y * W + x];
    for (int p = 0; p < 3; ++p) pass(line);
    for (int y = 0; y < H; ++y) v[y * W + x] = line[y];
  }
  return v;
}

TEST(MaskVals, NoneWithoutMasksAndDensity) {
  Env e;
  doc::Layer l = fixtures::raster_layer(Rect{0, 0, 4, 4}, fixtures::gradient);
  EXPECT_FALSE(compose::mask_vals(l, Rect{0, 0, 4, 4}, *e.ctx));
  l.mask = mask_from(Rect{0, 0, 4, 4}, [](int, int) { return 0.0f; });
  l.mask->density = 0.5f;
  auto v = compose::mask_vals(l, Rect{0, 0, 4, 4}, *e.ctx);
  ASSERT_TRUE(v);
  for (float x : *v) EXPECT_FLOAT_EQ(x, 0.5f);
  l.mask->enabled = false;
  const auto ones = compose::mask_vals(l, Rect{0, 0, 4, 4}, *e.ctx);
  for (float x : *ones) EXPECT_FLOAT_EQ(x, 1.0f);
}

TEST(MaskVals, InvertedEmptyVectorMaskHidesEverything) {
  Env e;
  doc::Layer l = fixtures::raster_layer(Rect{0, 0, 4, 4}, fixtures::gradient);
  l.mask = mask_from(Rect{0, 0, 4, 4}, [](int, int) { return 1.0f; }, 1.0f);
  doc::vector::VectorMask vm;
  vm.path.inverted = true;
  l.vector_mask = vm;
  const auto zeros = compose::mask_vals(l, Rect{0, 0, 4, 4}, *e.ctx);
  for (float x : *zeros) EXPECT_FLOAT_EQ(x, 0.0f);
}

TEST(CombinedMask, FeatherMatchesPlainBlurAndIsCached) {
  compose::masks::purge_cache();
  Env e;
  doc::Layer l = fixtures::raster_layer(Rect{0, 0, 64, 64}, fixtures::gradient);
  l.mask = mask_from(Rect{20, 20, 40, 40}, [](int, int) { return 1.0f; });
  l.mask->feather = 3.0f;
  const Rect canvas = e.ctx->canvas;
  auto v = compose::mask_vals(l, canvas, *e.ctx);
  ASSERT_TRUE(v);
  // The computed area is the content bounds grown by 3 x feather + 2 = 11 pixels.
  const Rect area{9, 9, 51, 51};
  std::vector<float> plain(std::size_t(area.area()));
  for (int y = area.y0; y < area.y1; ++y)
    for (int x = area.x0; x < area.x1; ++x) plain[(y - area.y0) * 42 + (x - area.x0)] = (x >= 20 && x < 40 && y >= 20 && y < 40) ? 1.0f : 0.0f;
  plain = plain_blur(plain, 42, 42, 3.0f);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const float want = area.contains(x, y) ? plain[(y - area.y0) * 42 + (x - area.x0)] : 0.0f;
      ASSERT_NEAR((*v)[y * 64 + x], want, 1.0f / 65535 + 1e-6f) << x << "," << y;
    }
  EXPECT_EQ(compose::masks::cache_entries(), 1u);
  const auto bytes = compose::masks::cache_bytes();
  EXPECT_GT(bytes, 0u);
  // A second context asks again: a hit. Painting the mask replaces its tile: a miss.
  Env e2;
  compose::mask_vals(l, canvas, *e2.ctx);
  EXPECT_EQ(compose::masks::cache_entries(), 1u);
  l.mask->surface.write_pixel(30, 30, std::array<float, 1>{0.0f});
  compose::mask_vals(l, canvas, *e2.ctx);
  EXPECT_EQ(compose::masks::cache_entries(), 2u);
  const auto held = compose::masks::cache_bytes();
  EXPECT_EQ(compose::masks::purge_cache(), held);
  EXPECT_EQ(compose::masks::cache_bytes(), 0u);
}

TEST(CombinedMask, VectorDensityOutsideTheShape) {
  compose::masks::purge_cache();
  Env e;
  doc::Layer l = fixtures::raster_layer(Rect{0, 0, 64, 64}, fixtures::gradient);
  doc::vector::VectorMask vm;
  doc::vector::Subpath sp;
  sp.closed = true;
  for (auto [x, y] : {std::pair{10.0, 10.0}, {30.0, 10.0}, {30.0, 30.0}, {10.0, 30.0}}) {
    doc::vector::Knot k;
    k.anchor = {x, y};
    k.in_ctrl = {x, y};
    k.out_ctrl = {x, y};
    sp.knots.push_back(k);
  }
  vm.path.subpaths.push_back(sp);
  vm.density = 0.25f;
  vm.feather = 2;
  l.vector_mask = vm;
  auto v = compose::mask_vals(l, e.ctx->canvas, *e.ctx);
  ASSERT_TRUE(v);
  EXPECT_NEAR((*v)[60 * 64 + 60], 0.75f, 1e-4f);  // far outside, in the default pixel
  EXPECT_NEAR((*v)[20 * 64 + 20], 1.0f, 1e-4f);
}

TEST(CombinedMask, LeastRecentlyUsedIsEvictedAt65) {
  compose::masks::purge_cache();
  Env e;
  std::vector<doc::Layer> layers;
  for (int i = 0; i < 65; ++i) {
    doc::Layer l = fixtures::raster_layer(Rect{0, 0, 1, 1}, fixtures::gradient);
    l.mask = mask_from(Rect{i % 8, i / 8, i % 8 + 1, i / 8 + 1}, [](int, int) { return 1.0f; });
    l.mask->feather = 1;
    layers.push_back(l);
  }
  for (int i = 0; i < 64; ++i) compose::masks::combined_mask(layers[i], e.ctx->canvas);
  compose::masks::combined_mask(layers[0], e.ctx->canvas);  // used again: now the most recent
  EXPECT_EQ(compose::masks::cache_entries(), 64u);
  compose::masks::combined_mask(layers[64], e.ctx->canvas);
  EXPECT_EQ(compose::masks::cache_entries(), 64u);
  const auto before = compose::masks::cache_bytes();
  compose::masks::combined_mask(layers[0], e.ctx->canvas);  // still there: no change
  EXPECT_EQ(compose::masks::cache_bytes(), before);
  compose::masks::combined_mask(layers[1], e.ctx->canvas);  // evicted: computed and stored again
  EXPECT_EQ(compose::masks::cache_entries(), 64u);
  compose::masks::purge_cache();
}

TEST(Gaussian, SmallSigmaDoesNothingAndLargeIsClampedByCaller) {
  std::vector<float> v{0, 1, 0, 1};
  compose::masks::gaussian(v, 4, 1, 0.5f);
  EXPECT_EQ(v, (std::vector<float>{0, 1, 0, 1}));
  std::vector<float> w(300 * 300, 0.0f);
  w[150 * 300 + 150] = 1;
  auto plain = plain_blur(w, 300, 300, 10.0f);
  compose::masks::gaussian(w, 300, 300, 10.0f);
  for (std::size_t i = 0; i < w.size(); ++i) ASSERT_NEAR(w[i], plain[i], 1e-6f);
}

TEST(EmptyIn, ByKind) {
  doc::Layer r = fixtures::raster_layer(Rect{0, 0, 4, 4}, fixtures::gradient);
  EXPECT_TRUE(compose::empty_in(r, Rect{1000, 1000, 1010, 1010}));
  EXPECT_FALSE(compose::empty_in(r, Rect{0, 0, 10, 10}));
  EXPECT_FALSE(compose::empty_in(doc::Layer::new_("g", doc::LayerContent(doc::Group{})), Rect{1000, 1000, 1010, 1010}));
  EXPECT_TRUE(compose::empty_in(doc::Layer::new_("t", doc::LayerContent(doc::TextLayer{})), Rect{0, 0, 10, 10}));
}

}  // namespace
