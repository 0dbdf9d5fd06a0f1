// Copying and comparing surfaces of many tiles: both must cost the same whatever the tile size,
// since neither touches a pixel.
#include <benchmark/benchmark.h>

#include "raster/surface.h"

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleType;
using geom::TileCoord;
using raster::Surface;

// Arg: 0 = 8-bit grey (64 KiB tiles), 1 = float CMYK with alpha (1.25 MiB tiles).
Surface thousand_tiles(std::int64_t which) {
  const PixelFormat f = which == 0 ? PixelFormat{ColorMode::Grayscale, SampleType::U8, false}
                                   : PixelFormat{ColorMode::Cmyk, SampleType::F32, true};
  Surface s = Surface::new_(f);
  for (int i = 0; i < 1000; ++i) s.tile_mut(TileCoord{i % 40, i / 40})[0] = static_cast<std::uint8_t>(i);
  return s;
}

void BM_CopySurface(benchmark::State& state) {
  const Surface s = thousand_tiles(state.range(0));
  for (auto _ : state) {
    Surface copy = s;
    benchmark::DoNotOptimize(copy.tiles.size());
  }
}

void BM_EqualToCopy(benchmark::State& state) {
  const Surface s = thousand_tiles(state.range(0));
  const Surface copy = s;
  for (auto _ : state) benchmark::DoNotOptimize(s == copy);
}

// For scale: equal surfaces that share no tile compare every byte.
void BM_EqualToDeepCopy(benchmark::State& state) {
  const Surface s = thousand_tiles(state.range(0));
  Surface deep = s;
  for (auto& [c, t] : deep.tiles) deep.tile_mut(c);
  for (auto _ : state) benchmark::DoNotOptimize(s == deep);
}

BENCHMARK(BM_CopySurface)->Arg(0)->Arg(1);
BENCHMARK(BM_EqualToCopy)->Arg(0)->Arg(1);
BENCHMARK(BM_EqualToDeepCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
