#include "doc/mask.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <vector>

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleType;

TEST(DocLayerMask, RevealAndHideAllCoverThePlane) {
  auto reveal = doc::LayerMask::reveal_all();
  auto hide = doc::LayerMask::hide_all();
  EXPECT_EQ(reveal.surface.pixel_format, (PixelFormat{ColorMode::Grayscale, SampleType::U8, false}));
  EXPECT_EQ(reveal.surface.default_bytes, std::vector<std::uint8_t>{255});
  EXPECT_EQ(hide.surface.default_bytes, std::vector<std::uint8_t>{0});
  EXPECT_TRUE(reveal.surface.tiles.empty());
  EXPECT_TRUE(reveal.enabled && reveal.linked);
  EXPECT_EQ(reveal.density, 1.0f);
  EXPECT_EQ(reveal.feather, 0.0f);
  for (auto [x, y] : {std::pair{0, 0}, {-1, -1}, {1000000, 1000000}, {INT32_MIN, INT32_MAX}}) {
    EXPECT_EQ(reveal.value(x, y), 1.0f);
    EXPECT_EQ(hide.value(x, y), 0.0f);
  }
  std::vector<float> out{7, 7};
  hide.values_into({-3, -3, 2, 1}, out);
  EXPECT_EQ(out, std::vector<float>(20, 0.0f));
}

TEST(DocLayerMask, DensityWeakensTheMask) {
  struct Case {
    float density;
    float expect;
  };
  for (auto c : {Case{0.5f, 0.5f}, Case{0.0f, 1.0f}, Case{1.0f, 0.0f}}) {
    auto m = doc::LayerMask::hide_all();
    m.density = c.density;
    EXPECT_EQ(m.value(10, -10), c.expect) << c.density;
    std::vector<float> out;
    m.values_into({0, 0, 3, 2}, out);
    EXPECT_EQ(out, std::vector<float>(6, c.expect)) << c.density;
  }
}

TEST(DocLayerMask, DisabledMaskReadsOne) {
  auto m = doc::LayerMask::hide_all();
  m.surface.fill_rect({0, 0, 10, 10}, std::array<float, 1>{0.25f});
  m.density = 0.3f;
  m.enabled = false;
  EXPECT_EQ(m.value(2, 2), 1.0f);
  std::vector<float> out;
  m.values_into({0, 0, 3, 2}, out);
  EXPECT_EQ(out, std::vector<float>(6, 1.0f));
}

TEST(DocLayerMask, EmptyRectanglesGiveEmptyLists) {
  for (bool enabled : {true, false}) {
    auto m = doc::LayerMask::reveal_all();
    m.enabled = enabled;
    std::vector<float> out{1, 2, 3};
    for (geom::Rect r : {geom::Rect{5, 0, 5, 4}, geom::Rect{5, 0, 2, 4}, geom::Rect{0, 3, 4, -3}}) {
      m.values_into(r, out);
      EXPECT_TRUE(out.empty()) << enabled;
    }
  }
}

TEST(DocLayerMask, ARectangleNoListCanHoldStopsTheProgramEnabledOrNot) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 2^32 - 1 pixels a side: the count overflows a signed 64-bit product.
  const geom::Rect plane{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  for (bool enabled : {true, false}) {
    auto m = doc::LayerMask::reveal_all();
    m.enabled = enabled;
    std::vector<float> out;
    EXPECT_DEATH(m.values_into(plane, out), "requested surface allocation is too large") << enabled;
  }
}

TEST(DocLayerMask, NegativeCoordinatesReadTheirOwnTiles) {
  auto m = doc::LayerMask::hide_all();
  m.surface.write_pixel(-1, 0, std::array<float, 1>{1.0f});
  ASSERT_EQ(m.surface.tiles.count(geom::TileCoord{-1, 0}), 1u);
  EXPECT_EQ(m.value(-1, 0), 1.0f);
  EXPECT_EQ(m.value(255, 0), 0.0f);
  EXPECT_EQ(m.value(-2, 0), 0.0f);
  EXPECT_EQ(m.value(-1, -1), 0.0f);
  std::vector<float> out;
  m.values_into({-2, 0, 1, 1}, out);
  EXPECT_EQ(out, (std::vector<float>{0, 1, 0}));
}

TEST(DocLayerMask, OnlyTheFirstSampleOfAPixelCounts) {
  struct Case {
    PixelFormat format;
    std::vector<float> pixel;
  };
  const Case cases[] = {
      {{ColorMode::Grayscale, SampleType::U8, true}, {0.6f, 0.2f}},
      {{ColorMode::Rgb, SampleType::U16, false}, {0.6f, 0.2f, 0.9f}},
      {{ColorMode::Rgb, SampleType::F32, true}, {0.6f, 0.2f, 0.9f, 0.1f}},
  };
  for (const auto& c : cases) {
    doc::LayerMask m;
    m.surface = raster::Surface::new_(c.format);
    m.surface.fill_rect({0, 0, 2, 1}, c.pixel);
    const float stored = m.surface.sample_channel(0, 0);
    std::vector<float> out;
    m.values_into({0, 0, 3, 1}, out);
    EXPECT_EQ(out, (std::vector<float>{stored, stored, 0.0f}));
    EXPECT_EQ(m.value(1, 0), 1.0f - 1.0f * (1.0f - stored));
    EXPECT_EQ(m.value(2, 0), 0.0f);
  }
}

TEST(DocLayerMask, FullDensityReturnsStoredValuesExactly) {
  doc::LayerMask m;
  m.surface = raster::Surface::new_({ColorMode::Grayscale, SampleType::F32, false});
  const float v = 0.1f;  // 1 - (1 - 0.1) is not 0.1 in floats
  ASSERT_NE(1.0f - (1.0f - v), v);
  m.surface.fill_rect({0, 0, 1, 1}, std::array<float, 1>{v});
  std::vector<float> out;
  m.values_into({0, 0, 1, 1}, out);
  EXPECT_EQ(out, std::vector<float>{v});
  EXPECT_EQ(m.value(0, 0), 1.0f - (1.0f - v));
  m.density = std::nanf("");
  m.values_into({0, 0, 1, 1}, out);
  EXPECT_EQ(out, std::vector<float>{v});
}

TEST(DocLayerMask, EqualityComparesEveryField) {
  const auto base = doc::LayerMask::reveal_all();
  EXPECT_EQ(base, doc::LayerMask::reveal_all());
  auto m = base;
  m.feather = 1;
  EXPECT_NE(m, base);
  m = base;
  m.linked = false;
  EXPECT_NE(m, base);
  m = base;
  m.density = std::nanf("");
  EXPECT_NE(m, m);
  m = base;
  m.surface.write_pixel(0, 0, std::array<float, 1>{1.0f});  // same value as the default, but a tile
  EXPECT_NE(m, base);
}

TEST(DocAlphaChannel, CopyAndEquality) {
  doc::AlphaChannel a;
  a.name = "Alpha 1";
  a.surface = raster::Surface::new_({ColorMode::Grayscale, SampleType::U8, false});
  a.surface.fill_rect({0, 0, 300, 10}, std::array<float, 1>{0.5f});
  a.color = color::Color::rgb(1, 0, 0);
  a.opacity = 0.5f;
  a.spot = std::pair{color::Color::rgb(0, 1, 0), 0.25f};

  doc::AlphaChannel copy = a;
  EXPECT_EQ(copy, a);
  EXPECT_EQ(copy.surface.tiles.begin()->second.get(), a.surface.tiles.begin()->second.get());
  copy.surface.write_pixel(0, 0, std::array<float, 1>{1.0f});
  EXPECT_NE(copy, a);
  EXPECT_EQ(a.surface.sample_channel(0, 0), 128.0f / 255.0f);

  auto b = a;
  b.color.c[3] = 1;  // a slot RGB does not use still counts
  EXPECT_NE(b, a);
  b = a;
  b.spot->second = 0.5f;
  EXPECT_NE(b, a);
  b = a;
  b.indicates = doc::ColorIndicates::selectedAreas;
  EXPECT_NE(b, a);
  b = a;
  b.name = "Alpha 2";
  EXPECT_NE(b, a);
  b = a;
  b.spot.reset();
  EXPECT_NE(b, a);
  b = a;
  b.spot->first.alpha = 0.5f;
  EXPECT_NE(b, a);
  b = a;
  b.opacity = -0.0f;
  a.opacity = 0.0f;
  EXPECT_EQ(b, a);
}

}  // namespace
