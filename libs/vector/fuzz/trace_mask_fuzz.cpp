// Masks of any size, shorter than their rectangle or not, into contour tracing and curve fitting.
#include <cstdint>
#include <vector>

#include "vector/fuzz/reader.h"
#include "vector/trace.h"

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
  (void)vector::trace::trace_mask(mask, geom::Rect{x0, y0, x0 + w, y0 + h}, outside, tolerance);
  return 0;
}
