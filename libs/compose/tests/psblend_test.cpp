#include "compose/psblend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "color_convert/convert.h"
#include "compose/compose.h"
#include "fixtures.h"

namespace {

using color::blend::BlendMode;
using compose::psblend::Px;
using fixtures::near;
using geom::Rect;

// Plain per-channel formulas, written from the definitions of the modes.
using Channel = std::function<float(float cb, float cs)>;
struct ModeCase {
  BlendMode mode;
  Channel f;
};

float burn(float b, float s) { return b >= 0.9999f ? 1 : s <= 0 ? 0 : 1 - std::fmin((1 - b) / s, 1.0f); }
float dodge(float b, float s) { return b <= 0.0001f ? 0 : s >= 1 ? 1 : std::fmin(b / (1 - s), 1.0f); }

const ModeCase MODES[] = {
    {BlendMode::Normal, [](float, float s) { return s; }},
    {BlendMode::Darken, [](float b, float s) { return std::fmin(b, s); }},
    {BlendMode::Multiply, [](float b, float s) { return b * s; }},
    {BlendMode::ColorBurn, burn},
    {BlendMode::LinearBurn, [](float b, float s) { return std::fmax(b + s - 1, 0.0f); }},
    {BlendMode::Lighten, [](float b, float s) { return std::fmax(b, s); }},
    {BlendMode::Screen, [](float b, float s) { return b + s - b * s; }},
    {BlendMode::ColorDodge, dodge},
    {BlendMode::LinearDodge, [](float b, float s) { return std::fmin(b + s, 1.0f); }},
    {BlendMode::Overlay, [](float b, float s) { return b <= 0.5f ? 2 * b * s : 1 - 2 * (1 - b) * (1 - s); }},
    {BlendMode::HardLight, [](float b, float s) { return s <= 0.5f ? 2 * b * s : 1 - 2 * (1 - b) * (1 - s); }},
    {BlendMode::VividLight,
     [](float b, float s) {
       if (s <= 0.5f) return s <= 0 ? 0.0f : 1 - std::fmin((1 - b) / (2 * s), 1.0f);
       return s >= 1 ? 1.0f : std::fmin(b / (2 * (1 - s)), 1.0f);
     }},
    {BlendMode::HardMix,
     [](float b, float s) {
       float t;
       if (s <= 0.5f) t = b >= 0.9999f ? 1 : s <= 0 ? 0 : 1 - std::fmin((1 - b) / (2 * s), 1.0f);
       else t = b <= 0.0001f ? 0 : s >= 1 ? 1 : std::fmin(b / (2 * (1 - s)), 1.0f);
       return t < 0.499999f ? 0.0f : 1.0f;
     }},
    {BlendMode::Difference, [](float b, float s) { return std::fabs(b - s); }},
    {BlendMode::Exclusion, [](float b, float s) { return b + s - 2 * b * s; }},
    {BlendMode::Subtract, [](float b, float s) { return std::fmax(b - s, 0.0f); }},
};

Px plain_composite(const ModeCase& m, const Px& b, const Px& s, float opacity) {
  const float as = s[3] * opacity;
  if (!(as > 0)) return b;
  const float ab = b[3], u = as + ab * (1 - as);
  Px r;
  for (int c = 0; c < 3; ++c)
    r[c] = (b[c] * ab * (1 - as) + s[c] * (1 - ab) * as + m.f(b[c], s[c]) * ab * as) / u;
  r[3] = u;
  return r;
}

// Each mode laid at 60 % over a gradient backdrop, through the whole renderer.
TEST(BlendModes, OverAGradientMatchPlainFormulas) {
  const int W = 64, H = 32;
  auto top_px = [](int x, int y) { return Px{float((y * 7 + x) % 29) / 28.0f, float(x % 11) / 10.0f, float(y % 13) / 12.0f, (x % 4) / 3.0f}; };
  for (const auto& m : MODES) {
    // An 8-bit document: the modes keep their upper limit of 1.
    auto d = fixtures::document(W, H, color::SampleType::U8);
    d.layers.push_back(fixtures::raster_layer(Rect{0, 0, W, H}, [](int x, int y) {
      auto p = fixtures::gradient(x, y);
      p[3] = y < 16 ? 1.0f : 0.5f;
      return p;
    }));
    auto top = fixtures::raster_layer(Rect{0, 0, W, H}, top_px);
    top.blend = m.mode;
    top.opacity = 0.6f;
    d.layers.push_back(top);
    const auto b = compose::render_tiled(d, Rect{0, 0, W, H}, 256);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        auto back = fixtures::gradient(x, y);
        back[3] = y < 16 ? 1.0f : 0.5f;
        const Px want = plain_composite(m, back, top_px(x, y), 0.6f);
        ASSERT_TRUE(near(b.pixels[y * W + x], want, 2e-6f))
            << color::blend::name(m.mode) << " at " << x << "," << y << ": " << b.pixels[y * W + x][0] << " vs " << want[0];
      }
  }
}

TEST(Psblend, EdgeCases) {
  using namespace compose::psblend;
  const Px back{0.3f, 0.6f, 0.9f, 0.8f};
  EXPECT_EQ(composite(BlendMode::Multiply, back, Px{1, 1, 1, 1}, 0.0f), back);
  EXPECT_EQ(composite(BlendMode::Screen, back, Px{1, 1, 1, 0}, 1.0f), back);
  EXPECT_EQ(composite(BlendMode::Multiply, Px{0, 0, 0, 0}, Px{0.2f, 0.4f, 0.6f, 0.5f}, 1.0f), (Px{0.2f, 0.4f, 0.6f, 0.5f}));
  EXPECT_FLOAT_EQ(blend_rgb(BlendMode::ColorDodge, {0.00005f, 0, 0}, {0.9f, 0, 0})[0], 0.0f);
  EXPECT_FLOAT_EQ(blend_rgb(BlendMode::HardMix, {0.5f, 0, 0}, {0.5f, 0, 0})[0], 1.0f);
  EXPECT_FLOAT_EQ(blend_rgb_fill(BlendMode::HardMix, {0.6f, 0, 0}, {0.7f, 0, 0}, 0.5f)[0], 0.9f);
  // Fill 0 with LinearDodge leaves an opaque backdrop as it is.
  const Px opaque{0.3f, 0.6f, 0.9f, 1};
  EXPECT_TRUE(near(composite_fill(BlendMode::LinearDodge, opaque, Px{1, 1, 1, 1}, 1.0f, 0.0f, 1.0f), opaque, 1e-7f));
  // Upper limits open only in float documents.
  EXPECT_FLOAT_EQ(composite(BlendMode::LinearDodge, Px{0.8f, 0, 0, 1}, Px{0.7f, 0, 0, 1}, 1)[0], 1.0f);
  HDR = true;
  EXPECT_FLOAT_EQ(composite(BlendMode::LinearDodge, Px{0.8f, 0, 0, 1}, Px{0.7f, 0, 0, 1}, 1)[0], 1.5f);
  HDR = false;
  // Gamma 1 blends encoded values; any other gamma mixes nearly linear ones.
  const Px s{1, 1, 1, 0.5f}, k{0, 0, 0, 1};
  EXPECT_FLOAT_EQ(composite_gamma(BlendMode::Normal, k, s, 1.0f, 1.0f)[0], 0.5f);
  EXPECT_GT(composite_gamma(BlendMode::Normal, k, s, 1.0f, 1.0000001f)[0], 0.7f);
}

// Float documents pick the whole-colour modes from a bit set by mode number; the two last modes lie past
// 32 bits and are separable.
TEST(Psblend, EveryModeBlendsInFloatDocuments) {
  using namespace compose::psblend;
  HDR = true;
  for (unsigned m = 0; m <= static_cast<unsigned>(BlendMode::PaintNetColorDodge); ++m) {
    const auto mode = static_cast<BlendMode>(m);
    const Rgb out = blend_rgb(mode, {0.3f, 0.6f, 0.9f}, {0.5f, 0.2f, 0.7f});
    for (float v : out) EXPECT_TRUE(std::isfinite(v)) << m;
  }
  EXPECT_FLOAT_EQ(blend_rgb(BlendMode::PaintNetColorBurn, {0.3f, 0.6f, 0.9f}, {0.5f, 0.2f, 0.7f})[0], 0.0f);
  EXPECT_FLOAT_EQ(blend_rgb(BlendMode::PaintNetColorDodge, {0.3f, 0.6f, 0.9f}, {0.5f, 0.2f, 0.7f})[0], 0.6f);
  HDR = false;
}

TEST(Psblend, NormalMixesInLabInLabDocuments) {
  using namespace compose::psblend;
  LAB_MIX = true;
  const Px r = composite(BlendMode::Normal, Px{0, 1, 0, 1}, Px{1, 0, 0, 1}, 0.5f);
  LAB_MIX = false;
  const auto a = color::convert::srgb_to_lab(0, 1, 0), b = color::convert::srgb_to_lab(1, 0, 0);
  const auto want = color::convert::lab_to_srgb((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2);
  EXPECT_TRUE(near(r, Px{want[0], want[1], want[2], 1}, 1e-5f));
  EXPECT_FALSE(near(r, Px{0.5f, 0.5f, 0, 1}, 0.01f));
}

TEST(Psblend, DissolveDependsOnlyOnPosition) {
  compose::Buffer a(Rect{100, 200, 164, 264}), b(Rect{100, 200, 164, 264});
  const std::vector<Px> src(a.pixels.size(), Px{1, 0, 0, 1});
  compose::blend_into_g(a, src, BlendMode::Dissolve, 0.5f, 1.0f);
  compose::blend_into_g(b, src, BlendMode::Dissolve, 0.5f, 1.0f);
  EXPECT_EQ(a.pixels, b.pixels);
  std::size_t shown = 0;
  for (const auto& p : a.pixels) {
    EXPECT_TRUE(p[3] == 0 || p[3] == 1);
    shown += p[3] == 1;
  }
  EXPECT_NEAR(double(shown) / double(a.pixels.size()), 0.5, 0.05);
}

TEST(Psblend, TextGammaSettingIsClamped) {
  using namespace compose::psblend;
  set_text_gamma(5.0f);
  EXPECT_FLOAT_EQ(text_gamma(), 2.2f);
  set_text_gamma(NAN);
  EXPECT_FLOAT_EQ(text_gamma(), 1.45f);
}

}  // namespace
