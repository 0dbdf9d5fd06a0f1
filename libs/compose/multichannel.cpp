#include "compose/multichannel.h"

#include <algorithm>
#include <cmath>

namespace compose::multichannel {

Buffer inks(const doc::Document& d, const Rect& rect) {
  Buffer out = Buffer::filled(rect, Px{1, 1, 1, 1});
  if (rect.is_empty()) return out;
  std::vector<float> samples;
  for (const auto& ch : d.channels) {
    // The display overlay colour only shows the channel on screen; the printed look is the spot ink's.
    std::array<float, 3> ink{0, 0, 0};
    float solidity = 0;
    if (ch.spot) {
      ink = ch.spot->first.to_rgb();
      solidity = std::isfinite(ch.spot->second) ? std::clamp(ch.spot->second, 0.0f, 1.0f) : 0.0f;
    }
    if (Rect::intersect(ch.surface.content_bounds(), rect).is_empty()) continue;
    ch.surface.read_region_into(rect, samples);
    const std::size_t stride = ch.surface.pixel_format.channels();
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
      float D = samples[i * stride];
      D = D > 0 ? std::fmin(D, 1.0f) : 0.0f;
      if (D == 0) continue;
      const float E = solidity * D;
      auto& p = out.pixels[i];
      for (int c = 0; c < 3; ++c) p[c] = ink[c] * E + (1 - E) * p[c] * ((1 - D) + ink[c] * D);
    }
  }
  return out;
}

}  // namespace compose::multichannel
