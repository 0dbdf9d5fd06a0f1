#include "color_convert/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "cms/builtin.h"
#include "cms/profile.h"

namespace {

using cms::builtin::Builtin;
using cms::profile::Profile;
using color::Color;
using color::ColorMode;
using color::convert::ACTIVE_CMYK;
using color::convert::CmykSpace;
using color::convert::ProfileBytes;
using color::convert::with_cmyk_space;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
using Space = std::shared_ptr<const CmykSpace>;

ProfileBytes copy_of(const ProfileBytes& b) { return std::make_shared<const std::vector<std::uint8_t>>(*b); }

// A CMYK profile of its own: the built-in press with reshaped ink curves on both sides, so that
// conversions through it differ visibly from the defaults.
ProfileBytes altered_cmyk() {
  static const ProfileBytes bytes = [] {
    using cms::curve::Curve;
    using cms::pipeline::Stage;
    Profile p = Builtin::profile(Builtin::CoatedCmyk).clone();
    const Curve bent(Curve::Table{{0.0f, 0.1f, 0.3f, 0.6f, 1.0f}});
    for (auto& lut : p.a2b)
      if (lut) lut->stages.front() = Stage(Stage::Curves{std::vector<Curve>(4, bent)});
    for (auto& lut : p.b2a)
      if (lut) lut->stages.back() = Stage(Stage::Curves{std::vector<Curve>(4, bent)});
    p.description = "Test press";
    return std::move(p).with_encoded_bytes().bytes;
  }();
  return bytes;
}

Space altered_space() { return CmykSpace::for_profile(altered_cmyk()); }

template <std::size_t N>
void expect_near(const std::array<float, N>& got, const std::array<float, N>& want, float tol, const char* what = "") {
  for (std::size_t i = 0; i < N; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " component " << i;
}

bool same_bits(const Color& a, const Color& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---- Formulas ----

TEST(ConvertFormula, CmykToRgb) {
  struct Case {
    std::array<float, 4> cmyk;
    std::array<float, 3> rgb;
  } cases[] = {
      {{0, 0, 0, 0}, {1, 1, 1}},
      {{0, 0, 0, 1}, {0, 0, 0}},
      {{1, 0.5f, 0, 0}, {0, 0.5f, 1}},
      {{0, 0, 0, 0.5f}, {0.5f, 0.5f, 0.5f}},
      {{1.5f, -0.5f, 0, 0}, {-0.5f, 1.5f, 1}},  // not clamped
  };
  for (const auto& c : cases) {
    auto [cc, m, y, k] = c.cmyk;
    expect_near(color::convert::cmyk_to_rgb_formula(cc, m, y, k), c.rgb, 1e-6f);
  }
}

TEST(ConvertFormula, RgbToCmyk) {
  struct Case {
    std::array<float, 3> rgb;
    std::array<float, 4> cmyk;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0, 1}},
      {{1, 0.5f, 0}, {0, 0.5f, 1, 0}},
      {{1, 1, 1}, {0, 0, 0, 0}},
      {{0.5f, 0.5f, 0.5f}, {0, 0, 0, 0.5f}},
      {{0.0000005f, 0, 0}, {0, 0, 0, 1}},  // K at or above 0.999999 is pure black
  };
  for (const auto& c : cases) {
    auto [r, g, b] = c.rgb;
    expect_near(color::convert::rgb_to_cmyk_formula(r, g, b), c.cmyk, 1e-6f);
  }
  // The maximum ignores a NaN operand.
  EXPECT_FLOAT_EQ(color::convert::rgb_to_cmyk_formula(kNaN, 0.5f, 0)[3], 0.5f);
}

// ---- Lab ----

TEST(ConvertLab, KnownColours) {
  struct Case {
    std::array<float, 3> rgb;
    std::array<float, 3> lab;
  } cases[] = {
      {{1, 1, 1}, {100, 0, 0}},
      {{0, 0, 0}, {0, 0, 0}},
      {{1, 0, 0}, {54.29f, 80.80f, 69.89f}},  // D50-adapted sRGB red
      {{0, 0, 1}, {29.57f, 68.30f, -112.03f}},
  };
  for (const auto& c : cases) {
    auto [r, g, b] = c.rgb;
    expect_near(color::convert::srgb_to_lab(r, g, b), c.lab, 0.05f, "srgb_to_lab");
  }
}

TEST(ConvertLab, RoundTripsAndClamps) {
  expect_near(color::convert::lab_to_srgb(100, 0, 0), {1, 1, 1}, 1e-4f);
  const std::array<float, 3> colours[] = {{0.2f, 0.4f, 0.6f}, {0.9f, 0.1f, 0.3f}, {0.5f, 0.5f, 0.5f}, {0.01f, 0.02f, 0.03f}};
  for (const auto& c : colours) {
    auto [l, a, b] = color::convert::srgb_to_lab(c[0], c[1], c[2]);
    expect_near(color::convert::lab_to_srgb(l, a, b), c, 2e-4f, "round trip");
  }
  for (float v : color::convert::lab_to_srgb(50, 200, 0)) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
}

// ---- Default transforms ----

TEST(ConvertDefaults, BuiltOnceAndUsed) {
  ASSERT_TRUE(color::convert::cmyk_to_srgb_transform().has_value());
  ASSERT_TRUE(color::convert::srgb_to_cmyk_transform().has_value());
  EXPECT_EQ(&color::convert::cmyk_to_srgb_transform(), &color::convert::cmyk_to_srgb_transform());
  EXPECT_EQ(color::convert::cmyk_to_srgb_transform()->in_channels, 4u);
  EXPECT_EQ(color::convert::srgb_to_cmyk_transform()->out_channels, 4u);

  expect_near(color::convert::cmyk_to_rgb(0, 0, 0, 0), {1, 1, 1}, 1e-3f, "paper");
  for (float v : color::convert::cmyk_to_rgb(0, 0, 0, 1)) EXPECT_LT(v, 0.35f);
  // A real press cyan is not the formula's (0, 1, 1).
  auto cyan = color::convert::cmyk_to_rgb(1, 0, 0, 0);
  EXPECT_LT(cyan[0], 0.3f);
  EXPECT_LT(cyan[1], 0.85f);
  EXPECT_GT(cyan[2], 0.75f);

  expect_near(color::convert::rgb_to_cmyk(1, 1, 1), {0, 0, 0, 0}, 1e-3f, "white");
  EXPECT_GT(color::convert::rgb_to_cmyk(0, 0, 0)[3], 0.8f);
}

TEST(ConvertDefaults, RoundTripThroughThePress) {
  const std::array<float, 3> colours[] = {{0.5f, 0.5f, 0.5f}, {0.6f, 0.4f, 0.3f}, {0.3f, 0.5f, 0.7f}, {0.8f, 0.8f, 0.6f}};
  for (const auto& c : colours) {
    auto [cc, m, y, k] = color::convert::rgb_to_cmyk(c[0], c[1], c[2]);
    expect_near(color::convert::cmyk_to_rgb(cc, m, y, k), c, 0.03f, "round trip");
  }
}

TEST(ConvertDefaults, RgbInputIsClampedForTheTransform) {
  EXPECT_EQ(color::convert::rgb_to_cmyk(1.5f, -0.2f, 0.5f), color::convert::rgb_to_cmyk(1, 0, 0.5f));
}

// ---- CMYK spaces ----

TEST(CmykSpace, NoneForNoProfileAndForProfilesTheDefaultsServe) {
  EXPECT_EQ(CmykSpace::for_profile(nullptr), nullptr);
  const ProfileBytes rgb = copy_of(Builtin::profile(Builtin::Srgb).bytes);
  const ProfileBytes damaged = std::make_shared<const std::vector<std::uint8_t>>(
      altered_cmyk()->begin(), altered_cmyk()->begin() + 200);
  const ProfileBytes garbage = std::make_shared<const std::vector<std::uint8_t>>(3, 7);
  const ProfileBytes coated = Builtin::profile(Builtin::CoatedCmyk).bytes;
  const ProfileBytes coated_copy = copy_of(coated);
  for (const auto& bytes : {rgb, damaged, garbage, coated, coated_copy}) {
    EXPECT_EQ(CmykSpace::for_profile(bytes), nullptr);
    EXPECT_EQ(CmykSpace::for_profile(bytes), nullptr) << "from the cache";
  }
}

TEST(CmykSpace, CachedByBufferIdentity) {
  const ProfileBytes a = altered_cmyk();
  Space first = CmykSpace::for_profile(a);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CmykSpace::for_profile(a), first);
  EXPECT_EQ(first->to_srgb.in_channels, 4u);
  EXPECT_EQ(first->to_srgb.out_channels, 3u);
  EXPECT_EQ(first->from_srgb.in_channels, 3u);
  EXPECT_EQ(first->from_srgb.out_channels, 4u);
  EXPECT_EQ(first->profile_hash, Profile::parse(*a)->content_hash());

  // Equal bytes in another buffer are another key.
  const ProfileBytes b = copy_of(a);
  Space second = CmykSpace::for_profile(b);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->profile_hash, first->profile_hash);
  EXPECT_EQ(CmykSpace::for_profile(b), second);
}

TEST(CmykSpace, EntryGoesOnceItsBufferIsReleased) {
  ProfileBytes b = copy_of(altered_cmyk());
  std::weak_ptr<const CmykSpace> watch = CmykSpace::for_profile(b);
  ASSERT_FALSE(watch.expired());
  b.reset();
  EXPECT_FALSE(watch.expired()) << "the cache still holds the space";
  CmykSpace::for_profile(altered_cmyk());
  EXPECT_TRUE(watch.expired());
}

TEST(CmykSpace, ConcurrentFirstLookupsAllGetASpace) {
  const ProfileBytes b = copy_of(altered_cmyk());
  std::vector<Space> got(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i) threads.emplace_back([&, i] { got[i] = CmykSpace::for_profile(b); });
  for (auto& t : threads) t.join();
  for (const auto& s : got) ASSERT_NE(s, nullptr);
  // Later lookups find one of them, always the same.
  Space later = CmykSpace::for_profile(b);
  EXPECT_EQ(CmykSpace::for_profile(b), later);
  EXPECT_NE(std::find(got.begin(), got.end(), later), got.end());
}

// ---- The current space ----

TEST(CurrentSpace, ConversionsUseIt) {
  Space s = altered_space();
  ASSERT_NE(s, nullptr);
  const auto plain_rgb = color::convert::cmyk_to_rgb(0.5f, 0.2f, 0, 0);
  const auto plain_cmyk = color::convert::rgb_to_cmyk(0.4f, 0.6f, 0.8f);
  with_cmyk_space(s, [&] {
    std::array<float, 3> want{};
    const float in[4] = {0.5f, 0.2f, 0, 0};
    s->to_srgb.eval_fast(in, want);
    EXPECT_EQ(color::convert::cmyk_to_rgb(0.5f, 0.2f, 0, 0), want);
    EXPECT_GT(std::fabs(want[0] - plain_rgb[0]), 0.02f);
    std::array<float, 4> want_cmyk{};
    const float rgb[3] = {0.4f, 0.6f, 0.8f};
    s->from_srgb.eval_fast(rgb, want_cmyk);
    EXPECT_EQ(color::convert::rgb_to_cmyk(0.4f, 0.6f, 0.8f), want_cmyk);
    EXPECT_NE(want_cmyk, plain_cmyk);
    // Colour values go through it as well.
    EXPECT_EQ((Color{ColorMode::Cmyk, {0.5f, 0.2f, 0, 0}, 1}.to_rgb()), want);
    EXPECT_EQ(Color::rgb(0.4f, 0.6f, 0.8f).in_mode(ColorMode::Cmyk).c, want_cmyk);
  });
  EXPECT_EQ(color::convert::cmyk_to_rgb(0.5f, 0.2f, 0, 0), plain_rgb);
}

TEST(CurrentSpace, NestedCallsRestoreInReverseOrder) {
  Space outer = altered_space();
  Space inner = CmykSpace::for_profile(copy_of(altered_cmyk()));
  ASSERT_NE(inner, nullptr);
  ASSERT_EQ(ACTIVE_CMYK, nullptr);
  const int got = with_cmyk_space(outer, [&] {
    EXPECT_EQ(ACTIVE_CMYK, outer);
    with_cmyk_space(inner, [&] { EXPECT_EQ(ACTIVE_CMYK, inner); });
    EXPECT_EQ(ACTIVE_CMYK, outer);
    with_cmyk_space(nullptr, [&] {
      EXPECT_EQ(ACTIVE_CMYK, nullptr);
      EXPECT_EQ(color::convert::cmyk_to_rgb(0.3f, 0, 0, 0), color::convert::cmyk_to_rgb(0.3f, 0, 0, 0));
    });
    EXPECT_EQ(ACTIVE_CMYK, outer);
    return 7;
  });
  EXPECT_EQ(got, 7);
  EXPECT_EQ(ACTIVE_CMYK, nullptr);
}

TEST(CurrentSpace, NoneInsideAnOverrideUsesTheDefaults) {
  const auto plain = color::convert::cmyk_to_rgb(0.5f, 0.2f, 0.1f, 0);
  with_cmyk_space(altered_space(), [&] {
    with_cmyk_space(nullptr, [&] { EXPECT_EQ(color::convert::cmyk_to_rgb(0.5f, 0.2f, 0.1f, 0), plain); });
    EXPECT_NE(color::convert::cmyk_to_rgb(0.5f, 0.2f, 0.1f, 0), plain);
  });
}

TEST(CurrentSpace, RestoredWhenTheCallbackThrows) {
  Space s = altered_space();
  EXPECT_THROW(with_cmyk_space(s, []() -> int { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_EQ(ACTIVE_CMYK, nullptr);
  {
    color::convert::Restore guard(s);
    EXPECT_THROW(with_cmyk_space(nullptr, [] { throw std::runtime_error("y"); }), std::runtime_error);
    EXPECT_EQ(ACTIVE_CMYK, s);
  }
  EXPECT_EQ(ACTIVE_CMYK, nullptr);
}

TEST(CurrentSpace, IsPerThread) {
  Space s = altered_space();
  const auto plain = color::convert::cmyk_to_rgb(0.5f, 0.2f, 0, 0);
  with_cmyk_space(s, [&] {
    std::array<float, 3> other{};
    std::thread t([&] { other = color::convert::cmyk_to_rgb(0.5f, 0.2f, 0, 0); });
    t.join();
    EXPECT_EQ(other, plain);
  });
}

TEST(CurrentSpace, AnyFloatInputIsAccepted) {
  // Non-finite and huge inputs must stay inside the transforms' tables (the sanitizers watch).
  const float odd[] = {kNaN, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 1e30f,
                       -1e30f, -0.0f};
  for (Space s : {Space{}, altered_space()})
    with_cmyk_space(s, [&] {
      for (float v : odd) {
        (void)color::convert::cmyk_to_rgb(v, 0.5f, v, 0.2f);
        (void)color::convert::rgb_to_cmyk(v, 0.5f, v);
        (void)color::convert::srgb_to_lab(v, v, 0.5f);
        (void)color::convert::lab_to_srgb(v, 0, v);
        for (ColorMode m : {ColorMode::Cmyk, ColorMode::Lab, ColorMode::Grayscale, ColorMode::Rgb})
          for (ColorMode t : {ColorMode::Cmyk, ColorMode::Lab, ColorMode::Duotone, ColorMode::Indexed})
            (void)Color{m, {v, 0.5f, v, v}, v}.in_mode(t);
      }
    });
  for (float v : color::convert::lab_to_srgb(kNaN, 0, 0)) EXPECT_TRUE(std::isnan(v) || (v >= 0 && v <= 1));
}

// ---- Colour values ----

TEST(ColorToRgb, ByMode) {
  struct Case {
    Color c;
    std::array<float, 3> rgb;
  } cases[] = {
      {Color::gray(0.25f), {0.25f, 0.25f, 0.25f}},
      {Color{ColorMode::Bitmap, {1, 0, 0, 0}, 1}, {1, 1, 1}},
      {Color{ColorMode::Duotone, {0.75f, 0.1f, 0.2f, 0}, 1}, {0.75f, 0.75f, 0.75f}},
      {Color{ColorMode::Indexed, {0.1f, 0.2f, 0.3f, 0.9f}, 1}, {0.1f, 0.2f, 0.3f}},
      {Color{ColorMode::Multichannel, {0.4f, 0.5f, 0.6f, 0}, 1}, {0.4f, 0.5f, 0.6f}},
      {Color::rgb(2, -1, 0.5f), {2, -1, 0.5f}},
      {Color{ColorMode::Lab, {0.5f, 128.0f / 255, 128.0f / 255, 0}, 1}, {0.4663f, 0.4663f, 0.4663f}},
  };
  for (const auto& c : cases) expect_near(c.c.to_rgb(), c.rgb, 2e-4f, "to_rgb");
  EXPECT_EQ((Color{ColorMode::Cmyk, {0.1f, 0.2f, 0.3f, 0.4f}, 1}.to_rgb()),
            color::convert::cmyk_to_rgb(0.1f, 0.2f, 0.3f, 0.4f));
}

TEST(ColorInMode, UnchangedWithinTheRgbFamilyAndTheSameMode) {
  const Color colours[] = {Color{ColorMode::Indexed, {0.1f, 0.2f, 0.3f, 0.7f}, 0.5f},
                           Color{ColorMode::Multichannel, {0.1f, kNaN, 0.3f, 0}, 1},
                           Color{ColorMode::Rgb, {0.1f, 0.2f, 0.3f, 0.4f}, 1}};
  for (const auto& c : colours)
    for (ColorMode m : {ColorMode::Indexed, ColorMode::Rgb, ColorMode::Multichannel})
      EXPECT_TRUE(same_bits(c.in_mode(m), c)) << int(c.mode) << " to " << int(m);
  const Color lab{ColorMode::Lab, {0.3f, kNaN, 0.2f, 0.9f}, 0.25f};
  EXPECT_TRUE(same_bits(lab.in_mode(ColorMode::Lab), lab));
  const Color cmyk{ColorMode::Cmyk, {1.5f, 0, 0, 0}, 1};
  EXPECT_TRUE(same_bits(cmyk.in_mode(ColorMode::Cmyk), cmyk));
}

TEST(ColorInMode, ThroughRgb) {
  const Color red = Color::rgb(1, 0, 0, 0.5f);
  struct Case {
    Color in;
    ColorMode target;
    Color want;
  } cases[] = {
      {red, ColorMode::Grayscale, Color{ColorMode::Grayscale, {0.299f, 0, 0, 0}, 0.5f}},
      {red, ColorMode::Bitmap, Color{ColorMode::Bitmap, {0.299f, 0, 0, 0}, 0.5f}},
      {Color::rgb(0, 1, 0), ColorMode::Duotone, Color{ColorMode::Duotone, {0.587f, 0, 0, 0}, 1}},
      {Color::gray(0.25f, 0.75f), ColorMode::Multichannel, Color{ColorMode::Rgb, {0.25f, 0.25f, 0.25f, 0}, 0.75f}},
      {Color::gray(0.25f), ColorMode::Indexed, Color{ColorMode::Rgb, {0.25f, 0.25f, 0.25f, 0}, 1}},
      {Color::rgb(1, 1, 1), ColorMode::Lab, Color{ColorMode::Lab, {1, 128.0f / 255, 128.0f / 255, 0}, 1}},
      {Color{ColorMode::Lab, {0.5f, 128.0f / 255, 128.0f / 255, 0.3f}, 1}, ColorMode::Multichannel,
       Color{ColorMode::Rgb, {0.4663f, 0.4663f, 0.4663f, 0}, 1}},
  };
  for (const auto& c : cases) {
    const Color got = c.in.in_mode(c.target);
    EXPECT_EQ(got.mode, c.want.mode) << int(c.target);
    EXPECT_EQ(got.alpha, c.want.alpha);
    expect_near(got.c, c.want.c, 2e-4f, "in_mode");
  }
  // Gray is weighted as (0.299 r + 0.587 g) + 0.114 b.
  EXPECT_EQ(Color::rgb(0.2f, 0.4f, 0.6f).in_mode(ColorMode::Grayscale).c[0], (0.299f * 0.2f + 0.587f * 0.4f) + 0.114f * 0.6f);
}

TEST(ColorInMode, CmykTargetAndSource) {
  const Color c = Color::rgb(0.2f, 0.5f, 0.7f, 0.4f).in_mode(ColorMode::Cmyk);
  EXPECT_EQ(c.mode, ColorMode::Cmyk);
  EXPECT_EQ(c.alpha, 0.4f);
  EXPECT_EQ(c.c, color::convert::rgb_to_cmyk(0.2f, 0.5f, 0.7f));
  const Color back = c.in_mode(ColorMode::Rgb);
  EXPECT_EQ(back.mode, ColorMode::Rgb);
  expect_near(back.c, {0.2f, 0.5f, 0.7f, 0}, 0.03f, "back");
  EXPECT_EQ(back.c[3], 0.0f);
  const Color gray = c.in_mode(ColorMode::Grayscale);
  const auto rgb = c.to_rgb();
  EXPECT_EQ(gray.c[0], (0.299f * rgb[0] + 0.587f * rgb[1]) + 0.114f * rgb[2]);
}

TEST(ColorToRgba8, PacksRedFirst) {
  struct Case {
    Color c;
    std::uint32_t want;
  } cases[] = {
      {Color::rgb(1, 0, 0.5f, 0.5f), 0x808000FFu},
      {Color::rgb(kNaN, 2, -1, 1), 0xFF00FF00u},
      {Color::gray(0.25f, kNaN), 0x00404040u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(color::convert::to_rgba8(c.c), c.want) << std::hex << c.want;
    EXPECT_EQ(c.c.to_rgba8(), c.want);
  }
}

}  // namespace
