#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "raster/internal.h"
#include "raster/surface.h"

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleType;
using geom::Rect;
using geom::TileCoord;
using raster::AllocationError;
using raster::Surface;
using raster::TileRef;
using raster::TileWeak;

constexpr PixelFormat RGBA8{ColorMode::Rgb, SampleType::U8, true};
constexpr PixelFormat RGBA16{ColorMode::Rgb, SampleType::U16, true};
constexpr PixelFormat RGBAF{ColorMode::Rgb, SampleType::F32, true};
constexpr PixelFormat GRAY8{ColorMode::Grayscale, SampleType::U8, false};
constexpr PixelFormat CMYKAF{ColorMode::Cmyk, SampleType::F32, true};
constexpr PixelFormat LAB16{ColorMode::Lab, SampleType::U16, false};

std::vector<float> v(std::initializer_list<float> l) { return std::vector<float>(l); }

// Values whose encodings are exact in every sample type, so that a read after a write gives them back.
std::vector<float> pattern(const PixelFormat& f, const Rect& r) {
  std::vector<float> out(f.channels() * static_cast<std::size_t>(r.area()));
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>((i * 37) % 256) / 255.0f;
  if (f.sample == SampleType::U16)
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>((i * 37) % 65536) / 65535.0f;
  return out;
}

TEST(Region, WriteThenReadRoundTripsInEveryFormat) {
  const PixelFormat formats[] = {RGBA8, RGBA16, RGBAF, GRAY8, CMYKAF, LAB16};
  const Rect rects[] = {Rect{-10, -10, 10, 10}, Rect{250, 3, 530, 260}, Rect{0, 0, 256, 256}, Rect{-300, 7, -299, 8}};
  for (const auto& f : formats)
    for (const auto& r : rects) {
      Surface s = Surface::with_default(f, v({0.25f, 0.5f, 0.75f, 1.0f, 0.0f}));
      auto values = pattern(f, r);
      s.write_region(r, values);
      EXPECT_EQ(s.read_region(r), values) << int(f.mode) << " " << int(f.sample);
      EXPECT_EQ(s.tiles.size(), r.tile_count());
    }
}

TEST(Region, ReadsDefaultWhereNoTileAndNeverCreatesTiles) {
  Surface s = Surface::with_default(RGBA16, v({0.25f, 0.5f, 0.75f, 1.0f}));
  s.write_pixel(257, 0, v({1, 1, 1, 1}));
  const std::vector<float> d = s.default_pixel();
  std::vector<float> expected;
  for (int x = 254; x < 259; ++x) {
    if (x == 257) expected.insert(expected.end(), {1, 1, 1, 1});
    else expected.insert(expected.end(), d.begin(), d.end());
  }
  EXPECT_EQ(s.read_region(Rect{254, 0, 259, 1}), expected);
  std::vector<float> all_default;
  for (int x = 0; x < 5; ++x) all_default.insert(all_default.end(), d.begin(), d.end());
  EXPECT_EQ(s.read_region(Rect{254, 1000, 259, 1001}), all_default);
  EXPECT_EQ(s.tiles.size(), 1u);
  EXPECT_EQ(Surface::new_(RGBA8).read_region(Rect{0, 0, 3, 2}), std::vector<float>(24, 0.0f));
  EXPECT_TRUE(Surface::new_(RGBA8).read_region(Rect{5, 5, 5, 10}).empty());
}

TEST(Region, ReadRegionIntoKeepsStorage) {
  Surface s = Surface::new_(GRAY8);
  std::vector<float> buf(1000, 7.0f);
  const float* storage = buf.data();
  s.read_region_into(Rect{0, 0, 10, 10}, buf);
  EXPECT_EQ(buf.size(), 100u);
  EXPECT_EQ(buf.data(), storage);
  EXPECT_EQ(buf, std::vector<float>(100, 0.0f));
}

TEST(Region, EncodingOfSamples) {
  struct Case {
    PixelFormat format;
    float value;
    std::vector<std::uint8_t> bytes;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {GRAY8, 0.5f, {128}},  {GRAY8, 1.2f, {255}},        {GRAY8, -0.1f, {0}},
      {GRAY8, nan, {0}},     {PixelFormat{ColorMode::Grayscale, SampleType::U16, false}, 0.5f, {0x00, 0x80}},
      {PixelFormat{ColorMode::Grayscale, SampleType::F32, false}, 2.0f, {0, 0, 0, 0x40}},
  };
  for (const Case& c : cases) {
    Surface s = Surface::new_(c.format);
    s.write_region(Rect{1, 1, 2, 2}, std::vector<float>{c.value});
    EXPECT_EQ(s.to_interleaved(Rect{1, 1, 2, 2}), c.bytes) << c.value;
  }
  Surface f = Surface::new_(PixelFormat{ColorMode::Grayscale, SampleType::F32, false});
  f.write_pixel(0, 0, v({2.0f}));
  EXPECT_EQ(f.sample_channel(0, 0), 2.0f);
}

// The vectorised span encoders must match the scalar rule bit for bit, specials included.
TEST(Region, SpanEncodersMatchTheScalarRule) {
  std::vector<float> values = {0.0f, -0.0f, 1.0f, 0.5f, 0.498f, -0.2f, 1.7f,
                               std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::denorm_min(), std::nextafter(1.0f, 2.0f),
                               std::nextafter(1.0f, 0.0f), 127.5f / 255.0f, 32767.5f / 65535.0f};
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-0.5f, 1.5f);
  for (int i = 0; i < 100000; ++i) values.push_back(dist(rng));
  for (std::uint32_t bits = 0x3f7f0000; bits < 0x3f810000; bits += 7) values.push_back(std::bit_cast<float>(bits));
  std::vector<std::uint8_t> u8(values.size()), u16(values.size() * 2);
  raster::detail::encode_u8_span(values.data(), u8.data(), values.size());
  raster::detail::encode_u16_span(values.data(), u16.data(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(u8[i], color::encode_u8(values[i])) << values[i];
    ASSERT_EQ(u16[2 * i] | (u16[2 * i + 1] << 8), color::encode_u16(values[i])) << values[i];
  }
  // One value at a time goes through the scalar tail of the loops.
  for (std::size_t i = 0; i < 16; ++i) {
    std::uint8_t one8, one16[2];
    raster::detail::encode_u8_span(&values[i], &one8, 1);
    raster::detail::encode_u16_span(&values[i], one16, 1);
    EXPECT_EQ(one8, color::encode_u8(values[i])) << values[i];
    EXPECT_EQ(one16[0] | (one16[1] << 8), color::encode_u16(values[i])) << values[i];
  }
}

TEST(Region, WriteCreatesTilesEvenForTheDefaultColour) {
  Surface s = Surface::new_(RGBA8);
  s.write_region(Rect{0, 0, 1, 1}, v({0, 0, 0, 0}));
  EXPECT_EQ(s.tiles.size(), 1u);
  s.prune();
  EXPECT_TRUE(s.tiles.empty());
  s.write_pixel(-1, -1, {});
  ASSERT_EQ(s.tiles.size(), 1u);
  EXPECT_EQ(s.tiles.begin()->first, (TileCoord{-1, -1}));
  s.write_region(Rect{3, 3, 3, 3}, {});
  EXPECT_EQ(s.tiles.size(), 1u);
}

TEST(Region, WritesNeverReachAnotherHolder) {
  Surface a = Surface::new_(GRAY8);
  a.fill_rect(Rect{0, 0, 512, 256}, v({0.5f}));
  Surface b = a;
  TileWeak watch(b.tiles.at(TileCoord{1, 0}));
  b.write_region(Rect{250, 0, 260, 1}, std::vector<float>(10, 1.0f));
  EXPECT_EQ(a.read_region(Rect{250, 0, 260, 1}), std::vector<float>(10, 128 / 255.0f));
  EXPECT_EQ(b.read_region(Rect{250, 0, 260, 1}), std::vector<float>(10, 1.0f));
  EXPECT_EQ(a.tiles.at(TileCoord{0, 0}), a.tiles.at(TileCoord{1, 0}));
  EXPECT_EQ(watch.lock(), a.tiles.at(TileCoord{1, 0}));
}

// Whole-tile writes replace missing or shared tiles by fresh buffers that are written in full.
TEST(Region, WholeTileWritesLeaveOtherHoldersAlone) {
  for (bool fallible : {false, true}) {
    Surface a = Surface::with_default(RGBA16, v({0.5f, 0.5f, 0.5f, 0.5f}));
    a.fill_rect(Rect{0, 0, 512, 256}, v({0, 1, 0, 1}));
    Surface b = a;
    const Rect r{0, 0, 768, 256};  // shared, shared, missing
    const std::vector<float> values = pattern(RGBA16, r);
    if (fallible) ASSERT_TRUE(b.try_write_region(r, values));
    else b.write_region(r, values);
    EXPECT_EQ(b.read_region(r), values);
    EXPECT_EQ(a.read_region(Rect{0, 0, 1, 1}), v({0, 1, 0, 1}));
    EXPECT_EQ(a.tiles.at(TileCoord{0, 0}), a.tiles.at(TileCoord{1, 0}));
    EXPECT_EQ(a.tiles.at(TileCoord{0, 0}).use_count(), 2u);
  }
}

TEST(Region, PixelReadAndWrite) {
  Surface s = Surface::with_default(RGBA8, v({0, 0, 0, 1}));
  s.write_pixel(-1, -1, v({1.0f, 0.5f}));
  const auto& tile = s.tiles.at(TileCoord{-1, -1});
  EXPECT_EQ(tile->bytes.data()[65535 * 4], 255);
  EXPECT_EQ(tile->bytes.data()[65535 * 4 + 1], 128);
  EXPECT_EQ(tile->bytes.data()[65535 * 4 + 3], 255);  // kept from the default pixel

  std::vector<float> shorter(2, -1.0f);
  s.read_pixel(-1, -1, shorter);
  EXPECT_EQ(shorter, v({1.0f, 128 / 255.0f}));
  std::vector<float> longer(6, -1.0f);
  s.read_pixel(-1, -1, longer);
  EXPECT_EQ(longer, v({1.0f, 128 / 255.0f, 0, 1, -1, -1}));
  s.read_pixel(5000, 5000, longer);
  EXPECT_EQ(longer, v({0, 0, 0, 1, -1, -1}));
}

TEST(Region, FillRectSharesOneSolidTileForCoveredTiles) {
  Surface s = Surface::new_(RGBA8);
  s.tile_mut(TileCoord{1, 1})[0] = 9;
  s.fill_rect(Rect{0, 0, 1024, 1024}, v({1, 0, 0, 1, 42}));
  ASSERT_EQ(s.tiles.size(), 16u);
  for (const auto& [c, t] : s.tiles) EXPECT_EQ(t, s.tiles.begin()->second);
  EXPECT_EQ(s.tiles.begin()->second.use_count(), 16u);

  s.fill_rect(Rect{100, 100, 300, 101}, v({0, 1, 0, 1}));
  EXPECT_EQ(s.read_region(Rect{99, 100, 101, 101}), v({1, 0, 0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(s.read_region(Rect{299, 100, 301, 101}), v({0, 1, 0, 1, 1, 0, 0, 1}));
  EXPECT_EQ(s.read_region(Rect{150, 101, 151, 102}), v({1, 0, 0, 1}));
  EXPECT_NE(s.tiles.at(TileCoord{0, 0}), s.tiles.at(TileCoord{0, 1}));
  EXPECT_EQ(s.tiles.at(TileCoord{2, 2}), s.tiles.at(TileCoord{0, 1}));

  Surface d = Surface::new_(RGBA8);
  d.fill_rect(Rect{0, 0, 256, 256}, v({0, 0, 0, 0}));  // the default colour still stores tiles
  EXPECT_EQ(d.tiles.size(), 1u);
}

TEST(Region, FillRectWithOddPixelWidths) {
  const PixelFormat formats[] = {PixelFormat{ColorMode::Rgb, SampleType::U8, false}, LAB16, CMYKAF,
                                 PixelFormat{ColorMode::Rgb, SampleType::F32, false}};
  for (const auto& f : formats) {
    Surface s = Surface::new_(f);
    const std::vector<float> colour = v({0.2f, 0.4f, 0.6f, 0.8f, 1.0f});
    const Rect r{-3, 5, 260, 9};
    s.fill_rect(r, colour);
    std::vector<float> one(colour.begin(), colour.begin() + static_cast<std::ptrdiff_t>(f.channels()));
    std::vector<std::uint8_t> enc(f.bytes_per_pixel());
    raster::encode_pixel(f, one, enc);
    auto bytes = s.to_interleaved(r);
    for (std::size_t p = 0; p < bytes.size() / enc.size(); ++p)
      ASSERT_TRUE(std::equal(enc.begin(), enc.end(), bytes.begin() + static_cast<std::ptrdiff_t>(p * enc.size())));
    auto outside = s.to_interleaved(Rect{-4, 5, -3, 6});
    EXPECT_EQ(outside, std::vector<std::uint8_t>(enc.size(), 0));
  }
}

// The tiles at the top end of the plane have rectangles clamped to 255 pixels; a fill covering such a
// rectangle must not reach the pixels at 2147483647, which no rectangle holds.
TEST(Region, FillRectAtThePlaneEndPaintsOnlyItsRectangle) {
  constexpr std::int32_t kMax = INT32_MAX;
  struct Case {
    Rect fill;
    std::int32_t x, y;  // a pixel just outside the fill
  };
  const Case cases[] = {
      {Rect{kMax - 255, 0, kMax, 256}, kMax, 0},            // last tile column
      {Rect{0, kMax - 255, 256, kMax}, 0, kMax},            // last tile row
      {Rect{kMax - 255, kMax - 255, kMax, kMax}, kMax, kMax},  // the corner tile
      {Rect{kMax - 1000, -300, kMax, 300}, kMax, -1},       // wider, across tile rows
  };
  for (const auto& c : cases) {
    Surface s = Surface::new_(GRAY8);
    s.fill_rect(c.fill, v({1}));
    std::vector<float> px(1, -1.0f);
    s.read_pixel(c.x, c.y, px);
    EXPECT_EQ(px[0], 0.0f) << c.x << ", " << c.y;
    s.read_pixel(c.fill.x1 - 1, c.fill.y1 - 1, px);
    EXPECT_EQ(px[0], 1.0f);
    EXPECT_EQ(s.content_bounds(), c.fill);
  }
}

TEST(Region, InterleavedRoundTrip) {
  const PixelFormat formats[] = {RGBA8, RGBA16, CMYKAF};
  for (const auto& f : formats) {
    Surface s = Surface::new_(f);
    const Rect r{-20, 250, 300, 262};
    s.write_region(r, pattern(f, r));
    auto bytes = s.to_interleaved(r);
    ASSERT_EQ(bytes.size(), f.bytes_per_pixel() * static_cast<std::size_t>(r.area()));
    Surface t = Surface::from_interleaved(f, r, bytes);
    EXPECT_EQ(t.to_interleaved(r), bytes);
    EXPECT_EQ(t.read_region(r), s.read_region(r));
    EXPECT_EQ(t, s);
  }
  Surface withdef = Surface::with_default(GRAY8, v({0.5f}));
  EXPECT_EQ(withdef.to_interleaved(Rect{0, 0, 2, 1}), (std::vector<std::uint8_t>{128, 128}));
}

TEST(Region, SampleRowStrided) {
  Surface s = Surface::with_default(RGBA8, v({0.0f, 0.0f, 1.0f, 1.0f}));
  for (int x = 0; x < 600; ++x) s.write_pixel(x, 3, v({x / 1000.0f, 0.5f, 0.0f, 0.0f}));
  struct Case {
    std::int32_t start, step;
    std::size_t channel;
    std::vector<int> xs;  // expected pixel x of each entry (channel 0); -1 for a default sample
  };
  const Case cases[] = {
      {200, 100, 0, {200, 300, 400}},
      {10, 0, 0, {10, 11, 12}},
      {10, -3, 0, {10, 11, 12}},
      {595, 2, 0, {595, 597, 599, -1}},
  };
  for (const Case& c : cases) {
    std::vector<float> out(c.xs.size(), -7.0f);
    s.sample_row_strided(3, c.start, c.step, c.channel, out);
    for (std::size_t i = 0; i < c.xs.size(); ++i) {
      float expected = c.xs[i] < 0 ? 0.0f : color::encode_u8(c.xs[i] / 1000.0f) / 255.0f;
      EXPECT_EQ(out[i], expected) << c.start << " " << i;
    }
  }
  std::vector<float> blue(3);
  s.sample_row_strided(3, 1000, 1, 2, blue);  // no tile: the default's channel 2
  EXPECT_EQ(blue, v({1, 1, 1}));
  s.sample_row_strided(3, 0, 1, 1, blue);
  EXPECT_EQ(blue, v({128 / 255.0f, 128 / 255.0f, 128 / 255.0f}));
}

TEST(Region, SampleRowStridedSurvivesExtremePositions) {
  Surface s = Surface::new_(GRAY8);
  s.write_pixel(INT32_MAX, 0, v({1}));
  s.write_pixel(INT32_MIN, 0, v({1}));
  std::vector<float> out(4, -1);
  s.sample_row_strided(0, INT32_MAX, INT32_MAX, 0, out);  // x wraps in 32-bit arithmetic
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], 0.0f);  // INT32_MAX + INT32_MAX wraps to -2
  s.sample_row_strided(0, INT32_MAX, 1, 0, out);
  EXPECT_EQ(out, v({1, 1, 0, 0}));  // then INT32_MIN, INT32_MIN + 1, ...
}

TEST(Region, SampleChannel) {
  Surface s = Surface::with_default(GRAY8, v({0.5f}));
  EXPECT_EQ(s.sample_channel(7, 7), 128 / 255.0f);
  s.write_pixel(7, 7, v({1}));
  EXPECT_EQ(s.sample_channel(7, 7), 1.0f);
  EXPECT_EQ(s.sample_channel(8, 7), 128 / 255.0f);
}

TEST(Region, TryReadRegion) {
  Surface s = Surface::new_(RGBA8);
  auto ok = s.try_read_region(Rect{0, 0, 4, 4});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), 64u);
  // The whole plane overflows 64 bits; 4 x 2^31 x 2^29 = 2^62 floats reaches the limit, one column
  // fewer stays below it and fails only to allocate.
  EXPECT_EQ(s.try_read_region(Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}).error(), AllocationError::too_large());
  EXPECT_EQ(s.try_read_region(Rect{0, 0, INT32_MAX, 1 << 29}).error(), AllocationError::out_of_memory(
                                                                          std::uint64_t(4) * INT32_MAX * (1u << 29) * 4));
  EXPECT_EQ(s.try_read_region(Rect{INT32_MIN, 0, 0, 1 << 29}).error(), AllocationError::too_large());
  raster::testing::FailAllocations fail;
  EXPECT_EQ(s.try_read_region(Rect{0, 0, 10, 10}).error(), AllocationError::out_of_memory(1600));
}

TEST(Region, TryWriteRegionRefusesWrongCountsWithTheirOwnError) {
  Surface s = Surface::new_(RGBA8);
  auto r = s.try_write_region(Rect{0, 0, 2, 2}, std::vector<float>(15));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), AllocationError::length_mismatch());
  EXPECT_NE(r.error().text(), AllocationError::too_large().text());
  EXPECT_TRUE(s.tiles.empty());
  // A product that overflows 64 bits is too large; it cannot wrap round to the given count.
  Surface c = Surface::new_(CMYKAF);
  EXPECT_EQ(c.try_write_region(Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {}).error(),
            AllocationError::too_large());
  ASSERT_TRUE(s.try_write_region(Rect{0, 0, 2, 2}, std::vector<float>(16, 1.0f)));
  EXPECT_EQ(s.read_region(Rect{0, 0, 2, 2}), std::vector<float>(16, 1.0f));
}

// A failing allocation anywhere in the walk leaves no tile written, created or unshared.
TEST(Region, TryWriteRegionIsAllOrNothing) {
  Surface s = Surface::new_(GRAY8);
  s.fill_rect(Rect{0, 0, 512, 256}, v({0.5f}));  // tiles (0,0) and (1,0) share one solid tile
  s.write_pixel(0, 300, v({0.25f}));            // tile (0,1) is the surface's own
  const Surface snapshot = s;
  const Rect r{200, 200, 600, 400};  // tiles (0..2, 0..1): 3 stored, 3 missing
  const std::vector<float> values(400 * 200, 1.0f);
  for (std::size_t allow = 0; allow < 6; ++allow) {  // three copies (the snapshot shares every tile), three new
    raster::testing::FailAllocations fail(allow);
    auto res = s.try_write_region(r, values);
    ASSERT_FALSE(res) << allow;
    EXPECT_TRUE(std::holds_alternative<AllocationError::OutOfMemory>(res.error().kind));
    EXPECT_EQ(s.tiles.size(), 3u);
    for (const auto& [c, t] : s.tiles) EXPECT_EQ(t, snapshot.tiles.at(c));  // same tiles, nothing unshared
  }
  EXPECT_EQ(s, snapshot);
  ASSERT_TRUE(s.try_write_region(r, values));
  EXPECT_EQ(s.tiles.size(), 6u);
  EXPECT_EQ(s.read_region(Rect{199, 200, 201, 201}), v({128 / 255.0f, 1.0f}));
  EXPECT_EQ(snapshot.read_region(Rect{199, 200, 201, 201}), v({128 / 255.0f, 128 / 255.0f}));
}

TEST(RegionDeathTest, LengthContractsAbort) {
  Surface s = Surface::new_(RGBA8);
  EXPECT_DEATH(s.write_region(Rect{0, 0, 2, 2}, std::vector<float>(15)), "region data length mismatch");
  EXPECT_DEATH(s.write_region(Rect{0, 0, 0, 0}, std::vector<float>(1)), "region data length mismatch");
  EXPECT_DEATH(s.write_interleaved(Rect{0, 0, 2, 2}, std::vector<std::uint8_t>(17)), "interleaved length mismatch");
  EXPECT_DEATH(Surface::from_interleaved(RGBA8, Rect{0, 0, 1, 1}, std::vector<std::uint8_t>(3)),
               "interleaved length mismatch");
  // 20 x 2^32 x 2^32 bytes wraps to 0 in 64 bits; the count must not be mistaken for a match.
  Surface c = Surface::new_(CMYKAF);
  EXPECT_DEATH(c.write_interleaved(Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {}), "interleaved length mismatch");
  EXPECT_DEATH(c.write_region(Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {}), "region data length mismatch");
}

TEST(RegionDeathTest, OtherContractsAbort) {
  Surface s = Surface::new_(RGBA8);
  std::vector<float> out(2);
  EXPECT_DEATH(s.fill_rect(Rect{0, 0, 1, 1}, v({1, 1, 1})), "fewer values");
  EXPECT_DEATH(s.sample_row_strided(0, 0, 1, 4, out), "channel index");
  EXPECT_DEATH(s.read_region(Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}), "too large");
  EXPECT_DEATH(s.to_interleaved(Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}), "too large");
}

}  // namespace
