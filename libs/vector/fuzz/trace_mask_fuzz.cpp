// Masks of any size, shorter than their rectangle or not, into contour tracing and curve fitting; small
// masks are held against the coverage of the traced path.
#include <cstdint>
#include <vector>

#include "vector/fuzz/reader.h"
#include "vector/flatten.h"
#include "vector/trace.h"
#include "vector/vector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vfuzz::Reader in{data, size};
  const std::int32_t x0 = static_cast<std::int16_t>(in.u16());
  const std::int32_t y0 = static_cast<std::int16_t>(in.u16());
  // Rectangles may be far larger than the samples given: the missing samples read as outside.
  const std::uint8_t scale = in.byte();
  const std::int32_t w = in.byte() << (scale & 15);
  const std::int32_t h = in.byte() << ((scale >> 4) & 15);
  const float outside = in.byte() & 1 ? 1.0f : 0.0f;
  const double tolerance = in.byte() & 1 ? in.raw() : in.byte() / 32.0;
  std::vector<float> mask;
  const bool raw = in.byte() & 1;
  while (!in.empty() && mask.size() < 64 * 64) {
    if (raw) {
      const double v = in.raw();
      mask.push_back(static_cast<float>(v == v && v > -1e30 && v < 1e30 ? v : 0.5));
    } else {
      mask.push_back(in.byte() / 255.0f);
    }
  }
  const auto path = vector::trace::trace_mask(mask, geom::Rect{x0, y0, x0 + w, y0 + h}, outside, tolerance);
  // Oracle: the traced outline covers the mask. A sample whose eight neighbours are all on its side of
  // 0.5 lies a pixel or more from any contour, further than a fit within tolerance / 2 strays, so its
  // pixel is mostly covered (inside) or mostly not (outside).
  if (w > 0 && h > 0 && w <= 64 && h <= 64 && tolerance >= 0 && tolerance <= 0.5) {
    auto sample = [&](std::int64_t x, std::int64_t y) {
      if (x < 0 || y < 0 || x >= w || y >= h) return outside;
      const auto i = static_cast<std::size_t>(y * w + x);
      return i < mask.size() ? mask[i] : outside;
    };
    const geom::Rect rect{x0 - 1, y0 - 1, x0 + w + 1, y0 + h + 1};
    const auto cov = vector::fill_rasterizer(path, vector::flatten::SHAPE_TOLERANCE).render(rect);
    for (std::int64_t y = -1; y <= h; ++y)
      for (std::int64_t x = -1; x <= w; ++x) {
        const bool in = sample(x, y) >= 0.5f;
        bool deep = true;
        for (int dy = -1; dy <= 1 && deep; ++dy)
          for (int dx = -1; dx <= 1 && deep; ++dx) deep = (sample(x + dx, y + dy) >= 0.5f) == in;
        if (!deep) continue;
        const float c = cov[static_cast<std::size_t>((y + 1) * (w + 2) + (x + 1))];
        if (in ? !(c >= 0.5f) : !(c <= 0.5f)) __builtin_trap();
      }
  }
  return 0;
}
