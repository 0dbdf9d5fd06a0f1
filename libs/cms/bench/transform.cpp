// Pixel conversion throughput of the engine beside LittleCMS on the same profiles and buffers: 8-bit
// matrix/TRC RGB, RGB to and from CMYK through lookup tables, 16-bit and float RGB on one thread, and
// 16-megapixel conversions spread over the pool.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <tbb/task_arena.h>

#include <cstring>
#include <random>
#include <span>

#include "cms/builtin.h"
#include "cms/tests/test_profiles.h"
#include "cms/transform.h"

namespace {

using cms::Intent;
using cms::profile::Profile;
using cms::transform::Transform;
using cms::transform::TransformOptions;

constexpr std::size_t kPixels = 1 << 20;

const Profile& srgb() {
  static const Profile p = cms_test::srgb();
  return p;
}
const Profile& wide() {
  static const Profile p = cms_test::ridaz_like();
  return p;
}
const Profile& press() {
  static const Profile p = cms_test::cmyk_profile();
  return p;
}
const Profile& coated() { return cms::builtin::Builtin::profile(cms::builtin::Builtin::CoatedCmyk); }

template <class T>
const std::vector<T>& noise(std::size_t samples) {
  static std::vector<T> v;
  if (v.size() < samples) {
    std::mt19937 rng(1);
    v.resize(samples);
    for (auto& x : v) {
      if constexpr (std::is_floating_point_v<T>)
        x = static_cast<T>(rng() % 65536) / 65535.0f;
      else
        x = static_cast<T>(rng());
    }
  }
  return v;
}

cmsHPROFILE open(const Profile& p) {
  auto b = p.to_bytes();
  return cmsOpenProfileFromMem(b->data(), static_cast<cmsUInt32Number>(b->size()));
}

Transform ours(const Profile& a, const Profile& b, bool exact = true) {
  return *Transform::with_options(a, b, TransformOptions{Intent::RelativeColorimetric, false, exact});
}

struct Lcms {
  cmsHPROFILE a, b;
  cmsHTRANSFORM t;
  Lcms(const Profile& pa, cmsUInt32Number fa, const Profile& pb, cmsUInt32Number fb)
      : a(open(pa)), b(open(pb)), t(cmsCreateTransform(a, fa, b, fb, INTENT_RELATIVE_COLORIMETRIC, 0)) {}
  ~Lcms() {
    cmsDeleteTransform(t);
    cmsCloseProfile(a);
    cmsCloseProfile(b);
  }
};

template <class T>
void run_ours(benchmark::State& state, const Transform& t, std::size_t in, std::size_t out) {
  const auto& src = noise<T>(kPixels * in);
  std::vector<T> dst(kPixels * out);
  for (auto _ : state) {
    if constexpr (std::is_same_v<T, std::uint8_t>)
      t.run_u8(src, in, dst, out, 0);
    else if constexpr (std::is_same_v<T, std::uint16_t>)
      t.run_u16(src, in, dst, out, 0);
    else
      t.run_f32(src, in, dst, out, 0);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPixels));
}

template <class T>
void run_lcms(benchmark::State& state, const Lcms& l, std::size_t in, std::size_t out) {
  const auto& src = noise<T>(kPixels * in);
  std::vector<T> dst(kPixels * out);
  for (auto _ : state) {
    cmsDoTransform(l.t, src.data(), dst.data(), kPixels);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPixels));
}

void Rgb8_Ours(benchmark::State& s) { run_ours<std::uint8_t>(s, ours(srgb(), wide()), 3, 3); }
void Rgb8_Lcms(benchmark::State& s) { run_lcms<std::uint8_t>(s, Lcms(srgb(), TYPE_RGB_8, wide(), TYPE_RGB_8), 3, 3); }
void RgbToCmyk8_Ours(benchmark::State& s) { run_ours<std::uint8_t>(s, ours(srgb(), press()), 3, 4); }
void RgbToCmyk8_Lcms(benchmark::State& s) {
  run_lcms<std::uint8_t>(s, Lcms(srgb(), TYPE_RGB_8, press(), TYPE_CMYK_8), 3, 4);
}
void CmykToRgb8_Ours(benchmark::State& s) { run_ours<std::uint8_t>(s, ours(press(), srgb()), 4, 3); }
void CmykToRgb8_Lcms(benchmark::State& s) {
  run_lcms<std::uint8_t>(s, Lcms(press(), TYPE_CMYK_8, srgb(), TYPE_RGB_8), 4, 3);
}
void RgbToCoated8_Ours(benchmark::State& s) { run_ours<std::uint8_t>(s, ours(srgb(), coated()), 3, 4); }
void RgbToCoated8_Lcms(benchmark::State& s) {
  run_lcms<std::uint8_t>(s, Lcms(srgb(), TYPE_RGB_8, coated(), TYPE_CMYK_8), 3, 4);
}
void CoatedToRgb8_Ours(benchmark::State& s) { run_ours<std::uint8_t>(s, ours(coated(), srgb()), 4, 3); }
void CoatedToRgb8_Lcms(benchmark::State& s) {
  run_lcms<std::uint8_t>(s, Lcms(coated(), TYPE_CMYK_8, srgb(), TYPE_RGB_8), 4, 3);
}
void Rgb16_Ours(benchmark::State& s) { run_ours<std::uint16_t>(s, ours(srgb(), wide()), 3, 3); }
void Rgb16_Lcms(benchmark::State& s) {
  run_lcms<std::uint16_t>(s, Lcms(srgb(), TYPE_RGB_16, wide(), TYPE_RGB_16), 3, 3);
}
void RgbFloat_OursExact(benchmark::State& s) { run_ours<float>(s, ours(srgb(), wide(), true), 3, 3); }
void RgbFloat_OursFast(benchmark::State& s) { run_ours<float>(s, ours(srgb(), wide(), false), 3, 3); }
void RgbFloat_Lcms(benchmark::State& s) {
  run_lcms<float>(s, Lcms(srgb(), TYPE_RGB_FLT, wide(), TYPE_RGB_FLT), 3, 3);
}

// 16 megapixels: one thread against the pool. "OneThread" is the chunk converter over the whole buffer;
// "Arena1" is the pooled call confined to a one-thread arena (the same code, no parallelism); "Pool" is
// the pooled call on every worker, checked once to give exactly the serial result.
constexpr std::size_t kBig = 16 << 20;

template <class T>
struct Big {
  Transform t = ours(srgb(), wide());
  const std::vector<T>& src = noise<T>(kBig * 3);
  std::vector<T> dst = std::vector<T>(kBig * 3);

  void serial() {
    if constexpr (std::is_same_v<T, std::uint8_t>)
      t.run_u8(src, 3, dst, 3, 0);
    else if constexpr (std::is_same_v<T, std::uint16_t>)
      t.run_u16(src, 3, dst, 3, 0);
    else
      t.run_f32(src, 3, dst, 3, 0);
  }
  // 16-bit data reaches the pool as byte buffers, one pair per chunk of 8,192 pixels.
  void pooled() {
    if constexpr (std::is_same_v<T, std::uint8_t>) {
      t.convert_u8(src, 3, dst, 3, false);
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
      std::vector<Transform::BytePair> pairs;
      auto s = std::as_bytes(std::span(src));
      auto d = std::as_writable_bytes(std::span(dst));
      const std::size_t chunk = 8192 * 3 * sizeof(T);
      for (std::size_t at = 0; at < s.size(); at += chunk) {
        std::size_t n = std::min(chunk, s.size() - at);
        pairs.emplace_back(std::span(reinterpret_cast<const std::uint8_t*>(s.data()) + at, n),
                           std::span(reinterpret_cast<std::uint8_t*>(d.data()) + at, n));
      }
      t.convert_bytes_many(color::SampleType::U16, std::move(pairs), 3, 3, false);
    } else {
      t.convert_f32(src, 3, dst, 3, false);
    }
  }
  bool pooled_matches_serial() {
    serial();
    std::vector<T> want = dst;
    std::fill(dst.begin(), dst.end(), T{});
    pooled();
    return std::memcmp(want.data(), dst.data(), want.size() * sizeof(T)) == 0;
  }
};

template <class T>
void BigOneThread(benchmark::State& s) {
  Big<T> b;
  for (auto _ : s) b.serial();
  s.SetItemsProcessed(static_cast<std::int64_t>(s.iterations() * kBig));
}
template <class T>
void BigArena1(benchmark::State& s) {
  Big<T> b;
  tbb::task_arena one(1);
  for (auto _ : s) one.execute([&] { b.pooled(); });
  s.SetItemsProcessed(static_cast<std::int64_t>(s.iterations() * kBig));
}
template <class T>
void BigPool(benchmark::State& s) {
  Big<T> b;
  if (!b.pooled_matches_serial()) s.SkipWithError("parallel result differs from the serial one");
  for (auto _ : s) b.pooled();
  s.SetItemsProcessed(static_cast<std::int64_t>(s.iterations() * kBig));
}
void Big8_OneThread(benchmark::State& s) { BigOneThread<std::uint8_t>(s); }
void Big8_Arena1(benchmark::State& s) { BigArena1<std::uint8_t>(s); }
void Big8_Pool(benchmark::State& s) { BigPool<std::uint8_t>(s); }
void Big16_OneThread(benchmark::State& s) { BigOneThread<std::uint16_t>(s); }
void Big16_Arena1(benchmark::State& s) { BigArena1<std::uint16_t>(s); }
void Big16_Pool(benchmark::State& s) { BigPool<std::uint16_t>(s); }
void BigFloat_OneThread(benchmark::State& s) { BigOneThread<float>(s); }
void BigFloat_Arena1(benchmark::State& s) { BigArena1<float>(s); }
void BigFloat_Pool(benchmark::State& s) { BigPool<float>(s); }
void BigCmyk8_OneThread(benchmark::State& s) {
  auto t = ours(press(), srgb());
  const auto& src = noise<std::uint8_t>(kBig * 4);
  std::vector<std::uint8_t> dst(kBig * 3);
  for (auto _ : s) t.run_u8(src, 4, dst, 3, 0);
  s.SetItemsProcessed(static_cast<std::int64_t>(s.iterations() * kBig));
}
void BigCmyk8_Pool(benchmark::State& s) {
  auto t = ours(press(), srgb());
  const auto& src = noise<std::uint8_t>(kBig * 4);
  std::vector<std::uint8_t> dst(kBig * 3);
  for (auto _ : s) t.convert_u8(src, 4, dst, 3, false);
  s.SetItemsProcessed(static_cast<std::int64_t>(s.iterations() * kBig));
}

BENCHMARK(Rgb8_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Rgb8_Lcms)->Unit(benchmark::kMillisecond);
BENCHMARK(RgbToCmyk8_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(RgbToCmyk8_Lcms)->Unit(benchmark::kMillisecond);
BENCHMARK(CmykToRgb8_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(CmykToRgb8_Lcms)->Unit(benchmark::kMillisecond);
BENCHMARK(RgbToCoated8_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(RgbToCoated8_Lcms)->Unit(benchmark::kMillisecond);
BENCHMARK(CoatedToRgb8_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(CoatedToRgb8_Lcms)->Unit(benchmark::kMillisecond);
BENCHMARK(Rgb16_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Rgb16_Lcms)->Unit(benchmark::kMillisecond);
BENCHMARK(RgbFloat_OursExact)->Unit(benchmark::kMillisecond);
BENCHMARK(RgbFloat_OursFast)->Unit(benchmark::kMillisecond);
BENCHMARK(RgbFloat_Lcms)->Unit(benchmark::kMillisecond);
BENCHMARK(Big8_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Big8_Arena1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Big8_Pool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Big16_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Big16_Arena1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Big16_Pool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BigFloat_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BigFloat_Arena1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BigFloat_Pool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BigCmyk8_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BigCmyk8_Pool)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
