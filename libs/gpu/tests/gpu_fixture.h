// The fixture of the tests that need the device: a headless context and a compositor on it; the tests
// skip on a machine without one.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "compose/compose.h"

#include "gpu/compositor.h"
#include "gpu/device.h"

namespace gpu_test {

// The tolerance of the differential tests: one 8-bit step. Where a result is quantised to 8 bits, a
// value within float rounding of a rounding boundary may land on the neighbouring level on the other
// compositor, hence the one float rounding on top.
inline constexpr float TOLERANCE = 1.0f / 255 + 1e-6f;

class Gpu : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = gpu::device::Context::headless();
    if (!c) GTEST_SKIP() << "no GPU context: " << c.error();
    ctx_ = std::move(*c);
    auto comp = gpu::Compositor::create(*ctx_);
    ASSERT_TRUE(comp.has_value()) << comp.error();
    comp_ = std::move(*comp);
  }
  void TearDown() override {
    comp_.reset();
    ctx_.reset();
  }
  std::unique_ptr<gpu::device::Context> ctx_;
  std::unique_ptr<gpu::Compositor> comp_;
};

// The largest difference of any channel between the device's pixels and the CPU compositor's; fully
// transparent pixels are compared by alpha alone, and a NaN anywhere is an infinite difference.
struct Diff {
  float largest = 0;
};

inline Diff compare(const std::vector<float>& gpu_px, const compose::Buffer& cpu) {
  Diff d;
  ::testing::Test::RecordProperty("compared_pixels", int(cpu.pixels.size()));
  EXPECT_EQ(gpu_px.size(), cpu.pixels.size() * 4);
  for (std::size_t i = 0; i < cpu.pixels.size() && i * 4 + 3 < gpu_px.size(); ++i) {
    // Fully transparent pixels carry no colour.
    const bool clear = cpu.pixels[i][3] == 0 && gpu_px[i * 4 + 3] == 0;
    for (int c = clear ? 3 : 0; c < 4; ++c) {
      const float diff = std::fabs(gpu_px[i * 4 + std::size_t(c)] - cpu.pixels[i][std::size_t(c)]);
      // A NaN on either side is a difference, never hidden by fmax.
      d.largest = std::isnan(diff) ? INFINITY : std::fmax(d.largest, diff);
      if (std::isinf(d.largest)) return d;
    }
  }
  return d;
}

}  // namespace gpu_test
