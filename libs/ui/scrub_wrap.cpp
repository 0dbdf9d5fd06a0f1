#include "ui/scrub_wrap.h"

#include <cmath>

namespace ui::scrub_wrap {

std::optional<Point> wrap_target(const widgets::Rect& screen, float x, float y) {
  for (float v : {screen.left, screen.top, screen.right, screen.bottom, x, y})
    if (!std::isfinite(v)) return std::nullopt;
  // A screen this narrow would wrap back and forth every frame.
  if (!(screen.right - screen.left >= 32)) return std::nullopt;
  if (y < screen.top || y > screen.bottom) return std::nullopt;
  if (x <= screen.left + 1) return Point{screen.right - 3, y};
  if (x >= screen.right - 1) return Point{screen.left + 3, y};
  return std::nullopt;
}

}  // namespace ui::scrub_wrap
