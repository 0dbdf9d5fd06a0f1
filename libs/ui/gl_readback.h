// Reading the window's back buffer after the frame was rendered: what automation screenshots are made of.
#pragma once

#include <cstdint>

#include "ui/input.h"

namespace ui {

// The current read framebuffer's (0, 0, width, height) as 8-bit RGBA, rows top to bottom, tagged with
// the screenshot request's id; a GL context must be current.
input::Screenshot read_back(std::uint64_t id, std::uint32_t width, std::uint32_t height);

}  // namespace ui
