#include "app_icon.h"

#include <algorithm>
#include <cmath>

namespace kelvanor::app_icon {

std::vector<std::uint8_t> rgba(int size) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4);
  const float s = static_cast<float>(size), radius = s * 0.18f, c = s * 0.5f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
      // Distance outside the rounded square (negative inside), for a one-pixel soft edge.
      float qx = std::fabs(fx - c) - (c - radius), qy = std::fabs(fy - c) - (c - radius);
      float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
      float alpha = std::clamp(0.5f - outside, 0.0f, 1.0f);
      float d = std::hypot(fx - c, fy - c) / (s * 0.32f);
      float t = (fx + fy) / (2 * s);
      float r = 24, g = 26, b = 32;
      if (d < 1.0f) {
        float rim = std::clamp((1.0f - d) * 8.0f, 0.0f, 1.0f);
        r = r + rim * ((1 - t) * 240 + t * 70 - r);
        g = g + rim * ((1 - t) * 140 + t * 150 - g);
        b = b + rim * ((1 - t) * 60 + t * 250 - b);
      }
      std::uint8_t* p = &out[(static_cast<std::size_t>(y) * size + x) * 4];
      p[0] = static_cast<std::uint8_t>(r);
      p[1] = static_cast<std::uint8_t>(g);
      p[2] = static_cast<std::uint8_t>(b);
      p[3] = static_cast<std::uint8_t>(std::lround(alpha * 255));
    }
  }
  return out;
}

}  // namespace kelvanor::app_icon
