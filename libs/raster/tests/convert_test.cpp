#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "cms/builtin.h"
#include "color_convert/convert.h"
#include "raster/surface.h"

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleType;
using geom::Rect;
using geom::TileCoord;
using raster::AllocationError;
using raster::Surface;
using Rgba = std::array<float, 4>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

constexpr PixelFormat RGB8{ColorMode::Rgb, SampleType::U8, false};
constexpr PixelFormat RGBA8{ColorMode::Rgb, SampleType::U8, true};
constexpr PixelFormat RGBA16{ColorMode::Rgb, SampleType::U16, true};
constexpr PixelFormat RGB16{ColorMode::Rgb, SampleType::U16, false};
constexpr PixelFormat RGBAF{ColorMode::Rgb, SampleType::F32, true};
constexpr PixelFormat GRAY8{ColorMode::Grayscale, SampleType::U8, false};
constexpr PixelFormat GRAYA8{ColorMode::Grayscale, SampleType::U8, true};
constexpr PixelFormat GRAYA16{ColorMode::Grayscale, SampleType::U16, true};
constexpr PixelFormat CMYK8{ColorMode::Cmyk, SampleType::U8, false};
constexpr PixelFormat CMYKA8{ColorMode::Cmyk, SampleType::U8, true};
constexpr PixelFormat CMYKA16{ColorMode::Cmyk, SampleType::U16, true};
constexpr PixelFormat LAB16{ColorMode::Lab, SampleType::U16, false};
constexpr PixelFormat LABAF{ColorMode::Lab, SampleType::F32, true};
constexpr PixelFormat INDEXED8{ColorMode::Indexed, SampleType::U8, false};
constexpr PixelFormat MULTIA16{ColorMode::Multichannel, SampleType::U16, true};
constexpr PixelFormat DUOTONEF{ColorMode::Duotone, SampleType::F32, false};
constexpr PixelFormat BITMAP8{ColorMode::Bitmap, SampleType::U8, false};

bool same_bits(std::span<const float> a, std::span<const float> b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size_bytes()) == 0;
}

// A surface with varied content over two tiles: runs of seven pixels of equal colour, alpha changing
// within the runs, a solid tile held at two coordinates, and missing tiles around them.
Surface sample_surface(const PixelFormat& f) {
  Surface s = Surface::with_default(f, std::vector<float>{0.3f, 0.6f, 0.1f, 0.2f, 0.8f});
  const Rect area{0, 0, 300, 4};
  std::vector<float> values(f.channels() * static_cast<std::size_t>(area.area()));
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::size_t px = i / f.channels(), k = i % f.channels();
    values[i] = f.alpha && k + 1 == f.channels() ? static_cast<float>(px % 11) / 10.0f
                                                 : static_cast<float>((px / 7 * 53 + k * 29) % 101) / 100.0f;
  }
  s.write_region(area, values);
  std::vector<float> solid{0.9f, 0.2f, 0.4f, 0.1f, 0.7f};
  const auto tile = s.solid_tile(solid);
  s.put_tiles(raster::TileEntry{TileCoord{5, 5}, tile});
  s.put_tiles(raster::TileEntry{TileCoord{6, 5}, tile});
  return s;
}

// A CMYK colour space that converts visibly differently from the defaults.
std::shared_ptr<const color::convert::CmykSpace> test_space() {
  static const auto bytes = [] {
    using cms::builtin::Builtin;
    using cms::curve::Curve;
    using cms::pipeline::Stage;
    auto p = Builtin::profile(Builtin::CoatedCmyk).clone();
    const Curve bent(Curve::Table{{0.0f, 0.1f, 0.3f, 0.6f, 1.0f}});
    for (auto& lut : p.a2b)
      if (lut) lut->stages.front() = Stage(Stage::Curves{std::vector<Curve>(4, bent)});
    p.description = "Test press";
    return std::move(p).with_encoded_bytes().bytes;
  }();
  return color::convert::CmykSpace::for_profile(bytes);
}

// ---- Pixels ----

TEST(ToRgba, ByMode) {
  struct Case {
    PixelFormat f;
    std::vector<float> values;
    Rgba want;
  } cases[] = {
      {GRAYA8, {0.25f, 0.5f}, {0.25f, 0.25f, 0.25f, 0.5f}},
      {GRAY8, {0.25f}, {0.25f, 0.25f, 0.25f, 1}},
      {BITMAP8, {1, 0.3f}, {1, 1, 1, 1}},
      {DUOTONEF, {2.5f}, {2.5f, 2.5f, 2.5f, 1}},
      {INDEXED8, {0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f, 1}},
      {MULTIA16, {0.4f, 0.5f, 0.6f, 0.7f}, {0.4f, 0.5f, 0.6f, 0.7f}},
      {RGBAF, {-1, 2, kNaN, 0.25f}, {-1, 2, kNaN, 0.25f}},
      {LABAF, {1, 128.0f / 255, 128.0f / 255, 0.5f}, {1, 1, 1, 0.5f}},
  };
  for (const auto& c : cases) {
    const Rgba got = raster::to_rgba(c.f, c.values);
    for (std::size_t i = 0; i < 4; ++i) {
      if (std::isnan(c.want[i])) EXPECT_TRUE(std::isnan(got[i]));
      else EXPECT_NEAR(got[i], c.want[i], 1e-4f) << int(c.f.mode) << " component " << i;
    }
  }
  const auto cmyk = color::convert::cmyk_to_rgb(0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_EQ(raster::to_rgba(CMYKA16, std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.6f}),
            (Rgba{cmyk[0], cmyk[1], cmyk[2], 0.6f}));
}

TEST(ToRgba, CmykUsesTheThreadsSpace) {
  auto space = test_space();
  ASSERT_NE(space, nullptr);
  const std::vector<float> px{0.5f, 0.3f, 0.1f, 0};
  const Rgba plain = raster::to_rgba(CMYK8, px);
  color::convert::with_cmyk_space(space, [&] {
    const auto want = color::convert::cmyk_to_rgb(0.5f, 0.3f, 0.1f, 0);
    const Rgba got = raster::to_rgba(CMYK8, px);
    EXPECT_EQ(got, (Rgba{want[0], want[1], want[2], 1}));
    EXPECT_GT(std::fabs(got[0] - plain[0]), 0.02f);
  });
}

TEST(ToRgbaDeathTest, TooFewValuesStop) {
  EXPECT_DEATH(raster::to_rgba(GRAYA8, std::vector<float>{0.5f}), "fewer values");
  EXPECT_DEATH(raster::to_rgba(CMYK8, std::vector<float>{0, 0, 0}), "fewer values");
}

TEST(FromRgba, ByMode) {
  const Rgba red{1, 0, 0, 1};
  EXPECT_EQ(raster::from_rgba(GRAY8, red), std::vector<float>{0.299f});
  EXPECT_EQ(raster::from_rgba(GRAYA8, red), (std::vector<float>{0.299f, 1}));
  EXPECT_EQ(raster::from_rgba(BITMAP8, Rgba{0.2f, 0.4f, 0.6f, 0.5f}),
            std::vector<float>{(0.299f * 0.2f + 0.587f * 0.4f) + 0.114f * 0.6f});
  EXPECT_EQ(raster::from_rgba(MULTIA16, Rgba{0.1f, 0.2f, 0.3f, 0.4f}), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(raster::from_rgba(INDEXED8, Rgba{0.1f, 0.2f, 0.3f, 0.4f}), (std::vector<float>{0.1f, 0.2f, 0.3f}));
  const auto lab = raster::from_rgba(LAB16, Rgba{1, 1, 1, 1});
  ASSERT_EQ(lab.size(), 3u);
  EXPECT_NEAR(lab[0], 1, 1e-4f);
  EXPECT_NEAR(lab[1], 128.0f / 255, 1e-4f);
  EXPECT_NEAR(lab[2], 128.0f / 255, 1e-4f);
  const auto cmyk = color::convert::rgb_to_cmyk(0.2f, 0.5f, 0.7f);
  EXPECT_EQ(raster::from_rgba(CMYKA8, Rgba{0.2f, 0.5f, 0.7f, 0.25f}),
            (std::vector<float>{cmyk[0], cmyk[1], cmyk[2], cmyk[3], 0.25f}));
}

TEST(FromRgba, IntoWritesTheFrontOnly) {
  std::array<float, 8> buf;
  buf.fill(-7);
  EXPECT_EQ(raster::from_rgba_into(RGBA16, Rgba{0.1f, 0.2f, 0.3f, 0.4f}, buf), 4u);
  EXPECT_EQ(buf, (std::array<float, 8>{0.1f, 0.2f, 0.3f, 0.4f, -7, -7, -7, -7}));
  std::array<float, 5> five{};
  EXPECT_EQ(raster::from_rgba_into(CMYKA16, Rgba{0.1f, 0.2f, 0.3f, 0.4f}, five), 5u);
  std::array<float, 1> one{};
  EXPECT_EQ(raster::from_rgba_into(GRAY8, Rgba{1, 1, 1, 0}, one), 1u);
}

TEST(FromRgbaDeathTest, ShortBufferStops) {
  std::array<float, 3> three{};
  EXPECT_DEATH(raster::from_rgba_into(RGBA8, Rgba{}, three), "too short");
}

TEST(ConvertPixel, SameModeCopiesAndAdjustsAlpha) {
  struct Case {
    PixelFormat src, dst;
    std::vector<float> in, want;
  } cases[] = {
      {RGB8, RGBA16, {0.2f, 0.4f, 0.6f}, {0.2f, 0.4f, 0.6f, 1}},
      {RGBA8, RGB16, {0.2f, 0.4f, 0.6f, 0.5f}, {0.2f, 0.4f, 0.6f}},
      {RGBA8, RGB16, {0.2f, 0.4f, 0.6f}, {0.2f, 0.4f, 0.6f}},  // the unused alpha may be missing
      {RGBA16, RGBAF, {2, -1, 0.5f, 0.25f}, {2, -1, 0.5f, 0.25f}},
      {CMYK8, CMYKA16, {0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f, 0.3f, 0.4f, 1}},
      {GRAYA16, GRAYA8, {0.3f, 0.6f}, {0.3f, 0.6f}},
  };
  for (const auto& c : cases) EXPECT_EQ(raster::convert_pixel(c.src, c.dst, c.in), c.want);
}

TEST(ConvertPixel, AcrossModesGoesThroughRgba) {
  const PixelFormat formats[] = {RGBA8, GRAY8, GRAYA16, CMYKA8, LAB16, LABAF, INDEXED8, DUOTONEF, BITMAP8, MULTIA16};
  const std::vector<float> in{0.3f, 0.7f, 0.2f, 0.1f, 0.6f};
  for (const auto& src : formats)
    for (const auto& dst : formats) {
      if (src.mode == dst.mode) continue;
      const std::span<const float> v(in.data(), src.channels());
      EXPECT_EQ(raster::convert_pixel(src, dst, v), raster::from_rgba(dst, raster::to_rgba(src, v)))
          << int(src.mode) << " to " << int(dst.mode);
    }
  EXPECT_EQ(raster::convert_pixel(RGBA8, GRAY8, std::vector<float>{1, 0, 0, 0.5f}), std::vector<float>{0.299f});
}

TEST(ConvertPixelDeathTest, TooFewValuesStop) {
  EXPECT_DEATH(raster::convert_pixel(RGBA8, RGBA16, std::vector<float>{0.1f, 0.2f, 0.3f}), "fewer values");
  EXPECT_DEATH(raster::convert_pixel(CMYK8, RGB8, std::vector<float>{0.1f, 0.2f, 0.3f}), "fewer values");
}

// ---- RGBA reads ----

TEST(ReadRgba, MatchesThePerPixelRuleInEveryFormat) {
  const PixelFormat formats[] = {RGBA8, RGB8, GRAYA8, GRAY8, GRAYA16, CMYK8, CMYKA8, CMYKA16, LAB16, LABAF,
                                 INDEXED8, MULTIA16, DUOTONEF, BITMAP8, RGBAF};
  const Rect rect{-10, -2, 300, 6};
  const auto w = static_cast<std::size_t>(rect.width());
  for (const auto& f : formats) {
    const Surface s = sample_surface(f);
    std::vector<Rgba> got(static_cast<std::size_t>(rect.area()));
    s.read_rgba_into(rect, got);
    std::vector<float> px(f.channels());
    for (std::int32_t y = rect.y0; y < rect.y1; ++y)
      for (std::int32_t x = rect.x0; x < rect.x1; ++x) {
        s.read_pixel(x, y, px);
        const Rgba want = raster::to_rgba(f, px);
        const Rgba& g = got[std::size_t(y - rect.y0) * w + std::size_t(x - rect.x0)];
        ASSERT_TRUE(same_bits(g, want)) << int(f.mode) << "/" << int(f.sample) << " at " << x << "," << y;
        ASSERT_EQ(s.rgba(x, y), want);
      }
  }
}

TEST(ReadRgba, NoTilesGiveTheDefaultEverywhere) {
  const Surface s = Surface::with_default(CMYKA16, std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f});
  std::vector<float> flat(4 * 600, -1);
  s.read_rgba_into(Rect{-300, 0, 300, 1}, flat);
  const Rgba want = raster::to_rgba(CMYKA16, s.default_pixel());
  for (std::size_t i = 0; i < 600; ++i) ASSERT_TRUE(same_bits(std::span(flat).subspan(4 * i, 4), want)) << i;
  EXPECT_TRUE(s.tiles.empty());
}

TEST(ReadRgba, CmykReadsUseTheThreadsSpace) {
  const Surface s = sample_surface(CMYK8);
  const Rect rect{0, 0, 40, 2};
  std::vector<Rgba> plain(80), spaced(80);
  s.read_rgba_into(rect, plain);
  color::convert::with_cmyk_space(test_space(), [&] {
    s.read_rgba_into(rect, spaced);
    EXPECT_EQ(spaced[3], s.rgba(3, 0));
  });
  EXPECT_NE(plain, spaced);
}

TEST(ReadRgba, EmptyRectangleReadsNothing) {
  const Surface s = sample_surface(RGB8);
  std::vector<Rgba> none;
  s.read_rgba_into(Rect{5, 5, 5, 9}, none);
  s.read_rgba8_into(Rect{5, 5, 2, 2}, std::span<std::uint8_t>{});
}

TEST(ReadRgbaDeathTest, ShortBufferStops) {
  const Surface s = sample_surface(RGBA8);
  std::vector<Rgba> short_by_one(3 * 4 - 1);
  EXPECT_DEATH(s.read_rgba_into(Rect{0, 0, 3, 4}, short_by_one), "fewer pixels");
  std::vector<std::uint8_t> bytes(4 * 12 - 1);
  EXPECT_DEATH(s.read_rgba8_into(Rect{0, 0, 3, 4}, bytes), "fewer pixels");
}

TEST(ReadRgba8, QuantisesTheFloatRead) {
  const PixelFormat formats[] = {RGBA8, RGB8, GRAYA8, CMYK8, CMYKA16, LABAF, RGBAF, DUOTONEF};
  const Rect rect{250, -1, 262, 5};
  const auto n = static_cast<std::size_t>(rect.area());
  for (const auto& f : formats) {
    const Surface s = sample_surface(f);
    std::vector<float> floats(4 * n);
    s.read_rgba_into(rect, floats);
    std::vector<std::uint8_t> want(4 * n);
    for (std::size_t i = 0; i < 4 * n; ++i) want[i] = color::encode_u8(floats[i]);
    std::vector<std::array<std::uint8_t, 4>> got(n);
    s.read_rgba8_into(rect, got);
    EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size()), 0) << int(f.mode) << "/" << int(f.sample);
  }
}

TEST(ReadRgba8, FloatPixelIsClampedAndNaNGivesZero) {
  Surface s(RGBAF);
  s.write_pixel(1, 1, std::vector<float>{1.5f, -0.2f, kNaN, 0.5f});
  std::array<std::uint8_t, 4> px{};
  s.read_rgba8_into(Rect{1, 1, 2, 2}, std::span(&px, 1));
  EXPECT_EQ(px, (std::array<std::uint8_t, 4>{255, 0, 0, 128}));
}

TEST(ReadRgba8, RgbaBytesAreCopied) {
  Surface s(RGBA8);
  const std::vector<std::uint8_t> bytes{1, 2, 3, 4, 250, 251, 252, 253};
  s.write_interleaved(Rect{255, 0, 257, 1}, bytes);
  std::vector<std::uint8_t> got(8);
  s.read_rgba8_into(Rect{255, 0, 257, 1}, got);
  EXPECT_EQ(got, bytes);
}

// ---- Surface conversion ----

TEST(SurfaceConvert, BitDepthRoundTripIsExact) {
  const Rect r{0, 0, 256, 1};
  std::vector<std::uint8_t> bytes(256);
  for (std::size_t i = 0; i < 256; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  const Surface s = Surface::from_interleaved(GRAY8, r, bytes);
  const Surface wide = s.convert(PixelFormat{ColorMode::Grayscale, SampleType::U16, false});
  const auto w = wide.to_interleaved(r);
  for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(w[2 * i] | (w[2 * i + 1] << 8), int(i) * 257) << i;
  EXPECT_EQ(wide.convert(GRAY8).to_interleaved(r), bytes);
}

TEST(SurfaceConvert, EveryPixelFollowsConvertPixel) {
  struct Case {
    PixelFormat src, dst;
  } cases[] = {
      {RGB8, CMYK8},   {CMYKA16, RGBA8},  {LABAF, GRAYA16}, {RGBA8, RGBAF},   {GRAY8, GRAYA16},
      {RGBA16, LAB16}, {CMYK8, CMYKA16},  {DUOTONEF, CMYKA8}, {MULTIA16, INDEXED8}, {GRAYA8, BITMAP8},
  };
  const Rect rect{-3, -3, 303, 5};
  for (const auto& c : cases) {
    const Surface s = sample_surface(c.src);
    const Surface d = s.convert(c.dst);
    ASSERT_EQ(d.pixel_format, c.dst);
    ASSERT_EQ(d.tiles.size(), s.tiles.size());
    std::vector<float> in(c.src.channels()), out(c.dst.channels());
    std::vector<std::uint8_t> want(c.dst.bytes_per_pixel()), want_default(c.dst.bytes_per_pixel());
    raster::encode_pixel(c.dst, raster::convert_pixel(c.src, c.dst, s.default_pixel()), want_default);
    EXPECT_EQ(d.default_bytes, want_default);
    for (std::int32_t y = rect.y0; y < rect.y1; ++y)
      for (std::int32_t x = rect.x0; x < rect.x1; ++x) {
        s.read_pixel(x, y, in);
        raster::encode_pixel(c.dst, raster::convert_pixel(c.src, c.dst, in), want);
        ASSERT_EQ(d.to_interleaved(Rect{x, y, x + 1, y + 1}), want)
            << int(c.src.mode) << " to " << int(c.dst.mode) << " at " << x << "," << y;
      }
  }
}

TEST(SurfaceConvert, SharedTilesStayShared) {
  Surface s(RGBA8);
  s.fill_rect(Rect{0, 0, 1024, 1024}, std::vector<float>{0.2f, 0.4f, 0.6f, 1});
  ASSERT_EQ(s.tiles.size(), 16u);
  const Surface d = s.convert(CMYKA16);
  ASSERT_EQ(d.tiles.size(), 16u);
  const raster::Tile* first = d.tiles.begin()->second.get();
  for (const auto& [coord, tile] : d.tiles) EXPECT_EQ(tile.get(), first);
  EXPECT_NE(first, s.tiles.begin()->second.get());
}

TEST(SurfaceConvert, WithoutTilesOnlyTheDefaultChanges) {
  const Surface s = Surface::with_default(RGB8, std::vector<float>{1, 0, 0});
  const Surface d = s.convert(GRAY8);
  EXPECT_TRUE(d.tiles.empty());
  EXPECT_EQ(d.default_bytes, std::vector<std::uint8_t>{76});  // 0.299 x 255 + 0.5
}

TEST(SurfaceConvert, TilesEqualToTheNewDefaultRemain) {
  Surface s(RGBA8);
  s.fill_rect(Rect{0, 0, 256, 256}, std::vector<float>{0, 0, 0, 0});
  const Surface d = s.convert(GRAYA16);
  EXPECT_EQ(d.tiles.size(), 1u);
}

TEST(SurfaceConvert, SameFormatKeepsTheTiles) {
  const Surface s = sample_surface(CMYKA16);
  const Surface d = s.convert(CMYKA16);
  EXPECT_EQ(d, s);
  EXPECT_EQ(d.tiles.begin()->second, s.tiles.begin()->second);
  EXPECT_EQ(*s.try_convert(CMYKA16), s);
}

TEST(SurfaceConvert, TryConvertMatchesAndReportsFailedAllocations) {
  const Surface s = sample_surface(RGBA8);
  auto ok = s.try_convert(LAB16);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, s.convert(LAB16));
  {
    raster::testing::FailAllocations fail(0);
    EXPECT_EQ(s.try_convert(LAB16).error(), AllocationError::out_of_memory(4 * RGBA8.channels()));
  }
  {
    raster::testing::FailAllocations fail(1);
    EXPECT_EQ(s.try_convert(LAB16).error(), AllocationError::out_of_memory(raster::Tile::byte_size(LAB16)));
  }
}

}  // namespace
