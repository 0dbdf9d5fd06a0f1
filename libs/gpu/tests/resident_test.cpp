#include "gpu/resident.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <variant>

#include "cms/builtin.h"
#include "compose/compose.h"
#include "docs.h"
#include "gpu_fixture.h"

namespace {

using gpu::TexelKind;
using gpu_test::Gpu;
using gpu_test::Px;
using color::ColorMode;
using color::SampleType;

TEST(Half, RoundsToNearestEvenAndMapsNanToZero) {
  struct Case {
    float in;
    std::uint16_t want;
  };
  for (const Case& c : {Case{0.0f, 0x0000}, Case{-0.0f, 0x8000}, Case{1.0f, 0x3C00}, Case{-2.0f, 0xC000},
                        Case{65504.0f, 0x7BFF}, Case{65520.0f, 0x7C00}, Case{1e9f, 0x7C00}, Case{-INFINITY, 0xFC00},
                        Case{NAN, 0x0000}, Case{-NAN, 0x0000},
                        // 1 + 2^-11 lies halfway between 1 and the next half: ties go to the even mantissa.
                        Case{1.0f + 0x1p-11f, 0x3C00}, Case{1.0f + 3 * 0x1p-11f, 0x3C02},
                        Case{0x1p-24f, 0x0001}, Case{0x1p-25f, 0x0000}, Case{0x1.8p-25f, 0x0001},
                        Case{0x1p-14f, 0x0400}}) {
    EXPECT_EQ(gpu::f32_to_f16(c.in), c.want) << c.in;
  }
  for (std::uint32_t h = 0; h < 0x7C00; h += 7) EXPECT_EQ(gpu::f32_to_f16(gpu::f16_to_f32(std::uint16_t(h))), h);
  const auto& t = gpu::rgb_gray16_to_f16();
  EXPECT_EQ(t[0], 0x0000);
  EXPECT_EQ(t[65535], 0x3C00);
  EXPECT_EQ(t[32768], gpu::f32_to_f16(32768.0f / 65535.0f));
}

TEST(TexelKind, ChosenByRoleAndFormat) {
  using gpu::plan::Role;
  struct Case {
    Role role;
    color::PixelFormat f;
    TexelKind want;
  };
  for (const Case& c : {Case{Role::Pixels, {ColorMode::Rgb, SampleType::U8, true}, TexelKind::Rgba8Direct},
                        Case{Role::Stroke, {ColorMode::Rgb, SampleType::U8, false}, TexelKind::Rgba8},
                        Case{Role::Pixels, {ColorMode::Cmyk, SampleType::U8, true}, TexelKind::Rgba8},
                        Case{Role::Pixels, {ColorMode::Grayscale, SampleType::U16, false}, TexelKind::Rgba16F},
                        Case{Role::Pixels, {ColorMode::Rgb, SampleType::F32, true}, TexelKind::Rgba16F},
                        Case{Role::Mask, {ColorMode::Grayscale, SampleType::U8, false}, TexelKind::R8},
                        Case{Role::Mask, {ColorMode::Grayscale, SampleType::U16, false}, TexelKind::R32F},
                        Case{Role::Mask, {ColorMode::Grayscale, SampleType::U8, true}, TexelKind::R32F}}) {
    EXPECT_EQ(gpu::kind_for(c.role, c.f), c.want);
  }
}

std::uint16_t half_at(const std::vector<std::uint8_t>& b, std::size_t i) { return std::uint16_t(b[2 * i] | (b[2 * i + 1] << 8)); }

TEST(ConvertTile, SixteenBitGreyBecomesHalfRgbWithOpaqueAlpha) {
  raster::Surface s = raster::Surface::new_({ColorMode::Grayscale, SampleType::U16, false});
  std::vector<float> v(256 * 256);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = i == 0 ? 1.0f : float(i % 1000) / 999.0f;
  s.write_region({256, 0, 512, 256}, v);
  const auto& tile = s.tiles.at({1, 0});
  const auto out = gpu::convert_tile(s, tile.get(), TexelKind::Rgba16F, 1, 0, nullptr);
  ASSERT_EQ(out.size(), 256u * 256 * 8);
  EXPECT_EQ(half_at(out, 0), 0x3C00);  // 65535 is exactly 1.0
  for (std::size_t px : {1u, 500u, 65535u}) {
    const std::uint16_t r = half_at(out, px * 4);
    EXPECT_EQ(half_at(out, px * 4 + 1), r);
    EXPECT_EQ(half_at(out, px * 4 + 2), r);
    EXPECT_EQ(half_at(out, px * 4 + 3), 0x3C00);
    EXPECT_NEAR(gpu::f16_to_f32(r), v[px], 1.0 / 2048);
  }
}

TEST(ConvertTile, MasksKeepTheirBytesOrBecomeFloats) {
  raster::Surface m8 = raster::Surface::new_({ColorMode::Grayscale, SampleType::U8, false});
  std::vector<float> v(256 * 256);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = float(i % 256) / 255.0f;
  m8.write_region({0, 0, 256, 256}, v);
  const auto& t8 = m8.tiles.at({0, 0});
  const auto out8 = gpu::convert_tile(m8, t8.get(), TexelKind::R8, 0, 0, nullptr);
  ASSERT_EQ(out8.size(), t8->bytes.size());
  EXPECT_EQ(std::memcmp(out8.data(), t8->bytes.data(), out8.size()), 0);

  raster::Surface m16 = raster::Surface::new_({ColorMode::Grayscale, SampleType::U16, false});
  m16.write_region({0, 0, 256, 256}, v);
  const auto out16 = gpu::convert_tile(m16, m16.tiles.at({0, 0}).get(), TexelKind::R32F, 0, 0, nullptr);
  ASSERT_EQ(out16.size(), 256u * 256 * 4);
  float f;
  std::memcpy(&f, &out16[4 * 200], 4);
  EXPECT_FLOAT_EQ(f, float(std::uint16_t(200.0f / 255.0f * 65535.0f + 0.5f)) / 65535.0f);
}

TEST(ConvertTile, NanBecomesZeroInEveryLayout) {
  raster::Surface s = raster::Surface::new_({ColorMode::Rgb, SampleType::F32, true});
  std::vector<float> v(256 * 256 * 4, NAN);
  s.write_region({0, 0, 256, 256}, v);
  const auto* t = s.tiles.at({0, 0}).get();
  for (std::uint8_t b : gpu::convert_tile(s, t, TexelKind::Rgba16F, 0, 0, nullptr)) ASSERT_EQ(b, 0);
  for (std::uint8_t b : gpu::convert_tile(s, t, TexelKind::Rgba8, 0, 0, nullptr)) ASSERT_EQ(b, 0);
  raster::Surface g = raster::Surface::new_({ColorMode::Grayscale, SampleType::F32, false});
  g.write_region({0, 0, 256, 256}, std::vector<float>(256 * 256, NAN));
  for (std::uint8_t b : gpu::convert_tile(g, g.tiles.at({0, 0}).get(), TexelKind::R32F, 0, 0, nullptr)) ASSERT_EQ(b, 0);
}

TEST(ConvertTile, NoTileIsTheDefaultPixel) {
  const float fill[4] = {1.0f, 0.0f, 0.5f, 1.0f};
  const auto s = raster::Surface::with_default({ColorMode::Rgb, SampleType::U8, true}, fill);
  const auto out = gpu::convert_tile(s, nullptr, TexelKind::Rgba8Direct, 3, -2, nullptr);
  ASSERT_EQ(out.size(), 256u * 256 * 4);
  for (std::size_t i = 0; i < out.size(); i += 4) {
    ASSERT_EQ(out[i], 255);
    ASSERT_EQ(out[i + 1], 0);
    ASSERT_EQ(out[i + 2], 128);
    ASSERT_EQ(out[i + 3], 255);
  }
}

// ---- Residents on the device ----

Px paint(int x, int y) { return {float(x % 251) / 250.0f, float(y % 241) / 240.0f, 0.5f, 1.0f}; }

doc::Layer raster8(const std::string& name, const geom::Rect& r) {
  return doc::Layer::new_(name, doc::LayerContent(gpu_test::surface(r, paint, SampleType::U8)));
}

raster::Surface& surface_of(doc::Layer& l) { return std::get<raster::Surface>(l.content); }

// 8-bit texels read back by the device within a float rounding of code / 255.
constexpr float EXACT = 1e-6f;

float largest_vs_cpu(gpu::Compositor& c, const doc::Document& d, gpu::Stats* st = nullptr) {
  const geom::Rect full{0, 0, std::int32_t(d.width), std::int32_t(d.height)};
  auto g = c.render_pixels(d, full, st);
  EXPECT_TRUE(g.has_value()) << (g ? "" : g.error().text);
  if (!g) return INFINITY;
  return gpu_test::compare(*g, compose::render_tiled(d, full, 256)).largest;
}

TEST_F(Gpu, UnchangedSurfacesUploadNothingAndOneEditedTileUploadsOneBlock) {
  auto d = gpu_test::document(512, 512, SampleType::U8);
  d.layers.push_back(raster8("a", {0, 0, 512, 512}));
  gpu::Stats st;
  EXPECT_LE(largest_vs_cpu(*comp_, d, &st), EXACT);
  EXPECT_EQ(st.tile_uploads, 4u);
  EXPECT_EQ(st.tile_bytes, 4u * 262144);
  EXPECT_LE(largest_vs_cpu(*comp_, d, &st), EXACT);
  EXPECT_EQ(st.tile_uploads, 0u);
  EXPECT_EQ(st.tile_bytes, 0u);

  const float red[4] = {1, 0, 0, 1};
  surface_of(d.layers[0]).write_pixel(300, 20, red);
  EXPECT_LE(largest_vs_cpu(*comp_, d, &st), EXACT);
  EXPECT_EQ(st.tile_uploads, 1u);
  EXPECT_EQ(st.tile_bytes, 262144u);
}

TEST_F(Gpu, AnErasedTileIsClearedAndForgotten) {
  auto d = gpu_test::document(512, 512, SampleType::U8);
  d.layers.push_back(raster8("a", {0, 0, 512, 512}));
  EXPECT_LE(largest_vs_cpu(*comp_, d), EXACT);
  surface_of(d.layers[0]).take_tiles({256, 256, 512, 512});
  gpu::Stats st;
  EXPECT_LE(largest_vs_cpu(*comp_, d, &st), EXACT);
  EXPECT_EQ(st.tile_uploads, 0u);
  for (const auto& [k, r] : comp_->residents()) EXPECT_FALSE(r.tiles.contains(geom::TileCoord{1, 1}));
}

TEST_F(Gpu, ADuplicatedLayerTakesItsTextureByOneCopy) {
  auto d = gpu_test::document(512, 512, SampleType::U8);
  d.layers.push_back(raster8("a", {0, 0, 512, 512}));
  EXPECT_LE(largest_vs_cpu(*comp_, d), EXACT);
  auto copy = d.layers[0].duplicate();
  copy.blend = color::blend::BlendMode::Multiply;
  d.layers.push_back(copy);
  gpu::Stats st;
  EXPECT_LE(largest_vs_cpu(*comp_, d, &st), 1.0f / 255);
  EXPECT_EQ(st.shared_tiles, 4u);
  EXPECT_EQ(st.tile_uploads, 0u);
}

TEST_F(Gpu, GrowingALayerKeepsTheOverlapAndUploadsOnlyNewTiles) {
  auto d = gpu_test::document(1024, 512, SampleType::U8);
  d.layers.push_back(raster8("a", {0, 0, 256, 256}));
  gpu::Stats st;
  EXPECT_LE(largest_vs_cpu(*comp_, d, &st), EXACT);
  EXPECT_EQ(st.tile_uploads, 1u);
  const float green[4] = {0, 1, 0, 1};
  surface_of(d.layers[0]).write_pixel(300, 10, green);
  EXPECT_LE(largest_vs_cpu(*comp_, d, &st), EXACT);
  EXPECT_EQ(st.tile_uploads, 1u);
}

TEST_F(Gpu, EvictionSparesTheResidentsOfTheTileBeingEncoded) {
  comp_->set_texture_limit(256);  // canvas tiles of 256
  comp_->set_resident_budget(1);
  auto d = gpu_test::document(768, 256, SampleType::U8);
  d.layers.push_back(raster8("a", {0, 0, 768, 256}));
  auto b = raster8("b", {0, 0, 768, 256});
  b.blend = color::blend::BlendMode::Screen;
  d.layers.push_back(b);
  gpu::Stats st;
  EXPECT_LE(largest_vs_cpu(*comp_, d, &st), 1.0f / 255);
  EXPECT_EQ(st.tiles, 3u);
  EXPECT_GT(st.evicted, 0u);
  // The two layers' textures of the last tile stay although they exceed the budget.
  EXPECT_EQ(comp_->residents().size(), 2u);
  EXPECT_GT(comp_->resident_bytes(), 1u);
}

TEST_F(Gpu, WorkingSetCountsTheTexturesOfTheTilesMet) {
  auto empty = gpu_test::document(512, 512, SampleType::U8);
  EXPECT_EQ(comp_->working_set(empty, {0, 0, 512, 512}), 0u);
  auto multi = gpu_test::document(64, 64, SampleType::U8, ColorMode::Multichannel);
  multi.layers.push_back(raster8("a", {0, 0, 64, 64}));
  EXPECT_EQ(comp_->working_set(multi, {0, 0, 64, 64}), 0u);
  auto d = gpu_test::document(512, 512, SampleType::U8);
  d.layers.push_back(raster8("a", {0, 0, 512, 300}));
  EXPECT_EQ(comp_->working_set(d, {0, 0, 512, 512}), 512u * 512 * 4);
}

TEST_F(Gpu, LayersGoneFromTheDocumentLeaveTheDevice) {
  auto d = gpu_test::document(256, 256, SampleType::U8);
  d.layers.push_back(raster8("a", {0, 0, 256, 256}));
  d.layers.push_back(raster8("b", {0, 0, 256, 256}));
  EXPECT_LE(largest_vs_cpu(*comp_, d), EXACT);
  EXPECT_EQ(comp_->residents().size(), 2u);
  d.layers.pop_back();
  EXPECT_LE(largest_vs_cpu(*comp_, d), EXACT);
  EXPECT_EQ(comp_->residents().size(), 1u);
  comp_->retain_docs([&](std::uint64_t id) { return id != d.id.value; });
  EXPECT_TRUE(comp_->residents().empty());
}

// A CMYK colour space that converts visibly differently from the default one.
color::convert::ProfileBytes bent_press() {
  using cms::builtin::Builtin;
  auto p = Builtin::profile(Builtin::CoatedCmyk).clone();
  const cms::curve::Curve bent(cms::curve::Curve::Table{{0.0f, 0.1f, 0.3f, 0.6f, 1.0f}});
  for (auto& lut : p.a2b)
    if (lut) lut->stages.front() = cms::pipeline::Stage(cms::pipeline::Stage::Curves{std::vector<cms::curve::Curve>(4, bent)});
  p.description = "Test press";
  return std::move(p).with_encoded_bytes().bytes;
}

// Tiles are converted on pool threads, which do not see the encoding thread's CMYK space: each
// conversion must take the document's own.
TEST_F(Gpu, CmykDocumentsConvertThroughTheirOwnProfileOnEveryThread) {
  auto d = gpu_test::document(1024, 512, SampleType::U8, ColorMode::Cmyk);
  d.icc_profile = bent_press();
  ASSERT_NE(color::convert::CmykSpace::for_profile(d.icc_profile), nullptr);
  raster::Surface s = raster::Surface::new_({ColorMode::Cmyk, SampleType::U8, true});
  std::vector<float> v;
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 1024; ++x)
      v.insert(v.end(), {float(x % 200) / 199.0f, float(y % 100) / 99.0f, 0.3f, float((x + y) % 50) / 49.0f, 1.0f});
  s.write_region({0, 0, 1024, 512}, v);
  d.layers.push_back(doc::Layer::new_("ink", doc::LayerContent(std::move(s))));
  const float worst = largest_vs_cpu(*comp_, d);
  RecordProperty("largest_difference", std::to_string(worst));
  // 8-bit RGBA texels of the converted colour: at most half a step off.
  EXPECT_LE(worst, 0.5f / 255 + 1e-6f);
}

// Deep layers are held as half floats on the device (11 significant bits): what that costs against the
// CPU compositor, which reads them at full precision.
TEST_F(Gpu, HalfFloatResidentsCostLessThanAnEightBitStep) {
  for (const auto sample : {SampleType::U16, SampleType::F32}) {
    auto d = gpu_test::document(300, 200, sample);
    auto smooth = [](int x, int y) { return Px{float(x) / 299.0f, float(y) / 199.0f, float(x + y) / 498.0f, 1.0f}; };
    auto soft = [](int x, int y) {
      return Px{float((x * 5 + y) % 31) / 30.0f, float((x + 3 * y) % 17) / 16.0f, 0.4f, float((x + y) % 11) / 10.0f};
    };
    d.layers.push_back(doc::Layer::new_("under", doc::LayerContent(gpu_test::surface({0, 0, 300, 200}, smooth, sample))));
    for (auto m : {color::blend::BlendMode::Multiply, color::blend::BlendMode::Overlay, color::blend::BlendMode::Difference}) {
      auto l = doc::Layer::new_("l", doc::LayerContent(gpu_test::surface({0, 0, 300, 200}, soft, sample)));
      l.blend = m;
      l.opacity = 0.8f;
      d.layers.push_back(l);
    }
    const float worst = largest_vs_cpu(*comp_, d);
    RecordProperty(sample == SampleType::U16 ? "largest_difference_16" : "largest_difference_float", std::to_string(worst));
    EXPECT_LE(worst, 1.0f / 255) << int(sample);
  }
}

}  // namespace
