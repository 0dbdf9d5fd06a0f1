// Layer-effect numerics side by side with OpenCV: the exact distance transform against
// cv::distanceTransform (DIST_L2, DIST_MASK_PRECISE), the chamfer propagation against its 5 x 5 mask, and
// the tent blur against two passes of cv::blur. Thread counts are matched: the argument is the number of
// threads both sides may use.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <random>

#include <tbb/global_control.h>

#include "compose/compose.h"
#include "compose/effects_blur.h"
#include "compose/effects_composite.h"
#include "compose/effects_pipeline.h"
#include "raster/surface.h"
#include "compose/effects_dt.h"
#include "compose/effects_par.h"

namespace {

using namespace compose::effects;

constexpr int N = 4096;

// Random discs on an empty plane: 255 inside (covered), 0 outside.
const cv::Mat& shapes() {
  static const cv::Mat m = [] {
    cv::Mat s(N, N, CV_8U, cv::Scalar(0));
    std::mt19937 g(11);
    std::uniform_int_distribution<int> pos(0, N - 1), rad(4, 300);
    for (int i = 0; i < 60; ++i) cv::circle(s, {pos(g), pos(g)}, rad(g), cv::Scalar(255), cv::FILLED);
    return s;
  }();
  return m;
}

void threads(int n) {
  detail::override_processors(unsigned(n));
  cv::setNumThreads(n);
}

// Seeds are the zero pixels, as OpenCV measures to them.
std::vector<std::uint8_t> seeds() {
  const cv::Mat& s = shapes();
  std::vector<std::uint8_t> m(std::size_t(N) * N);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) m[std::size_t(y) * N + x] = s.at<std::uint8_t>(y, x) == 0;
  return m;
}

void BM_Edt_Kelvanor(benchmark::State& st) {
  threads(int(st.range(0)));
  const auto mask = seeds();
  NearestSeeds r;
  for (auto _ : st) {
    r = edt_nearest(mask, N, N);
    benchmark::DoNotOptimize(r.distance.data());
  }
  cv::Mat ref;
  cv::distanceTransform(shapes(), ref, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
  double worst = 0;
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x)
      worst = std::max(worst, double(std::fabs(ref.at<float>(y, x) - r.distance[std::size_t(y) * N + x])));
  st.counters["max_diff_px"] = worst;
  st.SetItemsProcessed(st.iterations() * N * N);
}

void BM_Edt_OpenCV(benchmark::State& st) {
  threads(int(st.range(0)));
  for (auto _ : st) {
    // A fresh result each time, as every call of ours makes one.
    cv::Mat dst;
    cv::distanceTransform(shapes(), dst, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
    benchmark::DoNotOptimize(dst.data);
  }
  st.SetItemsProcessed(st.iterations() * N * N);
}

void BM_Chamfer_Kelvanor(benchmark::State& st) {
  threads(1);
  std::vector<float> init(std::size_t(N) * N);
  const cv::Mat& s = shapes();
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) init[std::size_t(y) * N + x] = s.at<std::uint8_t>(y, x) == 0 ? 0.0f : DIST_INF;
  for (auto _ : st) {
    st.PauseTiming();
    auto copy = init;
    st.ResumeTiming();
    auto r = chamfer_from(std::move(copy), N, N);
    benchmark::DoNotOptimize(r.data());
  }
  st.SetItemsProcessed(st.iterations() * N * N);
}

void BM_Chamfer_OpenCV_Mask5(benchmark::State& st) {
  threads(1);
  for (auto _ : st) {
    cv::Mat dst;
    cv::distanceTransform(shapes(), dst, cv::DIST_L2, cv::DIST_MASK_5, CV_32F);
    benchmark::DoNotOptimize(dst.data);
  }
  st.SetItemsProcessed(st.iterations() * N * N);
}

Map plane() {
  Map m(N, N);
  const cv::Mat& s = shapes();
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) m.data[std::size_t(y) * N + x] = s.at<std::uint8_t>(y, x) / 255.0f;
  return m;
}

// Arguments: width, threads.
void BM_Tent_Kelvanor(benchmark::State& st) {
  threads(int(st.range(1)));
  const Map src = plane();
  const float w = float(st.range(0));
  for (auto _ : st) {
    st.PauseTiming();
    Map m = src;
    st.ResumeTiming();
    tent(m, w);
    benchmark::DoNotOptimize(m.data.data());
  }
  st.SetItemsProcessed(st.iterations() * N * N);
}

void BM_Tent_OpenCV_TwoBoxes(benchmark::State& st) {
  threads(int(st.range(1)));
  cv::Mat src(N, N, CV_32F, plane().data.data());
  src = src.clone();
  const int k = int(st.range(0));
  for (auto _ : st) {
    cv::Mat a, b;
    cv::blur(src, a, {k, k}, {-1, -1}, cv::BORDER_CONSTANT);
    cv::blur(a, b, {k, k}, {-1, -1}, cv::BORDER_CONSTANT);
    benchmark::DoNotOptimize(b.data);
  }
  st.SetItemsProcessed(st.iterations() * N * N);
}

// A 4096 x 4096 layer with a drop shadow, a stroke and a bevel: the first render builds the maps, the
// re-render finds them in the effects cache. The argument is the thread count of the pool and the passes.
doc::Document effect_document() {
  auto d = doc::Document::new_("bench", N, N, color::ColorMode::Rgb, color::SampleType::F32);
  raster::Surface s = raster::Surface::new_({color::ColorMode::Rgb, color::SampleType::F32, true});
  const cv::Mat& m = shapes();
  std::vector<float> row(std::size_t(N) * 4);
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      const float a = m.at<std::uint8_t>(y, x) / 255.0f;
      row[std::size_t(x) * 4 + 0] = 0.8f, row[std::size_t(x) * 4 + 1] = 0.3f, row[std::size_t(x) * 4 + 2] = 0.2f;
      row[std::size_t(x) * 4 + 3] = a;
    }
    s.write_region({0, y, N, y + 1}, row);
  }
  auto l = doc::Layer::new_("shapes", doc::LayerContent(std::move(s)));
  namespace fx = doc::effects;
  fx::DropShadow ds;
  ds.common = {true, color::blend::BlendMode::Multiply, 0.75f};
  ds.angle = 120;
  ds.distance = 12;
  ds.size = 16;
  fx::StrokeFx st;
  st.common = {true, color::blend::BlendMode::Normal, 1};
  st.size = 6;
  st.paint = fx::FxPaint(color::Color::rgb(0, 0, 0));
  fx::Bevel bv;
  bv.enabled = true;
  bv.style = fx::BevelStyle::InnerBevel;
  bv.size = 10;
  bv.depth = 1;
  bv.up = true;
  bv.angle = 120;
  bv.altitude = 30;
  bv.highlight = {true, color::blend::BlendMode::Screen, 0.75f};
  bv.shadow = {true, color::blend::BlendMode::Multiply, 0.75f};
  l.effects.items = {fx::Effect(ds), fx::Effect(st), fx::Effect(bv)};
  d.layers.push_back(std::move(l));
  return d;
}

void BM_LayerEffects_Render(benchmark::State& st) {
  const int n = int(st.range(0));
  const bool cached = st.range(1) != 0;
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(n));
  threads(n);
  static const doc::Document d = effect_document();
  compose::purge_effect_cache();
  if (cached) compose::render_tiled(d, {0, 0, N, N}, 256);
  for (auto _ : st) {
    if (!cached) {
      st.PauseTiming();
      compose::purge_effect_cache();
      st.ResumeTiming();
    }
    auto b = compose::render_tiled(d, {0, 0, N, N}, 256);
    benchmark::DoNotOptimize(b.pixels.data());
  }
  compose::purge_effect_cache();
  st.SetItemsProcessed(st.iterations() * N * N);
}

BENCHMARK(BM_LayerEffects_Render)
    ->ArgsProduct({{1, 16}, {0, 1}})
    ->ArgNames({"threads", "cached"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

BENCHMARK(BM_Edt_Kelvanor)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Edt_OpenCV)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Chamfer_Kelvanor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Chamfer_OpenCV_Mask5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tent_Kelvanor)
    ->ArgsProduct({{2, 32, 512}, {1, 16}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Tent_OpenCV_TwoBoxes)
    ->ArgsProduct({{2, 32, 512}, {1, 16}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
