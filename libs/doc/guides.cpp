#include "doc/guides.h"

#include <algorithm>

namespace doc {

void Guides::set_color(bool is_vertical, double position, std::optional<std::array<std::uint8_t, 3>> rgb) {
  std::erase_if(colors, [&](const GuideColor& c) { return c.vertical == is_vertical && c.position == position; });
  if (rgb) colors.push_back(GuideColor{is_vertical, position, *rgb});
}

void Guides::prune_colors() {
  std::erase_if(colors, [&](const GuideColor& c) {
    const auto& list = c.vertical ? vertical : horizontal;
    return std::find(list.begin(), list.end(), c.position) == list.end();
  });
}

}  // namespace doc
