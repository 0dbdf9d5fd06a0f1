#include "cms/transform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "base/pool.h"
#include "cms/builtin.h"
#include "cms/write.h"
#include "test_profiles.h"

namespace {

using cms::Intent;
using cms::curve::Curve;
using cms::pipeline::Pipeline;
using cms::pipeline::Stage;
using cms::profile::ColorSpace;
using cms::profile::Pcs;
using cms::profile::Profile;
using cms::profile::ProfileClass;
using cms::transform::Core;
using cms::transform::Transform;
using cms::transform::TransformOptions;

constexpr TransformOptions kRel{Intent::RelativeColorimetric, false, true};

Profile lab_identity() {
  Profile p;
  p.class_ = ProfileClass::ColorSpace;
  p.color_space = ColorSpace::Lab;
  p.pcs = Pcs::Lab;
  cms::profile::Lut l{{Stage::Curves{{Curve(), Curve(), Curve()}}}, 3, 3, cms::profile::LutKind::LutAtoB};
  p.a2b[0] = l;
  p.b2a[0] = l;
  return std::move(p).with_encoded_bytes();
}

TEST(TransformOptions, PackedForm) {
  auto o = TransformOptions::from_packed(0x10101);
  EXPECT_EQ(o.intent, Intent::RelativeColorimetric);
  EXPECT_TRUE(o.black_point_compensation);
  EXPECT_TRUE(o.exact_float);
  EXPECT_EQ(o.packed(), 0x10101u);
  EXPECT_EQ(TransformOptions::from_packed(0x30000).intent, Intent::AbsoluteColorimetric);
}

TEST(Link, DeviceClassesAndWhites) {
  Profile s = cms_test::srgb();
  Profile link = s;
  link.class_ = ProfileClass::DeviceLink;
  EXPECT_EQ(cms::transform::link_stages(link, s, Intent::Perceptual, false).error().text(),
            "unsupported ICC feature: DeviceLink profiles cannot be used as a source or destination");
  Profile abst = s;
  abst.class_ = ProfileClass::Abstract;
  EXPECT_EQ(cms::transform::link_stages(s, abst, Intent::Perceptual, false).error().text(),
            "unsupported ICC feature: Abstract profiles cannot be used as a source or destination");
  Profile lab = lab_identity();
  lab.class_ = ProfileClass::Abstract;
  EXPECT_TRUE(cms::transform::link_stages(lab, lab, Intent::Perceptual, false));
  EXPECT_TRUE(cms::transform::link_stages(s, lab, Intent::Perceptual, false));

  // Same white: no adaptation stage; a version 2 display profile counts as D50.
  auto same = cms::transform::link_stages(s, s, Intent::AbsoluteColorimetric, false);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->size(), 4u);
  Profile v2 = s;
  v2.version_major = 2;
  v2.white_point = {0.95, 1.0, 1.09};
  Profile printer = s;
  printer.class_ = ProfileClass::Output;
  printer.white_point = {0.9, 0.95, 0.8};
  auto abs = cms::transform::link_stages(v2, printer, Intent::AbsoluteColorimetric, false);
  ASSERT_TRUE(abs);
  auto m = (*abs)[2].get<Stage::Matrix>();
  ASSERT_TRUE(m);
  EXPECT_DOUBLE_EQ(m->matrix[0], 0.9642 / 0.9);
  Profile zero = printer;
  zero.white_point = {0.0, 1.0, 0.8249};
  EXPECT_EQ(cms::transform::link_stages(s, zero, Intent::AbsoluteColorimetric, false).error().text(),
            "invalid ICC profile: absolute colorimetric needs a positive media white point (source [0.9642, 1.0, "
            "0.8249], destination [0.0, 1.0, 0.8249])");
}

TEST(Link, BlackPointCompensation) {
  Profile s = cms_test::srgb();
  auto none = cms::transform::link_stages(s, s, Intent::RelativeColorimetric, true);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->size(), 4u);  // equal blacks: no stage
  Profile cmyk = cms_test::cmyk_profile();
  auto bp = cms::transform::black_point(cmyk, Intent::RelativeColorimetric);
  ASSERT_TRUE(bp);
  EXPECT_GT(*bp, 0.0);
  EXPECT_LE(*bp, 0.5);
  auto with = cms::transform::link_stages(s, cmyk, Intent::RelativeColorimetric, true);
  ASSERT_TRUE(with);
  bool has_offset = false;
  for (const auto& st : *with)
    if (auto m = st.get<Stage::Matrix>(); m && m->offset[1] != 0) has_offset = true;
  EXPECT_TRUE(has_offset);
  // Version 4 lookup profiles use the reference black for perceptual without evaluating.
  EXPECT_DOUBLE_EQ(*cms::transform::black_point(cmyk, Intent::Perceptual), 0.0034731);
  Profile v2 = cmyk;
  v2.version_major = 2;
  EXPECT_NE(*cms::transform::black_point(v2, Intent::Perceptual), 0.0034731);
}

// The black of a gray XYZ profile is its curve at 0, held to 0..0.5.
TEST(Link, BlackPointIsClampedToHalf) {
  struct Case {
    float at_zero;
    double want;
  } cases[] = {{0.8f, 0.5}, {0.5f, 0.5}, {0.2f, 0.2f}, {0.0f, 0.0}, {-0.1f, 0.0}, {NAN, 0.0}};
  for (const auto& c : cases) {
    Profile g;
    g.color_space = ColorSpace::Gray;
    g.gray_trc = Curve(Curve::Table{{c.at_zero, 1.0f}});
    auto b = cms::transform::black_point(g, Intent::RelativeColorimetric);
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, c.want) << c.at_zero;
  }
}

TEST(FromPipeline, CoreForms) {
  // Two matrix/TRC profiles: input tables, matrix, output curves.
  auto t = Transform::with_options(cms_test::srgb(), cms_test::ridaz_like(), kRel);
  ASSERT_TRUE(t);
  auto sh = std::get_if<Core::Shaper>(&t->core.v);
  ASSERT_TRUE(sh);
  EXPECT_EQ(sh->curves8.size(), 3u);
  EXPECT_EQ(sh->curves4096[0].size(), 4097u);
  EXPECT_TRUE(sh->matrix);
  ASSERT_TRUE(t->output_curves);
  EXPECT_EQ((*t->output_curves)[0].size(), 4096u);
  // Nothing left: identity shaper, no output curves.
  auto id = Transform::from_pipeline(Pipeline{{Stage::EncodeXyz{}, Stage::DecodeXyz{}}, 3, 3}, kRel);
  EXPECT_TRUE(id.pipeline.stages.empty());
  EXPECT_FALSE(id.output_curves);
  auto idsh = std::get<Core::Shaper>(id.core.v);
  EXPECT_TRUE(idsh.curves8.empty());
  EXPECT_FALSE(idsh.matrix);
  // A lone inverse-curve stage: output curves and the identity shaper.
  auto inv = Transform::from_pipeline(Pipeline{{Stage::InverseCurves{{Curve(Curve::Gamma{2.2})}}}, 1, 1}, kRel);
  EXPECT_TRUE(inv.output_curves);
  EXPECT_TRUE(std::get<Core::Shaper>(inv.core.v).curves8.empty());
  // Five inputs with a CLUT: no fast form.
  auto five = Transform::from_pipeline(
      Pipeline{{cms::clut::Clut::new_({2, 2, 2, 2, 2}, 1, std::vector<float>(32, 0.5f))}, 5, 1}, kRel);
  EXPECT_TRUE(std::holds_alternative<Core::Slow>(five.core.v));
}

TEST(FromPipeline, CmykClutAndDeviceWhite) {
  Profile s = cms_test::srgb(), cmyk = cms_test::cmyk_profile();
  auto t = Transform::with_options(s, cmyk, TransformOptions{Intent::Perceptual, false, true});
  ASSERT_TRUE(t);
  auto c = std::get_if<Core::Clut>(&t->core.v);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->grid, (std::vector<std::size_t>{33, 33, 33}));
  EXPECT_FALSE(t->output_curves);
  EXPECT_EQ(t->grid_index.size(), 3u);
  float white[3] = {1, 1, 1}, out[4];
  t->eval_fast(white, out);
  for (float v : out) EXPECT_EQ(v, 0.0f);
  std::uint8_t w8[3] = {255, 255, 255}, o8[4] = {9, 9, 9, 9};
  t->convert_u8(w8, 3, o8, 4, false);
  for (auto v : o8) EXPECT_EQ(v, 0);
  auto abs = Transform::with_options(s, cmyk, TransformOptions{Intent::AbsoluteColorimetric, false, true});
  ASSERT_TRUE(abs);
  abs->eval_fast(white, out);
  EXPECT_GT(out[0] + out[1] + out[2] + out[3], 0.0f);
  // CMYK to RGB: 17^4 table.
  auto back = Transform::with_options(cmyk, s, kRel);
  ASSERT_TRUE(back);
  EXPECT_EQ(std::get<Core::Clut>(back->core.v).grid, (std::vector<std::size_t>(4, 17)));
  EXPECT_TRUE(back->output_curves);
  float paper[4] = {0, 0, 0, 0}, rgb[3];
  back->eval_fast(paper, rgb);
  for (float v : rgb) EXPECT_NEAR(v, 1.0f, 1e-6);
}

// A destination whose tone curves are flat tables of a million entries: the output tables and the
// exact float path answer from the tables' ends instead of scanning them for every value.
TEST(FromPipeline, LongFlatToneTablesStayCheap) {
  Profile flat = cms_test::srgb();
  Curve c(Curve::Table{std::vector<float>(1'048'576, 0.5f)});
  flat.trc = std::array<Curve, 3>{c, c, c};
  flat = std::move(flat).with_encoded_bytes();
  auto t = Transform::with_options(cms_test::srgb(), flat, kRel);
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->output_curves);
  std::vector<float> src(20'000 * 3), dst(src.size());
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<float>(i % 97) / 96.0f;
  t->convert_f32(src, 3, dst, 3, false);
  for (float v : dst) EXPECT_TRUE(v == 0.0f || v == 1.0f) << v;
}

TEST(EvalFast, ShaperAndOutputStage) {
  auto t = Transform::with_options(cms_test::srgb(), cms_test::ridaz_like(), kRel);
  ASSERT_TRUE(t);
  // Shaper input past 1 extrapolates; output curves clamp.
  float in[3] = {1.1f, 0.5f, 0.5f}, out[3], one[3] = {1.0f, 0.5f, 0.5f}, o1[3];
  t->eval_fast(in, out);
  t->eval_fast(one, o1);
  EXPECT_GE(out[0], o1[0]);
  float nan_in[3] = {NAN, 0.2f, 0.2f}, nan_out[3];
  t->eval_fast(nan_in, nan_out);
  EXPECT_TRUE(std::isnan(nan_out[0]));
  // The fast path stays close to the exact pipeline.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0, 1);
  for (int i = 0; i < 200; ++i) {
    float c[3] = {u(rng), u(rng), u(rng)}, f[3], e[3];
    t->eval_fast(c, f);
    t->pipeline.eval(c, e);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(f[k], e[k], 2e-4);
  }
  // No fast form gives exactly the pipeline, values out of range included.
  auto slow = Transform::from_pipeline(
      Pipeline{{cms::clut::Clut::new_({2, 2, 2, 2, 2}, 1, std::vector<float>(32, 2.5f))}, 5, 1}, kRel);
  float five[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, r[1];
  slow.eval_fast(five, r);
  EXPECT_FLOAT_EQ(r[0], 2.5f);
  // An empty pipeline copies NaN and out-of-range values.
  auto id = Transform::from_pipeline(Pipeline{{}, 3, 3}, kRel);
  float odd[3] = {NAN, -2.0f, 7.0f}, same[3];
  id.eval_fast(odd, same);
  EXPECT_TRUE(std::isnan(same[0]));
  EXPECT_EQ(same[1], -2.0f);
  EXPECT_EQ(same[2], 7.0f);
}

// The shaper's input tables extrapolate along their first and last segments.
TEST(EvalFast, ShaperInputTablesExtrapolate) {
  auto t = Transform::from_pipeline(Pipeline{{Stage::Curves{{Curve(Curve::Gamma{2.0})}}}, 1, 1}, kRel);
  const auto& sh = std::get<Core::Shaper>(t.core.v);
  ASSERT_EQ(sh.curves4096.size(), 1u);
  const auto& tab = sh.curves4096[0];
  ASSERT_EQ(tab.size(), 4097u);
  struct Case {
    float x;
    std::size_t j;
  } cases[] = {{0.0f, 0}, {1.0f, 4095}, {1.5f, 4095}, {-0.5f, 0}, {0.25f, 1024}, {2.0f, 4095}};
  for (const auto& c : cases) {
    float p = c.x * 4096.0f, j = static_cast<float>(c.j);
    float want = tab[c.j] + (p - j) * (tab[c.j + 1] - tab[c.j]);
    float in[1] = {c.x}, out[1];
    t.eval_fast(in, out);
    EXPECT_EQ(out[0], want) << c.x;
  }
}

TEST(Execution, EncodingAndExtraSamples) {
  auto id = Transform::from_pipeline(Pipeline{{}, 3, 3}, kRel);
  std::vector<float> src{0.5f, 1.2f, -0.1f};
  std::vector<std::uint8_t> in8{128, 255, 0};
  std::vector<std::uint8_t> out8(3);
  // 8-bit encoding of 0.5, 1.2, -0.1 and NaN through a float-to-8-bit route.
  auto to8 = [&](float v) {
    Transform t = Transform::from_pipeline(Pipeline{{Stage::Matrix{{}, {v}, 1, 0}}, 1, 1}, kRel);
    std::uint8_t i = 0, o = 0;
    t.convert_u8(std::span(&i, 1), 1, std::span(&o, 1), 1, false);
    return o;
  };
  EXPECT_EQ(to8(0.5f), 128);
  EXPECT_EQ(to8(1.2f), 255);
  EXPECT_EQ(to8(-0.1f), 0);
  EXPECT_EQ(to8(NAN), 0);

  // RGBA into CMYKA with and without the alpha copy.
  Profile cmyk = cms_test::cmyk_profile();
  auto t = Transform::with_options(cms_test::srgb(), cmyk, kRel);
  ASSERT_TRUE(t);
  std::vector<std::uint8_t> rgba{10, 200, 30, 77, 250, 250, 250, 99};
  std::vector<std::uint8_t> cmyka(10, 5);
  t->convert_u8(rgba, 4, cmyka, 5, true);
  EXPECT_EQ(cmyka[4], 77);
  EXPECT_EQ(cmyka[9], 99);
  std::vector<std::uint8_t> keep(10, 5);
  t->convert_u8(rgba, 4, keep, 5, false);
  EXPECT_EQ(keep[4], 5);
  // Source of 10 pixels, destination of 7 and a partial pixel: 7 converted, the rest untouched.
  auto st = Transform::with_options(cms_test::srgb(), cms_test::ridaz_like(), kRel);
  std::vector<std::uint8_t> s10(30, 100), d7(22, 3);
  st->convert_u8(s10, 3, d7, 3, false);
  EXPECT_NE(d7[20], 3);
  EXPECT_EQ(d7[21], 3);
  // Stride 4 into stride 3 copies nothing even when asked.
  std::vector<std::uint8_t> s4{1, 2, 3, 4}, d3(3);
  st->convert_u8(s4, 4, d3, 3, true);
}

TEST(Execution, ApplyAndFloatPaths) {
  Profile cmyk = cms_test::cmyk_profile();
  auto t = Transform::with_options(cmyk, cms_test::srgb(), kRel);
  ASSERT_TRUE(t);
  std::vector<float> px{0.2f, 0.3f, 0.4f, 0.1f, 0.9f, 0.8f, 0.7f, 0.6f};
  auto before = px;
  t->apply(px, 4);
  // Three outputs written, the fourth sample of each pixel left.
  EXPECT_EQ(px[3], before[3]);
  EXPECT_EQ(px[7], before[7]);
  float expect[3];
  t->pipeline.eval(std::span<const float>(before.data(), 4), expect);
  EXPECT_EQ(px[0], expect[0]);
  // Exact float conversion keeps values outside 0..1 (wide-gamut green into sRGB).
  auto wide = Transform::with_options(cms_test::prophoto_like(), cms_test::srgb(), kRel);
  std::vector<float> green{0, 1, 0}, out(3);
  wide->convert_f32(green, 3, out, 3, false);
  EXPECT_LT(out[0], 0.0f);
  EXPECT_GT(out[1], 1.0f);
}

TEST(Execution, ParallelRunsMatchSerialBitForBit) {
  auto t = Transform::with_options(cms_test::srgb(), cms_test::ridaz_like(), kRel);
  auto c = Transform::with_options(cms_test::srgb(), cms_test::cmyk_profile(), kRel);
  ASSERT_TRUE(t && c);
  for (std::size_t pixels : {16383u, 16384u, 16385u, 40000u}) {
    std::vector<std::uint8_t> src(pixels * 4);
    std::mt19937 rng(static_cast<unsigned>(pixels));
    for (auto& v : src) v = static_cast<std::uint8_t>(rng());
    std::vector<std::uint8_t> par(pixels * 4), ser(pixels * 4);
    t->convert_u8(src, 4, par, 4, true);
    t->run_u8(src, 4, ser, 4, 1);
    EXPECT_EQ(par, ser) << pixels;
    std::vector<std::uint8_t> pc(pixels * 5), sc(pixels * 5);
    c->convert_u8(src, 4, pc, 5, true);
    c->run_u8(src, 4, sc, 5, 1);
    EXPECT_EQ(pc, sc) << pixels;
    std::vector<float> f(pixels * 3), fp(pixels * 3), fs(pixels * 3);
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<float>(src[i]) / 255.0f;
    t->convert_f32(f, 3, fp, 3, false);
    t->run_f32(f, 3, fs, 3, 0);
    EXPECT_EQ(0, std::memcmp(fp.data(), fs.data(), fp.size() * 4));
    auto inplace = f;
    t->apply(inplace, 3);
    EXPECT_EQ(0, std::memcmp(inplace.data(), fs.data(), fs.size() * 4));
  }
}

TEST(Execution, BytesManyBySampleType) {
  auto t = Transform::with_options(cms_test::srgb(), cms_test::ridaz_like(),
                                   TransformOptions{Intent::RelativeColorimetric, false, false});
  ASSERT_TRUE(t);
  std::vector<std::uint8_t> a8{10, 20, 30, 40}, b8(4, 0);
  std::vector<std::uint16_t> a16{1000, 30000, 65535, 7}, b16(4, 0);
  std::vector<float> af{0.1f, 0.5f, 0.9f, 0.25f}, bf(4, 0);
  std::vector<std::uint8_t> r16(8), w16(8, 0xEE), rf(16), wf(16, 0);
  std::memcpy(r16.data(), a16.data(), 8);
  std::memcpy(rf.data(), af.data(), 16);
  t->convert_bytes_many(color::SampleType::U8, {{a8, b8}}, 4, 4, true);
  t->convert_bytes_many(color::SampleType::U16, {{r16, w16}}, 4, 4, true);
  t->convert_bytes_many(color::SampleType::F32, {{rf, wf}}, 4, 4, true);
  t->convert_bytes_many(color::SampleType::U8, {}, 4, 4, true);
  std::vector<std::uint8_t> e8(4);
  t->run_u8(a8, 4, e8, 4, 1);
  EXPECT_EQ(b8, e8);
  t->run_u16(a16, 4, b16, 4, 1);
  std::memcpy(a16.data(), w16.data(), 8);
  EXPECT_EQ(a16, b16);
  t->run_f32(af, 4, bf, 4, 1);
  std::memcpy(af.data(), wf.data(), 16);
  EXPECT_EQ(af, bf);
  // 16-bit: 1.0 gives 65535 and 0.5 gives 32768.
  auto id = Transform::from_pipeline(Pipeline{{Stage::Matrix{{}, {1.0, 0.5}, 2, 0}}, 1, 2}, kRel);
  std::vector<std::uint16_t> i1{0}, o2(2);
  id.run_u16(i1, 1, o2, 2, 0);
  EXPECT_EQ(o2[0], 65535);
  EXPECT_EQ(o2[1], 32768);
}

TEST(ExecutionDeathTest, StrideChecks) {
  auto t = Transform::with_options(cms_test::srgb(), cms_test::ridaz_like(), kRel);
  std::vector<std::uint8_t> b(12);
  std::vector<float> f(12);
  EXPECT_DEATH(t->convert_u8(b, 2, b, 3, false), "pixel stride smaller than the channel count");
  EXPECT_DEATH(t->convert_f32(f, 3, f, 2, false), "pixel stride smaller than the channel count");
  EXPECT_DEATH(t->apply(f, 2), "stride too small");
}

TEST(Cache, SharesByHashAndClearsPastSixtyFour) {
  Profile a = cms_test::srgb(), b = cms_test::ridaz_like();
  auto x = cms::transform::cached(a, b, kRel);
  auto y = cms::transform::cached(Profile::parse(*a.to_bytes()).value(), b, kRel);
  ASSERT_TRUE(x && y);
  EXPECT_EQ(x->get(), y->get());
  // Fill to 65 distinct keys with cheap identity transforms, then one more empties the map.
  Profile g;
  g.color_space = ColorSpace::Gray;
  g.gray_trc = Curve();
  std::vector<Profile> grays;
  for (int i = 0; i < 70; ++i) {
    Profile q = g;
    q.description = "grey " + std::to_string(i);
    grays.push_back(std::move(q).with_encoded_bytes());
  }
  std::shared_ptr<const Transform> kept;
  int i = 0;
  while (cms::transform::cache_size() < 65) {
    auto r = cms::transform::cached(grays[i % 70], grays[(i / 70 + i + 1) % 70], kRel);
    ASSERT_TRUE(r);
    if (!kept) kept = *r;
    ++i;
  }
  auto r = cms::transform::cached(a, cms_test::prophoto_like(), kRel);
  ASSERT_TRUE(r);
  EXPECT_EQ(cms::transform::cache_size(), 1u);
  float in[1] = {0.5f}, out[1];
  kept->eval_fast(in, out);  // a transform handed out earlier stays usable
  // A failing build caches nothing.
  Profile bad;
  bad.color_space = ColorSpace::Cmyk;
  EXPECT_FALSE(cms::transform::cached(a, bad, kRel));
  EXPECT_EQ(cms::transform::cache_size(), 1u);
}

// Paper converted into Lab is the neutral of the engine's Lab encoding (a = 255 q - 128 = 0), on the
// fast table as on the exact pipeline.
TEST(Transform, LabDeviceWhiteIsTheEncodedNeutral) {
  const Profile& lab = cms::builtin::Builtin::profile(cms::builtin::Builtin::LabD50);
  auto t = Transform::with_options(cms_test::cmyk_profile(), lab, kRel);
  ASSERT_TRUE(t);
  float paper[4] = {0, 0, 0, 0}, fast[3], exact[3];
  t->eval_fast(paper, fast);
  t->pipeline.eval(paper, exact);
  for (const float* out : {fast, exact}) {
    EXPECT_NEAR(out[0], 1.0f, 2e-4f);
    EXPECT_NEAR(out[1], 128.0f / 255.0f, 2e-4f);
    EXPECT_NEAR(out[2], 128.0f / 255.0f, 2e-4f);
  }
  EXPECT_EQ(fast[1], 128.0f / 255.0f);
  EXPECT_EQ(fast[2], 128.0f / 255.0f);
  // On 16-bit pixels: 0x8080, not 0x8000.
  std::uint16_t src[4] = {0, 0, 0, 0}, dst[3] = {};
  std::span<const std::uint8_t> in(reinterpret_cast<const std::uint8_t*>(src), sizeof src);
  std::span<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(dst), sizeof dst);
  t->convert_bytes_many(color::SampleType::U16, {{in, out}}, 4, 3, false);
  EXPECT_EQ(dst[0], 65535);
  EXPECT_EQ(dst[1], 32896);
  EXPECT_EQ(dst[2], 32896);
}

// A Lab profile whose lut16 tables are identities in the legacy encoding gives Lab back unchanged:
// the device side of the table is in that encoding too.
TEST(Transform, LegacyLabTablesOnTheDeviceSide) {
  std::vector<float> nodes;
  for (int l = 0; l < 2; ++l)
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b) nodes.insert(nodes.end(), {float(l), float(a), float(b)});
  std::vector<Curve> id(3, Curve(Curve::Table{{0.0f, 1.0f}}));
  cms::profile::Lut table{{Stage::Curves{id}, cms::clut::Clut::new_({2, 2, 2}, 3, nodes), Stage::Curves{id}},
                          3, 3, cms::profile::LutKind::Lut16};
  Profile p;
  p.version_major = 2;
  p.version_minor = 0x10;
  p.class_ = ProfileClass::ColorSpace;
  p.color_space = ColorSpace::Lab;
  p.pcs = Pcs::Lab;
  p.a2b[0] = table;
  p.b2a[0] = table;
  p = std::move(p).with_encoded_bytes();
  const Profile* lab = &cms::builtin::Builtin::profile(cms::builtin::Builtin::LabD50);
  const Profile* q = &p;
  // Absolute colorimetric too: the D50 of the profile and the rounded D50 of the built-in one are one
  // white, so no scaling through XYZ clips the dark saturated value (L 0, a 31, b 95).
  const TransformOptions kAbs{Intent::AbsoluteColorimetric, false, true};
  for (const auto& [src, dst] : {std::pair{q, lab}, std::pair{lab, q}}) {
    for (const auto& o : {kRel, kAbs}) {
      auto t = Transform::with_options(*src, *dst, o);
      ASSERT_TRUE(t);
      for (const auto& in : {std::array<float, 3>{0.5f, 128.0f / 255.0f, 200.0f / 255.0f},
                             std::array<float, 3>{0.0f, 159.0f / 255.0f, 223.0f / 255.0f}}) {
        float out[3];
        t->pipeline.eval(in, out);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], in[k], 1e-5f) << k;
      }
    }
  }
}

// A colour-space signature the engine does not know gives no channel count: no transform is built
// for it in either direction, not even inside a proof.
TEST(Transform, UnknownColourSpaceIsRefused) {
  auto bytes = *cms_test::cmyk_profile().to_bytes();
  bytes[16] = 'A', bytes[17] = 'B', bytes[18] = 'C', bytes[19] = 'D';
  auto p = Profile::parse(bytes);
  ASSERT_TRUE(p);
  Profile s = cms_test::srgb();
  const std::string want = "unsupported ICC feature: colour space Unknown(1094861636) has no channel count";
  const Profile *u = &*p, *sp = &s;
  for (const auto& [src, dst] : {std::pair{u, sp}, std::pair{sp, u}}) {
    auto t = Transform::with_options(*src, *dst, kRel);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().text(), want);
  }
  EXPECT_FALSE(Transform::proof(s, *p, s, Intent::RelativeColorimetric, false, false));
}

// The default CMYK transforms are built inside once-initialised cells from pool tasks. A thread that
// waits for the table fill must not take up another outer task, which would wait on the cell it holds.
TEST(Cache, BuildingInsideAOnceCellFromPoolTasksNeverDeadlocks) {
  Profile s = cms_test::srgb(), cmyk = cms_test::cmyk_profile();
  const std::size_t tasks = 8 * base::pool::concurrency() + 16;
  for (int round = 0; round < 4; ++round) {
    std::once_flag once;
    std::optional<Transform> t;
    std::atomic<std::size_t> done{0};
    // Most tasks only keep the pool busy, so that free threads take chunks of the fill from the
    // building thread, which then waits and may steal; every eighth task needs the cell.
    base::pool::for_each(0, tasks, [&](std::size_t i) {
      if (i % 8 == 0) {
        std::call_once(once, [&] { t.emplace(*Transform::with_options(cmyk, s, kRel)); });
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      done.fetch_add(1);
    });
    EXPECT_TRUE(t);
    EXPECT_EQ(done.load(), tasks);
  }
}

// Two sRGB profiles that differ only in a B2A lut16 whose uneven grid no lut16 tag can hold: the
// encodings are equal, so the hash must come from the tables themselves.
Profile with_flat_b2a(float value) {
  Profile p = cms_test::srgb();
  std::vector<Curve> id(3, Curve(Curve::Table{{0.0f, 1.0f}}));
  p.b2a[0] = cms::profile::Lut{{Stage::Curves{id},
                                cms::clut::Clut::new_({2, 2, 3}, 3, std::vector<float>(2 * 2 * 3 * 3, value)),
                                Stage::Curves{id}},
                               3,
                               3,
                               cms::profile::LutKind::Lut16};
  return std::move(p).with_encoded_bytes();
}

TEST(Cache, TablesTheWriterLeavesOutStillTellProfilesApart) {
  Profile low = with_flat_b2a(0.2f), high = with_flat_b2a(0.8f);
  EXPECT_EQ(cms::write::left_out(low), std::vector<std::string>{"B2A0"});
  EXPECT_NE(low.content_hash(), high.content_hash());
  EXPECT_FALSE(Profile::same_colors(low, high));
  EXPECT_TRUE(Profile::same_colors(low, with_flat_b2a(0.2f)));
  TransformOptions o{Intent::Perceptual, false, true};
  Profile src = cms_test::srgb();
  for (const auto& [p, want] : {std::pair{&low, 0.2f}, std::pair{&high, 0.8f}}) {
    auto t = cms::transform::cached(src, *p, o);
    ASSERT_TRUE(t);
    float grey[3] = {0.5f, 0.5f, 0.5f}, out[3];
    (*t)->eval_fast(grey, out);
    for (float v : out) EXPECT_NEAR(v, want, 1e-4);
  }
  // Such a profile is never embedded without the caller learning what its bytes lack.
  auto embedded = low.embed_bytes();
  ASSERT_FALSE(embedded);
  EXPECT_EQ(embedded.error().text(), "unsupported ICC feature: lookup tables that cannot be written: B2A0");
  EXPECT_TRUE(src.embed_bytes());
}

TEST(Proof, ClampsBetweenTheHalves) {
  Profile s = cms_test::srgb(), cmyk = cms_test::cmyk_profile();
  auto p = Transform::proof(s, cmyk, s, Intent::RelativeColorimetric, true, false);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->options.exact_float);
  bool clamp = false;
  for (const auto& st : p->pipeline.stages) clamp = clamp || st.is<Stage::Clamp>();
  EXPECT_TRUE(clamp);
  float green[3] = {0, 1, 0}, out[3];
  p->pipeline.eval(green, out);
  EXPECT_LT(out[1], 1.0f);
  EXPECT_TRUE(Transform::proof(s, cmyk, s, Intent::Perceptual, false, true));
}

}  // namespace

namespace {

using cms::transform::GridIndex;

// The per-value rules of the 8-bit paths, written plainly, as the reference of the tuned kernels.
std::vector<std::uint8_t> reference_u8(const Transform& t, const std::vector<std::uint8_t>& src) {
  std::size_t in = t.in_channels, out = t.out_channels, n = src.size() / in;
  std::vector<std::uint8_t> dst(n * out);
  for (std::size_t p = 0; p < n; ++p) {
    const std::uint8_t* s = &src[p * in];
    float mid[16] = {}, res[16] = {};
    if (auto sh = std::get_if<Core::Shaper>(&t.core.v)) {
      float v[16] = {};
      for (std::size_t k = 0; k < in; ++k) v[k] = sh->curves8.empty() ? s[k] / 255.0f : sh->curves8[k][s[k]];
      cms::transform::apply_matrix(sh->matrix, v, mid, in);
    } else {
      const auto& c = std::get<Core::Clut>(t.core.v);
      float lo[15] = {}, hi[15] = {};
      if (in == 3) {
        const GridIndex &a = t.grid_index[0][s[0]], &b = t.grid_index[1][s[1]], &e = t.grid_index[2][s[2]];
        c.tetra_pub(a.offset + b.offset + e.offset, c.strides[0], c.strides[1], c.strides[2], a.frac, b.frac, e.frac,
                    lo);
        std::copy(lo, lo + 15, mid);
      } else {
        const GridIndex &a = t.grid_index[0][s[0]], &b = t.grid_index[1][s[1]], &e = t.grid_index[2][s[2]],
                        &f = t.grid_index[3][s[3]];
        std::size_t base = a.offset + b.offset + e.offset + f.offset;
        c.tetra_pub(base, c.strides[1], c.strides[2], c.strides[3], b.frac, e.frac, f.frac, lo);
        if (a.frac > 0) {
          c.tetra_pub(base + c.strides[0], c.strides[1], c.strides[2], c.strides[3], b.frac, e.frac, f.frac, hi);
          for (int k = 0; k < 15; ++k) mid[k] = lo[k] + a.frac * (hi[k] - lo[k]);
        } else {
          std::copy(lo, lo + 15, mid);
        }
      }
    }
    t.finish(mid, res);
    for (std::size_t k = 0; k < out; ++k) {
      float x = std::min(std::max(res[k], 0.0f), 1.0f);
      dst[p * out + k] = std::isnan(res[k]) ? 0 : static_cast<std::uint8_t>(std::floor(x * 255.0f + 0.5f));
    }
  }
  return dst;
}

std::vector<std::uint8_t> sweep(std::size_t channels) {
  std::vector<std::uint8_t> v;
  std::mt19937 rng(3);
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; b += 3) {
      v.push_back(static_cast<std::uint8_t>(a));
      v.push_back(static_cast<std::uint8_t>(b));
      for (std::size_t k = 2; k < channels; ++k) v.push_back(static_cast<std::uint8_t>(rng()));
    }
  return v;
}

TEST(Kernels, EightBitPathsFollowThePerValueRules) {
  Profile s = cms_test::srgb(), cmyk = cms_test::cmyk_profile();
  const std::pair<Profile, Profile> pairs[] = {{s, cms_test::ridaz_like()}, {cms_test::prophoto_like(), s},
                                               {s, cmyk}, {cmyk, s}, {cmyk, cms_test::ridaz_like()}};
  for (const auto& [a, b] : pairs) {
    auto t = Transform::with_options(a, b, kRel);
    ASSERT_TRUE(t);
    auto src = sweep(t->in_channels);
    std::vector<std::uint8_t> got(src.size() / t->in_channels * t->out_channels);
    t->run_u8(src, t->in_channels, got, t->out_channels, 0);
    EXPECT_EQ(got, reference_u8(*t, src)) << a.description << " -> " << b.description;
  }
}

TEST(Kernels, ThresholdEncodersMatchTheOutputTables) {
  auto t = Transform::with_options(cms_test::srgb(), cms_test::ridaz_like(), kRel);
  ASSERT_TRUE(t && t->output_curves);
  ASSERT_EQ(t->u8_encoders.size(), 3u);
  std::mt19937 rng(5);
  for (std::size_t k = 0; k < 3; ++k) {
    const auto& e = t->u8_encoders[k];
    const float* tab = (*t->output_curves)[k].data();
    auto plain = [&](float x) { return cms::transform::detail::to_u8(cms::transform::detail::out_curve(tab, x)); };
    std::vector<float> probes = {0.0f, -0.0f, 1.0f, -1.0f, 2.0f, NAN, -NAN, INFINITY, -INFINITY, 1e-40f, 0.5f};
    for (int c = 1; c < 256; ++c) {
      if (e.th[c] == 0xFFFFFFFFu) continue;
      for (int dlt = -3; dlt <= 3; ++dlt) probes.push_back(std::bit_cast<float>(e.th[c] + dlt));
    }
    for (int i = 0; i < 20000; ++i) probes.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(rng() % 0x3F800001u)));
    for (float x : probes) ASSERT_EQ(cms::transform::detail::encode_u8(e, x), plain(x)) << x;
  }
  // Output stage edges: 1 or more reads the last entry, 0 or less the first, 0.0625 between 2047 and 2048.
  const float* tab = (*t->output_curves)[0].data();
  EXPECT_FLOAT_EQ(cms::transform::detail::out_curve(tab, 1.5f), tab[4095]);
  EXPECT_EQ(cms::transform::detail::out_curve(tab, -1.0f), tab[0]);
  EXPECT_FLOAT_EQ(cms::transform::detail::out_curve(tab, 0.0625f), (tab[2047] + tab[2048]) / 2);
}

TEST(Kernels, SixteenBitPathFollowsEvalFast) {
  auto t = Transform::with_options(cms_test::srgb(), cms_test::ridaz_like(), kRel);
  ASSERT_TRUE(t);
  std::vector<std::uint16_t> src;
  std::mt19937 rng(9);
  for (int i = 0; i < 3 * 20003; ++i) src.push_back(static_cast<std::uint16_t>(rng()));
  src.insert(src.end(), {0, 0, 0, 65535, 65535, 65535, 1, 65534, 32768});
  std::vector<std::uint16_t> got(src.size());
  t->run_u16(src, 3, got, 3, 0);
  for (std::size_t p = 0; p < src.size() / 3; ++p) {
    float in[3] = {src[3 * p] / 65535.0f, src[3 * p + 1] / 65535.0f, src[3 * p + 2] / 65535.0f}, out[3];
    t->eval_fast(in, out);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(got[3 * p + k], cms::transform::detail::to_u16(out[k])) << p;
  }
}

}  // namespace
