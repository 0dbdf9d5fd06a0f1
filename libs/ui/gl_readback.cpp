#include "ui/gl_readback.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

namespace ui {

input::Screenshot read_back(std::uint64_t id, std::uint32_t width, std::uint32_t height) {
  input::Screenshot shot;
  shot.id = id;
  shot.width = width;
  shot.height = height;
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  shot.rgba.assign(row * height, 0);
  if (shot.rgba.empty()) return shot;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE,
               shot.rgba.data());
  // GL rows run bottom to top.
  std::vector<std::uint8_t> tmp(row);
  for (std::uint32_t y = 0; y < height / 2; ++y) {
    std::uint8_t* a = shot.rgba.data() + static_cast<std::size_t>(y) * row;
    std::uint8_t* b = shot.rgba.data() + static_cast<std::size_t>(height - 1 - y) * row;
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  return shot;
}

}  // namespace ui
