#include <gtest/gtest.h>

#include <random>
#include <set>

#include "raster/surface.h"

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleType;
using geom::Rect;
using geom::TileCoord;
using raster::Surface;
using raster::TileRef;

constexpr PixelFormat GRAY8{ColorMode::Grayscale, SampleType::U8, false};
constexpr PixelFormat RGBA16{ColorMode::Rgb, SampleType::U16, true};

std::vector<float> v(std::initializer_list<float> l) { return std::vector<float>(l); }

// Reference: every pixel of `src` in `area` read back at its moved position.
void expect_moved(const Surface& src, const Surface& dst, std::int32_t dx, std::int32_t dy, const Rect& area) {
  EXPECT_EQ(dst.read_region(Rect{area.x0 + dx, area.y0 + dy, area.x1 + dx, area.y1 + dy}), src.read_region(area));
}

TEST(Translate, ZeroOffsetKeepsTilesMeetingBounds) {
  Surface s = Surface::new_(GRAY8);
  s.write_pixel(10, 10, v({1}));
  s.write_pixel(1000, 10, v({1}));
  Surface t = s.translated(0, 0, Rect{0, 0, 300, 300});
  ASSERT_EQ(t.tiles.size(), 1u);
  EXPECT_EQ(t.tiles.at(TileCoord{0, 0}), s.tiles.at(TileCoord{0, 0}));
}

TEST(Translate, WholeTileOffsetsRenameTiles) {
  Surface s = Surface::new_(GRAY8);
  s.write_pixel(3 * 256 + 1, 5 * 256 + 2, v({1}));
  s.tile_mut(TileCoord{-1, 0});  // a default-only tile is carried as it is
  const Rect bounds{-256, 0, 1024, 1536};
  Surface t = s.translated(256, -512, bounds);
  ASSERT_EQ(t.tiles.size(), 2u);
  EXPECT_EQ(t.tiles.at(TileCoord{4, 3}), s.tiles.at(TileCoord{3, 5}));
  EXPECT_EQ(t.tiles.at(TileCoord{0, -2}), s.tiles.at(TileCoord{-1, 0}));

  Surface u = s.translated(-256, 0, bounds);
  EXPECT_EQ(u.tiles.at(TileCoord{-2, 0}), s.tiles.at(TileCoord{-1, 0}));
}

TEST(Translate, EmptyBoundsGiveNoTiles) {
  Surface s = Surface::with_default(RGBA16, v({0.5f, 0.5f, 0.5f, 1}));
  s.write_pixel(0, 0, v({1, 1, 1, 1}));
  for (std::int32_t d : {0, 7, 256}) {
    Surface t = s.translated(d, d, Rect{});
    EXPECT_TRUE(t.tiles.empty());
    EXPECT_EQ(t.pixel_format, s.pixel_format);
    EXPECT_EQ(t.default_bytes, s.default_bytes);
  }
}

TEST(Translate, OnePixelAcrossTheTileCorner) {
  Surface s = Surface::new_(GRAY8);
  s.write_pixel(255, 255, v({1}));
  Surface t = s.translated(1, 1, Rect{255, 255, 256, 256});
  ASSERT_EQ(t.tiles.size(), 1u);
  const auto& tile = t.tiles.at(TileCoord{1, 1});
  EXPECT_EQ(tile->bytes.data()[0], 255);
  EXPECT_EQ(std::count(tile->bytes.data(), tile->bytes.data() + tile->bytes.size(), 0), 65535);
}

TEST(Translate, DefaultOnlyTilesVanish) {
  Surface s = Surface::with_default(GRAY8, v({0.5f}));
  s.tile_mut(TileCoord{0, 0});
  s.tile_mut(TileCoord{1, 0});
  EXPECT_TRUE(s.translated(1, 0, s.tile_bounds()).tiles.empty());
}

TEST(Translate, FlatFillsShareTheirSolidTile) {
  Surface s = Surface::new_(GRAY8);
  s.fill_rect(Rect{0, 0, 1024, 1024}, v({0.5f}));
  const TileRef solid = s.tiles.at(TileCoord{0, 0});

  Surface t = s.translated(10, 10, s.content_bounds());
  ASSERT_EQ(t.tiles.size(), 25u);
  int shared = 0;
  for (const auto& [c, tile] : t.tiles) {
    if (tile == solid) {
      ++shared;
      EXPECT_TRUE(c.x >= 1 && c.x <= 3 && c.y >= 1 && c.y <= 3);
    }
  }
  EXPECT_EQ(shared, 9);
  expect_moved(s, t, 10, 10, Rect{-20, -20, 1040, 1040});

  Surface u = s.translated(512, 0, s.content_bounds());
  ASSERT_EQ(u.tiles.size(), 16u);
  for (const auto& [c, tile] : u.tiles) EXPECT_EQ(tile, solid);
}

// Uniform tiles with the same pixel collapse to one listed tile; a uniform square of the default
// pixel lands as nothing.
TEST(Translate, DistinctUniformTilesWithEqualPixelsAreOne) {
  Surface s = Surface::with_default(GRAY8, v({0.25f}));
  s.fill_rect(Rect{0, 0, 512, 512}, v({0.5f}));
  s.fill_rect(Rect{512, 0, 1024, 512}, v({0.5f}));  // a second solid tile with the same pixel
  s.fill_rect(Rect{0, 512, 1024, 1024}, v({0.25f}));  // stored tiles equal to the default
  Surface t = s.translated(256 + 3, 256 + 3, Rect{0, 0, 1024, 1024});
  // Destination (2, 2) lands on source tiles of the first solid tile only, (3, 2) on both.
  ASSERT_TRUE(t.tiles.contains(TileCoord{2, 2}));
  EXPECT_EQ(t.tiles.at(TileCoord{2, 2}), t.tiles.at(TileCoord{3, 2}));
  EXPECT_EQ(t.tiles.at(TileCoord{2, 2}), s.tiles.at(TileCoord{0, 0}));
  EXPECT_FALSE(t.tiles.contains(TileCoord{2, 4}));  // lands inside the default-valued fill
  expect_moved(s, t, 259, 259, Rect{0, 0, 1024, 1024});
}

TEST(Translate, RandomContentMovesExactly) {
  std::mt19937 rng(11);
  Surface s = Surface::with_default(RGBA16, v({0.1f, 0.2f, 0.3f, 0.4f}));
  for (int i = 0; i < 300; ++i) {
    std::int32_t x = static_cast<std::int32_t>(rng() % 900) - 300, y = static_cast<std::int32_t>(rng() % 900) - 300;
    s.write_pixel(x, y, v({float(rng() % 65536) / 65535.0f, 0.5f, 0.25f, 1}));
  }
  s.fill_rect(Rect{-200, 100, 300, 500}, v({0.9f, 0.8f, 0.7f, 1}));
  const Rect bounds = s.content_bounds();
  for (auto [dx, dy] : {std::pair{1, 0}, std::pair{-300, 77}, std::pair{255, -257}, std::pair{0, -512}}) {
    Surface t = s.translated(dx, dy, bounds);
    expect_moved(s, t, dx, dy, Rect{bounds.x0 - 5, bounds.y0 - 5, bounds.x1 + 5, bounds.y1 + 5});
    // Nothing outside the moved bounds differs from the default, and no stored tile is default-only.
    EXPECT_EQ(t.content_bounds(), (Rect{bounds.x0 + dx, bounds.y0 + dy, bounds.x1 + dx, bounds.y1 + dy}));
    Surface pruned = t;
    pruned.prune();
    EXPECT_EQ(pruned.tiles.size(), t.tiles.size());
  }
}

TEST(Translate, SaturatesAtThePlaneEdge) {
  Surface s = Surface::new_(GRAY8);
  s.write_pixel(0, 0, v({1}));
  s.write_pixel(10, 0, v({1}));
  Surface t = s.translated(INT32_MAX - 5, 0, s.content_bounds());
  std::vector<float> row(5);
  t.read_pixel(INT32_MAX - 5, 0, row);
  EXPECT_EQ(row[0], 1.0f);
  for (const auto& [c, tile] : t.tiles) EXPECT_EQ(c.x, INT32_MAX >> 8);
  // Whole tiles pushed off the 32-bit plane are dropped rather than given wrapped rectangles.
  Surface w = s.translated(-(1 << 30), 0, s.tile_bounds());
  w = w.translated(-(1 << 30), 0, w.tile_bounds());
  EXPECT_EQ(w.tiles.size(), 1u);
  EXPECT_EQ(w.tiles.begin()->first, (TileCoord{INT32_MIN >> 8, 0}));
  Surface gone = w.translated(-(1 << 30), 0, w.tile_bounds());
  EXPECT_TRUE(gone.tiles.empty());
}

}  // namespace
