#include "doc/mask.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace doc {
namespace {

constexpr color::PixelFormat MASK_FORMAT{color::ColorMode::Grayscale, color::SampleType::U8, false};

LayerMask with_value(float v) {
  LayerMask m;
  const std::array<float, 1> values{v};
  m.surface = raster::Surface::with_default(MASK_FORMAT, values);
  return m;
}

}  // namespace

LayerMask LayerMask::reveal_all() { return with_value(1.0f); }
LayerMask LayerMask::hide_all() { return with_value(0.0f); }

float LayerMask::value(std::int32_t x, std::int32_t y) const {
  if (!enabled) return 1.0f;
  return 1.0f - density * (1.0f - surface.sample_channel(x, y));
}

void LayerMask::values_into(const geom::Rect& rect, std::vector<float>& out) const {
  if (!enabled) {
    // Both sides reach 2^32 - 1, so the count is formed unsigned and checked; a count no list can hold
    // stops the program as reading the surface itself would.
    const auto w = static_cast<std::uint64_t>(std::max<std::int64_t>(rect.width(), 0));
    const auto h = static_cast<std::uint64_t>(std::max<std::int64_t>(rect.height(), 0));
    std::uint64_t n = 0;
    if (__builtin_mul_overflow(w, h, &n) || n > out.max_size()) {
      std::fputs("requested surface allocation is too large\n", stderr);
      std::fflush(stderr);
      std::abort();
    }
    out.assign(static_cast<std::size_t>(n), 1.0f);
    return;
  }
  surface.read_region_into(rect, out);
  const std::size_t n = surface.pixel_format.channels();
  if (n > 1) {
    const std::size_t pixels = out.size() / n;
    for (std::size_t i = 0; i < pixels; ++i) out[i] = out[i * n];
    out.resize(pixels);
  }
  if (density < 1.0f)
    for (float& v : out) v = 1.0f - density * (1.0f - v);
}

}  // namespace doc
