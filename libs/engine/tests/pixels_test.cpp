#include "engine/pixels.h"

#include <gtest/gtest.h>

#include "engine/color_cmds.h"
#include "engine/fill_cmds.h"

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleType;

const PixelFormat kRgb{ColorMode::Rgb, SampleType::U8, false};
const PixelFormat kRgba{ColorMode::Rgb, SampleType::U8, true};
const PixelFormat kGray8{ColorMode::Grayscale, SampleType::U8, false};

std::array<float, 4> px(const raster::Surface& s, int x, int y) {
  std::array<float, 4> v{0, 0, 0, 1};
  s.read_pixel(x, y, v);
  return v;
}

void expect_near(const std::array<float, 4>& a, const std::array<float, 4>& b, float tol = 1.0f / 255) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], tol) << "sample " << i;
}

raster::Surface mask_with(float value, const PixelFormat& f = kGray8) {
  const float v[1] = {value};
  return raster::Surface::with_default(f, v);
}

TEST(FillSurface, EmptyRectangleChangesNothing) {
  raster::Surface s(kRgb);
  ASSERT_TRUE(engine::pixels::try_fill_surface(s, {5, 5, 5, 9}, {1, 0, 0, 1}, nullptr));
  EXPECT_TRUE(s.tiles.empty());
}

TEST(FillSurface, OpaqueFillSharesOneTileForWholeTilesAndCopiesPartOnes) {
  raster::Surface s(kRgb);
  ASSERT_TRUE(engine::pixels::try_fill_surface(s, {0, 0, 512, 300}, {1, 0, 0, 1}, nullptr));
  auto a = s.tiles.at({0, 0}), b = s.tiles.at({1, 0});
  EXPECT_EQ(a, b);
  EXPECT_NE(s.tiles.at({0, 1}), a);
  expect_near(px(s, 10, 299), {1, 0, 0, 1});
  expect_near(px(s, 10, 300), {0, 0, 0, 1});
  // A colour equal to what is there copies nothing.
  auto before = s.tiles.at({0, 1});
  ASSERT_TRUE(engine::pixels::try_fill_surface(s, {0, 256, 10, 300}, {1, 0, 0, 1}, nullptr));
  EXPECT_EQ(s.tiles.at({0, 1}), before);
}

TEST(FillSurface, BlendRules) {
  struct Case {
    const char* name;
    PixelFormat format;
    std::array<float, 4> before;
    std::array<float, 4> fill;
    float mask;  // < 0: no mask
    std::array<float, 4> after;
  } cases[] = {
      {"transparent pixel takes the colour, keeps alpha 0", kRgba, {0, 0, 0, 0}, {0, 1, 0, 1}, -1, {0, 1, 0, 0}},
      {"half mask averages, alpha stays", kRgba, {0, 0, 1, 1}, {1, 0, 0, 1}, 0.5f, {0.5f, 0, 0.5f, 1}},
      {"zero mask skips", kRgba, {0, 0, 1, 1}, {1, 0, 0, 1}, 0, {0, 0, 1, 1}},
      {"half-transparent colour mixes", kRgb, {0, 0, 0, 1}, {1, 1, 1, 0.5f}, -1, {0.5f, 0.5f, 0.5f, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    raster::Surface s(c.format);
    s.write_pixel(3, 3, c.before);
    auto m = mask_with(c.mask < 0 ? 1 : c.mask);
    ASSERT_TRUE(engine::pixels::try_fill_surface(s, {0, 0, 8, 8}, c.fill, c.mask < 0 ? nullptr : &m));
    expect_near(px(s, 3, 3), c.after, 2.0f / 255);
  }
}

TEST(FillSurface, FloatMaskTakesThePixelRuleWithTheSameResult) {
  raster::Surface a(kRgb), b(kRgb);
  auto m8 = mask_with(1);
  auto m32 = mask_with(1, PixelFormat{ColorMode::Grayscale, SampleType::F32, false});
  ASSERT_TRUE(engine::pixels::try_fill_surface(a, {0, 0, 512, 256}, {0, 0, 1, 1}, &m8));
  ASSERT_TRUE(engine::pixels::try_fill_surface(b, {0, 0, 512, 256}, {0, 0, 1, 1}, &m32));
  EXPECT_EQ(a.tiles.at({0, 0}), a.tiles.at({1, 0}));  // one shared solid tile
  EXPECT_NE(b.tiles.at({0, 0}), b.tiles.at({1, 0}));  // the pixel rule made each tile
  EXPECT_EQ(a.to_interleaved({0, 0, 512, 256}), b.to_interleaved({0, 0, 512, 256}));
}

TEST(ClearSurface, Rules) {
  raster::Surface s(kRgba);
  const float red[4] = {1, 0, 0, 1};
  s.fill_rect({0, 0, 300, 10}, red);
  s.write_pixel(0, 300, red);  // a stored tile at (0, 1)
  ASSERT_TRUE(engine::pixels::try_clear_surface(s, {0, 0, 256, 256}, nullptr));
  EXPECT_FALSE(s.tiles.contains({0, 0}));  // dropped: the default is all zero
  ASSERT_TRUE(engine::pixels::try_clear_surface(s, {256, 256, 512, 512}, nullptr));
  EXPECT_FALSE(s.tiles.contains({1, 1}));  // a covered coordinate without a tile stays without one
  auto quarter = mask_with(0.25f);
  ASSERT_TRUE(engine::pixels::try_clear_surface(s, {256, 0, 300, 10}, &quarter));
  expect_near(px(s, 260, 5), {1, 0, 0, 0.75f});
  // A surface without alpha is left alone.
  raster::Surface opaque(kRgb);
  opaque.fill_rect({0, 0, 10, 10}, red);
  auto before = opaque.tiles.at({0, 0});
  ASSERT_TRUE(engine::pixels::try_clear_surface(opaque, {0, 0, 10, 10}, nullptr));
  EXPECT_EQ(opaque.tiles.at({0, 0}), before);
  // A non-zero default is overwritten with zeros in a copy.
  const float white[4] = {1, 1, 1, 1};
  auto w = raster::Surface::with_default(kRgba, white);
  w.write_pixel(1, 1, red);
  ASSERT_TRUE(engine::pixels::try_clear_surface(w, {0, 0, 256, 256}, nullptr));
  ASSERT_TRUE(w.tiles.contains({0, 0}));
  expect_near(px(w, 1, 1), {0, 0, 0, 0});
}

TEST(ClearSurface, FailedCopyLeavesTheSurface) {
  raster::Surface s(kRgba);
  const float red[4] = {1, 0, 0, 1};
  s.write_pixel(1, 1, red);
  auto shared = s.tiles.at({0, 0});
  auto half = mask_with(0.5f);
  raster::testing::FailAllocations fail(0);
  auto r = engine::pixels::try_clear_surface(s, {0, 0, 10, 10}, &half);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(),
            "not enough memory while erasing pixels (not enough memory to allocate 262144 bytes); the document was not "
            "changed");
  EXPECT_EQ(s.tiles.at({0, 0}), shared);
}

TEST(BlendInto, NormalOpaqueSharesSolidTile) {
  raster::Surface s(kRgba);
  ASSERT_TRUE(engine::fill_cmds::blend_into(s, {0, 0, 512, 256}, engine::fill_cmds::InkRgba{{1, 0, 0, 1}}, nullptr, {}));
  EXPECT_EQ(s.tiles.at({0, 0}), s.tiles.at({1, 0}));
  expect_near(px(s, 100, 100), {1, 0, 0, 1});
}

TEST(BlendInto, OpacityZeroAndEmptyMaskPutTilesBack) {
  raster::Surface s(kRgba);
  const float blue[4] = {0, 0, 1, 1};
  s.write_pixel(0, 0, blue);
  auto stored = s.tiles.at({0, 0});
  engine::fill_cmds::BlendOptions o;
  o.opacity = 0;
  ASSERT_TRUE(engine::fill_cmds::blend_into(s, {0, 0, 512, 256}, engine::fill_cmds::InkRgba{{1, 0, 0, 1}}, nullptr, o));
  EXPECT_EQ(s.tiles.at({0, 0}), stored);
  EXPECT_TRUE(s.tiles.contains({1, 0}));  // the default-filled tile now stands there
  auto none = mask_with(0);
  ASSERT_TRUE(engine::fill_cmds::blend_into(s, {0, 0, 256, 256}, engine::fill_cmds::InkRgba{{1, 0, 0, 1}}, &none, {}));
  EXPECT_EQ(s.tiles.at({0, 0}), stored);
}

TEST(BlendInto, PixelRules) {
  using engine::fill_cmds::BlendOptions;
  using engine::fill_cmds::InkRgba;
  using color::blend::BlendMode;
  struct Case {
    const char* name;
    std::array<float, 4> before;
    BlendOptions options;
    float mask;  // < 0: no mask
    std::array<float, 4> after;
  } cases[] = {
      {"half opacity mixes", {0, 0, 1, 1}, {0.5f, BlendMode::Normal, false, false}, -1, {0.5f, 0, 0.5f, 1}},
      {"preserve keeps alpha 0", {0, 0, 0, 0}, {1, BlendMode::Normal, true, false}, -1, {1, 0, 0, 0}},
      {"restore at half coverage", {0, 0, 0, 0}, {1, BlendMode::Normal, false, true}, 0.5f, {1, 0, 0, 0.5f}},
      {"multiply", {0.5f, 0.5f, 0.5f, 1}, {1, BlendMode::Multiply, false, false}, -1, {0.5f, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    raster::Surface s(kRgba);
    s.write_pixel(2, 2, c.before);
    auto m = mask_with(c.mask < 0 ? 1 : c.mask);
    ASSERT_TRUE(engine::fill_cmds::blend_into(s, {0, 0, 8, 8}, InkRgba{{1, 0, 0, 1}}, c.mask < 0 ? nullptr : &m, c.options));
    expect_near(px(s, 2, 2), c.after, 2.0f / 255);
  }
}

TEST(BlendInto, DissolveIsFixedToThePixelGrid) {
  engine::fill_cmds::BlendOptions o{0.5f, color::blend::BlendMode::Dissolve, false, false};
  raster::Surface a(kRgba), b(kRgba);
  ASSERT_TRUE(engine::fill_cmds::blend_into(a, {0, 0, 64, 64}, engine::fill_cmds::InkRgba{{1, 0, 0, 1}}, nullptr, o));
  ASSERT_TRUE(engine::fill_cmds::blend_into(b, {0, 0, 64, 64}, engine::fill_cmds::InkRgba{{1, 0, 0, 1}}, nullptr, o));
  EXPECT_EQ(a.to_interleaved({0, 0, 64, 64}), b.to_interleaved({0, 0, 64, 64}));
  int painted = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      auto v = px(a, x, y);
      EXPECT_TRUE(v[3] == 0 || v == (std::array<float, 4>{1, 0, 0, 1}));
      painted += v[3] > 0;
    }
  EXPECT_GT(painted, 64 * 64 * 4 / 10);
  EXPECT_LT(painted, 64 * 64 * 6 / 10);
}

TEST(BlendInto, PixelsInkOutsideItsRectangle) {
  auto rgba = std::make_shared<const std::vector<float>>(std::vector<float>{0, 1, 0, 1});
  engine::fill_cmds::InkPixels ink{rgba, {0, 0, 1, 1}};
  raster::Surface s(kRgba);
  const float blue[4] = {0, 0, 1, 1};
  s.fill_rect({0, 0, 4, 1}, blue);
  ASSERT_TRUE(engine::fill_cmds::blend_into(s, {0, 0, 4, 1}, ink, nullptr, {}));
  expect_near(px(s, 0, 0), {0, 1, 0, 1});
  expect_near(px(s, 2, 0), {0, 0, 1, 1});
  engine::fill_cmds::BlendOptions restore{1, color::blend::BlendMode::Normal, false, true};
  ASSERT_TRUE(engine::fill_cmds::blend_into(s, {0, 0, 4, 1}, ink, nullptr, restore));
  EXPECT_EQ(px(s, 2, 0)[3], 0.0f);
}

TEST(BlendInto, CmykInkWritesExactInks) {
  const PixelFormat cmyk{ColorMode::Cmyk, SampleType::U8, false};
  raster::Surface s(cmyk);
  engine::fill_cmds::InkRgbaCmyk ink{{1, 0, 0, 1}, {0.1f, 0.2f, 0.3f, 0.4f}};
  ASSERT_TRUE(engine::fill_cmds::blend_into(s, {0, 0, 4, 4}, ink, nullptr, {}));
  std::array<float, 4> v{};
  s.read_pixel(1, 1, v);
  expect_near(v, {0.1f, 0.2f, 0.3f, 0.4f});
}

TEST(Bucket, CoverageAndKeepAlpha) {
  raster::Surface s(kRgba);
  const float blue[4] = {0, 0, 1, 1};
  s.fill_rect({0, 0, 2, 1}, blue);
  std::vector<std::uint8_t> region{255, 128, 0, 0};
  engine::pixels::BucketCoverage cov{region, {0, 0, 4, 1}, 1, nullptr};
  engine::pixels::BucketInk ink;
  ink.rgba = {1, 0, 0, 1};
  auto r = engine::pixels::bucket_composite(s, {0, 0, 4, 1}, cov, ink, false);
  ASSERT_TRUE(r);
  EXPECT_NEAR((*r)[0], 1, 1e-6);
  EXPECT_NEAR((*r)[4], 128.0f / 255, 1e-3);
  EXPECT_NEAR((*r)[6], 1 - 128.0f / 255, 1e-3);
  EXPECT_EQ((*r)[11], 0.0f);  // an uncovered transparent pixel stays as it was
  std::vector<std::uint8_t> none{0, 0, 0, 0};
  EXPECT_FALSE(engine::pixels::bucket_composite(s, {0, 0, 4, 1}, {none, {0, 0, 4, 1}, 1, nullptr}, ink, false));
  auto kept = engine::pixels::bucket_composite(s, {2, 0, 3, 1}, {std::vector<std::uint8_t>{255, 255, 255, 255}, {0, 0, 4, 1}, 1, nullptr}, ink, true);
  ASSERT_TRUE(kept);
  EXPECT_EQ((*kept)[0], 1.0f);
  EXPECT_EQ((*kept)[3], 0.0f);
}

TEST(Duotone, InkSurfaceKeepsAlphaAndClampsIntegers) {
  doc::mode::Duotone d;
  d.inks.push_back(doc::mode::DuotoneInk::new_("Black", {0, 0, 0}));
  raster::Surface grey(PixelFormat{ColorMode::Grayscale, SampleType::U8, true});
  const float v[2] = {1, 0.5f};
  grey.write_pixel(0, 0, v);
  std::vector<raster::TileEntry> tiles(grey.tiles.begin(), grey.tiles.end());
  auto out = engine::color_cmds::ink_surface(d, grey.pixel_format, PixelFormat{ColorMode::Rgb, SampleType::U8, true}, tiles);
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].size(), 65536u * 4);
  auto rgb = d.render(1);
  EXPECT_EQ(out[0].data()[0], static_cast<std::uint8_t>(rgb[0] * 255 + 0.5f));
  EXPECT_EQ(out[0].data()[3], 128);
}

}  // namespace
