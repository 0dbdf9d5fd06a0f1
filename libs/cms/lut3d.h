// A three-input transform baked into a cube of RGBA values, uploaded by the display as a 3D texture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cms/transform.h"

namespace cms::lut3d {

struct Lut3d {
  std::vector<std::array<float, 4>> texels;  // size^3 entries, red fastest, blue slowest
  std::size_t size = 0;                      // grid points per axis

  // Evaluates the transform's full pipeline at every node. Aborts unless the transform is 3 -> 3 or
  // 3 -> 1 and the size at least 2.
  static Lut3d from_transform(const transform::Transform& t, std::size_t size);
  // Four bytes per entry: each component clamped to 0..1, scaled by 255 and rounded half up (NaN 0).
  std::vector<std::uint8_t> to_rgba8() const;
};

}  // namespace cms::lut3d
