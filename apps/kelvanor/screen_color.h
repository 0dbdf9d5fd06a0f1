// The screen colour picker's platform side: captures every monitor of the X screen on a background
// thread and converts it to 8-bit RGBA within fixed memory budgets, so the picker can sample colours
// anywhere on the screen.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/screen_picker.h"
#include "ui/services.h"

namespace kelvanor::screen_color {

inline constexpr std::size_t kMaxDisplays = 16;
inline constexpr std::uint64_t kMaxPixels = 67108864;
inline constexpr std::uint64_t kMaxSourceBytes = 268435456;
inline constexpr std::size_t kMaxProfileBytes = 1048576;

// One monitor as the window system reports it, in physical pixels.
struct Placement {
  std::size_t index = 0;
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
};

// stride x height, or the budget the sizes break.
std::expected<std::uint64_t, std::string> checked_stride(std::uint64_t width, std::uint64_t height, std::uint64_t stride);

// Where red, green and blue sit in a 32-bit pixel read as a word of the given byte order.
struct PixelLayout {
  int red_shift = 16, green_shift = 8, blue_shift = 0;
  bool big_endian = false;
};

// The layout of a 32-bit TrueColor image from its channel masks; the unsupported-format text otherwise.
std::expected<PixelLayout, std::string> layout_of(int bits_per_pixel, unsigned long red_mask, unsigned long green_mask,
                                                  unsigned long blue_mask, bool big_endian);

// Rows top to bottom to tightly packed RGBA with alpha 255; `src` holds stride x height bytes.
std::vector<std::uint8_t> to_rgba(std::span<const std::uint8_t> src, std::uint32_t width, std::uint32_t height,
                                  std::uint64_t stride, const PixelLayout& layout);

// The capture service of the services record: each call starts one run on the thread
// "screen-color-picker".
ui::Boxed<ui::screen_picker::Run(const ui::GuiHandle&)> service();

}  // namespace kelvanor::screen_color
