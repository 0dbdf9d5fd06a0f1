// Small documents built in code for the compositor's tests.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "compose/compose.h"
#include "doc/document.h"
#include "raster/surface.h"

namespace fixtures {

using Px = std::array<float, 4>;
inline const color::PixelFormat RGBA_F32{color::ColorMode::Rgb, color::SampleType::F32, true};

// A float RGBA surface with `f(x, y)` written over `rect`.
inline raster::Surface surface(const geom::Rect& rect, const std::function<Px(int, int)>& f,
                               const color::PixelFormat& fmt = RGBA_F32) {
  raster::Surface s = raster::Surface::new_(fmt);
  std::vector<float> v;
  for (int y = rect.y0; y < rect.y1; ++y)
    for (int x = rect.x0; x < rect.x1; ++x) {
      const Px p = f(x, y);
      v.insert(v.end(), p.begin(), p.end());
    }
  s.write_region(rect, v);
  return s;
}

inline doc::Layer raster_layer(const geom::Rect& rect, const std::function<Px(int, int)>& f) {
  return doc::Layer::new_("layer", doc::LayerContent(surface(rect, f)));
}

inline doc::Document document(int w, int h, color::SampleType depth = color::SampleType::F32,
                              color::ColorMode mode = color::ColorMode::Rgb) {
  return doc::Document::new_("test", std::uint32_t(w), std::uint32_t(h), mode, depth);
}

// A horizontal grey ramp with a second colour ramp down the rows: every pixel distinct, all opaque.
inline Px gradient(int x, int y) { return {float(x % 64) / 63.0f, float(y % 32) / 31.0f, 0.25f + float((x + y) % 16) / 32.0f, 1.0f}; }

inline bool near(const Px& a, const Px& b, float tol) {
  for (int c = 0; c < 4; ++c)
    if (!(std::fabs(a[c] - b[c]) <= tol)) return false;
  return true;
}

}  // namespace fixtures
