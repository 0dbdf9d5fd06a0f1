// Save and open of a large native document: 100 layers of 4096 x 4096 RGBA8 with mixed content (photo-like
// layers of smooth colour with grain, flat colour layers, and mostly transparent layers with a painted
// quarter). The save is the whole ZIP archive in memory with a fresh writer each time, so every tile is
// hashed and compressed; the open reads that archive back. Counters: the document's pixel bytes (what
// an uncompressed format writes), the stored tile bytes, the archive size and its ratio to the pixel
// bytes, and throughput in pixel bytes per second. The uncompressed write puts every tile the layers
// hold (a shared tile at each of its places) into a file, as a format without compression would.
//
// Hashing, compression and, on open, reading and checking tiles run on the pool: each timed run is made
// inside a pool arena of the benchmark's thread count. KV_BENCH_LAYERS lowers the layer count on a
// machine short of memory.
#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/pool.h"
#include "doc/document.h"
#include "format/load.h"
#include "format/preview.h"
#include "format/writer.h"

namespace {

constexpr int SIDE = 4096;
constexpr int TILES = SIDE / 256;
const color::PixelFormat RGBA8{color::ColorMode::Rgb, color::SampleType::U8, true};

int layer_count() {
  if (const char* v = std::getenv("KV_BENCH_LAYERS")) {
    const int n = std::atoi(v);
    if (n > 0 && n <= 100) return n;
  }
  return 100;
}

std::uint32_t mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  return x ^ (x >> 16);
}

// Smooth colour that changes over the whole layer, with a few levels of grain, as a photograph has.
raster::TileRef photo_tile(int layer, int tx, int ty) {
  raster::Tile t{raster::TileBytes::for_overwrite(raster::Tile::byte_size(RGBA8))};
  std::uint8_t* p = t.bytes.span().data();
  std::uint32_t seed = mix(std::uint32_t(layer * 7919 + ty * 131 + tx));
  for (int y = 0; y < 256; ++y) {
    const int gy = ty * 256 + y;
    for (int x = 0; x < 256; ++x) {
      const int gx = tx * 256 + x;
      seed = seed * 1664525u + 1013904223u;
      const int grain = int(seed >> 28) - 8;
      const int r = (gx / 16 + layer * 9 + (gy * gx >> 16)) & 255;
      const int g = (gy / 16 + layer * 5) & 255;
      const int b = ((gx + gy) / 32 + layer * 3) & 255;
      p[0] = std::uint8_t(std::clamp(r + grain, 0, 255));
      p[1] = std::uint8_t(std::clamp(g + grain, 0, 255));
      p[2] = std::uint8_t(std::clamp(b + grain, 0, 255));
      p[3] = 255;
      p += 4;
    }
  }
  return raster::TileRef(std::move(t));
}

// Built afresh by each benchmark and dropped after it, so that no more than one copy of the pixels and
// one archive are held at a time.
doc::Document document() {
  doc::Document d = doc::Document::new_("bench", SIDE, SIDE, color::ColorMode::Rgb, color::SampleType::U8);
  for (int i = 0; i < layer_count(); ++i) {
    doc::Layer l = doc::Layer::raster("Layer " + std::to_string(i + 1), RGBA8);
    auto& s = std::get<raster::Surface>(l.content);
    std::vector<raster::TileEntry> tiles;
    switch (i % 3) {
      case 0: {  // photo-like, every tile its own
        tiles.resize(TILES * TILES);
        base::pool::for_each(0, tiles.size(), [&](std::size_t k) {
          const int tx = int(k) % TILES, ty = int(k) / TILES;
          tiles[k] = {{tx, ty}, photo_tile(i, tx, ty)};
        });
        break;
      }
      case 1: {  // one flat colour, one tile shared by every position
        const float c[4] = {float(i % 7) / 7.0f, float(i % 5) / 5.0f, float(i % 3) / 3.0f, 1.0f};
        const raster::TileRef flat = s.solid_tile(c);
        for (int ty = 0; ty < TILES; ++ty)
          for (int tx = 0; tx < TILES; ++tx) tiles.push_back({{tx, ty}, flat});
        break;
      }
      default: {  // transparent but for a painted quarter
        for (int ty = 0; ty < TILES / 2; ++ty)
          for (int tx = 0; tx < TILES / 2; ++tx) tiles.push_back({{tx, ty}, photo_tile(i, tx, ty)});
        break;
      }
    }
    s.put_tiles(std::move(tiles));
    d.layers.push_back(std::move(l));
  }
  return d;
}

// Bytes of the distinct tiles the document holds (a flat layer's one shared tile counted once), without
// building it.
std::uint64_t expected_tile_bytes() {
  std::uint64_t tiles = 0;
  for (int i = 0; i < layer_count(); ++i) tiles += i % 3 == 0 ? TILES * TILES : i % 3 == 1 ? 1 : TILES * TILES / 4;
  return tiles * raster::Tile::byte_size(RGBA8);
}

// The machine is shared: a run that would not fit in the memory free now is skipped, not swapped.
bool fits(benchmark::State& st, double copies) {
  std::ifstream in("/proc/meminfo");
  std::string line;
  std::uint64_t kib = 0;
  while (std::getline(in, line))
    if (line.starts_with("MemAvailable:")) kib = std::strtoull(line.c_str() + 13, nullptr, 10);
  const double need = copies * double(expected_tile_bytes()) + 1e9;
  if (double(kib) * 1024.0 >= need) return true;
  st.SkipWithError(
      ("needs about " + std::to_string(std::uint64_t(need / 1e9)) + " GB free; lower KV_BENCH_LAYERS").c_str());
  return false;
}

std::uint64_t pixel_bytes() { return std::uint64_t(layer_count()) * SIDE * SIDE * 4; }

void counters(benchmark::State& st, std::size_t archive) {
  st.counters["layers"] = layer_count();
  st.counters["pixel_MB"] = double(pixel_bytes()) / 1e6;
  st.counters["tile_MB"] = double(expected_tile_bytes()) / 1e6;
  st.counters["archive_MB"] = double(archive) / 1e6;
  st.counters["archive/pixels"] = double(archive) / double(pixel_bytes());
  st.counters["archive/tiles"] = double(archive) / double(expected_tile_bytes());
  st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(pixel_bytes()));
}

void BM_Save(benchmark::State& st) {
  const int n = int(st.range(0));
  if (!fits(st, 2.2)) return;
  const doc::Document d = document();
  tbb::task_arena arena(n);
  std::size_t size = 0;
  for (auto _ : st) {
    auto bytes = arena.execute([&] { return format::save_to_bytes(d, {}); });
    if (!bytes) return st.SkipWithError(bytes.error().text().c_str());
    size = bytes->size();
  }
  st.counters["threads"] = n;
  counters(st, size);
}

void BM_Open(benchmark::State& st) {
  const int n = int(st.range(0));
  if (!fits(st, 2.0)) return;
  const auto bytes = [] {
    const doc::Document d = document();
    return format::save_to_bytes(d, {});
  }();
  if (!bytes) return st.SkipWithError(bytes.error().text().c_str());
  tbb::task_arena arena(n);
  for (auto _ : st) {
    auto loaded = arena.execute([&] { return format::load_from_bytes_with(*bytes, {}); });
    if (!loaded) return st.SkipWithError(loaded.error().text().c_str());
    benchmark::DoNotOptimize(loaded->layers.data());
  }
  st.counters["threads"] = n;
  counters(st, bytes->size());
}

// The same pixel bytes written to a file without compression or hashing, for scale.
void BM_WriteUncompressed(benchmark::State& st) {
  if (!fits(st, 1.1)) return;
  const doc::Document d = document();
  const std::string path = "/tmp/kv_save_bench_raw_" + std::to_string(::getpid());
  for (auto _ : st) {
    std::ofstream out(path, std::ios::binary);
    for (const auto& l : d.layers)
      for (const auto& [coord, tile] : std::get<raster::Surface>(l.content).tiles)
        out.write(reinterpret_cast<const char*>(tile->bytes.span().data()), std::streamsize(tile->bytes.span().size()));
  }
  std::remove(path.c_str());
  counters(st, 0);
}

// For the comparison with another layered format (xcf_compare.sh): with KV_BENCH_LAYER_DIR set, writes
// every layer as a 4096 x 4096 RGBA PNG into that folder, transparent where the layer has no tile.
void BM_ExportLayers(benchmark::State& st) {
  const char* dir = std::getenv("KV_BENCH_LAYER_DIR");
  if (!dir) return st.SkipWithError("KV_BENCH_LAYER_DIR is not set");
  if (!fits(st, 1.2)) return;
  const doc::Document d = document();
  for (auto _ : st) {
    for (std::size_t i = 0; i < d.layers.size(); ++i) {
      format::PreviewImage img{SIDE, SIDE, std::vector<std::uint8_t>(std::size_t(SIDE) * SIDE * 4, 0)};
      for (const auto& [coord, tile] : std::get<raster::Surface>(d.layers[i].content).tiles) {
        const std::uint8_t* src = tile->bytes.span().data();
        for (int y = 0; y < 256; ++y)
          std::copy_n(src + std::size_t(y) * 1024, 1024,
                      img.pixels.data() + (std::size_t(coord.y) * 256 + y) * SIDE * 4 + std::size_t(coord.x) * 1024);
      }
      auto png = format::store::png(img);
      if (!png) return st.SkipWithError(png.error().text().c_str());
      char name[32];
      std::snprintf(name, sizeof name, "/layer_%03zu.png", i);
      std::ofstream(std::string(dir) + name, std::ios::binary)
          .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    }
  }
}

BENCHMARK(BM_Save)->Arg(1)->Arg(16)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Open)->Arg(1)->Arg(16)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_WriteUncompressed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ExportLayers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
