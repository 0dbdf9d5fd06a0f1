#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "compose/compose.h"
#include "docs.h"
#include "gpu/plan.h"
#include "gpu_fixture.h"

namespace {

using namespace doc::adjust;
using gpu::plan::adjustment_program;
using gpu::plan::Program;
namespace k = gpu::plan::adjust_kind;
using color::ColorMode;
using color::SampleType;
using gpu_test::Px;

TEST(AdjustmentProgram, EdgeCasesOfTheParameters) {
  auto prog = [](const Adjustment& a, SampleType s = SampleType::U8) { return adjustment_program(a, false, s, 1.732f); };
  for (const auto& [levels, want] : {std::pair{0u, 2.0f}, std::pair{1u, 2.0f}, std::pair{2u, 2.0f}, std::pair{300u, 255.0f}})
    EXPECT_EQ(prog(Posterize{levels}).p[0][0], want) << levels;
  EXPECT_EQ(prog(Threshold{0.5f}).p[0][0], 128.0f);
  const Program hard = prog(BrightnessContrast{0, 100, true});
  EXPECT_EQ(hard.kind, k::BC_LEGACY);
  EXPECT_NEAR(hard.p[0][1], 100.0f, 1e-3f);  // contrast 99: slope 100
  EXPECT_FLOAT_EQ(prog(BrightnessContrast{0, -100, true}).p[0][1], 0.0f);
  ColorLookup tiny;
  tiny.size = 1;
  tiny.lut = std::make_shared<const std::vector<float>>(3, 0.5f);
  EXPECT_EQ(prog(tiny).kind, k::IDENTITY);
  ColorLookup short_table;
  short_table.size = 2;
  short_table.lut = std::make_shared<const std::vector<float>>(10, 0.5f);
  EXPECT_EQ(prog(short_table).kind, k::IDENTITY);
  const Program none = prog(GradientMap{});
  ASSERT_TRUE(none.lut);
  ASSERT_EQ(none.lut->size(), 3 * gpu::plan::LUT_ROW);
  for (std::size_t c = 0; c < 3; ++c) EXPECT_FLOAT_EQ((*none.lut)[c * 4096 + 1000], 1000.0f / 4095.0f);
  EXPECT_FLOAT_EQ(prog(Exposure{0, 0, 0}).p[0][2], 0.01f);
  EXPECT_FLOAT_EQ(prog(Exposure{0, 0, NAN}).p[0][2], 0.01f);
  EXPECT_EQ(prog(Levels{}, SampleType::F32).kind, k::FLOAT_LEVELS);
  EXPECT_EQ(prog(Levels{}).kind, k::TONE);
  EXPECT_EQ(prog(Unsupported{}).kind, k::IDENTITY);
}

doc::Layer adjustment(Adjustment a) { return doc::Layer::new_("adj", doc::LayerContent(std::move(a))); }

TEST(AdjustmentPlan, KindsTheDeviceCannotEvaluateInAColourModeAreRefused) {
  struct Case {
    ColorMode mode;
    Adjustment adj;
    std::string reason;  // empty: planned
  };
  Levels lab_levels;
  lab_levels.space = ToneSpace::Lab;
  GradientMap gm;
  gm.stops = {{0.0f, {0, 0, 0}}, {1.0f, {1, 1, 1}}};
  const Case cases[] = {
      {ColorMode::Grayscale, lab_levels, "Levels on CMYK/Lab channels (evaluated on the CPU)"},
      {ColorMode::Cmyk, Invert{}, "Invert on CMYK/Lab channels (evaluated on the CPU)"},
      {ColorMode::Cmyk, Threshold{0.5f}, "Threshold on CMYK/Lab channels (evaluated on the CPU)"},
      {ColorMode::Lab, gm, "Gradient Map on CMYK/Lab channels (evaluated on the CPU)"},
      {ColorMode::Lab, BrightnessContrast{}, "Brightness/Contrast on CMYK/Lab channels (evaluated on the CPU)"},
      {ColorMode::Cmyk, gm, ""},
      {ColorMode::Lab, HueSaturation{}, ""},
  };
  for (const auto& c : cases) {
    auto d = gpu_test::document(16, 16, SampleType::U8, c.mode);
    d.layers.push_back(adjustment(c.adj));
    auto p = gpu::plan::plan(d);
    if (c.reason.empty()) {
      EXPECT_TRUE(p.has_value()) << (p ? "" : p.error().text);
    } else {
      ASSERT_FALSE(p.has_value()) << c.reason;
      EXPECT_EQ(p.error().text, c.reason);
    }
  }
}

TEST(AdjustmentPlan, CoincidentGradientMapStops) {
  for (const auto& [second, refused] : {std::pair{0.2001f, true}, std::pair{0.21f, false}}) {
    GradientMap gm;
    gm.stops = {{0.2f, {0, 0, 0}}, {second, {1, 1, 1}}};
    auto d = gpu_test::document(16, 16, SampleType::U8);
    d.layers.push_back(adjustment(gm));
    auto p = gpu::plan::plan(d);
    EXPECT_EQ(!p.has_value(), refused) << second;
    if (!p) {
      EXPECT_EQ(p.error().text, "coincident gradient stops (composited on the CPU)");
    }
  }
  for (const auto& [b, refused] : {std::pair{0.50024f, true}, std::pair{0.5003f, false}}) {
    const float pos[] = {0.5f, b};
    EXPECT_EQ(gpu::plan::check_gradient_stops(pos).has_value(), refused) << b;
  }
}

// ---- On the device ----

Px colours(int x, int y) {
  return {float((x * 7 + y * 3) % 64) / 63.0f, float((x * 3 + y * 11) % 57) / 56.0f, float((x + y * 5) % 41) / 40.0f,
          float(128 + (x * y) % 128) / 255.0f};
}

std::vector<std::pair<std::string, Adjustment>> every_kind() {
  std::vector<std::pair<std::string, Adjustment>> out;
  out.emplace_back("bc", BrightnessContrast{30, 40, false});
  out.emplace_back("bc dark", BrightnessContrast{-60, -30, false});
  out.emplace_back("bc legacy", BrightnessContrast{20, 50, true});
  out.emplace_back("bc legacy low", BrightnessContrast{-20, -50, true});
  Levels lv;
  lv.master = {0.1f, 0.9f, 1.3f, 0.05f, 0.95f};
  lv.per_channel[1] = {0.0f, 0.8f, 0.7f, 0.0f, 1.0f};
  out.emplace_back("levels", lv);
  Curves cv;
  cv.master = {{0, 0}, {0.3f, 0.4f}, {1, 1}};
  cv.per_channel[2] = {{0, 0.1f}, {0.6f, 0.5f}, {1, 0.9f}};
  out.emplace_back("curves", cv);
  out.emplace_back("exposure", Exposure{0.7f, -0.02f, 1.2f});
  out.emplace_back("vibrance", Vibrance{60, 20});
  out.emplace_back("vibrance down", Vibrance{-50, -30});
  HueSaturation hs;
  hs.hue = 40;
  hs.saturation = 30;
  hs.lightness = -10;
  out.emplace_back("hue/saturation", hs);
  HueSaturation ranges = hs;
  ranges.ranges[2].hue = 30;
  ranges.ranges[2].saturation = -40;
  ranges.ranges[0].lightness = 20;
  out.emplace_back("hue ranges", ranges);
  HueSaturation colorize;
  colorize.colorize = true;
  colorize.hue = 200;
  colorize.saturation = 50;
  colorize.lightness = 20;
  out.emplace_back("colorize", colorize);
  ColorBalance cb;
  cb.shadows = {20, -10, 5};
  cb.midtones = {-30, 15, 0};
  cb.highlights = {0, 10, -20};
  out.emplace_back("color balance", cb);
  ColorBalance cbl = cb;
  cbl.preserve_luminosity = true;
  out.emplace_back("color balance preserving", cbl);
  out.emplace_back("black & white", BlackWhite{{40, 60, 40, 60, 20, 80}, std::nullopt});
  out.emplace_back("black & white tint", BlackWhite{{40, 60, 40, 60, 20, 80}, std::array<float, 3>{0.8f, 0.6f, 0.3f}});
  out.emplace_back("photo filter", PhotoFilter{{0.9f, 0.5f, 0.1f}, 0.4f, false});
  out.emplace_back("photo filter preserving", PhotoFilter{{0.1f, 0.5f, 0.9f}, 0.6f, true});
  ChannelMixer mx;
  mx.matrix = {{{0.8f, 0.3f, -0.1f, 0.02f}, {0.1f, 0.7f, 0.2f, 0}, {-0.2f, 0.4f, 0.9f, -0.05f}}};
  out.emplace_back("channel mixer", mx);
  ChannelMixer mono = mx;
  mono.monochrome = true;
  out.emplace_back("channel mixer mono", mono);
  ColorLookup cl;
  cl.size = 3;
  std::vector<float> t;
  for (int b = 0; b < 3; ++b)
    for (int g = 0; g < 3; ++g)
      for (int r = 0; r < 3; ++r) t.insert(t.end(), {std::sqrt(r / 2.0f), g / 2.0f * 0.8f + 0.1f, (b / 2.0f) * (b / 2.0f)});
  cl.lut = std::make_shared<const std::vector<float>>(t);
  out.emplace_back("lookup", cl);
  ColorLookup tetra = cl;
  tetra.tetrahedral = true;
  tetra.dither = true;
  out.emplace_back("lookup tetrahedral", tetra);
  out.emplace_back("invert", Invert{});
  out.emplace_back("posterize", Posterize{5});
  out.emplace_back("threshold", Threshold{0.45f});
  GradientMap gm;
  gm.stops = {{0.0f, {0.1f, 0.0f, 0.3f}}, {0.4f, {0.9f, 0.2f, 0.1f}}, {1.0f, {1.0f, 1.0f, 0.6f}}};
  out.emplace_back("gradient map", gm);
  GradientMap gmr = gm;
  gmr.reverse = true;
  gmr.dither = true;
  out.emplace_back("gradient map reversed", gmr);
  SelectiveColor sc;
  sc.adjustments[0] = {10, -20, 30, 5};
  sc.adjustments[3] = {-15, 10, 0, 10};
  sc.adjustments[7] = {5, 5, -10, 0};
  sc.adjustments[8] = {0, 0, 0, 20};
  out.emplace_back("selective", sc);
  SelectiveColor scr = sc;
  scr.relative = true;
  out.emplace_back("selective relative", scr);
  return out;
}

struct DocCase {
  ColorMode mode;
  SampleType depth;
};

using gpu_test::Gpu;

// Each adjustment kind over a partly transparent backdrop, with a mask, opacity and a blend mode on the
// adjustment layer, in 8-bit, 16-bit and float RGB and in 8-bit greyscale, on both compositors.
TEST_F(Gpu, AdjustmentsAgreeWithTheCpuCompositor) {
  const geom::Rect full{0, 0, 64, 40};
  float worst = 0;
  for (const DocCase dc : {DocCase{ColorMode::Rgb, SampleType::U8}, DocCase{ColorMode::Rgb, SampleType::U16},
                           DocCase{ColorMode::Rgb, SampleType::F32}, DocCase{ColorMode::Grayscale, SampleType::U8}}) {
    for (const auto& [name, adj] : every_kind()) {
      auto d = gpu_test::document(64, 40, dc.depth, dc.mode);
      const color::PixelFormat f{dc.mode, SampleType::U8, true};
      raster::Surface s = raster::Surface::new_(f);
      std::vector<float> v;
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x) {
          const Px p = colours(x, y);
          if (dc.mode == ColorMode::Grayscale) v.insert(v.end(), {p[0], p[3]});
          else v.insert(v.end(), p.begin(), p.end());
        }
      s.write_region(full, v);
      d.layers.push_back(doc::Layer::new_("under", doc::LayerContent(std::move(s))));
      auto a = adjustment(adj);
      a.opacity = 0.8f;
      a.blend = color::blend::BlendMode::Normal;
      a.mask = doc::LayerMask{};
      std::vector<float> m;
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x) m.push_back(x < 8 ? 0.0f : float(x % 32) / 31.0f);
      a.mask->surface.write_region(full, m);
      d.layers.push_back(a);
      auto luminous = adjustment(adj);
      luminous.blend = color::blend::BlendMode::Luminosity;
      luminous.opacity = 0.5f;
      d.layers.push_back(luminous);
      ASSERT_TRUE(comp_->supports(d).has_value()) << name;
      auto g = comp_->render_pixels(d, full);
      ASSERT_TRUE(g.has_value()) << name << ": " << g.error().text;
      const float diff = gpu_test::compare(*g, compose::render_tiled(d, full, 256)).largest;
      worst = std::fmax(worst, diff);
      EXPECT_LE(diff, gpu_test::TOLERANCE) << name << " mode " << int(dc.mode) << " depth " << int(dc.depth);
    }
  }
  RecordProperty("largest_difference", std::to_string(worst));
}

// An adjustment clipped to a layer changes only what lies under that layer.
TEST_F(Gpu, ClippedAdjustmentsAgreeWithTheCpuCompositor) {
  const geom::Rect full{0, 0, 48, 32};
  auto d = gpu_test::document(48, 32, SampleType::U8);
  d.layers.push_back(doc::Layer::new_("under", doc::LayerContent(gpu_test::surface(full, colours, SampleType::U8))));
  d.layers.push_back(doc::Layer::new_("base", doc::LayerContent(gpu_test::surface({8, 4, 40, 28}, colours, SampleType::U8))));
  auto inv = adjustment(HueSaturation{90, 20, 0, false});
  inv.clipped = true;
  inv.opacity = 0.7f;
  d.layers.push_back(inv);
  auto g = comp_->render_pixels(d, full);
  ASSERT_TRUE(g.has_value()) << g.error().text;
  const float worst = gpu_test::compare(*g, compose::render_tiled(d, full, 256)).largest;
  RecordProperty("largest_difference", std::to_string(worst));
  EXPECT_LE(worst, 1.0f / 255);
}

}  // namespace
