// BLAKE3 throughput on a 1 GiB file against Debian's b3sum in the same run. The file is written once and
// read through the page cache by both sides: b3sum maps it, and so do we. Ours hashes the file as one
// input on one thread (the vector routine chosen at run time, or the portable one), and, as the native
// store hashes its content, as 256 KiB pieces spread over the pool. b3sum runs with 1 and 16 threads.
// Each of our iterations maps the file afresh, as each b3sum run does.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tbb/global_control.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/blake3.h"
#include "base/pool.h"

namespace {

constexpr std::size_t FILE_BYTES = std::size_t(1) << 30;
constexpr std::size_t PIECE = 256 * 1024;

const std::filesystem::path& data_file() {
  static const std::filesystem::path path = [] {
    auto p = std::filesystem::temp_directory_path() / ("kv_blake3_bench_" + std::to_string(::getpid()) + ".bin");
    std::ofstream out(p, std::ios::binary);
    std::vector<std::uint8_t> block(1 << 20);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::size_t done = 0; done < FILE_BYTES; done += block.size()) {
      for (auto& b : block) b = std::uint8_t((x = x * 6364136223846793005ull + 1442695040888963407ull) >> 56);
      out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
    }
    return p;
  }();
  return path;
}

struct Removal {
  ~Removal() {
    std::error_code ec;
    std::filesystem::remove(data_file(), ec);
  }
};

// The file mapped read-only for the life of the benchmark.
struct Mapped {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  Mapped() {
    const int fd = ::open(data_file().c_str(), O_RDONLY);
    if (fd < 0) return;
    void* p = ::mmap(nullptr, FILE_BYTES, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) return;
    data = static_cast<const std::uint8_t*>(p);
    size = FILE_BYTES;
  }
  ~Mapped() {
    if (data) ::munmap(const_cast<std::uint8_t*>(data), size);
  }
};

void BM_Blake3_Ours_OneInput(benchmark::State& st) {
  base::blake3::force_portable(st.range(0) != 0);
  for (auto _ : st) {
    Mapped m;
    if (!m.data) return st.SkipWithError("could not map the data file");
    benchmark::DoNotOptimize(base::blake3::hash({m.data, m.size}));
  }
  base::blake3::force_portable(false);
  st.SetLabel(st.range(0) ? "portable" : std::string(base::blake3::backend()));
  st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(FILE_BYTES));
}

void BM_Blake3_Ours_Pieces(benchmark::State& st) {
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(st.range(0)));
  std::vector<base::blake3::Digest> out(FILE_BYTES / PIECE);
  for (auto _ : st) {
    Mapped m;
    if (!m.data) return st.SkipWithError("could not map the data file");
    base::pool::for_each(0, out.size(), [&](std::size_t i) {
      out[i] = base::blake3::hash({m.data + i * PIECE, PIECE});
    });
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(FILE_BYTES));
}

void BM_Blake3_B3sum(benchmark::State& st) {
  if (std::system("command -v b3sum >/dev/null 2>&1") != 0) return st.SkipWithError("b3sum is not installed");
  const std::string cmd =
      "b3sum --no-names --num-threads " + std::to_string(st.range(0)) + " '" + data_file().string() + "' >/dev/null";
  for (auto _ : st)
    if (std::system(cmd.c_str()) != 0) return st.SkipWithError("b3sum failed");
  st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(FILE_BYTES));
}

BENCHMARK(BM_Blake3_Ours_OneInput)->Arg(0)->Arg(1)->ArgName("portable")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Blake3_Ours_Pieces)->Arg(1)->Arg(16)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Blake3_B3sum)->Arg(1)->Arg(16)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Removal removal;
  (void)data_file();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
