// Small documents built in code for the GPU compositor's tests.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "doc/document.h"
#include "raster/surface.h"

namespace gpu_test {

using Px = std::array<float, 4>;
inline const color::PixelFormat RGBA_F32{color::ColorMode::Rgb, color::SampleType::F32, true};

// An RGBA surface (float unless asked otherwise) with `f(x, y)` written over `rect`.
inline raster::Surface surface(const geom::Rect& rect, const std::function<Px(int, int)>& f,
                               color::SampleType sample = color::SampleType::F32) {
  raster::Surface s = raster::Surface::new_({color::ColorMode::Rgb, sample, true});
  std::vector<float> v;
  v.reserve(std::size_t(rect.area()) * 4);
  for (int y = rect.y0; y < rect.y1; ++y)
    for (int x = rect.x0; x < rect.x1; ++x) {
      const Px p = f(x, y);
      v.insert(v.end(), p.begin(), p.end());
    }
  s.write_region(rect, v);
  return s;
}

inline doc::Layer raster(std::string name, const geom::Rect& rect, Px colour = {0.2f, 0.4f, 0.6f, 1.0f}) {
  return doc::Layer::new_(std::move(name), doc::LayerContent(surface(rect, [&](int, int) { return colour; })));
}

inline doc::Layer group(std::string name, std::vector<doc::Layer> children) {
  doc::Group g;
  g.children = std::move(children);
  return doc::Layer::new_(std::move(name), doc::LayerContent(std::move(g)));
}

inline doc::Document document(int w, int h, color::SampleType depth = color::SampleType::F32,
                              color::ColorMode mode = color::ColorMode::Rgb) {
  return doc::Document::new_("test", std::uint32_t(w), std::uint32_t(h), mode, depth);
}

}  // namespace gpu_test
