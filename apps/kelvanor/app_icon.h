// The application icon, drawn in code: a rounded square with a lens-like disc.
#pragma once

#include <cstdint>
#include <vector>

namespace kelvanor::app_icon {

// 8-bit RGBA, rows top to bottom, size x size pixels. X11 puts the icon into a window property, so the
// window gets a 256-pixel one rather than a 1024-pixel one (4 MiB in every window list query).
std::vector<std::uint8_t> rgba(int size);

}  // namespace kelvanor::app_icon
