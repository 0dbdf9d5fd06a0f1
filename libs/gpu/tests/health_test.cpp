#include "gpu/health.h"

#include <gtest/gtest.h>

#include <string>

#include "docs.h"
#include "gpu_fixture.h"

namespace {

using gpu::health::DeviceHealth;
using gpu::health::ErrorKind;
using gpu::health::Fault;
using gpu::health::LostReason;

TEST(Health, FaultTexts) {
  EXPECT_EQ(Fault::lost("").to_string(), "GPU device lost");
  EXPECT_EQ(Fault::lost("gone").to_string(), "GPU device lost: gone");
  EXPECT_EQ(Fault::error("bad").to_string(), "GPU error: bad");
}

TEST(Health, HealthyUntilTheFirstFault) {
  DeviceHealth h;
  EXPECT_FALSE(h.fault().has_value());
  EXPECT_FALSE(h.failed());
  h.on_lost(LostReason::Destroyed, "");
  ASSERT_TRUE(h.fault().has_value());
  EXPECT_EQ(h.fault()->to_string(), "GPU device lost: device destroyed");
  DeviceHealth unknown;
  unknown.on_lost(LostReason::Unknown, "");
  EXPECT_EQ(unknown.fault()->message, "lost by the driver");
}

TEST(Health, ALossOutranksAnErrorWhateverTheOrder) {
  DeviceHealth a;
  a.mark(Fault::error("first"));
  a.mark(Fault::error("second"));
  EXPECT_EQ(a.fault(), Fault::error("first"));
  a.mark(Fault::lost("gone"));
  EXPECT_EQ(a.fault(), Fault::lost("gone"));
  a.mark(Fault::error("later"));
  a.mark(Fault::lost("again"));
  EXPECT_EQ(a.fault(), Fault::lost("gone"));
}

TEST(Health, ErrorsMentioningALossAreLosses) {
  DeviceHealth h;
  h.on_error(ErrorKind::Validation, "\n  \r\nParent device is LOST\nsecond line");
  EXPECT_EQ(h.fault(), Fault::lost("Parent device is LOST"));
  EXPECT_EQ(h.errors(), 1u);
  DeviceHealth oom;
  oom.on_error(ErrorKind::OutOfMemory, "whatever the driver said");
  EXPECT_EQ(oom.fault(), Fault::error("Out of Memory"));
  DeviceHealth destroyed;
  destroyed.on_error(ErrorKind::Internal, "Buffer was Destroyed");
  EXPECT_EQ(destroyed.fault()->kind, Fault::Kind::Lost);
}

TEST(Health, FirstLine) {
  EXPECT_EQ(gpu::health::first_line(""), "");
  EXPECT_EQ(gpu::health::first_line(" \n\t\r\n"), "");
  EXPECT_EQ(gpu::health::first_line("\n \n  two  \nthree"), "two");
  EXPECT_EQ(gpu::health::first_line("one\r\ntwo"), "one");
  const std::string long_line(300, 'x');
  EXPECT_EQ(gpu::health::first_line(long_line), std::string(200, 'x') + "\u2026");
  EXPECT_EQ(gpu::health::first_line(std::string(200, 'y')), std::string(200, 'y'));
  // Characters, not bytes.
  std::string accents;
  for (int i = 0; i < 201; ++i) accents += "\u00e9";
  std::string kept;
  for (int i = 0; i < 200; ++i) kept += "\u00e9";
  EXPECT_EQ(gpu::health::first_line(accents), kept + "\u2026");
}

using gpu_test::Gpu;

TEST_F(Gpu, AFaultEndsGpuWorkAndWaitsReturnAtOnce) {
  DeviceHealth h = DeviceHealth::watch(*ctx_);
  comp_->set_health(h);
  auto d = gpu_test::document(64, 64);
  d.layers.push_back(gpu_test::raster("a", {0, 0, 64, 64}));
  ASSERT_TRUE(comp_->render_pixels(d, {0, 0, 64, 64}).has_value());
  h.mark(Fault::lost("simulated (ui.gpu.simulateLoss)"));
  auto r = comp_->render_pixels(d, {0, 0, 64, 64});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text, "GPU device lost: simulated (ui.gpu.simulateLoss)");
  EXPECT_TRUE(comp_->residents().empty());
  gpu::device::Renderer renderer(*ctx_);
  EXPECT_FALSE(h.wait(*ctx_, renderer, renderer.submit()));
}

// A device error without a health record fails the render that sees it and drops the cached state; with
// one, the driver's report is recorded as the device's fault and ends GPU work.
TEST_F(Gpu, DeviceErrorsFailTheRender) {
  auto d = gpu_test::document(64, 64);
  d.layers.push_back(gpu_test::raster("a", {0, 0, 64, 64}));
  ASSERT_TRUE(comp_->render_pixels(d, {0, 0, 64, 64}).has_value());
  EXPECT_FALSE(comp_->residents().empty());
  gpu::device::Texture small(*ctx_, "qv_compose_test", 4, 4, gpu::device::Format::Rgba8);
  const std::vector<std::uint8_t> bytes(8 * 8 * 4, 0);
  small.write_texels({0, 0, 8, 8}, bytes);  // beyond the texture: the driver refuses it
  auto failed = comp_->render_pixels(d, {0, 0, 64, 64});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().text.rfind("GPU work failed: ", 0), 0u) << failed.error().text;
  EXPECT_TRUE(comp_->residents().empty());

  DeviceHealth h = DeviceHealth::watch(*ctx_);
  comp_->set_health(h);
  ASSERT_TRUE(comp_->render_pixels(d, {0, 0, 64, 64}).has_value());
  small.write_texels({0, 0, 8, 8}, bytes);
  auto r = comp_->render_pixels(d, {0, 0, 64, 64});
  ASSERT_FALSE(r.has_value());
  ASSERT_TRUE(h.fault().has_value());
  EXPECT_EQ(h.fault()->kind, Fault::Kind::Error);
  EXPECT_EQ(r.error().text, h.fault()->to_string());
  EXPECT_GE(h.errors(), 1u);
  ctx_->on_error(nullptr);
}

}  // namespace
