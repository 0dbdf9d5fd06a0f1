#include "compose/adjust.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "fixtures.h"

namespace {

using namespace doc::adjust;
using fixtures::near;
using fixtures::Px;
using geom::Rect;
using Rgb = std::array<float, 3>;

float c01(float v) { return std::clamp(v, 0.0f, 1.0f); }

struct KindCase {
  const char* name;
  Adjustment adj;
  std::function<Rgb(Rgb)> plain;  // for an 8-bit RGB document
};

std::vector<KindCase> kinds() {
  std::vector<KindCase> k;
  k.push_back({"invert", Invert{}, [](Rgb c) { return Rgb{1 - c[0], 1 - c[1], 1 - c[2]}; }});
  k.push_back({"posterize", Posterize{4}, [](Rgb c) {
                 for (auto& v : c) {
                   const float q = std::round(c01(v) * 255);
                   const float i = std::min(std::floor(q * 4 / 256), 3.0f);
                   v = std::floor(i * 255 / 3) / 255;
                 }
                 return c;
               }});
  k.push_back({"threshold", Threshold{0.5f}, [](Rgb c) {
                 const float q = std::round(((0.299f * c[0] + 0.587f * c[1]) + 0.114f * c[2]) * 255);
                 const float v = q < 128 ? 0.0f : 1.0f;
                 return Rgb{v, v, v};
               }});
  ChannelMixer mix;
  mix.matrix = {{{0.5f, 0.5f, 0, 0.1f}, {0, 1, 0, 0}, {0.2f, 0.2f, 0.2f, 0}}};
  k.push_back({"channel mixer", mix, [](Rgb c) {
                 return Rgb{c01(0.1f + (0.5f * c[0] + 0.5f * c[1])), c01(c[1]), c01(0.2f * c[0] + 0.2f * c[1] + 0.2f * c[2])};
               }});
  k.push_back({"exposure", Exposure{1, 0, 1}, [](Rgb c) {
                 for (auto& v : c) v = c01(std::pow(std::pow(std::max(v, 0.0f), 2.2f) * 2, 1 / 2.2f));
                 return c;
               }});
  GradientMap gm;
  gm.stops = {{0.0f, {0, 0, 1}}, {1.0f, {1, 1, 0}}};
  k.push_back({"gradient map", gm, [](Rgb c) {
                 const float t = (0.299f * c[0] + 0.587f * c[1]) + 0.114f * c[2];
                 return Rgb{t, t, 1 - t};
               }});
  BlackWhite bw;
  bw.weights = {40, 60, 40, 60, 20, 80};
  k.push_back({"black and white", bw, [](Rgb c) {
                 const float R = c[0], G = c[1], B = c[2];
                 const float mx = std::max({R, G, B}), mn = std::min({R, G, B}), md = R + G + B - mx - mn;
                 const float w[6] = {40, 60, 40, 60, 20, 80};
                 const int pr = (R >= G && R >= B) ? 0 : (G < B ? 4 : 2);
                 const int se = (B <= R && B <= G) ? 1 : (R > G ? 5 : 3);
                 const float g = c01((mn + w[se] * (md - mn) / 100) + w[pr] * (mx - md) / 100);
                 return Rgb{g, g, g};
               }});
  HueSaturation hs;
  hs.saturation = -100;
  k.push_back({"hue/saturation to grey", hs, [](Rgb c) {
                 const float l = (std::max({c[0], c[1], c[2]}) + std::min({c[0], c[1], c[2]})) / 2;
                 return Rgb{l, l, l};
               }});
  Vibrance vb;
  vb.saturation = -100;
  k.push_back({"vibrance saturation", vb, [](Rgb c) {
                 auto dec = [](float x) { return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f); };
                 auto enc = [](float x) { return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1 / 2.4f) - 0.055f; };
                 const float Y = c01(0.288f * dec(c[0]) + 0.712f * dec(c[1]));
                 return Rgb{enc(Y), enc(Y), enc(Y)};
               }});
  Levels lv;
  lv.master = {0.2f, 0.8f, 1.0f, 0.0f, 1.0f};
  k.push_back({"levels", lv, [](Rgb c) {
                 for (auto& v : c) {
                   const float x = std::round(v * 255) / 255;
                   const float u = c01((x - 0.2f) / 0.6f);
                   v = std::floor(255 * u + 0.5f + 0.001f) / 255;
                 }
                 return c;
               }});
  Curves cv;
  cv.master = {{0, 1}, {1, 0}};
  k.push_back({"curves", cv, [](Rgb c) { return Rgb{1 - c[0], 1 - c[1], 1 - c[2]}; }});
  ColorBalance cb;
  k.push_back({"colour balance at zero", cb, [](Rgb c) { return c; }});
  PhotoFilter pf;
  pf.color = {1, 0.5f, 0};
  k.push_back({"photo filter at density 0", pf, [](Rgb c) { return c; }});
  return k;
}

// Every kind as an adjustment layer over a gradient in an 8-bit document, against its plain formula,
// rounded to 8 bits as the compositor rounds after an adjustment layer.
TEST(Adjustments, EachKindOverAGradient) {
  const int W = 64, H = 32;
  for (const auto& kc : kinds()) {
    auto d = fixtures::document(W, H, color::SampleType::U8);
    d.layers.push_back(fixtures::raster_layer(Rect{0, 0, W, H}, fixtures::gradient));
    d.layers.push_back(doc::Layer::new_(kc.name, doc::LayerContent(kc.adj)));
    const auto b = compose::render_tiled(d, Rect{0, 0, W, H}, 256);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const Px g = fixtures::gradient(x, y);
        const Rgb want = kc.plain({g[0], g[1], g[2]});
        const Px got = b.pixels[y * W + x];
        for (int c = 0; c < 3; ++c)
          ASSERT_NEAR(got[c], std::floor(want[c] * 255 + 0.5f) / 255, 1.0f / 255 + 1e-5f)
              << kc.name << " at " << x << "," << y << " channel " << c;
        ASSERT_EQ(got[3], 1.0f);
      }
  }
}

TEST(Adjustments, EdgeCases) {
  compose::Buffer b(Rect{0, 0, 2, 1});
  b.pixels = {{2.0f, 0.5f, -1, 1}, {0.3f, 0.3f, 0.3f, 0}};
  compose::adjust::apply_in(Invert{}, b, 1.0f, color::SampleType::F32, color::ColorMode::Rgb);
  EXPECT_EQ(b.pixels[0], (Px{-1.0f, 0.5f, 2, 1}));
  EXPECT_EQ(b.pixels[1], (Px{0.3f, 0.3f, 0.3f, 0}));  // transparent pixels untouched
  compose::Buffer p(Rect{0, 0, 1, 1});
  p.pixels = {{0.5f, 0.5f, 0.5f, 1}};
  compose::adjust::apply_in(Posterize{4}, p, std::nullopt, color::SampleType::U8, color::ColorMode::Rgb);
  EXPECT_FLOAT_EQ(p.pixels[0][0], 170.0f / 255);
  compose::Buffer e(Rect{0, 0, 1, 1});
  e.pixels = {{0.25f, 0.25f, 0.25f, 1}};
  compose::adjust::apply_in(Exposure{1, 0, 1}, e, 1.0f, color::SampleType::F32, color::ColorMode::Rgb);
  EXPECT_FLOAT_EQ(e.pixels[0][0], 0.5f);
  compose::Buffer bc(Rect{0, 0, 1, 1});
  bc.pixels = {{1.5f, 0.5f, 0.5f, 1}};
  compose::adjust::apply_in(BrightnessContrast{}, bc, 1.0f, color::SampleType::F32, color::ColorMode::Rgb);
  EXPECT_FLOAT_EQ(bc.pixels[0][0], 1.0f);
  // Float levels keep values above 1.
  Levels lv;
  lv.per_channel[0].in_white = 0.5f;
  compose::Buffer fl(Rect{0, 0, 1, 1});
  fl.pixels = {{0.75f, 0.5f, 0.5f, 1}};
  compose::adjust::apply_in(lv, fl, 1.0f, color::SampleType::F32, color::ColorMode::Rgb);
  EXPECT_FLOAT_EQ(fl.pixels[0][0], 1.5f);
}

TEST(ToneTables, Curves) {
  using compose::adjust::curve_lut;
  const auto id = compose::adjust::identity_table();
  EXPECT_EQ(curve_lut(std::vector<CurvePoint>{{0, 0}, {1, 1}}), id);
  EXPECT_EQ(curve_lut(std::vector<CurvePoint>{{0.5f, 0.2f}}), id);
  EXPECT_EQ(curve_lut(std::vector<CurvePoint>{{0, 0}, {0.0000005f, 1}, {1, 1}}), id);
  const auto flat = curve_lut(std::vector<CurvePoint>{{0, 0.5f}, {1, 0.5f}});
  for (float v : flat) ASSERT_FLOAT_EQ(v, 0.5f);
  const auto a = curve_lut(std::vector<CurvePoint>{{0, 0}, {0.3f, 0.6f}, {1, 1}});
  const auto b = curve_lut(std::vector<CurvePoint>{{1, 1}, {0, 0}, {0.3f, 0.6f}});
  EXPECT_EQ(a, b);
  const auto m = compose::adjust::curve_map_lut(std::vector<CurvePoint>{{0.3f, 0.7f}});
  for (float v : m) ASSERT_FLOAT_EQ(v, 0.7f);
  // Two corners meeting at 0.5 give straight segments.
  const auto c = compose::adjust::contour_curve_lut(std::vector<CurvePoint>{{0, 0}, {0.5f, 1}, {1, 0}},
                                                    std::array<bool, 3>{false, true, false});
  EXPECT_NEAR(c[1024], 1024.0f / 4095 * 2, 1e-4f);
  EXPECT_NEAR(c[3071], 2 - 3071.0f / 4095 * 2, 1e-4f);
}

TEST(HueSat, RangesAndSelectiveColour) {
  std::array<HueRange, 6> r{};
  r[0].hue = 10;
  r[0].bounds = {315, 345, 15, 45};
  const auto t = compose::adjust::hue_range_tables(std::span<const HueRange, 6>(r));
  EXPECT_FLOAT_EQ(t[0][0], 10.0f);             // hue 0 lies inside
  EXPECT_FLOAT_EQ(t[0][2048], 0.0f);           // hue 180 outside
  EXPECT_NEAR(t[0][341], 10.0f * (45 - 341.0f / 4095 * 360) / 30, 1e-3f);  // ramping out
  std::array<std::array<float, 4>, 9> sc{};
  sc[0] = {-100, 0, 0, 0};
  EXPECT_EQ(compose::adjust::selective_color({1, 0, 0}, true, sc), (Rgb{1, 0, 0}));
  EXPECT_NEAR(compose::adjust::selective_color({0.5f, 0, 0}, true, sc)[0], 0.75f, 1e-6f);
}

TEST(Lookup, IdentityCubeAndPhotoFilter) {
  std::vector<float> cube;
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r) cube.insert(cube.end(), {float(r), float(g), float(b)});
  for (bool tetra : {false, true}) {
    const auto v = compose::adjust::lut3d_sample(cube, 2, {0.2f, 0.7f, 0.4f}, tetra);
    EXPECT_NEAR(v[0], 0.2f, 1e-6f);
    EXPECT_NEAR(v[1], 0.7f, 1e-6f);
    EXPECT_NEAR(v[2], 0.4f, 1e-6f);
  }
  const auto m = compose::adjust::photo_filter_matrix({1, 1, 1}, 0.7f, false);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], i % 4 == 0 ? 1.0f : 0.0f, 2e-3f);
}

}  // namespace
