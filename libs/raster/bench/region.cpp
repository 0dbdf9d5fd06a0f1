// Region writes, fills and interleaved writes against memcpy of the same bytes, on one thread.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "raster/surface.h"

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleType;
using geom::Rect;
using raster::Surface;

constexpr PixelFormat RGBA8{ColorMode::Rgb, SampleType::U8, true};
constexpr PixelFormat RGBAF{ColorMode::Rgb, SampleType::F32, true};

PixelFormat format_of(std::int64_t f) { return f == 0 ? RGBA8 : RGBAF; }

Rect region(std::int64_t edge) { return Rect{0, 0, static_cast<std::int32_t>(edge), static_cast<std::int32_t>(edge)}; }

// Args: format (0 = 8-bit RGBA, 1 = float RGBA), edge of the square region.
void BM_WriteRegion(benchmark::State& state) {
  const PixelFormat f = format_of(state.range(0));
  const Rect r = region(state.range(1));
  Surface s = Surface::new_(f);
  std::vector<float> values(f.channels() * static_cast<std::size_t>(r.area()));
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 1000) / 999.0f;
  s.write_region(r, values);  // tiles exist and are the surface's own from here on
  for (auto _ : state) {
    s.write_region(r, values);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * values.size() * sizeof(float)));
}

// memcpy of the float values handed to write_region (the input bytes).
void BM_MemcpyFloats(benchmark::State& state) {
  const PixelFormat f = format_of(state.range(0));
  const Rect r = region(state.range(1));
  std::vector<float> src(f.channels() * static_cast<std::size_t>(r.area()), 0.5f), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * sizeof(float));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size() * sizeof(float)));
}

// memcpy of the pixel bytes the surface stores for the region (the output bytes).
void BM_MemcpyPixels(benchmark::State& state) {
  const PixelFormat f = format_of(state.range(0));
  const Rect r = region(state.range(1));
  std::vector<std::uint8_t> src(f.bytes_per_pixel() * static_cast<std::size_t>(r.area()), 7), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size()));
}

// memcpy into a buffer allocated for the occasion: the baseline of building a new surface.
void BM_MemcpyPixelsFresh(benchmark::State& state) {
  const PixelFormat f = format_of(state.range(0));
  const Rect r = region(state.range(1));
  std::vector<std::uint8_t> src(f.bytes_per_pixel() * static_cast<std::size_t>(r.area()), 7);
  for (auto _ : state) {
    std::unique_ptr<std::uint8_t[]> dst(new std::uint8_t[src.size()]);
    std::memcpy(dst.get(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size()));
}

// A fill whose edges cut tiles: interior tiles become one shared solid tile, border tiles are
// filled row by row.
void BM_FillRect(benchmark::State& state) {
  const PixelFormat f = format_of(state.range(0));
  const std::int32_t e = static_cast<std::int32_t>(state.range(1));
  const Rect r{3, 3, e - 3, e - 3};
  Surface s = Surface::new_(f);
  const std::vector<float> colour{0.2f, 0.4f, 0.6f, 1.0f};
  s.fill_rect(r, colour);
  for (auto _ : state) {
    s.fill_rect(r, colour);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes_per_pixel() * r.area()));
}

// A fill inside tile rows only (no tile fully covered): every pixel is written.
void BM_FillRectBorderOnly(benchmark::State& state) {
  const PixelFormat f = format_of(state.range(0));
  const std::int32_t e = static_cast<std::int32_t>(state.range(1));
  const Rect r{3, 3, e - 3, 253};
  Surface s = Surface::new_(f);
  const std::vector<float> colour{0.2f, 0.4f, 0.6f, 1.0f};
  s.fill_rect(r, colour);
  for (auto _ : state) {
    s.fill_rect(r, colour);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes_per_pixel() * r.area()));
}

void BM_WriteInterleaved(benchmark::State& state) {
  const PixelFormat f = format_of(state.range(0));
  const Rect r = region(state.range(1));
  std::vector<std::uint8_t> bytes(f.bytes_per_pixel() * static_cast<std::size_t>(r.area()), 7);
  Surface s = Surface::from_interleaved(f, r, bytes);
  for (auto _ : state) {
    s.write_interleaved(r, bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// A new surface each time: tile allocation included.
void BM_FromInterleaved(benchmark::State& state) {
  const PixelFormat f = format_of(state.range(0));
  const Rect r = region(state.range(1));
  std::vector<std::uint8_t> bytes(f.bytes_per_pixel() * static_cast<std::size_t>(r.area()), 7);
  for (auto _ : state) {
    Surface s = Surface::from_interleaved(f, r, bytes);
    benchmark::DoNotOptimize(s.tiles.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void Args(benchmark::internal::Benchmark* b) {
  for (std::int64_t f : {0, 1})
    for (std::int64_t e : {512, 2048}) b->Args({f, e});
}

BENCHMARK(BM_WriteRegion)->Apply(Args);
BENCHMARK(BM_MemcpyFloats)->Apply(Args);
BENCHMARK(BM_MemcpyPixels)->Apply(Args);
BENCHMARK(BM_MemcpyPixelsFresh)->Apply(Args);
BENCHMARK(BM_FillRect)->Apply(Args);
BENCHMARK(BM_FillRectBorderOnly)->Apply(Args);
BENCHMARK(BM_WriteInterleaved)->Apply(Args);
BENCHMARK(BM_FromInterleaved)->Apply(Args);

}  // namespace
