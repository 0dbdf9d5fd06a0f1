// The GPU compositor against the CPU compositor on the same documents in one run: a full composite of a
// large document, and a refresh of one rectangle with the lower stack restored from the prefix cache.
#include <benchmark/benchmark.h>

#include <memory>

#include "../tests/docs.h"
#include "compose/compose.h"
#include "gpu/compositor.h"

namespace {

using color::SampleType;

gpu_test::Px tone(int x, int y) {
  return {float(x % 251) / 250.0f, float(y % 241) / 240.0f, float((x + y) % 239) / 238.0f, float((x ^ y) % 200 + 55) / 255.0f};
}

// 20 layers of 8-bit pixels over the whole canvas, in a spread of blend modes and opacities.
doc::Document twenty_layers(int size) {
  auto d = gpu_test::document(size, size, SampleType::U8);
  // One layer's tiles are made once and shared by all: the cost measured is compositing, not painting.
  const auto base = gpu_test::surface({0, 0, size, size}, tone, SampleType::U8);
  for (int i = 0; i < 20; ++i) {
    auto l = doc::Layer::new_("l" + std::to_string(i), doc::LayerContent(base));
    l.blend = i == 0 ? color::blend::BlendMode::Normal : color::blend::BlendMode(3 + (i * 5) % 20);
    l.opacity = i == 0 ? 1.0f : 0.5f + 0.02f * float(i);
    d.layers.push_back(std::move(l));
  }
  return d;
}

struct Device {
  std::unique_ptr<gpu::device::Context> ctx;
  std::unique_ptr<gpu::Compositor> comp;
  std::unique_ptr<gpu::device::Renderer> finisher;
};

Device& device() {
  static Device dev = [] {
    Device d;
    auto c = gpu::device::Context::headless();
    if (!c) return d;
    d.ctx = std::move(*c);
    auto comp = gpu::Compositor::create(*d.ctx);
    if (comp) d.comp = std::move(*comp);
    d.finisher = std::make_unique<gpu::device::Renderer>(*d.ctx);
    return d;
  }();
  return dev;
}

void BM_Gpu4096x20(benchmark::State& state) {
  auto& dev = device();
  if (!dev.comp) {
    state.SkipWithError("no GPU context");
    return;
  }
  const auto d = twenty_layers(4096);
  const geom::Rect full{0, 0, 4096, 4096};
  // The first frame uploads the layers; the figure is a full composite over resident layers, without
  // the prefix cache.
  (void)dev.comp->render(d, full, nullptr, false);
  dev.finisher->finish();
  for (auto _ : state) {
    auto st = dev.comp->render(d, full, nullptr, false);
    dev.finisher->finish();
    if (!st) state.SkipWithError(st.error().text.c_str());
  }
}
BENCHMARK(BM_Gpu4096x20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Cpu4096x20(benchmark::State& state) {
  const auto d = twenty_layers(4096);
  for (auto _ : state) {
    auto buf = compose::render_tiled(d, {0, 0, 4096, 4096}, 256);
    benchmark::DoNotOptimize(buf.pixels.data());
  }
}
BENCHMARK(BM_Cpu4096x20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The top layer changes every frame; the 19 below come from the prefix cache.
void BM_GpuRefresh1024WithPrefix(benchmark::State& state) {
  auto& dev = device();
  if (!dev.comp) {
    state.SkipWithError("no GPU context");
    return;
  }
  auto d = twenty_layers(4096);
  const geom::Rect rect{1024, 1024, 2048, 2048};
  (void)dev.comp->render(d, rect, nullptr);
  d.layers.back().opacity = 0.3f;
  (void)dev.comp->render(d, rect, nullptr);  // chooses the checkpoint below the edited layer and fills it
  dev.finisher->finish();
  std::uint64_t hits = 0;
  float op = 0.3f;
  for (auto _ : state) {
    op = op > 0.9f ? 0.3f : op + 0.01f;
    d.layers.back().opacity = op;
    auto st = dev.comp->render(d, rect, nullptr);
    dev.finisher->finish();
    if (!st) state.SkipWithError(st.error().text.c_str());
    else hits += st->prefix_hits;
  }
  state.counters["prefix_hits_per_frame"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_GpuRefresh1024WithPrefix)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
