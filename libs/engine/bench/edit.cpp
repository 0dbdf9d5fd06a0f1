// An edit that changes one tile of a many-layer document, committed as one undo step with the memory
// budget on, and its undo and redo: the cost must not grow with the layer count or the canvas size.
#include <benchmark/benchmark.h>

#include "engine/session.h"

namespace {

const color::PixelFormat kRgba{color::ColorMode::Rgb, color::SampleType::U8, true};

// `layers` layers covering a `side` x `side` canvas. Each layer's tiles are its own (written one by one
// would take gigabytes at 8192 x 8192 x 100), so every layer shares one solid tile across its grid,
// which the tile maps, the history walks and the accounting see as a full grid of slots.
void open(engine::Session& s, int layers, std::int32_t side) {
  auto d = doc::Document::new_("bench", static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side),
                               color::ColorMode::Rgb, color::SampleType::U8);
  for (int i = 0; i < layers; ++i) {
    auto l = doc::Layer::raster("L", kRgba);
    const float c[4] = {static_cast<float>(i % 7) / 7.0f, 0.5f, 0.25f, 1};
    std::get<raster::Surface>(l.content).fill_rect({0, 0, side, side}, c);
    d.layers.push_back(std::move(l));
  }
  (void)s.prefs.set("performance.historyStates", engine::Json(1000));
  s.add_document(std::move(d));
}

engine::Result<void> touch_one_tile(doc::Document& d, std::optional<doc::LayerId>&) {
  static float v = 0;
  v = v > 0.9f ? 0.0f : v + 0.01f;
  const float c[4] = {v, v, v, 1};
  std::get<raster::Surface>(d.layers[0].content).write_pixel(3, 3, c);
  return {};
}

void BM_EditOneTile(benchmark::State& state) {
  engine::Session s;
  open(s, static_cast<int>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  for (auto _ : state) {
    auto r = s.edit("Paint", touch_one_tile);
    benchmark::DoNotOptimize(r);
  }
  const auto& st = *s.active_doc();
  // What each kept step costs: the bytes only the history holds, over the steps it holds.
  auto steps = static_cast<double>(st.history.undo_states().size());
  state.counters["KiB_per_step"] = static_cast<double>(st.history.unique_bytes(*st.doc)) / 1024.0 / steps;
}
BENCHMARK(BM_EditOneTile)->Args({1, 1024})->Args({100, 1024})->Args({1, 8192})->Args({100, 8192})->Unit(benchmark::kMicrosecond);

void BM_UndoRedo(benchmark::State& state) {
  engine::Session s;
  open(s, static_cast<int>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  for (int i = 0; i < 10; ++i) (void)s.edit("Paint", touch_one_tile);
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.undo());
    benchmark::DoNotOptimize(s.redo());
  }
}
BENCHMARK(BM_UndoRedo)->Args({1, 1024})->Args({100, 1024})->Args({1, 8192})->Args({100, 8192})->Unit(benchmark::kMicrosecond);

}  // namespace
