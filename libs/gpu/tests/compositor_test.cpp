#include "gpu/compositor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "compose/compose.h"
#include "docs.h"
#include "gpu_fixture.h"
#include "gpu/shaders.h"

// The graphics driver keeps allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libEGL_mesa\nleak:swrast_dri\nleak:libgallium\nleak:libLLVM\nleak:libglapi\nleak:libGLdispatch\nleak:libEGL.so\n";
}

namespace {

using gpu_test::Gpu;
using gpu_test::compare;
using gpu_test::Diff;
using gpu_test::document;
using gpu_test::group;
using gpu_test::Px;
using BM = color::blend::BlendMode;

TEST(GridRects, CutsAlongTheGridAnchoredAtTheOrigin) {
  EXPECT_TRUE(gpu::grid_rects({5, 5, 5, 9}, 4).empty());
  EXPECT_EQ(gpu::grid_rects({2, 3, 9, 5}, 4),
            (std::vector<geom::Rect>{{2, 3, 4, 4}, {4, 3, 8, 4}, {8, 3, 9, 4}, {2, 4, 4, 5}, {4, 4, 8, 5}, {8, 4, 9, 5}}));
  EXPECT_EQ(gpu::grid_rects({-3, 0, 1, 1}, 2), (std::vector<geom::Rect>{{-3, 0, -2, 1}, {-2, 0, 0, 1}, {0, 0, 1, 1}}));
  EXPECT_EQ(gpu::grid_rects({0, 0, 2, 1}, 0).size(), 2u);  // an edge below 1 counts as 1
}

TEST(Budgets, MemoryBudgetSplits) {
  struct Case {
    std::uint64_t total, prefix, fx, resident;
  };
  constexpr std::uint64_t MiB = 1ull << 20, GiB = 1ull << 30;
  for (const Case& c : {Case{0, 0, 0, 0}, Case{8 * GiB, 512 * MiB, 1 * GiB, 8 * GiB - 1'610'612'736ull},
                        Case{1 * GiB, 128 * MiB, 128 * MiB, 768 * MiB}}) {
    gpu::Budgets b;
    b.set_memory_budget(c.total, 0);
    EXPECT_EQ(b.prefix, c.prefix) << c.total;
    EXPECT_EQ(b.fx, c.fx) << c.total;
    EXPECT_EQ(b.resident, c.resident) << c.total;
    EXPECT_EQ(b.prefix_cleared, c.total == 0);
  }
  gpu::Budgets b;
  b.set_composite_cache_budget(0, 10);
  EXPECT_TRUE(b.prefix_cleared);
  EXPECT_EQ(b.prefix, 0u);
  EXPECT_EQ(b.fx, (1ull << 30) + (512ull << 20));
  EXPECT_EQ(b.resident, 4ull << 30);
}

TEST(Edges, FollowTheTextureLimit) {
  struct Case {
    std::uint32_t device, limit, tile, chunk, texture_limit;
  };
  for (const Case& c : {Case{16384, 300, 256, 256, 300}, Case{16384, 1500, 1024, 1024, 1500},
                        Case{16384, 4096, 2048, 1024, 4096}, Case{1000, 4096, 512, 512, 1000},
                        Case{100, 4096, 256, 256, 256}}) {
    const auto e = gpu::edges_for(c.device, c.limit);
    EXPECT_EQ(e.tile_size, c.tile) << c.limit;
    EXPECT_EQ(e.chunk_size, c.chunk) << c.limit;
    EXPECT_EQ(e.texture_limit, c.texture_limit) << c.limit;
  }
}

TEST(OpWords, LayoutOfTheUniformRecord) {
  gpu::plan::Pass p;
  p.mode = 4;
  p.opacity = 0.5f;
  p.flags = gpu::plan::F_HDR;
  p.mask = gpu::plan::MaskUse{};
  p.mask->density = 0.25f;
  p.mask->default_value = 0.75f;
  p.p[4][3] = 1.45f;
  const auto w = gpu::op_words(p, {geom::Rect{1, 2, 11, 22}, std::nullopt, std::nullopt});
  auto u32 = [&](std::size_t at) { return std::uint32_t(w[at]) | std::uint32_t(w[at + 1]) << 8 | std::uint32_t(w[at + 2]) << 16 | std::uint32_t(w[at + 3]) << 24; };
  auto f32 = [&](std::size_t at) { return std::bit_cast<float>(u32(at)); };
  EXPECT_EQ(u32(0), 4u);
  EXPECT_EQ(u32(8), gpu::plan::F_HDR | gpu::plan::F_TEX | gpu::plan::F_MASK);  // no mask texture bound
  EXPECT_EQ(f32(16), 0.5f);
  EXPECT_EQ(f32(20), 0.25f);
  EXPECT_EQ(f32(24), 0.75f);
  EXPECT_EQ(u32(32), 1u);
  EXPECT_EQ(u32(36), 2u);
  EXPECT_EQ(u32(40), 10u);
  EXPECT_EQ(u32(44), 20u);
  EXPECT_EQ(f32(172), 1.45f);
}

TEST_F(Gpu, NewTexturesAreCleared) {
  gpu::device::Texture t(*ctx_, "qv_compose_test", 8, 8, gpu::device::Format::Rgba32F);
  for (float v : t.read_rgba({0, 0, 8, 8})) EXPECT_EQ(v, 0.0f);
}

TEST_F(Gpu, ABrokenKernelReportsTheCompilerLog) {
  auto p = gpu::device::Program::build(*ctx_, "void main() { this is not glsl; }", "fs_blend");
  ASSERT_FALSE(p.has_value());
  EXPECT_FALSE(p.error().empty());
}

Px ramp(int x, int y) { return {float(x % 37) / 36.0f, float(y % 23) / 22.0f, float((x * 7 + y * 3) % 29) / 28.0f, 1.0f}; }
Px soft(int x, int y) {
  return {float((x * 5 + y) % 31) / 30.0f, float((x + 3 * y) % 17) / 16.0f, float((x * y) % 13) / 12.0f,
          float((x + y) % 11) / 10.0f};
}

// Layer pixels of the differential tests are 8-bit, which the device holds exactly, so the kernels are
// compared alone; the cost of half-float residents for deeper surfaces has its own test.
color::SampleType layer_sample = color::SampleType::U8;

doc::Layer layer(const std::string& name, const geom::Rect& r, Px (*f)(int, int), BM mode, float opacity = 1,
                 float fill = 1) {
  auto l = doc::Layer::new_(name, doc::LayerContent(gpu_test::surface(r, f, layer_sample)));
  l.blend = mode;
  l.opacity = opacity;
  l.fill_opacity = fill;
  return l;
}

// Every blend mode over a coloured, partly transparent backdrop, at full and partial opacity and fill,
// composited on both compositors and compared pixel by pixel.
TEST_F(Gpu, LayerKernelsAgreeWithTheCpuCompositor) {
  const geom::Rect full{0, 0, 40, 24};
  float worst = 0;
  for (int m = 1; m < 34; ++m) {
    for (const auto& [opacity, fill] : {std::pair{1.0f, 1.0f}, std::pair{0.6f, 0.5f}}) {
      // 16-bit: the CPU's float path cannot be asked about modes 32 and 33 without a shift past 31 bits.
      auto d = document(40, 24, color::SampleType::U16);
      d.layers.push_back(layer("under", full, ramp, BM::Normal));
      d.layers.push_back(layer("soft", {0, 0, 30, 24}, soft, BM::Normal, 0.8f));
      d.layers.push_back(layer("top", {4, 2, 40, 20}, ramp, BM(m), opacity, fill));
      auto g = comp_->render_pixels(d, full);
      ASSERT_TRUE(g.has_value()) << g.error().text;
      const auto cpu = compose::render_tiled(d, full, 256);
      const Diff diff = compare(*g, cpu);
      worst = std::fmax(worst, diff.largest);
      EXPECT_LE(diff.largest, 1.0f / 255) << "mode " << m << " opacity " << opacity << " fill " << fill;
    }
  }
  RecordProperty("largest_difference", std::to_string(worst));
}

// Groups, pass-through, clipping, masks, channel restrictions and a bounded layer on one small page,
// rendered in several chunks.
TEST_F(Gpu, StacksAgreeWithTheCpuCompositor) {
  comp_->set_texture_limit(256);
  const geom::Rect full{0, 0, 300, 260};
  auto d = document(300, 260);
  d.layers.push_back(layer("under", full, ramp, BM::Normal));
  auto base = layer("base", {20, 20, 200, 200}, soft, BM::Multiply, 0.9f);
  d.layers.push_back(base);
  auto clip = layer("clip", full, ramp, BM::Screen, 0.7f);
  clip.clipped = true;
  d.layers.push_back(clip);
  auto masked = layer("masked", full, soft, BM::Overlay);
  masked.mask = doc::LayerMask{};
  masked.mask->surface = gpu_test::surface({0, 0, 300, 260}, [](int x, int) { return Px{float(x % 50) / 49.0f, 0, 0, 0}; });
  masked.mask->surface = raster::Surface::new_({color::ColorMode::Grayscale, color::SampleType::F32, false});
  {
    std::vector<float> v;
    for (int y = 0; y < 260; ++y)
      for (int x = 0; x < 300; ++x) v.push_back(float((x + y) % 50) / 49.0f);
    masked.mask->surface.write_region(full, v);
  }
  masked.mask->density = 0.8f;
  d.layers.push_back(masked);
  auto pt = group("pass", {layer("in1", {50, 0, 300, 100}, ramp, BM::Difference, 0.8f),
                           layer("in2", {0, 100, 250, 260}, soft, BM::ColorDodge, 1.0f, 0.5f)});
  pt.blend = BM::PassThrough;
  pt.opacity = 0.7f;
  d.layers.push_back(pt);
  auto iso = group("iso", {layer("i1", full, soft, BM::Normal), layer("i2", {10, 10, 60, 60}, ramp, BM::Hue)});
  iso.opacity = 0.5f;
  iso.excluded_channels = 2;
  d.layers.push_back(iso);
  d.layers.push_back(layer("small", {250, 200, 290, 250}, ramp, BM::LinearBurn, 0.8f, 0.4f));

  ASSERT_TRUE(comp_->supports(d).has_value());
  auto g = comp_->render_pixels(d, full);
  ASSERT_TRUE(g.has_value()) << g.error().text;
  const auto cpu = compose::render_tiled(d, full, 256);
  const float worst = compare(*g, cpu).largest;
  RecordProperty("largest_difference", std::to_string(worst));
  EXPECT_LE(worst, 1.0f / 255);

  // An inner rectangle straddling chunk edges gives the same pixels as the whole.
  const geom::Rect part{200, 180, 290, 259};
  auto gp = comp_->render_pixels(d, part);
  ASSERT_TRUE(gp.has_value());
  EXPECT_LE(compare(*gp, compose::render_tiled(d, part, 256)).largest, 1.0f / 255);
}

}  // namespace

namespace {

// Blend If with hard steps, split sliders and one-channel ranges, and Normal mixing in CIELAB for Lab
// documents, on both compositors.
TEST_F(Gpu, BlendIfAndLabMixingAgreeWithTheCpuCompositor) {
  const geom::Rect full{0, 0, 64, 48};
  struct Case {
    color::ColorMode mode;
    bool blend_if;
  };
  for (const Case& c : {Case{color::ColorMode::Rgb, true}, Case{color::ColorMode::Lab, false}}) {
    auto d = document(64, 48, color::SampleType::U8, c.mode);
    d.layers.push_back(layer("under", full, soft, BM::Normal));
    auto top = layer("top", {0, 0, 64, 40}, ramp, BM::Normal, 0.8f);
    auto mid = layer("mid", {8, 0, 64, 48}, soft, BM::Normal, 0.9f);
    if (c.blend_if) {
      doc::blend_if::ChannelPair gray, red;
      gray[0].black = {128, 128};  // hard step at 128 on this layer
      gray[1].white = {180, 230};  // split fade on the underlying layer
      red[0].black = {20, 90};
      ASSERT_TRUE(top.blend_if.set(0, gray));
      ASSERT_TRUE(top.blend_if.set(1, red));
      ASSERT_TRUE(mid.blend_if.set(0, gray));
    }
    d.layers.push_back(mid);
    d.layers.push_back(top);
    auto g = comp_->render_pixels(d, full);
    ASSERT_TRUE(g.has_value()) << g.error().text;
    const float worst = compare(*g, compose::render_tiled(d, full, 256)).largest;
    RecordProperty(c.blend_if ? "largest_difference_blend_if" : "largest_difference_lab", std::to_string(worst));
    EXPECT_LE(worst, 1.0f / 255) << (c.blend_if ? "Blend If" : "Lab");
  }
}

}  // namespace

namespace {

// 8-bit and 16-bit layer surfaces with an 8-bit mask, and a float layer holding NaN, which every
// conversion reads as 0.
TEST_F(Gpu, IntegerSurfacesAndNanAgreeWithTheCpuCompositor) {
  const geom::Rect full{0, 0, 48, 32};
  auto d = document(48, 32, color::SampleType::U8);
  d.layers.push_back(layer("under", full, ramp, BM::Normal));
  for (const auto sample : {color::SampleType::U8, color::SampleType::U16}) {
    raster::Surface s = raster::Surface::new_({color::ColorMode::Rgb, sample, true});
    std::vector<float> v;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 48; ++x) {
        const Px p = soft(x, y);
        v.insert(v.end(), p.begin(), p.end());
      }
    s.write_region(full, v);
    auto l = doc::Layer::new_("int", doc::LayerContent(std::move(s)));
    l.blend = BM::SoftLight;
    l.mask = doc::LayerMask{};
    std::vector<float> m;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 48; ++x) m.push_back(float(x * 5 % 256) / 255.0f);
    l.mask->surface.write_region(full, m);
    l.mask->density = 0.6f;
    d.layers.push_back(l);
  }
  // The reference holds 0 where the GPU's document holds NaN: the CPU's float path would carry the NaN.
  auto reference = d;
  // Float layers: NaN reaches the half-float texels as 0.
  layer_sample = color::SampleType::F32;
  d.layers.push_back(layer("nan", {0, 0, 24, 32}, [](int x, int) { return Px{x % 2 ? NAN : 0.5f, 0.25f, 0.75f, 0.5f}; },
                           BM::Normal));
  reference.layers.push_back(layer("zero", {0, 0, 24, 32}, [](int x, int) { return Px{x % 2 ? 0.0f : 0.5f, 0.25f, 0.75f, 0.5f}; },
                                   BM::Normal));
  layer_sample = color::SampleType::U8;
  auto g = comp_->render_pixels(d, full);
  ASSERT_TRUE(g.has_value()) << g.error().text;
  const float worst = compare(*g, compose::render_tiled(reference, full, 256)).largest;
  RecordProperty("largest_difference", std::to_string(worst));
  EXPECT_LE(worst, 1.0f / 255);
}

}  // namespace

namespace {

// A pass-through group with a layer clipped to it, and an artboard with its background, on both
// compositors.
TEST_F(Gpu, PassThroughClipsAndArtboardsAgreeWithTheCpuCompositor) {
  const geom::Rect full{0, 0, 64, 48};
  auto d = document(64, 48);
  d.layers.push_back(layer("under", full, ramp, BM::Normal));
  auto pt = group("pass", {layer("a", {0, 0, 40, 48}, soft, BM::Multiply), layer("b", {20, 0, 64, 30}, ramp, BM::Screen, 0.7f)});
  pt.blend = BM::PassThrough;
  pt.opacity = 0.8f;
  d.layers.push_back(pt);
  auto clip = layer("clip", full, soft, BM::Normal, 0.6f);
  clip.clipped = true;
  d.layers.push_back(clip);
  auto board = group("board", {layer("in", {0, 0, 50, 40}, soft, BM::Darken)});
  doc::comps::Artboard ab;
  ab.rect = {10, 6, 60, 44};
  ab.background = doc::comps::ArtboardBackground::White{};
  board.content.group()->artboard = ab;
  d.layers.push_back(board);
  auto g = comp_->render_pixels(d, full);
  ASSERT_TRUE(g.has_value()) << g.error().text;
  const float worst = compare(*g, compose::render_tiled(d, full, 256)).largest;
  RecordProperty("largest_difference", std::to_string(worst));
  EXPECT_LE(worst, 1.0f / 255);
}

}  // namespace

namespace {

TEST_F(Gpu, ARectangleOutsideTheCanvasEncodesNothing) {
  auto d = document(64, 64);
  d.layers.push_back(gpu_test::raster("a", {0, 0, 64, 64}));
  int calls = 0;
  auto st = comp_->render(d, {100, 100, 200, 200}, [&](const gpu::ChunkOut&) { ++calls; });
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(st->tiles, 0u);
  EXPECT_EQ(st->chunks, 0u);
  EXPECT_EQ(st->passes, 3u);
  EXPECT_EQ(calls, 0);
}

// Tiles alternate their order between frames, so neither edge of a large canvas always waits; a focus
// rectangle puts its tile last.
TEST_F(Gpu, TilesAndChunksOfALargeCanvas) {
  comp_->set_texture_limit(4096);
  if (comp_->edges().tile_size != 2048) GTEST_SKIP() << "the device's textures are too small";
  const auto d = document(5000, 3000);
  std::vector<geom::Rect> seen;
  auto collect = [&](const gpu::ChunkOut& c) { seen.push_back(c.rect); };
  auto first = comp_->render(d, {0, 0, 5000, 3000}, collect);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->tiles, 6u);
  EXPECT_EQ(first->chunks, 15u);
  ASSERT_EQ(seen.size(), 15u);
  EXPECT_EQ(seen.front(), (geom::Rect{0, 0, 1024, 1024}));
  seen.clear();
  ASSERT_TRUE(comp_->render(d, {0, 0, 5000, 3000}, collect).has_value());
  EXPECT_EQ(seen.front(), (geom::Rect{4096, 2048, 5000, 3000}));
  seen.clear();
  comp_->set_focus(geom::Rect{10, 10, 20, 20});
  ASSERT_TRUE(comp_->render(d, {0, 0, 5000, 3000}, collect).has_value());
  EXPECT_EQ(seen.back(), (geom::Rect{1024, 1024, 2048, 2048}));
}

// A device that cannot render to rgba32float gets rgba16float accumulators: half precision in every
// intermediate result.
TEST_F(Gpu, HalfFloatAccumulatorsStayWithinTolerance) {
  auto half = gpu::Compositor::create_with_format(*ctx_, gpu::device::Format::Rgba16F);
  ASSERT_TRUE(half.has_value()) << half.error();
  const geom::Rect full{0, 0, 40, 24};
  auto d = document(40, 24, color::SampleType::U8);
  d.layers.push_back(layer("under", full, ramp, BM::Normal));
  d.layers.push_back(layer("soft", {0, 0, 30, 24}, soft, BM::Overlay, 0.8f));
  d.layers.push_back(layer("top", {4, 2, 40, 20}, ramp, BM::Screen, 0.7f));
  auto g = (*half)->render_pixels(d, full);
  ASSERT_TRUE(g.has_value()) << g.error().text;
  const float worst = compare(*g, compose::render_tiled(d, full, 256)).largest;
  RecordProperty("largest_difference", std::to_string(worst));
  EXPECT_LE(worst, 1.0f / 255);
}

}  // namespace

namespace {

doc::vector::Path diamond() {
  doc::vector::Subpath sp;
  sp.closed = true;
  for (const auto& [x, y] : {std::pair{32.0, 4.0}, std::pair{60.0, 24.0}, std::pair{32.0, 44.0}, std::pair{6.0, 24.0}}) {
    doc::vector::Knot k;
    k.anchor = k.in_ctrl = k.out_ctrl = geom::Point{x, y};
    sp.knots.push_back(k);
  }
  doc::vector::Path p;
  p.subpaths.push_back(sp);
  return p;
}

// Pixel masks with density and feather, and vector masks with feather and density, combined on the CPU
// into the uploaded mask the device samples.
TEST_F(Gpu, FeatheredAndVectorMasksAgreeWithTheCpuCompositor) {
  const geom::Rect full{0, 0, 64, 48};
  float worst = 0;
  for (int variant = 0; variant < 3; ++variant) {
    auto d = document(64, 48, color::SampleType::U8);
    d.layers.push_back(layer("under", full, ramp, BM::Normal));
    auto l = layer("masked", full, soft, BM::Normal);
    if (variant != 1) {
      l.mask = doc::LayerMask{};
      std::vector<float> m(64 * 48, 0.0f);
      for (int y = 8; y < 40; ++y)
        for (int x = 10; x < 50; ++x) m[std::size_t(y) * 64 + std::size_t(x)] = 1.0f;
      l.mask->surface.write_region(full, m);
      l.mask->density = 0.9f;
      l.mask->feather = 4.5f;
    }
    if (variant != 0) {
      doc::vector::VectorMask vm;
      vm.path = diamond();
      vm.feather = variant == 2 ? 3.0f : 0.0f;
      vm.density = 0.8f;
      l.vector_mask = vm;
    }
    d.layers.push_back(l);
    auto g = comp_->render_pixels(d, full);
    ASSERT_TRUE(g.has_value()) << g.error().text;
    const float diff = compare(*g, compose::render_tiled(d, full, 256)).largest;
    worst = std::fmax(worst, diff);
    EXPECT_LE(diff, gpu_test::TOLERANCE) << "variant " << variant;
  }
  RecordProperty("largest_difference", std::to_string(worst));
}

}  // namespace
