#include "screen_color.h"

#include <gtest/gtest.h>

namespace kelvanor::screen_color {
namespace {

TEST(ScreenColor, CheckedStrideBudgets) {
  struct Case {
    std::uint64_t w, h, stride;
    std::optional<std::uint64_t> size;
    const char* error;
  } cases[] = {
      {5120, 2880, 5120 * 4, 5120ull * 4 * 2880, nullptr},
      {100, 10, 100 * 4 + 64, 464ull * 10, nullptr},
      {100, 10, 100 * 4 + 4096, (400ull + 4096) * 10, nullptr},
      {100, 10, 100 * 4 + 4097, std::nullopt, "Invalid screen row stride"},
      {100, 10, 399, std::nullopt, "Invalid screen row stride"},
      {16384, 8192, 16384 * 4, std::nullopt, "Screen capture exceeds the 64 MP memory budget"},
      {0, 10, 0, std::nullopt, "Screen capture exceeds the 64 MP memory budget"},
      {1ull << 40, 1ull << 40, 4, std::nullopt, "Screen capture exceeds the 64 MP memory budget"},
      {8192, 8192, 8192 * 4 + 4096, std::nullopt, "Screen buffer exceeds the memory budget"},
  };
  for (const auto& c : cases) {
    auto r = checked_stride(c.w, c.h, c.stride);
    if (c.size) {
      ASSERT_TRUE(r) << c.w << "x" << c.h << " " << r.error();
      EXPECT_EQ(*r, *c.size);
    } else {
      ASSERT_FALSE(r) << c.w << "x" << c.h;
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(ScreenColor, LayoutsAndConversionSkipPadding) {
  auto bgrx = layout_of(32, 0xff0000, 0xff00, 0xff, false);
  ASSERT_TRUE(bgrx);
  EXPECT_FALSE(layout_of(24, 0xff0000, 0xff00, 0xff, false));
  EXPECT_FALSE(layout_of(32, 0x3ff00000, 0xffc00, 0x3ff, false));  // 10-bit channels
  // Two rows of two pixels, each row padded by 8 bytes: little-endian words 0x00RRGGBB.
  std::vector<std::uint8_t> src = {3, 2, 1, 0, 6, 5, 4, 0, 9, 9, 9, 9, 9, 9, 9, 9,
                                   30, 20, 10, 0, 60, 50, 40, 0, 9, 9, 9, 9, 9, 9, 9, 9};
  auto rgba = to_rgba(src, 2, 2, 16, *bgrx);
  EXPECT_EQ(rgba, (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 10, 20, 30, 255, 40, 50, 60, 255}));
  auto big = layout_of(32, 0xff0000, 0xff00, 0xff, true);
  std::vector<std::uint8_t> be = {0, 1, 2, 3};
  EXPECT_EQ(to_rgba(be, 1, 1, 4, *big), (std::vector<std::uint8_t>{1, 2, 3, 255}));
}

}  // namespace
}  // namespace kelvanor::screen_color
