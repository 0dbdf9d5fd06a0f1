// Copying a 1,000-layer document and comparing it with its copy: both must cost records, not pixels.
// Every layer holds the same number of shared tiles; the arguments are the tiles per layer and the pixel
// format (0: 8-bit grey, 64 KiB a tile; 1: 32-bit float RGBA, 1.25 MiB a tile). The reference copies the
// pixels of a single layer, to show what a copy that touched pixels would cost per layer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "doc/document.h"

namespace {

constexpr int LAYERS = 1000;

color::PixelFormat format_of(std::int64_t f) {
  return f == 0 ? color::PixelFormat{color::ColorMode::Grayscale, color::SampleType::U8, false}
                : color::PixelFormat{color::ColorMode::Rgb, color::SampleType::F32, true};
}

// `tiles` tiles in a row, each its own tile (not one shared solid tile), so that equality has distinct
// tiles to look at.
raster::Surface pixels(std::int64_t tiles, const color::PixelFormat& format) {
  raster::Surface s = raster::Surface::new_(format);
  std::vector<float> px(format.channels(), 0.5f);
  for (std::int64_t t = 0; t < tiles; ++t) {
    auto x = static_cast<std::int32_t>(t * 256);
    s.fill_rect({x, 0, x + 256, 256}, px);
    s.write_pixel(x, 0, std::vector<float>(format.channels(), 0.25f));
  }
  return s;
}

doc::Document document(std::int64_t tiles, std::int64_t format) {
  const auto f = format_of(format);
  const raster::Surface shared = pixels(tiles, f);
  doc::Document d = doc::Document::new_("bench", 4096, 4096, color::ColorMode::Rgb, color::SampleType::U8);
  // Ten groups of 98 pixel layers and ten top-level pixel layers: 1,000 layers in all, 990 with pixels.
  for (int g = 0; g < 10; ++g) {
    doc::Group group;
    for (int i = 0; i < 98; ++i)
      group.children.push_back(doc::Layer::new_("Layer " + std::to_string(g * 98 + i), doc::LayerContent(shared)));
    d.layers.push_back(doc::Layer::new_("Group " + std::to_string(g), doc::LayerContent(std::move(group))));
    d.layers.push_back(doc::Layer::new_("Top " + std::to_string(g), doc::LayerContent(shared)));
  }
  return d;
}

void BM_CopyDocument(benchmark::State& state) {
  const doc::Document d = document(state.range(0), state.range(1));
  if (d.layer_count() != LAYERS) state.SkipWithError("wrong layer count");
  for (auto _ : state) {
    doc::Document copy = d;
    benchmark::DoNotOptimize(copy);
  }
  state.counters["tiles"] = static_cast<double>(state.range(0) * 990);
}

void BM_CompareWithCopy(benchmark::State& state) {
  const doc::Document d = document(state.range(0), state.range(1));
  const doc::Document copy = d;
  for (auto _ : state) {
    bool same = d == copy;
    benchmark::DoNotOptimize(same);
    if (!same) state.SkipWithError("copy differs");
  }
}

// The reference: the pixel bytes of one layer copied tile by tile.
void BM_ReferencePixelCopyOfOneLayer(benchmark::State& state) {
  const raster::Surface s = pixels(state.range(0), format_of(state.range(1)));
  for (auto _ : state) {
    std::vector<raster::TileBytes> copies;
    copies.reserve(s.tiles.size());
    for (const auto& [coord, tile] : s.tiles) copies.push_back(raster::TileBytes::copy_of(tile->bytes.span()));
    benchmark::DoNotOptimize(copies.data());
  }
}

void args(benchmark::internal::Benchmark* b) {
  for (std::int64_t format : {0, 1})
    for (std::int64_t tiles : {1, 16, 64}) b->Args({tiles, format});
  b->ArgNames({"tiles", "format"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_CopyDocument)->Apply(args);
BENCHMARK(BM_CompareWithCopy)->Apply(args);
BENCHMARK(BM_ReferencePixelCopyOfOneLayer)->Apply(args);

}  // namespace
