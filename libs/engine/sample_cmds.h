// Reading the colour of the composite at a point, as the Eyedropper does: one pixel or the average of a
// small square around it.
#pragma once

#include <array>
#include <cstdint>

#include "doc/document.h"
#include "engine/commands.h"

namespace engine::sample_cmds {

// "size": absent, null or "point" is 1; otherwise one of 1, 3, 5, 11, 31, 51, 101.
Result<std::uint32_t> size_param(std::string_view command, const Json& params);
// The composite of every layer at (x, y): the pixel, or the alpha-weighted average of the size x size
// square around it clipped to the canvas, quantised to the document's depth; transparent off the canvas.
std::array<float, 4> sample_color(const doc::Document& d, std::uint32_t size, double x, double y);

}  // namespace engine::sample_cmds
