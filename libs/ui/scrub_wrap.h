// Pointer wrap while a number is dragged: at the left or right edge of the screen the pointer jumps to
// the opposite edge so the drag can go on.
#pragma once

#include <cstdint>
#include <optional>

#include "ui/widgets/response.h"

namespace ui::scrub_wrap {

struct Point {
  float x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// Where to move the pointer (x, y) on the screen rectangle, or none. The target sits 3 points inside
// the opposite edge so the next frame does not wrap straight back.
std::optional<Point> wrap_target(const widgets::Rect& screen, float x, float y);

// How a number editor remembers a jump it made, so that the jump is not counted as drag motion: the
// offset of the jump and the pass in which it was asked for.
struct Scrub {
  float jump_x = 0, jump_y = 0;
  float target_x = 0, target_y = 0;
  std::uint64_t pass = 0;
  bool pending = false;
};
static_assert(sizeof(Scrub) == 32);

}  // namespace ui::scrub_wrap
