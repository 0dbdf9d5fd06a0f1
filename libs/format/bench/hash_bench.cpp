// Content hashing of tiles and blobs: BLAKE3 with the run-time chosen vector routine against the portable
// one, on a 256 x 256 RGBA8 tile and on larger blobs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/blake3.h"

namespace {

std::vector<std::uint8_t> data(std::size_t n) {
  std::vector<std::uint8_t> d(n);
  std::uint32_t x = 777;
  for (auto& b : d) b = std::uint8_t((x = x * 1664525u + 1013904223u) >> 24);
  return d;
}

void run(benchmark::State& s, bool portable) {
  base::blake3::force_portable(portable);
  const auto d = data(std::size_t(s.range(0)));
  for (auto _ : s) benchmark::DoNotOptimize(base::blake3::hash(d));
  s.SetBytesProcessed(std::int64_t(s.iterations()) * s.range(0));
  base::blake3::force_portable(false);
}

void BM_Blake3Best(benchmark::State& s) { run(s, false); }
void BM_Blake3Portable(benchmark::State& s) { run(s, true); }

BENCHMARK(BM_Blake3Best)->Arg(256 * 256 * 4)->Arg(16 << 20);
BENCHMARK(BM_Blake3Portable)->Arg(256 * 256 * 4)->Arg(16 << 20);

}  // namespace
