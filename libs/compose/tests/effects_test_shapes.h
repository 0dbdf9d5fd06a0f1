// Coverage maps shared by the effect tests: anti-aliased shapes computed by supersampling, so that the
// borders carry real partial coverage.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>

#include "compose/effects_map.h"

namespace fx_test {

using compose::effects::Map;

// Coverage of `inside(x, y)` (pixel centres at integer + 0.5) by 4 x 4 supersampling.
inline Map shape(std::uint32_t w, std::uint32_t h, const std::function<bool(double, double)>& inside) {
  Map m(w, h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      int n = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) n += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
      m.at(x, y) = n / 16.0f;
    }
  return m;
}

inline Map disc(std::uint32_t size, double r) {
  const double c = size / 2.0;
  return shape(size, size, [=](double x, double y) { return (x - c) * (x - c) + (y - c) * (y - c) < r * r; });
}

// A square with a square hole in the middle.
inline Map framed_square(std::uint32_t size) {
  const double a = size * 0.2 + 0.3, b = size * 0.8 + 0.3, ha = size * 0.4, hb = size * 0.6;
  return shape(size, size, [=](double x, double y) {
    const bool outer = x > a && x < b && y > a && y < b;
    const bool hole = x > ha && x < hb && y > ha && y < hb;
    return outer && !hole;
  });
}

// A thin slanted line, a pixel or so wide.
inline Map thin_line(std::uint32_t size) {
  return shape(size, size, [=](double x, double y) {
    const double d = std::fabs(0.38 * x - y + size * 0.3) / std::sqrt(1 + 0.38 * 0.38);
    return d < 0.6 && x > 3 && x < size - 3;
  });
}

// Something like a glyph: a ring with a bar through it.
inline Map glyph(std::uint32_t size) {
  const double c = size / 2.0, ro = size * 0.35, ri = size * 0.22;
  return shape(size, size, [=](double x, double y) {
    const double d2 = (x - c) * (x - c) + (y - c) * (y - c);
    const bool ring = d2 < ro * ro && d2 > ri * ri;
    const bool bar = std::fabs(y - c) < size * 0.05 && x > c - ro && x < c + ro * 1.2;
    return ring || bar;
  });
}

inline Map noise(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<float> u(0, 1);
  Map m(w, h);
  for (float& v : m.data) v = u(g) < 0.5f ? 0.0f : u(g);
  return m;
}

}  // namespace fx_test
