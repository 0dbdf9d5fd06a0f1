#include "ui/scrub_wrap.h"

#include <gtest/gtest.h>

#include <limits>

namespace ui::scrub_wrap {
namespace {

TEST(WrapTarget, EdgesJumpToTheOppositeSide) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    widgets::Rect screen;
    float x, y;
    std::optional<Point> want;
  };
  const widgets::Rect wide{0, 0, 800, 600};
  const Case cases[] = {
      {wide, 0.5f, 100, Point{797, 100}},
      {wide, 1.0f, 100, Point{797, 100}},   // the edge band includes left + 1
      {wide, 799.5f, 100, Point{3, 100}},
      {wide, 799.0f, 100, Point{3, 100}},
      {wide, -50, 100, Point{797, 100}},    // already past the edge
      {wide, 400, 100, std::nullopt},
      {wide, 1.5f, 100, std::nullopt},
      {wide, 0.5f, 601, std::nullopt},      // below the screen
      {wide, 0.5f, -1, std::nullopt},
      {wide, 0.5f, 600, Point{797, 600}},   // the bottom edge belongs to the screen
      {{0, 0, 20, 600}, 0.5f, 100, std::nullopt},  // too narrow to wrap
      {{0, 0, 31.9f, 600}, 0.5f, 100, std::nullopt},
      {{0, 0, 32, 600}, 0.5f, 100, Point{29, 100}},
      {{100, 0, 900, 600}, 100.5f, 5, Point{897, 5}},
      {wide, nan, 100, std::nullopt},
      {wide, 0.5f, nan, std::nullopt},
      {{0, 0, inf, 600}, 0.5f, 100, std::nullopt},
      {{nan, 0, 800, 600}, 0.5f, 100, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrap_target(c.screen, c.x, c.y), c.want)
        << c.screen.left << ".." << c.screen.right << " at " << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace ui::scrub_wrap
