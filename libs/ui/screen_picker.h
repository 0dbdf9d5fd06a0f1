// The captures of the screen colour picker: a still image of every display, taken on a platform thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ui/channel.h"

namespace ui::screen_picker {

// One captured display: 8-bit RGBA rows top to bottom (alpha 255), its bounds in points.
struct ScreenImage {
  std::optional<std::size_t> monitor;
  std::vector<std::uint8_t> pixels;
  std::optional<std::vector<std::uint8_t>> profile;
  float x = 0, y = 0, width = 0, height = 0;
  std::uint32_t pixel_width = 0, pixel_height = 0;
};

struct Cancelled {};
// What a successful run sends: the images in the order of the display list, or the cancelled mark.
using Capture = std::variant<std::vector<ScreenImage>, Cancelled>;
using Answer = std::expected<Capture, std::string>;

// One started run: where its answer arrives and the flag that abandons it.
struct Run {
  channel::Receiver<Answer> answer;
  std::shared_ptr<std::atomic<bool>> cancel;
};

}  // namespace ui::screen_picker
