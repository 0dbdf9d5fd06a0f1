// Blending a 4096 x 4096 8-bit RGBA backdrop with a source of the same size, one thread, in every mode:
// the row function beside the plain per-pixel path (read_sample, blend_rgb_within, write_sample) that it
// must match byte for byte.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "color/blend.h"
#include "color/color.h"

namespace {

using color::blend::BlendMode;

constexpr std::size_t SIDE = 4096;
constexpr std::size_t PIXELS = SIDE * SIDE;

struct Buffers {
  std::vector<std::uint8_t> backdrop, source, out;
  Buffers() : backdrop(PIXELS * 4), source(PIXELS * 4), out(PIXELS * 4) {
    // Deterministic noise: the worst case for the branches of the formulas.
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      return static_cast<std::uint8_t>(x >> 24);
    };
    for (auto& v : backdrop) v = next();
    for (auto& v : source) v = next();
  }
};

Buffers& buffers() {
  static Buffers b;
  return b;
}

void reference_rows(BlendMode m, const std::uint8_t* b, const std::uint8_t* s, std::uint8_t* o, std::size_t pixels) {
  using color::SampleType;
  std::span<const std::uint8_t> bs(b, pixels * 4), ss(s, pixels * 4);
  std::span<std::uint8_t> os(o, pixels * 4);
  for (std::size_t p = 0; p < pixels; ++p) {
    std::size_t k = p * 4;
    color::blend::Rgb cb{color::read_sample(bs, SampleType::U8, k), color::read_sample(bs, SampleType::U8, k + 1),
                         color::read_sample(bs, SampleType::U8, k + 2)};
    color::blend::Rgb cs{color::read_sample(ss, SampleType::U8, k), color::read_sample(ss, SampleType::U8, k + 1),
                         color::read_sample(ss, SampleType::U8, k + 2)};
    auto r = color::blend::blend_rgb_within(m, cb, cs, 1.0f);
    for (std::size_t c = 0; c < 3; ++c) color::write_sample(os, SampleType::U8, k + c, r[c]);
    os[k + 3] = ss[k + 3];
  }
}

void set_rate(benchmark::State& state, BlendMode m) {
  state.SetLabel(std::string(color::blend::name(m)));
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * PIXELS / 1e6, benchmark::Counter::kIsRate);
}

void BM_Reference(benchmark::State& state) {
  auto m = static_cast<BlendMode>(state.range(0));
  auto& buf = buffers();
  for (auto _ : state) {
    reference_rows(m, buf.backdrop.data(), buf.source.data(), buf.out.data(), PIXELS);
    benchmark::DoNotOptimize(buf.out.data());
    benchmark::ClobberMemory();
  }
  set_rate(state, m);
}

void BM_BlendRow(benchmark::State& state) {
  auto m = static_cast<BlendMode>(state.range(0));
  auto& buf = buffers();
  // The fast path must give the reference's bytes; check a band of rows before timing.
  constexpr std::size_t CHECK = SIDE * 64;
  std::vector<std::uint8_t> want(CHECK * 4), got(CHECK * 4);
  reference_rows(m, buf.backdrop.data(), buf.source.data(), want.data(), CHECK);
  color::blend::blend_row(m, {buf.backdrop.data(), CHECK * 4}, {buf.source.data(), CHECK * 4}, got);
  if (want != got) {
    state.SkipWithError("row result differs from the per-pixel reference");
    return;
  }
  for (auto _ : state) {
    for (std::size_t y = 0; y < SIDE; ++y) {
      std::size_t off = y * SIDE * 4;
      color::blend::blend_row(m, {buf.backdrop.data() + off, SIDE * 4}, {buf.source.data() + off, SIDE * 4},
                              {buf.out.data() + off, SIDE * 4});
    }
    benchmark::DoNotOptimize(buf.out.data());
    benchmark::ClobberMemory();
  }
  set_rate(state, m);
}

BENCHMARK(BM_Reference)->DenseRange(0, 33)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_BlendRow)->DenseRange(0, 33)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
