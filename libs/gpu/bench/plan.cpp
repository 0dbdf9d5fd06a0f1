// Planning cost of a deep layer stack: the plan is rebuilt for every composite request.
#include <benchmark/benchmark.h>

#include "../tests/docs.h"
#include "gpu/plan.h"

namespace {

void BM_Plan1000Layers(benchmark::State& state) {
  auto d = gpu_test::document(4096, 4096);
  for (int i = 0; i < 1000; ++i) {
    // Every fourth layer covers the canvas through its default pixel, the others a small patch.
    const float fill[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    auto l = i % 4 == 0 ? doc::Layer::new_("l", doc::LayerContent(raster::Surface::with_default(gpu_test::RGBA_F32, fill)))
                        : gpu_test::raster("l", geom::Rect{(i * 37) % 3000, (i * 53) % 3000, (i * 37) % 3000 + 16,
                                                           (i * 53) % 3000 + 16});
    l.blend = color::blend::BlendMode(1 + i % 30);
    l.clipped = i % 5 == 4;
    d.layers.push_back(std::move(l));
  }
  for (auto _ : state) {
    auto p = gpu::plan::plan(d);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_Plan1000Layers)->Unit(benchmark::kMillisecond);

}  // namespace
