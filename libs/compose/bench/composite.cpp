// Whole-document compositing beside libvips compositing the same layers with the same modes, a plain
// memory pass of the same traffic, damage re-rendering, and feather and pattern throughput.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <vips/vips.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "base/pool.h"
#include "compose/compose.h"
#include "compose/masks.h"
#include "compose/pattern.h"

namespace {

using geom::Rect;

constexpr int LAYERS = 10;

int side() {
  const char* s = std::getenv("KV_BENCH_SIDE");
  return s ? std::atoi(s) : 8192;
}

// Ten distinct 8-bit RGBA images, shared by both sides.
struct Images {
  int n = side();
  std::vector<std::vector<std::uint8_t>> bytes;
  Images() {
    bytes.resize(LAYERS);
    base::pool::for_each(0, LAYERS, [&](std::size_t l) {
      auto& b = bytes[l];
      b.resize(std::size_t(n) * n * 4);
      std::uint32_t h = 0x9E3779B9u * std::uint32_t(l + 1);
      for (std::size_t i = 0; i < b.size(); i += 4) {
        h ^= h << 13;
        h ^= h >> 17;
        h ^= h << 5;
        b[i] = std::uint8_t(h);
        b[i + 1] = std::uint8_t(h >> 8);
        b[i + 2] = std::uint8_t(h >> 16);
        b[i + 3] = std::uint8_t(160 + (h >> 27));  // mostly opaque, never fully transparent
      }
    });
  }
};

Images& images() {
  static Images im;
  return im;
}

doc::Document& document(color::blend::BlendMode mode, float opacity) {
  static std::unique_ptr<doc::Document> d;
  if (!d) {
    auto& im = images();
    d = std::make_unique<doc::Document>(doc::Document::new_("bench", std::uint32_t(im.n), std::uint32_t(im.n),
                                                            color::ColorMode::Rgb, color::SampleType::U8));
    for (int l = 0; l < LAYERS; ++l) {
      auto s = raster::Surface::from_interleaved(color::PixelFormat{color::ColorMode::Rgb, color::SampleType::U8, true},
                                                 Rect{0, 0, im.n, im.n}, im.bytes[l]);
      d->layers.push_back(doc::Layer::new_("layer", doc::LayerContent(std::move(s))));
    }
  }
  for (auto& l : d->layers) {
    l.blend = mode;
    l.opacity = opacity;
  }
  d->layers[0].blend = color::blend::BlendMode::Normal;
  return *d;
}

void ours(benchmark::State& st, color::blend::BlendMode mode, float opacity) {
  const int threads = int(st.range(0));
  tbb::global_control gc(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
  auto& d = document(mode, opacity);
  const Rect r{0, 0, int(d.width), int(d.height)};
  for (auto _ : st) {
    auto b = compose::render_tiled(d, r, 256);
    benchmark::DoNotOptimize(b.pixels.data());
  }
  st.counters["Mpx/s"] = benchmark::Counter(double(r.area()) * double(st.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void vips_side(benchmark::State& st, VipsBlendMode mode, float opacity) {
  static bool started = [] { return VIPS_INIT("bench") == 0; }();
  if (!started) {
    st.SkipWithError("libvips did not start");
    return;
  }
  const int threads = int(st.range(0));
  vips_concurrency_set(threads);
  vips_cache_set_max(0);
  auto& im = images();
  // Opacity below 1 scales the alpha of every upper layer inside libvips's own pipeline.
  std::vector<VipsImage*> in;
  for (int l = 0; l < LAYERS; ++l) {
    VipsImage* v = vips_image_new_from_memory(im.bytes[l].data(), im.bytes[l].size(), im.n, im.n, 4, VIPS_FORMAT_UCHAR);
    v->Type = VIPS_INTERPRETATION_sRGB;
    if (opacity < 1 && l > 0) {
      double a[4] = {1, 1, 1, opacity}, b[4] = {0, 0, 0, 0};
      VipsImage* scaled = nullptr;
      vips_linear(v, &scaled, a, b, 4, nullptr);
      g_object_unref(v);
      v = scaled;
      v->Type = VIPS_INTERPRETATION_sRGB;
    }
    in.push_back(v);
  }
  std::vector<int> modes(LAYERS - 1, int(mode));
  for (auto _ : st) {
    VipsImage* out = nullptr;
    if (vips_composite(in.data(), &out, LAYERS, modes.data(), "compositing_space", VIPS_INTERPRETATION_sRGB,
                       nullptr)) {
      st.SkipWithError(vips_error_buffer());
      break;
    }
    VipsImage* mem = vips_image_new_memory();
    if (vips_image_write(out, mem)) st.SkipWithError(vips_error_buffer());
    benchmark::DoNotOptimize(mem);
    g_object_unref(mem);
    g_object_unref(out);
  }
  for (auto* i : in) g_object_unref(i);
  st.counters["Mpx/s"] =
      benchmark::Counter(double(im.n) * im.n * double(st.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// Read the ten layers and write one float result: the traffic floor of the whole render.
void bandwidth(benchmark::State& st) {
  const int threads = int(st.range(0));
  tbb::global_control gc(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
  auto& im = images();
  const std::size_t px = std::size_t(im.n) * im.n;
  std::vector<std::array<float, 4>> out(px);
  for (auto _ : st) {
    base::pool::for_each_chunk(px, 65536, [&](std::size_t a, std::size_t b) {
      for (std::size_t i = a; i < b; ++i) {
        std::uint32_t acc[4] = {0, 0, 0, 0};
        for (int l = 0; l < LAYERS; ++l)
          for (int c = 0; c < 4; ++c) acc[c] += im.bytes[l][i * 4 + c];
        out[i] = {float(acc[0]), float(acc[1]), float(acc[2]), float(acc[3])};
      }
    });
    benchmark::DoNotOptimize(out.data());
  }
  st.counters["Mpx/s"] = benchmark::Counter(double(px) * double(st.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void ArgsThreads(benchmark::internal::Benchmark* b) { b->Arg(16)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime(); }

BENCHMARK_CAPTURE(ours, normal, color::blend::BlendMode::Normal, 1.0f)->Apply(ArgsThreads);
BENCHMARK_CAPTURE(vips_side, normal, VIPS_BLEND_MODE_OVER, 1.0f)->Apply(ArgsThreads);
BENCHMARK_CAPTURE(ours, multiply50, color::blend::BlendMode::Multiply, 0.5f)->Apply(ArgsThreads);
BENCHMARK_CAPTURE(vips_side, multiply50, VIPS_BLEND_MODE_MULTIPLY, 0.5f)->Apply(ArgsThreads);
BENCHMARK(bandwidth)->Apply(ArgsThreads);

// A 30-layer document where one layer changed: re-rendering its rectangle against the whole canvas.
void damage(benchmark::State& st) {
  static std::unique_ptr<doc::Document> d;
  const int n = 4096;
  if (!d) {
    d = std::make_unique<doc::Document>(doc::Document::new_("damage", n, n, color::ColorMode::Rgb, color::SampleType::U8));
    const auto& src = images().bytes[0];
    std::vector<std::uint8_t> part(std::size_t(n) * n * 4);
    for (int y = 0; y < n; ++y) std::copy_n(&src[std::size_t(y) * images().n * 4], std::size_t(n) * 4, &part[std::size_t(y) * n * 4]);
    const auto s = raster::Surface::from_interleaved(color::PixelFormat{color::ColorMode::Rgb, color::SampleType::U8, true},
                                                     Rect{0, 0, n, n}, part);
    for (int l = 0; l < 30; ++l) d->layers.push_back(doc::Layer::new_("l", doc::LayerContent(s)));
  }
  const int edge = int(st.range(0));
  const Rect r{1000, 1000, 1000 + edge, 1000 + edge};
  for (auto _ : st) benchmark::DoNotOptimize(compose::render_tiled(*d, r, 256).pixels.data());
  st.counters["s/Mpx"] = benchmark::Counter(double(r.area()) * double(st.iterations()) / 1e6,
                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(damage)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

void feather(benchmark::State& st) {
  tbb::global_control gc(tbb::global_control::max_allowed_parallelism, std::size_t(st.range(0)));
  const int n = 4096;
  doc::Layer l = doc::Layer::new_("m", doc::LayerContent(raster::Surface::new_(color::PixelFormat{})));
  l.mask = doc::LayerMask::hide_all();
  l.mask->surface.fill_rect(Rect{200, 200, n - 200, n - 200}, std::array<float, 1>{1.0f});
  l.mask->feather = 40;
  for (auto _ : st) {
    compose::masks::purge_cache();
    benchmark::DoNotOptimize(compose::masks::combined_mask(l, Rect{0, 0, n, n}));
  }
  st.counters["Mpx/s"] = benchmark::Counter(double(n) * n * double(st.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(feather)->Arg(16)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void pattern_fill(benchmark::State& st) {
  tbb::global_control gc(tbb::global_control::max_allowed_parallelism, std::size_t(st.range(0)));
  const int n = 4096;
  auto d = doc::Document::new_("pattern", n, n, color::ColorMode::Rgb, color::SampleType::U8);
  std::vector<std::uint8_t> px(64 * 64 * 4);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(i * 7);
  auto p = doc::pattern::Pattern::new_("p", raster::Surface::from_interleaved(color::PixelFormat{color::ColorMode::Rgb, color::SampleType::U8, true}, Rect{0, 0, 64, 64}, px), 64, 64);
  d.patterns.push_back(*p);
  doc::Fill::Pattern fp;
  fp.name = "p";
  fp.scale = 1.3f;
  fp.angle = 20;
  d.layers.push_back(doc::Layer::new_("fill", doc::LayerContent(doc::Fill(fp))));
  for (auto _ : st) benchmark::DoNotOptimize(compose::render_tiled(d, Rect{0, 0, n, n}, 256).pixels.data());
  st.counters["Mpx/s"] = benchmark::Counter(double(n) * n * double(st.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(pattern_fill)->Arg(16)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
