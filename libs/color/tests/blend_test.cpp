#include "color/blend.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "color/color.h"

namespace {

using base::json::Source;
using color::blend::BlendMode;
using color::blend::OPEN_LIMIT;
using color::blend::Rgb;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

BlendMode mode_at(std::size_t i) { return static_cast<BlendMode>(i); }

// ---------------------------------------------------------------------------------------------------
// Names, labels and the JSON form

TEST(BlendMode, LabelsAndNames) {
  const char* labels[] = {"Pass Through", "Normal", "Dissolve", "Darken", "Multiply", "Color Burn", "Linear Burn",
                          "Darker Color", "Lighten", "Screen", "Color Dodge", "Linear Dodge (Add)", "Lighter Color",
                          "Overlay", "Soft Light", "Hard Light", "Vivid Light", "Linear Light", "Pin Light",
                          "Hard Mix", "Difference", "Exclusion", "Subtract", "Divide", "Hue", "Saturation", "Color",
                          "Luminosity", "Reflect", "Glow", "Negation", "XOR", "Color Burn (Paint.NET)",
                          "Color Dodge (Paint.NET)"};
  for (std::size_t i = 0; i < color::blend::BLEND_MODE_COUNT; ++i)
    EXPECT_EQ(color::blend::label(mode_at(i)), labels[i]);
  EXPECT_EQ(color::blend::label(BlendMode::LinearDodge), "Linear Dodge (Add)");
  EXPECT_EQ(color::blend::label(BlendMode::Xor), "XOR");
  EXPECT_EQ(color::blend::name(BlendMode::PaintNetColorDodge), "PaintNetColorDodge");
  EXPECT_EQ(base::json::to_text(BlendMode::Xor, false), "\"Xor\"");
  EXPECT_EQ(base::json::to_string(base::json::to_value(BlendMode::Xor)), "\"Xor\"");
  EXPECT_EQ(base::json::debug(BlendMode::ColorDodge), "ColorDodge");

  int separable = 0;
  for (std::size_t i = 0; i < color::blend::BLEND_MODE_COUNT; ++i) separable += color::blend::is_separable(mode_at(i));
  EXPECT_EQ(separable, 28);
  EXPECT_FALSE(color::blend::is_separable(BlendMode::Luminosity));
}

TEST(BlendModeJson, EveryModeRoundTripsInBothSources) {
  for (std::size_t i = 0; i < color::blend::BLEND_MODE_COUNT; ++i) {
    BlendMode m = mode_at(i);
    for (Source s : {Source::Tree, Source::Buffered}) {
      auto back = base::json::from_value<BlendMode>(base::json::to_value(m), s);
      ASSERT_TRUE(back);
      EXPECT_EQ(*back, m);
    }
    auto by_index = base::json::from_value<BlendMode>(base::json::Value(i), Source::Buffered);
    ASSERT_TRUE(by_index);
    EXPECT_EQ(*by_index, m);
  }
}

TEST(BlendModeJson, Refusals) {
  struct Case {
    const char* text;
    Source source;
    const char* error;
  };
  const std::string all =
      "`PassThrough`, `Normal`, `Dissolve`, `Darken`, `Multiply`, `ColorBurn`, `LinearBurn`, `DarkerColor`, "
      "`Lighten`, `Screen`, `ColorDodge`, `LinearDodge`, `LighterColor`, `Overlay`, `SoftLight`, `HardLight`, "
      "`VividLight`, `LinearLight`, `PinLight`, `HardMix`, `Difference`, `Exclusion`, `Subtract`, `Divide`, `Hue`, "
      "`Saturation`, `Color`, `Luminosity`, `Reflect`, `Glow`, `Negation`, `Xor`, `PaintNetColorBurn`, "
      "`PaintNetColorDodge`";
  const std::string unknown_xor = "unknown variant `XOR`, expected one of " + all;
  const std::string unknown_empty = "unknown variant ``, expected one of " + all;
  const Case cases[] = {
      {R"("Xor")", Source::Tree, "ok"},
      {R"({"Xor": null})", Source::Tree, "ok"},
      {R"({"Xor": {}})", Source::Buffered, "ok"},
      {"33", Source::Buffered, "ok"},
      {R"("XOR")", Source::Tree, unknown_xor.c_str()},
      {R"({"XOR": null})", Source::Buffered, unknown_xor.c_str()},
      {R"("")", Source::Tree, unknown_empty.c_str()},
      {R"({"Xor": {}})", Source::Tree, "invalid type: map, expected unit"},
      {R"({"Xor": 0})", Source::Buffered, "invalid type: integer `0`, expected unit"},
      {R"({"Xor": "Xor"})", Source::Tree, "invalid type: string \"Xor\", expected unit"},
      {"{}", Source::Tree, "invalid value: map, expected map with a single key"},
      {R"({"Xor": null, "Hue": null})", Source::Buffered, "invalid value: map, expected map with a single key"},
      {"12", Source::Tree, "invalid type: integer `12`, expected string or map"},
      {"34", Source::Buffered, "invalid value: integer `34`, expected variant index 0 <= i < 34"},
      {"-1", Source::Buffered, "invalid type: integer `-1`, expected string or map"},
      {"1.0", Source::Buffered, "invalid type: floating point `1.0`, expected string or map"},
      {"[\"Xor\"]", Source::Tree, "invalid type: sequence, expected string or map"},
      {"null", Source::Tree, "invalid type: null, expected string or map"},
  };
  for (const auto& c : cases) {
    auto v = base::json::parse(c.text);
    ASSERT_TRUE(v) << c.text;
    auto r = base::json::from_value<BlendMode>(*v, c.source);
    EXPECT_EQ(r ? std::string("ok") : r.error().to_string(), c.error) << c.text;
  }
  EXPECT_EQ(*base::json::from_value<BlendMode>(*base::json::parse("12"), Source::Buffered), BlendMode::LighterColor);
  auto t = base::json::from_text<BlendMode>("\n  \"Overlay\"");
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, BlendMode::Overlay);
}

// ---------------------------------------------------------------------------------------------------
// Per-channel formulas

struct ChannelCase {
  BlendMode mode;
  float b, s, ceiling, want;
};

TEST(BlendChannel, EveryModeByTable) {
  using enum BlendMode;
  const float open = OPEN_LIMIT;
  const ChannelCase cases[] = {
      {PassThrough, 0.25f, 0.75f, 1, 0.75f}, {Normal, 0.25f, 0.75f, 1, 0.75f}, {Dissolve, 0.9f, 0.1f, 1, 0.1f},
      {DarkerColor, 0.25f, 0.75f, 1, 0.75f}, {LighterColor, 0.75f, 0.25f, 1, 0.25f}, {Hue, 0.5f, 2, 1, 2},
      {Saturation, 0.5f, 0, 1, 0}, {Color, 0.5f, 0.125f, 1, 0.125f}, {Luminosity, 0.5f, -1, 1, -1},
      {Darken, 0.25f, 0.75f, 1, 0.25f}, {Darken, 0.75f, 0.25f, 1, 0.25f},
      {Darken, kNaN, 0.5f, 1, 0.5f}, {Darken, 0.5f, kNaN, 1, 0.5f},
      {Multiply, 0.5f, 0.5f, 1, 0.25f}, {Multiply, 1, 0.75f, 1, 0.75f},
      {ColorBurn, 1, 0, 1, 1}, {ColorBurn, 1, 0.3f, 1, 1}, {ColorBurn, 0.5f, 0, 1, 0},
      {ColorBurn, 0.75f, 0.5f, 1, 0.5f}, {ColorBurn, 0.25f, 0.25f, 1, 0},
      {LinearBurn, 0.75f, 0.5f, 1, 0.25f}, {LinearBurn, 0.25f, 0.5f, 1, 0},
      {Lighten, 0.25f, 0.75f, 1, 0.75f}, {Lighten, kNaN, 0.5f, 1, 0.5f}, {Lighten, 0.5f, kNaN, 1, 0.5f},
      {Screen, 0.5f, 0.5f, 1, 0.75f}, {Screen, 0, 0.25f, 1, 0.25f},
      {ColorDodge, 0, 1, 1, 0}, {ColorDodge, 0.5f, 1, 1, 1}, {ColorDodge, 0.25f, 0.5f, 1, 0.5f},
      {ColorDodge, 0.75f, 0.5f, 1, 1},
      {LinearDodge, 0.7f, 0.6f, 1, 1}, {LinearDodge, 0.7f, 0.6f, open, 0.7f + 0.6f},
      {LinearDodge, 0.25f, 0.5f, 1, 0.75f},
      {Overlay, 0.25f, 0.5f, 1, 0.25f}, {Overlay, 0.75f, 0.5f, 1, 0.75f}, {Overlay, 0.5f, 1, 1, 1},
      {SoftLight, 0.25f, 0.5f, 1, 0.25f}, {SoftLight, 0.5f, 0.25f, 1, 0.375f}, {SoftLight, 0.25f, 0.75f, 1, 0.375f},
      {SoftLight, -1, 0.75f, 1, -0.5f},
      {HardLight, 0.5f, 0.25f, 1, 0.25f}, {HardLight, 0.5f, 0.75f, 1, 0.75f},
      {VividLight, 1, 0, 1, 0}, {VividLight, 0, 1, 1, 1}, {VividLight, 1, 0.25f, 1, 1},
      {VividLight, 0.75f, 0.25f, 1, 0.5f}, {VividLight, 0, 0.75f, 1, 0}, {VividLight, 0.25f, 0.75f, 1, 0.5f},
      {VividLight, 0.75f, 0.75f, 1, 1},
      {LinearLight, 0.25f, 0.5f, 1, 0.25f}, {LinearLight, 0.75f, 0.75f, 1, 1}, {LinearLight, 0.25f, 0, 1, 0},
      {PinLight, 0.75f, 0.25f, 1, 0.5f}, {PinLight, 0.25f, 0.75f, 1, 0.5f}, {PinLight, 0.25f, 0.25f, 1, 0.25f},
      {HardMix, 0.99995f, 0.3f, 1, 1}, {HardMix, 0.00005f, 0.7f, 1, 0}, {HardMix, 0.5f, 0.5f, 1, 1},
      {HardMix, 0.25f, 0.5f, 1, 0}, {HardMix, 0.5f, 0, 1, 0}, {HardMix, 0.5f, 1, 1, 1},
      {HardMix, 0.25f, 0.75f, 1, 1}, {HardMix, 0.2f, 0.75f, 1, 0},
      {Difference, 0.25f, 0.75f, 1, 0.5f}, {Difference, 0.75f, 0.25f, 1, 0.5f},
      {Exclusion, 0.5f, 0.5f, 1, 0.5f}, {Exclusion, 1, 0.25f, 1, 0.75f},
      {Subtract, 0.75f, 0.25f, 1, 0.5f}, {Subtract, 0.25f, 0.75f, 1, 0},
      {Divide, 0.5f, 0, 1, 1}, {Divide, 0, 0, 1, 0}, {Divide, 0.8f, 0.5f, 1, 1},
      {Divide, 0.8f, 0.5f, open, 0.8f / 0.5f}, {Divide, 0.25f, 0.5f, 1, 0.5f},
      {Reflect, 0.5f, 1, 1, 1}, {Reflect, 0.5f, 0.5f, 1, 0.5f}, {Reflect, 0.75f, 0.5f, 1, 1},
      {Glow, 1, 0.5f, 1, 1}, {Glow, 0.5f, 0.5f, 1, 0.5f}, {Glow, 0.5f, 0.75f, 1, 1},
      {Negation, 0.25f, 0.5f, 1, 0.75f}, {Negation, 0.75f, 0.75f, 1, 0.5f},
      {Xor, 1, 1, 1, 0}, {Xor, 0, 1, 1, 1}, {Xor, 0.5f, 0, 1, 128.0f / 255.0f},
      {Xor, 2, -1, 1, 1}, {Xor, kNaN, 1, 1, 1}, {Xor, 127.49f / 255, 0, 1, 127.0f / 255.0f},
      {PaintNetColorBurn, 1, 0, 1, 0}, {PaintNetColorBurn, 0.75f, 0.5f, 1, 0.5f},
      {PaintNetColorBurn, 0.25f, 0.25f, 1, 0},
      {PaintNetColorDodge, 0, 1, 1, 1}, {PaintNetColorDodge, 0.25f, 0.5f, 1, 0.5f},
      {PaintNetColorDodge, 0.75f, 0.5f, 1, 1},
  };
  bool covered[color::blend::BLEND_MODE_COUNT] = {};
  for (const auto& c : cases) {
    covered[static_cast<std::size_t>(c.mode)] = true;
    float got = color::blend::channel(c.mode, c.b, c.s, c.ceiling);
    EXPECT_EQ(got, c.want) << color::blend::name(c.mode) << " b=" << c.b << " s=" << c.s << " ceiling=" << c.ceiling;
  }
  for (std::size_t i = 0; i < color::blend::BLEND_MODE_COUNT; ++i)
    EXPECT_TRUE(covered[i]) << color::blend::name(mode_at(i)) << " has no case";
}

TEST(BlendChannel, PaintNetVariantsDifferOnlyAtTheirCorner) {
  // Over backdrop and source in 0..1 the two burns differ only at backdrop 1, source 0, and the two dodges
  // only at backdrop 0, source 1.
  for (int i = 0; i <= 255; ++i)
    for (int k = 0; k <= 255; ++k) {
      float b = static_cast<float>(i) / 255.0f, s = static_cast<float>(k) / 255.0f;
      float burn = color::blend::channel(BlendMode::ColorBurn, b, s, 1);
      float pn_burn = color::blend::channel(BlendMode::PaintNetColorBurn, b, s, 1);
      float dodge = color::blend::channel(BlendMode::ColorDodge, b, s, 1);
      float pn_dodge = color::blend::channel(BlendMode::PaintNetColorDodge, b, s, 1);
      if (i == 255 && k == 0) {
        EXPECT_EQ(burn, 1.0f);
        EXPECT_EQ(pn_burn, 0.0f);
      } else {
        ASSERT_EQ(burn, pn_burn) << i << " " << k;
      }
      if (i == 0 && k == 255) {
        EXPECT_EQ(dodge, 0.0f);
        EXPECT_EQ(pn_dodge, 1.0f);
      } else {
        ASSERT_EQ(dodge, pn_dodge) << i << " " << k;
      }
    }
}

TEST(BlendChannel, SourceOnlyModesPassEveryValueThrough) {
  const float values[] = {0, 1, -3, 7.5f, OPEN_LIMIT};
  for (BlendMode m : {BlendMode::Normal, BlendMode::Dissolve, BlendMode::PassThrough})
    for (float b : values)
      for (float s : values) {
        EXPECT_EQ(color::blend::channel(m, b, s, 1), s);
        Rgb r = color::blend::blend_rgb_within(m, {b, b, b}, {s, 0.5f, b}, 1);
        EXPECT_EQ(r, (Rgb{s, 0.5f, b}));
      }
}

// ---------------------------------------------------------------------------------------------------
// Whole-colour rules

TEST(SetSat, OrdersChannelsWithTheirTieRules) {
  struct Case {
    Rgb c;
    float sat;
    Rgb want;
  };
  const Case cases[] = {
      {{0.2f, 0.4f, 0.6f}, 0.6f, {0, 0.3f, 0.6f}},   // B max, G mid
      {{0.6f, 0.2f, 0.4f}, 0.6f, {0.6f, 0, 0.3f}},   // R max, B mid
      {{0.4f, 0.6f, 0.2f}, 0.6f, {0.3f, 0.6f, 0}},   // G max, R mid
      {{0.5f, 0.5f, 0.5f}, 0.7f, {0, 0, 0}},         // grey has no order to keep
      {{0.3f, 0.3f, 0.9f}, 0.5f, {0, 0, 0.5f}},      // B max; G (the high candidate) mid, R min
      {{0.9f, 0.3f, 0.9f}, 0.5f, {0.5f, 0, 0.5f}},   // B ties the high candidate R and ranks above it
  };
  for (const auto& c : cases) {
    Rgb got = color::blend::set_sat(c.c, c.sat);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-6f) << c.c[0] << "," << c.c[1] << "," << c.c[2];
  }
}

TEST(SetSat, RedEqualToGreenAboveBlueKeepsGreenAsTheMaximum) {
  // With R = G the maximum gets `sat` exactly while the middle gets sat x d / d, which rounding can move
  // off `sat`; so the channel holding exactly `sat` tells which one was taken as the maximum.
  const Rgb c{0.7f, 0.7f, 0.1f};
  const float d = 0.7f - 0.1f;
  int told_apart = 0;
  for (int k = 1; k < 1000; ++k) {
    float sat = static_cast<float>(k) / 1000.0f;
    Rgb got = color::blend::set_sat(c, sat);
    ASSERT_EQ(got[1], sat);
    ASSERT_EQ(got[0], sat * d / d);
    ASSERT_EQ(got[2], 0.0f);
    told_apart += got[0] != got[1];
  }
  EXPECT_GT(told_apart, 0);
}

// SetSat and SetLum exactly as the rules read, with branches and indices; the library's branch-free forms
// must give the same bits.
Rgb set_sat_by_rule(const Rgb& c, float sat) {
  std::size_t hi = 1, lo = 0;
  if (!(c[1] >= c[0])) {
    hi = 0;
    lo = 1;
  }
  std::size_t max, mid, min;
  if (c[2] >= c[hi]) {
    max = 2;
    mid = hi;
    min = lo;
  } else if (c[2] >= c[lo]) {
    max = hi;
    mid = 2;
    min = lo;
  } else {
    max = hi;
    mid = lo;
    min = 2;
  }
  Rgb out{};
  if (c[max] > c[min]) {
    out[mid] = sat * (c[mid] - c[min]) / (c[max] - c[min]);
    out[max] = sat;
  } else {
    out[mid] = out[max] = 0;
  }
  out[min] = 0;
  return out;
}

Rgb set_lum_by_rule(const Rgb& c, float l, float limit) {
  float d = l - color::blend::lum(c);
  Rgb o{c[0] + d, c[1] + d, c[2] + d};
  float L = color::blend::lum(o);
  float n = std::fmin(std::fmin(o[0], o[1]), o[2]);
  float x = std::fmax(std::fmax(o[0], o[1]), o[2]);
  if (n < 0) {
    if (L <= 0 || L - n <= 0)
      o = {L, L, L};
    else
      for (float& v : o) v = L + (v - L) * L / (L - n);
  }
  if (x > limit) {
    if (L >= limit || x - L <= 0)
      o = {L, L, L};
    else
      for (float& v : o) v = L + (v - L) * (limit - L) / (x - L);
  }
  return o;
}

bool same_bits(const Rgb& a, const Rgb& b) {
  for (int i = 0; i < 3; ++i)
    if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
  return true;
}

TEST(WholeColourRules, BranchFreeFormsGiveTheRulesBits) {
  std::mt19937 rng(11);
  // Few distinct values so that ties between channels are common; NaN and values outside 0..1 too.
  const float pool[] = {0, 0.25f, 0.5f, 0.7f, 1, -0.3f, 1.6f, kNaN, 0.1f, 0.9999f, -0.0f, OPEN_LIMIT};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pool) - 1);
  std::uniform_real_distribution<float> u(-0.5f, 1.5f);
  for (int i = 0; i < 200000; ++i) {
    bool ties = i % 2 == 0;
    auto draw = [&] { return ties ? pool[pick(rng)] : u(rng); };
    Rgb c{draw(), draw(), draw()};
    float v = draw();
    ASSERT_TRUE(same_bits(color::blend::set_sat(c, v), set_sat_by_rule(c, v))) << c[0] << " " << c[1] << " " << c[2];
    for (float limit : {1.0f, OPEN_LIMIT})
      ASSERT_TRUE(same_bits(color::blend::set_lum_within(c, v, limit), set_lum_by_rule(c, v, limit)))
          << c[0] << " " << c[1] << " " << c[2] << " l=" << v;
    float w = draw();
    // As std::fmin and std::fmax (which leave the sign of a zero result open).
    float lo = color::blend::detail::min_of(v, w), hi = color::blend::detail::max_of(v, w);
    if (std::isnan(v) && std::isnan(w)) {
      ASSERT_TRUE(std::isnan(lo) && std::isnan(hi));
    } else {
      ASSERT_EQ(lo, std::fmin(v, w)) << v << " " << w;
      ASSERT_EQ(hi, std::fmax(v, w)) << v << " " << w;
    }
  }
}

TEST(SetLumWithin, BringsColoursBackKeepingLuminosity) {
  struct Case {
    Rgb c;
    float l, limit;
    Rgb want;
  };
  const Case cases[] = {
      // Above the limit: pulled toward the grey of the luminosity.
      {{0, 0, 1}, 0.5f, 1, {0.5f - 0.11f * 0.5f / 0.89f, 0.5f - 0.11f * 0.5f / 0.89f, 1}},
      // The same with the upper end open: only shifted.
      {{0, 0, 1}, 0.5f, OPEN_LIMIT, {0.39f, 0.39f, 1.39f}},
      // Below 0: lifted toward the grey.
      {{1, 0, 0}, 0.1f, 1, {0.1f + 0.7f / 3.0f, 0, 0}},
      {{1, 0, 0}, 0.1f, OPEN_LIMIT, {0.1f + 0.7f / 3.0f, 0, 0}},
      // A luminosity at or below 0, or at or above the limit, gives its grey.
      {{1, 0, 0}, -0.5f, 1, {-0.5f, -0.5f, -0.5f}},
      {{0, 0, 0}, 2, 1, {2, 2, 2}},
      // In range: a plain shift.
      {{0.2f, 0.4f, 0.6f}, 0.402f, 1, {0.24f, 0.44f, 0.64f}},
  };
  for (const auto& c : cases) {
    Rgb got = color::blend::set_lum_within(c.c, c.l, c.limit);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(got[i], c.want[i], 2e-6f) << "l=" << c.l << " limit=" << c.limit << " #" << i;
  }
}

TEST(SetLumWithin, StaysInRangeForColoursInRange) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0, 1);
  for (int i = 0; i < 20000; ++i) {
    Rgb c{u(rng), u(rng), u(rng)};
    float l = u(rng);
    Rgb got = color::blend::set_lum_within(c, l, 1);
    for (float v : got) {
      ASSERT_GE(v, -1e-6f);
      ASSERT_LE(v, 1 + 1e-6f);
    }
    ASSERT_NEAR(color::blend::lum(got), l, 1e-5f);
    // With the upper end open, a shift that leaves every channel at or above 0 is all that happens.
    Rgb open = color::blend::set_lum_within(c, l, OPEN_LIMIT);
    float d = l - color::blend::lum(c);
    if (c[0] + d >= 0 && c[1] + d >= 0 && c[2] + d >= 0) {
      ASSERT_EQ(open, (Rgb{c[0] + d, c[1] + d, c[2] + d}));
    } else {
      for (float v : open) ASSERT_GE(v, -1e-6f);
    }
  }
}

TEST(BlendRgb, NonSeparableModesByTable) {
  using enum BlendMode;
  const Rgb cb{0.2f, 0.4f, 0.6f}, cs{0.8f, 0.2f, 0.4f};
  // Lum(cb) = 0.362, Lum(cs) = 0.402, Sat(cb) = 0.4, Sat(cs) = 0.6.
  struct Case {
    BlendMode mode;
    Rgb want;
  };
  const float hue_b = 0.4f * 0.2f / 0.6f;
  const float hue_d = 0.362f - (0.3f * 0.4f + 0.11f * hue_b);
  const Case cases[] = {
      {DarkerColor, cb},
      {LighterColor, cs},
      {Hue, {0.4f + hue_d, hue_d, hue_b + hue_d}},
      {Saturation, {0.119f, 0.419f, 0.719f}},
      {Color, {0.76f, 0.16f, 0.36f}},
      {Luminosity, {0.24f, 0.44f, 0.64f}},
  };
  for (const auto& c : cases) {
    Rgb got = color::blend::blend_rgb_within(c.mode, cb, cs, 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.want[i], 2e-6f) << color::blend::name(c.mode) << " #" << i;
  }
}

TEST(BlendRgb, DarkerAndLighterColourGiveTheBackdropOnEqualLuminosity) {
  // 0.3 x 0.59 and 0.59 x 0.3 are the same product, so these two colours have exactly equal luminosity.
  const Rgb cb{0.59f, 0, 0}, cs{0, 0.3f, 0};
  ASSERT_EQ(color::blend::lum(cb), color::blend::lum(cs));
  EXPECT_EQ(color::blend::blend_rgb_within(BlendMode::DarkerColor, cb, cs, 1), cb);
  EXPECT_EQ(color::blend::blend_rgb_within(BlendMode::LighterColor, cb, cs, 1), cb);
  const Rgb dark{0, 0.2f, 0};
  EXPECT_EQ(color::blend::blend_rgb_within(BlendMode::DarkerColor, cb, dark, 1), dark);
  EXPECT_EQ(color::blend::blend_rgb_within(BlendMode::LighterColor, dark, cb, 1), cb);
}

TEST(BlendRgb, GreysAndLuminosity) {
  const Rgb grey_s{0.3f, 0.3f, 0.3f}, grey_b{0.7f, 0.7f, 0.7f};
  Rgb lum = color::blend::blend_rgb_within(BlendMode::Luminosity, grey_b, grey_s, 1);
  for (float v : lum) EXPECT_NEAR(v, 0.3f, 1e-6f);
  const Rgb backdrops[] = {{0.2f, 0.4f, 0.6f}, {1, 0, 0}, {0.9f, 0.9f, 0.1f}, {0, 0, 0}};
  for (const Rgb& cb : backdrops)
    for (BlendMode m : {BlendMode::Color, BlendMode::Hue}) {
      Rgb r = color::blend::blend_rgb_within(m, cb, grey_s, 1);
      EXPECT_NEAR(r[0], r[1], 1e-6f) << color::blend::name(m);
      EXPECT_NEAR(r[1], r[2], 1e-6f) << color::blend::name(m);
      EXPECT_NEAR(r[0], color::blend::lum(cb), 1e-6f) << color::blend::name(m);
    }
}

TEST(BlendRgb, SeparableModesUseCeilingOneWhateverTheLimit) {
  const Rgb cb{0.7f, 0.8f, 0.1f}, cs{0.6f, 0.5f, 0.2f};
  for (std::size_t i = 0; i < color::blend::BLEND_MODE_COUNT; ++i) {
    BlendMode m = mode_at(i);
    if (!color::blend::is_separable(m)) continue;
    for (float limit : {1.0f, OPEN_LIMIT}) {
      Rgb got = color::blend::blend_rgb_within(m, cb, cs, limit);
      for (int k = 0; k < 3; ++k) ASSERT_EQ(got[k], color::blend::channel(m, cb[k], cs[k], 1)) << color::blend::name(m);
    }
  }
  EXPECT_EQ(color::blend::blend_rgb_within(BlendMode::LinearDodge, cb, cs, OPEN_LIMIT)[0], 1.0f);
  // An open limit lets a non-separable result exceed 1.
  Rgb open = color::blend::blend_rgb_within(BlendMode::Luminosity, {0, 0, 1}, {0.5f, 0.5f, 0.5f}, OPEN_LIMIT);
  EXPECT_GT(open[2], 1.0f);
  Rgb closed = color::blend::blend_rgb_within(BlendMode::Luminosity, {0, 0, 1}, {0.5f, 0.5f, 0.5f}, 1);
  EXPECT_NEAR(closed[2], 1.0f, 1e-6f);
}

// ---------------------------------------------------------------------------------------------------
// Rows

std::vector<std::uint8_t> noise(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng() >> 24);
  // Some end points too, where the formulas branch.
  for (std::size_t i = 0; i < n; i += 7) v[i] = (i / 7) % 2 ? 255 : 0;
  return v;
}

TEST(BlendRow, EightBitRowsMatchThePerPixelPath) {
  constexpr std::size_t pixels = 4096 + 37;  // whole blocks and a short one
  auto backdrop = noise(pixels * 4, 1), source = noise(pixels * 4, 2);
  for (std::size_t i = 0; i < color::blend::BLEND_MODE_COUNT; ++i) {
    BlendMode m = mode_at(i);
    std::vector<std::uint8_t> want(pixels * 4);
    for (std::size_t p = 0; p < pixels * 4; p += 4) {
      Rgb cb, cs;
      for (std::size_t k = 0; k < 3; ++k) {
        cb[k] = color::read_sample(backdrop, color::SampleType::U8, p + k);
        cs[k] = color::read_sample(source, color::SampleType::U8, p + k);
      }
      Rgb r = color::blend::blend_rgb_within(m, cb, cs, 1);
      for (std::size_t k = 0; k < 3; ++k) color::write_sample(want, color::SampleType::U8, p + k, r[k]);
      want[p + 3] = source[p + 3];
    }
    std::vector<std::uint8_t> got(pixels * 4);
    color::blend::blend_row(m, backdrop, source, got);
    ASSERT_EQ(got, want) << color::blend::name(m);
    // In place over the backdrop.
    std::vector<std::uint8_t> inplace = backdrop;
    color::blend::blend_row(m, inplace, source, inplace);
    ASSERT_EQ(inplace, want) << color::blend::name(m);
  }
}

TEST(BlendRow, FloatRowsMatchTheWholeColourRule) {
  constexpr std::size_t pixels = 150;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-0.5f, 1.5f);
  std::vector<float> backdrop(pixels * 4), source(pixels * 4);
  for (auto& v : backdrop) v = u(rng);
  for (auto& v : source) v = u(rng);
  const float specials[] = {0, 1, kNaN, -0.0f, 2, OPEN_LIMIT};
  for (std::size_t i = 0; i < std::size(specials); ++i) backdrop[5 * i] = source[7 * i + 1] = specials[i];
  for (std::size_t i = 0; i < color::blend::BLEND_MODE_COUNT; ++i) {
    BlendMode m = mode_at(i);
    for (float limit : {1.0f, OPEN_LIMIT}) {
      std::vector<float> out(pixels * 4);
      color::blend::blend_row(m, backdrop, source, out, limit);
      for (std::size_t p = 0; p < pixels; ++p) {
        Rgb want = color::blend::blend_rgb_within(m, {backdrop[4 * p], backdrop[4 * p + 1], backdrop[4 * p + 2]},
                                                  {source[4 * p], source[4 * p + 1], source[4 * p + 2]}, limit);
        for (std::size_t k = 0; k < 3; ++k)
          ASSERT_EQ(std::bit_cast<std::uint32_t>(out[4 * p + k]), std::bit_cast<std::uint32_t>(want[k]))
              << color::blend::name(m) << " pixel " << p;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(out[4 * p + 3]), std::bit_cast<std::uint32_t>(source[4 * p + 3]));
      }
    }
  }
}

TEST(BlendRow, MismatchedBuffersAreRefused) {
  std::vector<std::uint8_t> a(8), b(8), c(4), odd(6);
  EXPECT_THROW(color::blend::blend_row(BlendMode::Normal, a, b, c), std::length_error);
  EXPECT_THROW(color::blend::blend_row(BlendMode::Normal, odd, odd, odd), std::length_error);
  std::vector<float> f(8), g(4);
  EXPECT_THROW(color::blend::blend_row(BlendMode::Normal, f, f, g, 1), std::length_error);
  EXPECT_EQ(c, std::vector<std::uint8_t>(4));
}

}  // namespace
