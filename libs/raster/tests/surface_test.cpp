#include "raster/surface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <thread>
#include <utility>

#include "base/pool.h"

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleType;
using geom::Rect;
using geom::TileCoord;
using raster::AllocationError;
using raster::Surface;
using raster::Tile;
using raster::TileEntry;
using raster::TileRef;
using raster::TileWeak;

constexpr PixelFormat RGBA8{ColorMode::Rgb, SampleType::U8, true};
constexpr PixelFormat RGB8{ColorMode::Rgb, SampleType::U8, false};
constexpr PixelFormat GRAY8{ColorMode::Grayscale, SampleType::U8, false};
constexpr PixelFormat GRAYF{ColorMode::Grayscale, SampleType::F32, false};

std::vector<float> v(std::initializer_list<float> l) { return std::vector<float>(l); }

TEST(EncodePixel, WritesOnlyTheGivenSamplesOfTheFormat) {
  std::vector<std::uint8_t> out{9, 9, 9, 9};
  raster::encode_pixel(RGB8, v({1.0f, 0.0f, 0.5f, 0.7f}), out);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{255, 0, 128, 9}));
  out = {9, 9, 9, 9};
  raster::encode_pixel(RGB8, v({0.2f}), out);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{51, 9, 9, 9}));
}

TEST(EncodePixelDeathTest, ShortBufferAborts) {
  std::vector<std::uint8_t> out(2);
  EXPECT_DEATH(raster::encode_pixel(RGB8, v({1, 1, 1}), out), "");
}

TEST(Surface, NewHasZeroDefaultAndNoTiles) {
  Surface s = Surface::new_(RGBA8);
  EXPECT_EQ(s.default_bytes, (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_TRUE(s.tiles.empty());
  EXPECT_EQ(s.content_bounds(), Rect{});
  EXPECT_EQ(s.tile_bounds(), Rect{});
}

TEST(Surface, WithDefaultEncodesAndDecodes) {
  Surface s = Surface::with_default(GRAY8, v({1.0f}));
  EXPECT_EQ(s.default_bytes, (std::vector<std::uint8_t>{255}));
  EXPECT_EQ(s.default_pixel(), v({1.0f}));
  Surface partial = Surface::with_default(PixelFormat{ColorMode::Rgb, SampleType::U16, true}, v({1.0f}));
  EXPECT_EQ(partial.default_bytes, (std::vector<std::uint8_t>{255, 255, 0, 0, 0, 0, 0, 0}));
}

TEST(Surface, TileMutCreatesADefaultTileThatPruneRemoves) {
  Surface s = Surface::with_default(RGBA8, v({0.2f, 0.4f, 0.6f, 1}));
  auto bytes = s.tile_mut(TileCoord{-1, -1});
  ASSERT_EQ(bytes.size(), 262144u);
  EXPECT_TRUE(std::equal(s.default_bytes.begin(), s.default_bytes.end(), bytes.data() + 4 * 1000));
  EXPECT_EQ(s.tiles.size(), 1u);
  EXPECT_EQ(s.tile_bounds(), (Rect{-256, -256, 0, 0}));
  EXPECT_EQ(s.content_bounds(), Rect{});
  s.prune();
  EXPECT_TRUE(s.tiles.empty());
}

TEST(Surface, CopySharesTilesAndWritesStayPrivate) {
  Surface a = Surface::new_(GRAY8);
  for (int i = 0; i < 4; ++i) a.tile_mut(TileCoord{i, 0})[0] = static_cast<std::uint8_t>(i + 1);
  Surface b = a;
  EXPECT_EQ(a, b);
  for (const auto& [c, t] : a.tiles) EXPECT_EQ(t, b.tiles.at(c)) << c.x;
  b.tile_mut(TileCoord{2, 0})[0] = 99;
  EXPECT_EQ(a.tiles.at(TileCoord{2, 0})->bytes.data()[0], 3);
  EXPECT_EQ(b.tiles.at(TileCoord{2, 0})->bytes.data()[0], 99);
  for (int i : {0, 1, 3}) EXPECT_EQ(a.tiles.at(TileCoord{i, 0}), b.tiles.at(TileCoord{i, 0}));
  EXPECT_NE(a, b);
}

TEST(Surface, TileMutMovesAWatchedTileIntoANewCell) {
  for (bool fallible : {false, true}) {
    Surface s = Surface::new_(GRAY8);
    s.tile_mut(TileCoord{0, 0})[0] = 5;
    TileWeak watch(s.tiles.at(TileCoord{0, 0}));
    const Tile* before = s.tiles.at(TileCoord{0, 0}).get();
    const std::uint8_t* buffer = before->bytes.data();
    std::uint8_t* written = fallible ? s.try_tile_mut(TileCoord{0, 0}).value().data() : s.tile_mut(TileCoord{0, 0}).data();
    EXPECT_EQ(written, buffer);
    EXPECT_NE(s.tiles.at(TileCoord{0, 0}).get(), before);
    EXPECT_FALSE(watch.lock());
  }
}

TEST(Surface, TryTileMutOutOfMemoryLeavesSurfaceUnchanged) {
  Surface s = Surface::new_(RGBA8);
  {
    raster::testing::FailAllocations fail;
    auto r = s.try_tile_mut(TileCoord{3, 3});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), AllocationError::out_of_memory(262144));
    EXPECT_EQ(r.error().text(), "not enough memory to allocate 262144 bytes");
  }
  EXPECT_TRUE(s.tiles.empty());

  s.tile_mut(TileCoord{0, 0});
  Surface copy = s;
  {
    raster::testing::FailAllocations fail;
    EXPECT_FALSE(s.try_tile_mut(TileCoord{0, 0}));
  }
  EXPECT_EQ(s.tiles.at(TileCoord{0, 0}), copy.tiles.at(TileCoord{0, 0}));  // still shared
  ASSERT_TRUE(s.try_tile_mut(TileCoord{0, 0}));
  EXPECT_NE(s.tiles.at(TileCoord{0, 0}), copy.tiles.at(TileCoord{0, 0}));
}

TEST(Surface, SolidTileLeavesSurfaceAlone) {
  Surface s = Surface::new_(RGBA8);
  TileRef t = s.solid_tile(v({1, 0, 0, 1}));
  EXPECT_TRUE(s.tiles.empty());
  ASSERT_EQ(t->bytes.size(), 262144u);
  EXPECT_EQ(t->bytes.data()[262140], 255);
  EXPECT_EQ(t->bytes.data()[262141], 0);
}

TEST(Surface, ContentBoundsOfSinglePixels) {
  struct Case {
    std::vector<std::pair<int, int>> pixels;
    Rect expected;
  };
  const Case cases[] = {
      {{{-1, 300}}, Rect{-1, 300, 0, 301}},
      {{{0, 0}}, Rect{0, 0, 1, 1}},
      {{{-300, -5}, {700, 900}}, Rect{-300, -5, 701, 901}},
      // Inner tiles are skipped once the ring has set the bounds; the answer must not change.
      {{{-600, -600}, {600, 600}, {10, 10}, {-10, 300}}, Rect{-600, -600, 601, 601}},
  };
  for (const Case& c : cases) {
    Surface s = Surface::new_(GRAY8);
    for (auto [x, y] : c.pixels) s.write_pixel(x, y, v({1}));
    // Tiles full of the default pixel add nothing.
    s.tile_mut(TileCoord{5, 5});
    EXPECT_EQ(s.content_bounds(), c.expected);
  }
}

TEST(Surface, ContentBoundsScansEveryNeededTileOfAFullGrid) {
  Surface s = Surface::new_(GRAY8);
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 5; ++y) s.tile_mut(TileCoord{x, y});
  s.write_pixel(2 * 256 + 17, 2 * 256 + 3, v({1}));  // only the centre tile has content
  EXPECT_EQ(s.content_bounds(), (Rect{529, 515, 530, 516}));
}

TEST(Surface, FloatDefaultComparesBytewise) {
  Surface s = Surface::with_default(GRAYF, v({-0.0f}));
  s.write_pixel(3, 4, v({0.0f}));
  EXPECT_EQ(s.content_bounds(), (Rect{3, 4, 4, 5}));
  s.prune();
  EXPECT_EQ(s.tiles.size(), 1u);
}

TEST(Surface, TakeTiles) {
  Surface s = Surface::new_(GRAY8);
  s.tile_mut(TileCoord{1, 0})[0] = 1;
  TileRef stored = s.tiles.at(TileCoord{1, 0});
  auto taken = s.take_tiles(Rect{0, 0, 512, 256});
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].first, (TileCoord{0, 0}));
  EXPECT_EQ(taken[1].first, (TileCoord{1, 0}));
  EXPECT_EQ(taken[1].second, stored);
  EXPECT_EQ(taken[0].second->bytes.size(), 65536u);
  EXPECT_TRUE(s.tiles.empty());

  Surface e = Surface::new_(GRAY8);
  auto fills = e.take_tiles(Rect{0, 0, 512, 256});
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].second, fills[1].second);
  EXPECT_TRUE(e.take_tiles(Rect{5, 5, 5, 9}).empty());
}

TEST(Surface, TakeTilesWalksRowsOfTiles) {
  Surface s = Surface::new_(GRAY8);
  auto taken = s.take_tiles(Rect{-10, -10, 10, 10});
  std::vector<TileCoord> coords;
  for (auto& [c, t] : taken) coords.push_back(c);
  EXPECT_EQ(coords, (std::vector<TileCoord>{{-1, -1}, {0, -1}, {-1, 0}, {0, 0}}));
}

TEST(Surface, TryTakeTilesRemovesNothingOnError) {
  Surface s = Surface::new_(RGBA8);
  s.tile_mut(TileCoord{1, 0});
  const Surface before = s;
  for (std::size_t allow : {0u, 1u}) {  // the result array, then the fill tile
    raster::testing::FailAllocations fail(allow);
    auto r = s.try_take_tiles(Rect{0, 0, 512, 256});
    ASSERT_FALSE(r);
    if (allow == 0) EXPECT_EQ(r.error(), AllocationError::out_of_memory(2 * sizeof(TileEntry)));
    else EXPECT_EQ(r.error(), AllocationError::out_of_memory(262144));
    EXPECT_EQ(s, before);
  }
  auto r = s.try_take_tiles(Rect{0, 0, 512, 256});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 2u);
  EXPECT_TRUE(s.tiles.empty());
}

TEST(Surface, PutTilesAcceptsPairsRangesAndOptionals) {
  Surface s = Surface::new_(GRAY8);
  TileRef a = s.solid_tile(v({0.5f}));
  TileRef b = s.solid_tile(v({1.0f}));
  s.put_tiles(std::vector<TileEntry>{{TileCoord{0, 0}, a}, {TileCoord{0, 0}, b}});
  EXPECT_EQ(s.tiles.at(TileCoord{0, 0}), b);
  s.put_tiles(TileEntry{TileCoord{1, 0}, a});
  std::vector<std::optional<TileEntry>> optional{std::nullopt, TileEntry{TileCoord{2, 0}, a}};
  s.put_tiles(optional);
  EXPECT_EQ(s.tiles.size(), 3u);
  EXPECT_EQ(s.tiles.at(TileCoord{2, 0}), a);
  EXPECT_EQ(optional[1]->second, a);  // the lvalue sequence was copied from, not moved
  EXPECT_EQ(a.use_count(), 4u);
}

TEST(SurfaceDeathTest, PutTilesRefusesATileOfTheWrongSize) {
  Surface s = Surface::new_(RGBA8);
  TileRef gray = Surface::new_(GRAY8).solid_tile(v({1}));
  EXPECT_DEATH(s.put_tiles(TileEntry{TileCoord{0, 0}, gray}), "tile does not match");
}

// Parallel work on one surface: take the tiles out, let workers own and write their entries, put
// them back. The copy taken beforehand must not change.
TEST(Surface, ParallelWorkThroughTakeAndPut) {
  Surface s = Surface::new_(GRAY8);
  s.fill_rect(Rect{0, 0, 1024, 512}, v({0.5f}));
  s.write_pixel(5, 5, v({0.0f}));
  const Surface snapshot = s;
  auto work = s.take_tiles(Rect{0, 0, 1024, 1024});
  ASSERT_EQ(work.size(), 16u);
  base::pool::for_each(0, work.size(), [&](std::size_t i) {
    auto& bytes = work[i].second.make_mut().bytes;
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes.data()[k] = static_cast<std::uint8_t>(bytes.data()[k] + 1);
  });
  s.put_tiles(std::move(work));
  EXPECT_EQ(s.tiles.size(), 16u);
  EXPECT_EQ(s.read_region(Rect{5, 5, 7, 6}), v({1 / 255.0f, 129 / 255.0f}));
  EXPECT_EQ(s.read_region(Rect{700, 700, 701, 701}), v({1 / 255.0f}));
  EXPECT_EQ(snapshot.read_region(Rect{5, 5, 7, 6}), v({0.0f, 128 / 255.0f}));
  EXPECT_EQ(snapshot.tiles.size(), 8u);
}

TEST(Surface, HasTilesIn) {
  Surface s = Surface::new_(GRAY8);
  EXPECT_FALSE(s.has_tiles_in(Rect{255, 255, 257, 257}));
  for (TileCoord c : {TileCoord{0, 0}, TileCoord{1, 0}, TileCoord{0, 1}, TileCoord{1, 1}}) {
    Surface t = Surface::new_(GRAY8);
    t.tile_mut(c);
    EXPECT_TRUE(t.has_tiles_in(Rect{255, 255, 257, 257}));
    EXPECT_FALSE(t.has_tiles_in(Rect{0, 0, 0, 0}));
    EXPECT_FALSE(t.has_tiles_in(Rect{600, 600, 700, 700}));
    // A range far larger than the map is answered the same.
    EXPECT_TRUE(t.has_tiles_in(Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}));
  }
  s.tile_mut(TileCoord{-5, 7});
  EXPECT_FALSE(s.has_tiles_in(Rect{INT32_MIN, INT32_MIN, INT32_MAX, 0}));
}

TEST(Surface, EqualityIsAboutStorage) {
  Surface a = Surface::new_(GRAY8);
  Surface b = Surface::new_(GRAY8);
  a.write_pixel(1, 1, v({1}));
  b.write_pixel(1, 1, v({1}));
  EXPECT_EQ(a, b);  // different tiles, equal bytes
  a.tile_mut(TileCoord{3, 3});
  EXPECT_NE(a, b);
  a.prune();
  b.prune();
  EXPECT_EQ(a, b);
  EXPECT_NE(Surface::new_(GRAY8), Surface::with_default(GRAY8, v({1})));
  EXPECT_NE(Surface::new_(GRAY8), Surface::new_(GRAYF));
}

// A copy shares the whole tile map; whatever changes one of the two, through any entry point, the other
// keeps every pixel and tile it had. Nothing here touches the original except through const access.
TEST(Surface, CopiesShareTheirMapUntilEitherChanges) {
  using Op = std::function<void(Surface&)>;
  const struct {
    const char* name;
    Op op;
  } cases[] = {
      {"tile_mut", [](Surface& s) { s.tile_mut(TileCoord{0, 0})[0] = 7; }},
      {"try_tile_mut", [](Surface& s) { (*s.try_tile_mut(TileCoord{1, 0}))[5] = 7; }},
      {"write_region part", [](Surface& s) { s.write_region(Rect{10, 10, 12, 11}, v({0.1f, 0.2f})); }},
      {"write_region tile", [](Surface& s) { s.write_region(Rect{0, 0, 256, 256}, std::vector<float>(65536, 0.1f)); }},
      {"try_write_region part", [](Surface& s) { ASSERT_TRUE(s.try_write_region(Rect{300, 3, 301, 4}, v({0.9f}))); }},
      {"try_write_region tile",
       [](Surface& s) { ASSERT_TRUE(s.try_write_region(Rect{256, 0, 512, 256}, std::vector<float>(65536, 0.9f))); }},
      {"write_pixel", [](Surface& s) { s.write_pixel(5, 5, v({0.3f})); }},
      {"fill_rect", [](Surface& s) { s.fill_rect(Rect{0, 0, 600, 20}, v({0.6f})); }},
      {"write_interleaved", [](Surface& s) { s.write_interleaved(Rect{1, 1, 3, 2}, std::vector<std::uint8_t>{9, 9}); }},
      {"take_tiles", [](Surface& s) { (void)s.take_tiles(Rect{0, 0, 256, 256}); }},
      {"put_tiles", [](Surface& s) { s.put_tiles(TileEntry{TileCoord{0, 0}, s.solid_tile(v({1}))}); }},
      {"prune", [](Surface& s) { s.prune(); }},
      {"erase", [](Surface& s) { s.tiles.erase(TileCoord{1, 0}); }},
      {"make_mut through handle_mut", [](Surface& s) { s.tiles.handle_mut(TileCoord{0, 0})->make_mut().bytes.data()[0] = 1; }},
      {"erase by iterator", [](Surface& s) { s.tiles.erase(s.tiles.find(TileCoord{1, 0})); }},
      {"emplace_hint", [](Surface& s) { s.tiles.emplace_hint(s.tiles.begin(), TileCoord{-1, 0}, s.solid_tile(v({1}))); }},
      {"take", [](Surface& s) { (void)s.tiles.take(TileCoord{0, 0}); }},
      {"clear", [](Surface& s) { s.tiles.clear(); }},
  };
  Surface original = Surface::new_(GRAY8);
  original.write_region(Rect{0, 0, 512, 2}, std::vector<float>(1024, 0.5f));
  original.tile_mut(TileCoord{2, 2});  // all default: what prune removes
  const Rect all{0, 0, 768, 768};
  const std::vector<float> pixels = original.read_region(all);
  for (const auto& c : cases) {
    for (bool change_copy : {true, false}) {
      Surface copy = original;
      EXPECT_TRUE(std::as_const(copy).tiles.shares_tree_with(std::as_const(original).tiles));
      Surface& changed = change_copy ? copy : original;
      const Surface& kept = change_copy ? original : copy;
      c.op(changed);
      EXPECT_EQ(kept.read_region(all), pixels) << c.name;
      EXPECT_EQ(kept.tiles.size(), 3u) << c.name;
      EXPECT_NE(changed, kept) << c.name;
      if (!change_copy) original = copy;  // back to the first state for the next case
    }
  }
}

// Copies written at once on the pool each end with their own pixels; the original keeps its own.
TEST(Surface, CopiesWrittenOnManyThreads) {
  Surface original = Surface::new_(GRAY8);
  original.fill_rect(Rect{0, 0, 1024, 1024}, v({0.5f}));
  std::vector<Surface> copies(64, original);
  base::pool::for_each_chunk(copies.size(), 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i)
      copies[i].write_pixel(static_cast<std::int32_t>(i), 0, v({static_cast<float>(i) / 255.0f}));
  });
  for (std::size_t i = 0; i < copies.size(); ++i) {
    std::vector<float> px(1);
    copies[i].read_pixel(static_cast<std::int32_t>(i), 0, px);
    EXPECT_EQ(px[0], static_cast<float>(i) / 255.0f);
    copies[i].read_pixel(static_cast<std::int32_t>((i + 1) % 64), 0, px);
    EXPECT_EQ(px[0], 128 / 255.0f);
  }
  EXPECT_EQ(original.read_region(Rect{0, 0, 64, 1}), std::vector<float>(64, 128 / 255.0f));
}

// The erase-while-iterating loop over a surface whose tree another surface shares: the first erase
// makes the tree this surface's own, and the iterator it was handed (of the shared tree) still names
// its entry.
TEST(TileMap, EraseWhileIteratingAfterACopy) {
  for (bool keep_first : {false, true}) {
    Surface s = Surface::new_(GRAY8);
    s.write_pixel(0, 0, v({0.5f}));
    s.write_pixel(256, 0, v({0.25f}));
    s.tile_mut(TileCoord{0, 3});
    const Surface copy = s;
    std::set<TileCoord> left;
    for (auto it = std::as_const(s.tiles).begin(); it != s.tiles.end();) {
      if (keep_first && it->first == TileCoord{0, 0}) {
        ++it;
        continue;
      }
      it = s.tiles.erase(it);
    }
    for (const auto& [c, t] : s.tiles) left.insert(c);
    EXPECT_EQ(left, (keep_first ? std::set<TileCoord>{TileCoord{0, 0}} : std::set<TileCoord>{}));
    EXPECT_EQ(copy.tiles.size(), 3u);
    EXPECT_EQ(copy.read_region(Rect{256, 0, 257, 1}), v({64 / 255.0f}));
  }
}

TEST(TileMapDeathTest, ErasingTheEndStops) {
  Surface empty = Surface::new_(GRAY8);
  EXPECT_DEATH(empty.tiles.erase(empty.tiles.end()), "erase of a tile map's end");
  Surface s = Surface::new_(GRAY8);
  s.tile_mut(TileCoord{0, 0});
  const Surface copy = s;
  EXPECT_DEATH(s.tiles.erase(s.tiles.end()), "erase of a tile map's end");
}

// Iterators and references taken before a copy keep naming their entries of the surface they came
// from; changes through them never reach the copy.
TEST(TileMap, IteratorsTakenBeforeACopyStayWithTheirSurface) {
  Surface a = Surface::new_(GRAY8);
  a.write_pixel(0, 0, v({0.5f}));
  a.write_pixel(512, 0, v({0.5f}));
  auto first = a.tiles.find(TileCoord{0, 0});
  const TileRef& ref = a.tiles.at(TileCoord{2, 0});
  const Surface b = a;
  EXPECT_EQ(ref, b.tiles.at(TileCoord{2, 0}));
  auto next = a.tiles.erase(first);
  ASSERT_NE(next, a.tiles.end());
  EXPECT_EQ(next->first, (TileCoord{2, 0}));
  EXPECT_FALSE(a.tiles.contains(TileCoord{0, 0}));
  EXPECT_TRUE(b.tiles.contains(TileCoord{0, 0}));

  // A hint of the shared tree (or of an empty map, which has none) is looked up in the new one.
  auto hint = a.tiles.end();
  const Surface d = a;
  auto placed = a.tiles.emplace_hint(hint, TileCoord{9, 0}, a.solid_tile(v({1})));
  EXPECT_EQ(placed->first, (TileCoord{9, 0}));
  EXPECT_EQ(a.tiles.size(), 2u);
  EXPECT_EQ(d.tiles.size(), 1u);
  Surface empty = Surface::new_(GRAY8);
  empty.tiles.emplace_hint(empty.tiles.end(), TileCoord{1, 1}, empty.solid_tile(v({0})));
  EXPECT_EQ(empty.tiles.size(), 1u);
}

// Reading a surface, through a non-const reference too, changes nothing: the tree stays shared with
// the copy, so threads reading one surface while a copy lives never race on it.
TEST(TileMap, ReadingNeverUnshares) {
  Surface a = Surface::new_(GRAY8);
  for (int x = 0; x < 8; ++x) a.write_pixel(x * 256, 0, v({0.5f}));
  const Surface live_copy = a;
  std::atomic<std::size_t> seen{0};
  auto reader = [&a, &seen] {
    Surface& s = a;  // deliberately non-const: the plain road must still only read
    for (int round = 0; round < 200; ++round) {
      std::size_t n = 0;
      for (auto& [c, t] : s.tiles) n += t->bytes.data()[0] != 0;
      auto it = s.tiles.find(TileCoord{3, 0});
      n += it != s.tiles.end();
      n += s.tiles.at(TileCoord{4, 0}).use_count() > 0;
      seen += n;
    }
  };
  std::thread one(reader), two(reader);
  one.join();
  two.join();
  EXPECT_EQ(seen.load(), 2u * 200u * 10u);
  EXPECT_TRUE(a.tiles.shares_tree_with(live_copy.tiles));
}

TEST(TileMap, HeldByMany) {
  Surface a = Surface::new_(GRAY8);
  a.write_pixel(0, 0, v({0.5f}));
  a.write_pixel(256, 0, v({0.5f}));
  EXPECT_FALSE(a.tiles.held_by_many(TileCoord{0, 0}));
  EXPECT_FALSE(a.tiles.held_by_many(TileCoord{7, 7}));  // nothing stored
  {
    const Surface b = a;  // through the shared tree, though the tile's own count is one
    EXPECT_EQ(a.tiles.at(TileCoord{0, 0}).use_count(), 1u);
    EXPECT_TRUE(a.tiles.held_by_many(TileCoord{0, 0}));
    EXPECT_TRUE(b.tiles.held_by_many(TileCoord{1, 0}));
  }
  EXPECT_FALSE(a.tiles.held_by_many(TileCoord{0, 0}));
  {
    const TileRef work_list = a.tiles.at(TileCoord{1, 0});
    EXPECT_TRUE(a.tiles.held_by_many(TileCoord{1, 0}));
    EXPECT_FALSE(a.tiles.held_by_many(TileCoord{0, 0}));
  }
  {
    const TileWeak watcher(a.tiles.at(TileCoord{1, 0}));
    EXPECT_FALSE(a.tiles.held_by_many(TileCoord{1, 0}));
  }
  a.put_tiles(TileEntry{TileCoord{5, 5}, a.tiles.at(TileCoord{0, 0})});  // one tile at two coordinates
  EXPECT_TRUE(a.tiles.held_by_many(TileCoord{0, 0}));

  // The write rule follows it: a tile held by many is copied, one held once is written in place.
  Surface c = Surface::new_(GRAY8);
  c.write_pixel(0, 0, v({0.5f}));
  const Tile* before = c.tiles.at(TileCoord{0, 0}).get();
  c.write_pixel(1, 0, v({0.5f}));
  EXPECT_EQ(c.tiles.at(TileCoord{0, 0}).get(), before);
  const Surface d = c;
  c.write_pixel(2, 0, v({0.5f}));
  EXPECT_NE(c.tiles.at(TileCoord{0, 0}).get(), before);
  EXPECT_EQ(d.tiles.at(TileCoord{0, 0}).get(), before);
  EXPECT_FALSE(c.tiles.held_by_many(TileCoord{0, 0}));
  EXPECT_FALSE(d.tiles.held_by_many(TileCoord{0, 0}));
}

// Serials: a copy keeps them, every write in place and every new tile gets a new one, and no two live
// tiles share one.
TEST(TileMap, SerialsFollowContent) {
  Surface a = Surface::new_(GRAY8);
  a.write_pixel(0, 0, v({0.5f}));
  a.fill_rect(Rect{256, 0, 768, 256}, v({0.25f}));  // one solid tile at two coordinates
  const std::uint64_t s0 = a.tiles.at(TileCoord{0, 0}).serial();
  EXPECT_NE(s0, 0u);
  EXPECT_EQ(TileRef().serial(), 0u);
  EXPECT_EQ(a.tiles.at(TileCoord{1, 0}).serial(), a.tiles.at(TileCoord{2, 0}).serial());

  const Surface copy = a;
  EXPECT_EQ(copy.tiles.at(TileCoord{0, 0}).serial(), s0);

  // Written in place (held once, after the copy is gone) or copied on write: new either way.
  a.write_pixel(1, 0, v({0.5f}));
  const std::uint64_t s1 = a.tiles.at(TileCoord{0, 0}).serial();
  EXPECT_NE(s1, s0);
  EXPECT_EQ(copy.tiles.at(TileCoord{0, 0}).serial(), s0);
  const Tile* in_place = a.tiles.at(TileCoord{0, 0}).get();
  a.write_pixel(2, 0, v({0.5f}));
  EXPECT_EQ(a.tiles.at(TileCoord{0, 0}).get(), in_place);
  EXPECT_NE(a.tiles.at(TileCoord{0, 0}).serial(), s1);
  ASSERT_TRUE(a.try_tile_mut(TileCoord{0, 0}));
  EXPECT_EQ(a.tiles.at(TileCoord{0, 0}).get(), in_place);
  EXPECT_GT(a.tiles.at(TileCoord{0, 0}).serial(), s1);

  // A freed tile's address may come back; its serial never does.
  std::set<std::uint64_t> serials;
  std::size_t live = 0;
  Surface many = Surface::new_(GRAY8);
  for (int round = 0; round < 4; ++round) {
    for (int x = 0; x < 16; ++x) many.write_pixel(x * 256, round, v({0.5f}));
    for (const auto& [c, t] : many.tiles) serials.insert(t.serial());
    live += many.tiles.size();
    many.tiles.clear();
  }
  EXPECT_EQ(serials.size(), live);
}

}  // namespace
