// CRC-32 of ZIP entries: zlib against libdeflate on entry sizes typical of native documents (manifests,
// compressed tiles, large blobs). The container uses the faster of the two.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<std::uint8_t> data(std::size_t n) {
  std::vector<std::uint8_t> d(n);
  std::uint32_t x = 12345;
  for (auto& b : d) b = std::uint8_t((x = x * 1664525u + 1013904223u) >> 24);
  return d;
}

void BM_CrcZlib(benchmark::State& s) {
  const auto d = data(std::size_t(s.range(0)));
  for (auto _ : s) benchmark::DoNotOptimize(::crc32(0, d.data(), uInt(d.size())));
  s.SetBytesProcessed(std::int64_t(s.iterations()) * s.range(0));
}

void BM_CrcLibdeflate(benchmark::State& s) {
  const auto d = data(std::size_t(s.range(0)));
  for (auto _ : s) benchmark::DoNotOptimize(libdeflate_crc32(0, d.data(), d.size()));
  s.SetBytesProcessed(std::int64_t(s.iterations()) * s.range(0));
}

BENCHMARK(BM_CrcZlib)->Arg(4096)->Arg(65536)->Arg(1 << 20)->Arg(16 << 20);
BENCHMARK(BM_CrcLibdeflate)->Arg(4096)->Arg(65536)->Arg(1 << 20)->Arg(16 << 20);

}  // namespace
