#include "raster/tile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleType;
using raster::AllocationError;
using raster::Tile;
using raster::TileBytes;
using raster::TileRef;
using raster::TileWeak;

constexpr PixelFormat RGBA8{ColorMode::Rgb, SampleType::U8, true};
constexpr PixelFormat GRAY8{ColorMode::Grayscale, SampleType::U8, false};

TileRef filled(const PixelFormat& f, std::vector<std::uint8_t> pixel) {
  return TileRef(Tile::try_filled(f, pixel).value());
}

TEST(AllocationError, Texts) {
  EXPECT_EQ(AllocationError::too_large().text(), "requested surface allocation is too large");
  EXPECT_EQ(AllocationError::out_of_memory(262144).text(), "not enough memory to allocate 262144 bytes");
  EXPECT_EQ(AllocationError::length_mismatch().text(), "region data length mismatch");
}

TEST(Tile, TryFilledFollowsTheFillRule) {
  auto zero = Tile::try_filled(RGBA8, std::vector<std::uint8_t>{0, 0, 0, 0});
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->bytes.size(), 262144u);
  EXPECT_EQ(std::count(zero->bytes.data(), zero->bytes.data() + zero->bytes.size(), 0), 262144);

  const PixelFormat rgb16{ColorMode::Rgb, SampleType::U16, false};
  std::vector<std::uint8_t> px{1, 2, 3, 4, 5, 6};
  auto t = Tile::try_filled(rgb16, px);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->bytes.size(), 65536u * 6);
  for (std::size_t p : {std::size_t(0), std::size_t(1), std::size_t(12345), std::size_t(65535)})
    EXPECT_TRUE(std::equal(px.begin(), px.end(), t->bytes.data() + p * 6)) << p;
}

TEST(Tile, TryFilledReportsOutOfMemory) {
  raster::testing::FailAllocations fail;
  auto t = Tile::try_filled(PixelFormat{ColorMode::Cmyk, SampleType::F32, true}, std::vector<std::uint8_t>(20, 0));
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error(), AllocationError::out_of_memory(1310720));
}

TEST(Tile, ContentBounds) {
  struct Case {
    std::vector<std::pair<int, int>> set;  // pixels that differ
    std::optional<std::array<std::uint16_t, 4>> expected;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{{255, 255}}, std::array<std::uint16_t, 4>{255, 255, 256, 256}},
      {{{3, 7}, {200, 2}}, std::array<std::uint16_t, 4>{3, 2, 201, 8}},
      {{{0, 0}}, std::array<std::uint16_t, 4>{0, 0, 1, 1}},
      {{{0, 128}, {255, 128}}, std::array<std::uint16_t, 4>{0, 128, 256, 129}},
  };
  const std::vector<std::uint8_t> bg{10, 20, 30, 40};
  for (const Case& c : cases) {
    Tile t = Tile::try_filled(RGBA8, bg).value();
    for (auto [x, y] : c.set) t.bytes.data()[(std::size_t(y) * 256 + std::size_t(x)) * 4 + 3] = 41;
    EXPECT_EQ(t.content_bounds(bg), c.expected);
  }
}

TEST(Tile, ContentBoundsComparesFloatsBytewise) {
  const PixelFormat f{ColorMode::Grayscale, SampleType::F32, false};
  float neg_zero = -0.0f;
  std::vector<std::uint8_t> def(4);
  std::memcpy(def.data(), &neg_zero, 4);
  Tile t = Tile::try_filled(f, def).value();
  std::memset(t.bytes.data() + (5 * 256 + 6) * 4, 0, 4);  // +0.0 equals -0.0 as a number, not as bytes
  EXPECT_EQ(t.content_bounds(def), (std::array<std::uint16_t, 4>{6, 5, 7, 6}));
}

TEST(TileRef, CountsAndIdentity) {
  TileRef a = filled(GRAY8, {7});
  EXPECT_EQ(a.use_count(), 1u);
  EXPECT_EQ(a.weak_count(), 0u);
  TileRef b = a;
  TileWeak w(a);
  EXPECT_EQ(a.use_count(), 2u);
  EXPECT_EQ(a.weak_count(), 1u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a, filled(GRAY8, {7}));  // equal bytes, different tile
  b = TileRef();
  EXPECT_EQ(a.use_count(), 1u);
  EXPECT_EQ(w.lock(), a);
  a = TileRef();
  EXPECT_TRUE(w.expired());
  EXPECT_FALSE(w.lock());
}

TEST(TileRef, MakeMutWritesInPlaceOnlyForTheSingleUnwatchedHolder) {
  TileRef a = filled(GRAY8, {7});
  const Tile* before = a.get();
  const std::uint8_t* buffer = a->bytes.data();
  Tile& t = a.make_mut();
  EXPECT_EQ(&t, before);
  EXPECT_EQ(t.bytes.data(), buffer);
}

TEST(TileRef, MakeMutCopiesASharedTile) {
  TileRef a = filled(GRAY8, {7});
  TileRef b = a;
  a.make_mut().bytes.data()[0] = 9;
  EXPECT_NE(a, b);
  EXPECT_EQ(b->bytes.data()[0], 7);  // the other holder keeps the old pixels
  EXPECT_EQ(a->bytes.data()[0], 9);
  EXPECT_EQ(a->bytes.data()[65535], 7);
  EXPECT_EQ(a.use_count(), 1u);
  EXPECT_EQ(b.use_count(), 1u);
}

TEST(TileRef, MakeMutMovesAWatchedBufferWithoutCopying) {
  for (bool fallible : {false, true}) {
    TileRef a = filled(GRAY8, {7});
    TileWeak w(a);
    const Tile* old_tile = a.get();
    const std::uint8_t* buffer = a->bytes.data();
    Tile* t = fallible ? a.try_make_mut().value() : &a.make_mut();
    EXPECT_NE(t, old_tile);
    EXPECT_EQ(t->bytes.data(), buffer);  // same buffer, new shared cell
    EXPECT_TRUE(w.expired());
    EXPECT_FALSE(w.lock());
    EXPECT_EQ(a.weak_count(), 0u);
    EXPECT_EQ(a.use_count(), 1u);
  }
}

TEST(TileRef, TryMakeMutLeavesTheHandleOnFailure) {
  TileRef a = filled(RGBA8, {1, 2, 3, 4});
  TileRef b = a;
  {
    raster::testing::FailAllocations fail;
    auto r = a.try_make_mut();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), AllocationError::out_of_memory(262144));
  }
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.use_count(), 2u);
  auto r = a.try_make_mut();
  ASSERT_TRUE(r);
  EXPECT_NE(a, b);
}

// Threads copy, watch, upgrade and write one tile at once; each writer works on its own copy and
// nobody sees a tile change under it.
TEST(TileRef, ConcurrentHoldersNeverSeeWritesInPlace) {
  TileRef shared = filled(GRAY8, {0});
  TileWeak watch(shared);
  std::vector<std::thread> threads;
  std::atomic<int> torn{0};
  for (int k = 0; k < 8; ++k) {
    threads.emplace_back([&, k] {
      for (int i = 0; i < 200; ++i) {
        TileRef mine = (i % 2) ? shared : watch.lock();
        if (!mine) mine = shared;
        const Tile* seen = mine.get();
        std::uint8_t v = seen->bytes.data()[100];
        TileRef writer = mine;  // shares with `shared`, so this must copy
        writer.make_mut().bytes.data()[100] = static_cast<std::uint8_t>(k + 1);
        if (seen->bytes.data()[100] != v) ++torn;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(shared->bytes.data()[100], 0);
}

TEST(TileBytes, EqualityIsBytewise) {
  auto a = TileBytes::copy_of(std::vector<std::uint8_t>{1, 2, 3});
  auto b = TileBytes::copy_of(std::vector<std::uint8_t>{1, 2, 3});
  auto c = TileBytes::copy_of(std::vector<std::uint8_t>{1, 2, 4});
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(a, TileBytes::zeroed(4));
}

}  // namespace
