// Small documents for the writer and loader tests: raster layers whose tiles differ, an ICC blob.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "doc/document.h"

namespace format::testing {

inline const color::PixelFormat RGBA8{color::ColorMode::Rgb, color::SampleType::U8, true};

// A raster layer covering a few tiles with a pattern that depends on `seed`.
inline doc::Layer painted(const std::string& name, int seed, int width = 600, int height = 300) {
  doc::Layer l = doc::Layer::raster(name, RGBA8);
  auto& s = std::get<raster::Surface>(l.content);
  for (int y = 0; y < height; y += 37)
    for (int x = 0; x < width; x += 41) {
      const float v = float((x * 7 + y * 3 + seed * 11) % 255) / 255.0f;
      const float px[4] = {v, 1.0f - v, float(seed % 5) / 5.0f, 1.0f};
      s.write_pixel(x, y, px);
    }
  return l;
}

inline doc::Document sample_document(const std::string& name = "Sample", int seed = 1) {
  doc::Document d = doc::Document::new_(name, 600, 300, color::ColorMode::Rgb, color::SampleType::U8);
  d.layers.push_back(painted("Layer " + std::to_string(seed), seed));
  std::vector<std::uint8_t> icc(3000);
  for (std::size_t i = 0; i < icc.size(); ++i) icc[i] = std::uint8_t(i * 13 + seed);
  d.icc_profile = std::make_shared<const std::vector<std::uint8_t>>(std::move(icc));
  return d;
}

}  // namespace format::testing
