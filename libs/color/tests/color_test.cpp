#include "color/color.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace {

using base::json::Source;
using color::Color;
using color::ColorMode;
using color::PixelFormat;
using color::SampleType;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// "ok" when the text reads, else the reader's error (with its position when read from text).
template <class T>
std::string error_of(const char* text, Source source = Source::Tree) {
  auto v = base::json::parse(text);
  if (!v) return "parse: " + v.error().to_string();
  auto r = base::json::from_value<T>(*v, source);
  return r ? "ok" : r.error().to_string();
}

template <class T>
T read(const char* text, Source source = Source::Tree) {
  auto v = base::json::parse(text);
  EXPECT_TRUE(v) << text;
  auto r = base::json::from_value<T>(*v, source);
  EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().to_string());
  return r ? *r : T{};
}

struct ErrorCase {
  const char* text;
  Source source;
  const char* error;
};

template <class T>
void expect_errors(std::span<const ErrorCase> cases) {
  for (const auto& c : cases)
    EXPECT_EQ(error_of<T>(c.text, c.source), c.error) << c.text << (c.source == Source::Buffered ? " (buffered)" : "");
}

// ---------------------------------------------------------------------------------------------------
// Tables and formats

TEST(ColorMode, ChannelCountsAndSampleWidths) {
  const std::size_t want[] = {1, 1, 3, 3, 4, 3, 3, 1};
  for (std::size_t i = 0; i < color::COLOR_MODE_COUNT; ++i)
    EXPECT_EQ(color::channels(static_cast<ColorMode>(i)), want[i]) << i;
  EXPECT_EQ(color::bytes(SampleType::U8), 1u);
  EXPECT_EQ(color::bytes(SampleType::U16), 2u);
  EXPECT_EQ(color::bytes(SampleType::F32), 4u);
}

TEST(PixelFormat, ChannelAndByteCounts) {
  EXPECT_EQ((PixelFormat{ColorMode::Cmyk, SampleType::F32, true}.channels()), 5u);
  EXPECT_EQ((PixelFormat{ColorMode::Cmyk, SampleType::F32, true}.bytes_per_pixel()), 20u);
  EXPECT_EQ((PixelFormat{ColorMode::Grayscale, SampleType::U8, false}.channels()), 1u);
  EXPECT_EQ((PixelFormat{ColorMode::Grayscale, SampleType::U8, false}.bytes_per_pixel()), 1u);
  EXPECT_EQ((PixelFormat{ColorMode::Indexed, SampleType::U16, true}.channels()), 4u);
  EXPECT_EQ((PixelFormat{ColorMode::Indexed, SampleType::U16, true}.bytes_per_pixel()), 8u);
  EXPECT_EQ((PixelFormat{ColorMode::Duotone, SampleType::U16, true}.bytes_per_pixel()), 4u);
}

TEST(Color, EqualityComparesEveryFloatAsANumber) {
  Color a{ColorMode::Rgb, {1, 0, 0, 0}, 1};
  EXPECT_EQ(a, (Color{ColorMode::Rgb, {1, -0.0f, 0, 0}, 1}));
  // The unused fourth component still takes part.
  EXPECT_NE(a, (Color{ColorMode::Rgb, {1, 0, 0, 0.5f}, 1}));
  EXPECT_NE(a, (Color{ColorMode::Indexed, {1, 0, 0, 0}, 1}));
  Color n{ColorMode::Rgb, {kNaN, 0, 0, 0}, 1};
  EXPECT_NE(n, n);
  std::unordered_map<SampleType, int> by_type{{SampleType::U16, 2}};
  EXPECT_EQ(by_type.at(SampleType::U16), 2);
}

// ---------------------------------------------------------------------------------------------------
// Sample encoding

TEST(Sample, ReadsEachEncoding) {
  const std::uint8_t u8[] = {0, 128, 255};
  EXPECT_EQ(color::read_sample(u8, SampleType::U8, 0), 0.0f);
  EXPECT_EQ(color::read_sample(u8, SampleType::U8, 1), 128.0f / 255.0f);
  EXPECT_EQ(color::read_sample(u8, SampleType::U8, 2), 1.0f);

  const std::uint8_t u16[] = {0xFF, 0x00, 0x00, 0x80, 0xFF, 0xFF};
  EXPECT_EQ(color::read_sample(u16, SampleType::U16, 0), 255.0f / 65535.0f);
  EXPECT_EQ(color::read_sample(u16, SampleType::U16, 1), 32768.0f / 65535.0f);
  EXPECT_EQ(color::read_sample(u16, SampleType::U16, 2), 1.0f);

  // Floats come back bit for bit: a NaN with a payload, infinities, values beyond 0..1.
  const std::uint32_t bits[] = {0x7FC01234u, std::bit_cast<std::uint32_t>(-kInf), std::bit_cast<std::uint32_t>(2.5f)};
  std::uint8_t f32[12];
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t k = 0; k < 4; ++k) f32[4 * i + k] = static_cast<std::uint8_t>(bits[i] >> (8 * k));
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(color::read_sample(f32, SampleType::F32, i)), bits[i]) << i;
}

TEST(Sample, WritesClampedRoundedHalfUp) {
  struct Case {
    SampleType type;
    float value;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {SampleType::U8, 0.5f, {128}},          {SampleType::U8, 0.498f, {127}},
      {SampleType::U8, -0.2f, {0}},           {SampleType::U8, 1.7f, {255}},
      {SampleType::U8, kNaN, {0}},            {SampleType::U8, kInf, {255}},
      {SampleType::U8, -kInf, {0}},           {SampleType::U8, 1.0f, {255}},
      {SampleType::U8, 1.0f / 510, {1}},      {SampleType::U8, 0.0019f, {0}},
      {SampleType::U16, 1.0f, {0xFF, 0xFF}},  {SampleType::U16, -3.0f, {0, 0}},
      {SampleType::U16, kNaN, {0, 0}},        {SampleType::U16, kInf, {0xFF, 0xFF}},
      {SampleType::U16, 0.5f, {0x00, 0x80}},  {SampleType::U16, 255.0f / 65535.0f, {0xFF, 0x00}},
      {SampleType::F32, 2.5f, {0x00, 0x00, 0x20, 0x40}},
      {SampleType::F32, -kInf, {0x00, 0x00, 0x80, 0xFF}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> buf(c.bytes.size(), 0xAA);
    color::write_sample(buf, c.type, 0, c.value);
    EXPECT_EQ(buf, c.bytes) << "type " << int(c.type) << " value " << c.value;
  }
}

TEST(Sample, WritesOnlyTheAddressedSample) {
  std::vector<std::uint8_t> buf(12, 0xAA);
  color::write_sample(buf, SampleType::U16, 2, 1.0f);
  EXPECT_EQ(buf, (std::vector<std::uint8_t>{0xAA, 0xAA, 0xAA, 0xAA, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));
  color::write_sample(buf, SampleType::F32, 2, 0.0f);
  EXPECT_EQ(buf, (std::vector<std::uint8_t>{0xAA, 0xAA, 0xAA, 0xAA, 0xFF, 0xFF, 0xAA, 0xAA, 0, 0, 0, 0}));
  // A NaN payload survives a float round trip.
  float nan = std::bit_cast<float>(0xFFC0BEEFu);
  color::write_sample(buf, SampleType::F32, 1, nan);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(color::read_sample(buf, SampleType::F32, 1)), 0xFFC0BEEFu);
}

TEST(Sample, EveryIntegerCodeSurvivesReadThenWrite) {
  std::uint8_t one[1];
  for (unsigned k = 0; k < 256; ++k) {
    one[0] = static_cast<std::uint8_t>(k);
    float v = color::read_sample(one, SampleType::U8, 0);
    color::write_sample(one, SampleType::U8, 0, v);
    ASSERT_EQ(one[0], k);
  }
  std::uint8_t two[2];
  for (unsigned k = 0; k < 65536; ++k) {
    two[0] = static_cast<std::uint8_t>(k);
    two[1] = static_cast<std::uint8_t>(k >> 8);
    float v = color::read_sample(two, SampleType::U16, 0);
    ASSERT_EQ(v, static_cast<float>(k) / 65535.0f);
    color::write_sample(two, SampleType::U16, 0, v);
    ASSERT_EQ(two[0] | (two[1] << 8), static_cast<int>(k));
  }
}

// The 8-bit encoder as the rule states it, step by step: the branch-free encoder must agree everywhere.
std::uint8_t encode_u8_by_rule(float v) {
  if (v < 0) v = 0;
  if (v > 1) v = 1;
  return base::sat_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

TEST(Sample, EightBitEncoderMatchesTheRuleAcrossFloats) {
  // Every float just around each rounding threshold (k - 0.5) / 255 and the ends of the range.
  for (int k = 0; k <= 256; ++k) {
    float t = (static_cast<float>(k) - 0.5f) / 255.0f;
    auto bits = static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(std::fabs(t)));
    for (std::int64_t d = -64; d <= 64; ++d) {
      std::int64_t b = bits + d;
      if (b < 0) continue;
      float up = std::bit_cast<float>(static_cast<std::uint32_t>(b));
      for (float v : {up, -up})
        ASSERT_EQ(color::encode_u8(v), encode_u8_by_rule(v)) << std::bit_cast<std::uint32_t>(v);
    }
  }
  // A stride through every bit pattern: NaNs, infinities, subnormals, huge and negative values.
  for (std::uint64_t b = 0; b < (1ull << 32); b += 997) {
    float v = std::bit_cast<float>(static_cast<std::uint32_t>(b));
    ASSERT_EQ(color::encode_u8(v), encode_u8_by_rule(v)) << b;
  }
}

TEST(Sample, IndexOutsideTheBufferStopsWithoutTouchingIt) {
  struct Case {
    SampleType type;
    std::size_t size;
    std::size_t index;  // the first sample that does not fit
  };
  const Case cases[] = {
      {SampleType::U8, 3, 3}, {SampleType::U8, 0, 0}, {SampleType::U16, 5, 2},
      {SampleType::U16, 1, 0}, {SampleType::F32, 7, 1}, {SampleType::F32, 8, 2},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> buf(c.size, 0x5A);
    EXPECT_THROW(color::read_sample(buf, c.type, c.index), std::out_of_range) << c.size;
    EXPECT_THROW(color::write_sample(buf, c.type, c.index, 1.0f), std::out_of_range) << c.size;
    EXPECT_THROW(color::write_sample(buf, c.type, std::numeric_limits<std::size_t>::max(), 1.0f), std::out_of_range);
    EXPECT_EQ(buf, std::vector<std::uint8_t>(c.size, 0x5A));
    if (c.index > 0) {
      EXPECT_NO_THROW(color::read_sample(buf, c.type, c.index - 1));
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// JSON forms

TEST(ColorModeJson, NamesAndRefusals) {
  const ErrorCase cases[] = {
      {R"("Rgb")", Source::Tree, "ok"},
      {R"({"Rgb": null})", Source::Tree, "ok"},
      {R"({"Rgb": {}})", Source::Buffered, "ok"},
      {R"({"Rgb": {}})", Source::Tree, "invalid type: map, expected unit"},
      {R"({"Rgb": 1})", Source::Tree, "invalid type: integer `1`, expected unit"},
      {R"({"Rgb": null, "Lab": null})", Source::Tree, "invalid value: map, expected map with a single key"},
      {"{}", Source::Buffered, "invalid value: map, expected map with a single key"},
      {R"("rgb")", Source::Tree,
       "unknown variant `rgb`, expected one of `Bitmap`, `Grayscale`, `Indexed`, `Rgb`, `Cmyk`, `Lab`, "
       "`Multichannel`, `Duotone`"},
      {R"({"RGB": null})", Source::Buffered,
       "unknown variant `RGB`, expected one of `Bitmap`, `Grayscale`, `Indexed`, `Rgb`, `Cmyk`, `Lab`, "
       "`Multichannel`, `Duotone`"},
      {"3", Source::Tree, "invalid type: integer `3`, expected string or map"},
      {"3", Source::Buffered, "invalid type: integer `3`, expected string or map"},
      {"null", Source::Tree, "invalid type: null, expected string or map"},
  };
  expect_errors<ColorMode>(cases);
  const char* names[] = {"Bitmap", "Grayscale", "Indexed", "Rgb", "Cmyk", "Lab", "Multichannel", "Duotone"};
  for (std::size_t i = 0; i < 8; ++i) {
    auto m = static_cast<ColorMode>(i);
    std::string quoted = std::string(1, '"').append(names[i]).append(1, '"');
    EXPECT_EQ(base::json::to_text(m, false), quoted);
    EXPECT_EQ(base::json::debug(m), names[i]);
    EXPECT_EQ(read<ColorMode>(quoted.c_str()), m);
  }
  EXPECT_EQ(read<ColorMode>(R"({"Duotone": null})"), ColorMode::Duotone);
}

TEST(SampleTypeJson, NamesAndRefusals) {
  const ErrorCase cases[] = {
      {R"("U16")", Source::Tree, "ok"},
      {R"({"F32": null})", Source::Tree, "ok"},
      {R"({"F32": {}})", Source::Buffered, "ok"},
      {R"("u8")", Source::Tree, "unknown variant `u8`, expected one of `U8`, `U16`, `F32`"},
      {R"(["U8"])", Source::Tree, "invalid type: sequence, expected string or map"},
  };
  expect_errors<SampleType>(cases);
  EXPECT_EQ(read<SampleType>(R"("F32")"), SampleType::F32);
  EXPECT_EQ(base::json::to_text(SampleType::U16, false), R"("U16")");
  EXPECT_EQ(base::json::debug(SampleType::U16), "U16");
}

TEST(PixelFormatJson, ObjectAndArrayForms) {
  PixelFormat want{ColorMode::Lab, SampleType::F32, false};
  EXPECT_EQ(read<PixelFormat>(R"({"mode": "Lab", "sample": "F32", "alpha": false})"), want);
  EXPECT_EQ(read<PixelFormat>(R"(["Lab", "F32", false])"), want);
  EXPECT_EQ(read<PixelFormat>(R"(["Lab", "F32", false])", Source::Buffered), want);
  EXPECT_EQ(read<PixelFormat>(R"({"alpha": false, "extra": [1, {}], "sample": {"F32": null}, "mode": "Lab"})"), want);

  const ErrorCase cases[] = {
      {R"({"mode": "Lab", "sample": "F32", "alpha": 0})", Source::Tree,
       "invalid type: integer `0`, expected a boolean"},
      {R"({"mode": "Lab", "sample": "F32"})", Source::Tree, "missing field `alpha`"},
      {R"({"sample": "F32"})", Source::Tree, "missing field `mode`"},
      {R"(["Rgb", "U8"])", Source::Tree, "invalid length 2, expected struct PixelFormat with 3 elements"},
      {R"(["Rgb", "U8", true, 1])", Source::Tree, "invalid length 4, expected fewer elements in array"},
      {R"(["Rgb", "U8", true, 1])", Source::Buffered, "invalid length 4, expected 3 elements in sequence"},
      {R"({"mode": "Rgb", "sample": "U32", "alpha": true})", Source::Tree,
       "unknown variant `U32`, expected one of `U8`, `U16`, `F32`"},
      {R"("Rgb")", Source::Tree, "invalid type: string \"Rgb\", expected struct PixelFormat"},
  };
  expect_errors<PixelFormat>(cases);

  auto dup = base::json::from_text<PixelFormat>(R"({"mode": "Rgb", "mode": "Lab", "sample": "U8", "alpha": true})");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message, "duplicate field `mode`");

  PixelFormat f{ColorMode::Rgb, SampleType::U8, true};
  EXPECT_EQ(base::json::to_text(f, false), R"({"mode":"Rgb","sample":"U8","alpha":true})");
  EXPECT_EQ(base::json::to_string(base::json::to_value(f)), R"({"alpha":true,"mode":"Rgb","sample":"U8"})");
  EXPECT_EQ(base::json::debug(f), "PixelFormat { mode: Rgb, sample: U8, alpha: true }");
}

TEST(ColorJson, ReadsObjectAndArrayForms) {
  Color red{ColorMode::Rgb, {1, 0, 0, 0}, 1};
  EXPECT_EQ(read<Color>(R"({"mode": "Rgb", "c": [1, 0, 0, 0], "alpha": 1})"), red);
  EXPECT_EQ(read<Color>(R"({"mode": "Rgb", "c": [1, 0, 0, 0], "alpha": 1, "name": "red"})"), red);
  EXPECT_EQ(read<Color>(R"({"alpha": 1.0, "c": [1.0, 0, 0, 0], "mode": {"Rgb": null}})", Source::Buffered), red);
  EXPECT_EQ(read<Color>(R"(["Cmyk", [0, 0, 0, 1], 0.5])"), (Color{ColorMode::Cmyk, {0, 0, 0, 1}, 0.5f}));
  // Decimals round to the nearest single-precision float.
  Color c = read<Color>(R"({"mode": "Lab", "c": [0.1, 0.30000000000000004, 1e-50, -2], "alpha": 0.7})");
  EXPECT_EQ(c.c, (std::array<float, 4>{0.1f, 0.3f, 0.0f, -2.0f}));
  EXPECT_EQ(c.alpha, 0.7f);
  auto t = base::json::from_text<Color>(R"({"mode": "Rgb", "c": [1, 0, 0, 0], "alpha": 1})");
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, red);
}

TEST(ColorJson, Refusals) {
  const char* eight = "`Bitmap`, `Grayscale`, `Indexed`, `Rgb`, `Cmyk`, `Lab`, `Multichannel`, `Duotone`";
  std::string unknown = std::string("unknown variant `rgb`, expected one of ") + eight;
  const ErrorCase cases[] = {
      {R"({"mode": "Rgb", "c": [1, 0, 0, 0]})", Source::Tree, "missing field `alpha`"},
      {R"({"alpha": 1})", Source::Tree, "missing field `mode`"},
      {R"({"mode": "Rgb", "alpha": 1})", Source::Buffered, "missing field `c`"},
      {"{}", Source::Tree, "missing field `mode`"},
      {R"({"mode": "Rgb", "c": [1, 0, 0], "alpha": 1})", Source::Tree,
       "invalid length 3, expected an array of length 4"},
      {R"({"mode": "Rgb", "c": [], "alpha": 1})", Source::Buffered, "invalid length 0, expected an array of length 4"},
      {R"({"mode": "Rgb", "c": [1, 0, 0, 0, 0], "alpha": 1})", Source::Tree,
       "invalid length 5, expected fewer elements in array"},
      {R"({"mode": "Rgb", "c": [1, 0, 0, 0, 0], "alpha": 1})", Source::Buffered,
       "invalid length 5, expected 4 elements in sequence"},
      {R"({"mode": "Rgb", "c": [1, null, 0, 0], "alpha": 1})", Source::Tree, "invalid type: null, expected f32"},
      {R"({"mode": "Rgb", "c": [1, "0", 0, 0], "alpha": 1})", Source::Tree,
       "invalid type: string \"0\", expected f32"},
      {R"({"mode": "Rgb", "c": [1, "0"], "alpha": 1})", Source::Tree, "invalid type: string \"0\", expected f32"},
      {R"({"mode": "Rgb", "c": [1, 0, 0, 0], "alpha": null})", Source::Tree, "invalid type: null, expected f32"},
      {R"({"mode": "Rgb", "c": [1, 0, 0, 0], "alpha": true})", Source::Tree,
       "invalid type: boolean `true`, expected f32"},
      {R"({"mode": "Rgb", "c": {"r": 1}, "alpha": 1})", Source::Tree,
       "invalid type: map, expected an array of length 4"},
      {R"(["Cmyk", [0, 0, 0, 1]])", Source::Tree, "invalid length 2, expected struct Color with 3 elements"},
      {"[]", Source::Buffered, "invalid length 0, expected struct Color with 3 elements"},
      {R"(["Cmyk", [0, 0, 0, 1], 0.5, 1])", Source::Tree, "invalid length 4, expected fewer elements in array"},
      {R"(["Cmyk", [0, 0, 0, 1], 0.5, 1])", Source::Buffered, "invalid length 4, expected 3 elements in sequence"},
      {R"("red")", Source::Tree, "invalid type: string \"red\", expected struct Color"},
      {"0.5", Source::Tree, "invalid type: floating point `0.5`, expected struct Color"},
      {"null", Source::Buffered, "invalid type: null, expected struct Color"},
      {R"({"mode": {"Rgb": {}}, "c": [1, 0, 0, 0], "alpha": 1})", Source::Tree, "invalid type: map, expected unit"},
  };
  expect_errors<Color>(cases);
  EXPECT_EQ(error_of<Color>(R"({"mode": "rgb", "c": [1, 0, 0, 0], "alpha": 1})"), unknown);
  EXPECT_EQ(error_of<Color>(R"(["rgb", [1, 0, 0, 0], 1])", Source::Buffered), unknown);

  // Straight from text: a repeated key is refused, and errors carry their place.
  auto dup = base::json::from_text<Color>(R"({"mode": "Rgb", "c": [1, 0, 0, 0], "c": [0, 0, 0, 0], "alpha": 1})");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().to_string(), "duplicate field `c` at line 1 column 38");
  auto bad = base::json::from_text<Color>("{\"mode\": \"Rgb\",\n \"c\": [1, 0, 0, 0],\n \"alpha\": \"x\"}");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().to_string(), "invalid type: string \"x\", expected f32 at line 3 column 13");
}

TEST(ColorJson, WritersAndNonFiniteNumbers) {
  Color c{ColorMode::Rgb, {1, 0.1f, 0, 0}, 0.5f};
  EXPECT_EQ(base::json::to_text(c, false), R"({"mode":"Rgb","c":[1.0,0.1,0.0,0.0],"alpha":0.5})");
  EXPECT_EQ(base::json::to_string(base::json::to_value(c)),
            R"({"alpha":0.5,"c":[1.0,0.10000000149011612,0.0,0.0],"mode":"Rgb"})");

  c.c[1] = kNaN;
  c.alpha = -kInf;
  std::string text = base::json::to_text(c, false);
  EXPECT_EQ(text, R"({"mode":"Rgb","c":[1.0,null,0.0,0.0],"alpha":null})");
  EXPECT_EQ(base::json::to_string(base::json::to_value(c)), R"({"alpha":null,"c":[1.0,null,0.0,0.0],"mode":"Rgb"})");
  // Such a colour does not survive the round trip.
  EXPECT_EQ(error_of<Color>(text.c_str()), "invalid type: null, expected f32");
}

TEST(ColorJson, WriteThenReadGivesTheSameColour) {
  const Color colors[] = {
      {ColorMode::Lab, {0.5f, 1.0f / 3.0f, 0.999999f, 0}, 0.25f},
      {ColorMode::Cmyk, {1e-30f, 3.4028235e38f, -0.0f, 1e-45f}, 1},
      {ColorMode::Duotone, {0.1f, 0, 0, 0}, 0},
  };
  for (const auto& c : colors)
    for (bool tree : {true, false})
      for (Source s : {Source::Tree, Source::Buffered}) {
        auto json = base::json::to_string(tree ? base::json::to_value(c) : base::json::to_text_value(c));
        auto back = base::json::from_value<Color>(*base::json::parse(json), s);
        ASSERT_TRUE(back) << json;
        EXPECT_EQ(*back, c) << json;
      }
}

TEST(ColorJson, FinitenessWalkVisitsComponentsThenAlpha) {
  struct Case {
    std::array<float, 4> c;
    float alpha;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {{0, kNaN, 0, 0}, 1, "fill.color.c[1]"},
      {{0, 0, 0, kInf}, kNaN, "fill.color.c[3]"},
      {{kNaN, kNaN, 0, 0}, 1, "fill.color.c[0]"},
      {{0, 0, 0, 0}, -kInf, "fill.color.alpha"},
      {{0, 0, 0, 0}, 1, std::nullopt},
      {{3.4028235e38f, -1e-45f, 0, 0}, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    Color col{ColorMode::Rgb, c.c, c.alpha};
    EXPECT_EQ(base::json::first_non_finite(col, "fill.color"), c.found);
  }
  // From an empty root the leading full stop is dropped.
  EXPECT_EQ(base::json::first_non_finite(Color{ColorMode::Rgb, {0, 0, kInf, 0}, 1}), "c[2]");
  EXPECT_EQ(base::json::first_non_finite(Color{ColorMode::Rgb, {0, 0, 0, 0}, kNaN}), "alpha");
  EXPECT_EQ(base::json::first_non_finite(Color{ColorMode::Rgb, {0, 0, 0, 0}, kNaN}, ".layer"), "layer.alpha");
}

TEST(ColorJson, DebugText) {
  Color lab{ColorMode::Lab, {0.5f, 0.5f, 0.5f, 0}, 1};
  EXPECT_EQ(base::json::debug(lab), "Color { mode: Lab, c: [0.5, 0.5, 0.5, 0.0], alpha: 1.0 }");
  EXPECT_EQ(base::json::debug(lab, true),
            "Color {\n"
            "    mode: Lab,\n"
            "    c: [\n"
            "        0.5,\n"
            "        0.5,\n"
            "        0.5,\n"
            "        0.0,\n"
            "    ],\n"
            "    alpha: 1.0,\n"
            "}");
  EXPECT_EQ(base::json::debug(PixelFormat{ColorMode::Rgb, SampleType::U8, true}, true),
            "PixelFormat {\n    mode: Rgb,\n    sample: U8,\n    alpha: true,\n}");
  // Shortest round-tripping digits, exponent form at 1e16 and above and below 1e-4.
  Color odd{ColorMode::Cmyk, {1e16f, 1e-5f, 0.0001f, 0.1f}, kNaN};
  EXPECT_EQ(base::json::debug(odd), "Color { mode: Cmyk, c: [1e16, 1e-5, 0.0001, 0.1], alpha: NaN }");
  odd.c = {-kInf, 123456.0f, 9999999999999998.0f, -0.0f};
  odd.alpha = kInf;
  EXPECT_EQ(base::json::debug(odd), "Color { mode: Cmyk, c: [-inf, 123456.0, 1e16, -0.0], alpha: inf }");
}

// ---------------------------------------------------------------------------------------------------
// Colour stop lists and the optional colour with a number

TEST(ColorStops, KeepTheirOrderAndRefuseBadStops) {
  const char* c = R"({"mode": "Rgb", "c": [1, 0, 0, 0], "alpha": 1})";
  std::string list = std::string("[[0.0, ") + c + "], [1, " + c + "], [0.5, [\"Grayscale\", [0.25, 0, 0, 0], 0]]]";
  auto stops = read<color::ColorStops>(list.c_str());
  ASSERT_EQ(stops.size(), 3u);
  EXPECT_EQ(stops[0].first, 0.0f);
  EXPECT_EQ(stops[1].first, 1.0f);
  EXPECT_EQ(stops[2].first, 0.5f);
  EXPECT_EQ(stops[2].second, (Color{ColorMode::Grayscale, {0.25f, 0, 0, 0}, 0}));
  EXPECT_TRUE(read<color::ColorStops>("[]").empty());
  // Duplicates and positions outside 0..1 are kept as given.
  EXPECT_EQ(read<color::ColorStops>((std::string("[[2, ") + c + "], [2, " + c + "], [-1, " + c + "]]").c_str()).size(),
            3u);

  std::string three = std::string("[[0.5, ") + c + ", 1]]";
  std::string position = std::string("[[\"0.5\", ") + c + "]]";
  std::string colour = "[[0.5, {\"mode\": \"Rgb\", \"c\": [1, 0, 0], \"alpha\": 1}]]";
  const ErrorCase cases[] = {
      {"[[0.5]]", Source::Tree, "invalid length 1, expected a tuple of size 2"},
      {"[[]]", Source::Buffered, "invalid length 0, expected a tuple of size 2"},
      // The position is read before the missing colour is noticed.
      {R"([["0.5"]])", Source::Tree, "invalid type: string \"0.5\", expected f32"},
      {three.c_str(), Source::Tree, "invalid length 3, expected fewer elements in array"},
      {three.c_str(), Source::Buffered, "invalid length 3, expected 2 elements in sequence"},
      {position.c_str(), Source::Tree, "invalid type: string \"0.5\", expected f32"},
      {colour.c_str(), Source::Tree, "invalid length 3, expected an array of length 4"},
      {"[[0.5, null]]", Source::Tree, "invalid type: null, expected struct Color"},
      {"[5]", Source::Tree, "invalid type: integer `5`, expected a tuple of size 2"},
      {"{}", Source::Tree, "invalid type: map, expected a sequence"},
      {"null", Source::Buffered, "invalid type: null, expected a sequence"},
  };
  expect_errors<color::ColorStops>(cases);
}

TEST(ColorStops, WriteWalkAndDebug) {
  color::ColorStops stops = {{0.25f, Color{ColorMode::Rgb, {1, 0, 0, 0}, 1}},
                             {kNaN, Color{ColorMode::Rgb, {0, 0, 1, 0}, 1}}};
  EXPECT_EQ(base::json::to_text(stops, false),
            R"([[0.25,{"mode":"Rgb","c":[1.0,0.0,0.0,0.0],"alpha":1.0}],)"
            R"([null,{"mode":"Rgb","c":[0.0,0.0,1.0,0.0],"alpha":1.0}]])");
  EXPECT_EQ(base::json::first_non_finite(stops, "gradient.stops"), "gradient.stops[1][0]");
  stops[1].first = 1;
  stops[1].second.c[3] = kInf;
  EXPECT_EQ(base::json::first_non_finite(stops, "gradient.stops"), "gradient.stops[1][1].c[3]");
  stops[1].second.c[3] = 0;
  EXPECT_EQ(base::json::first_non_finite(stops, "gradient.stops"), std::nullopt);
  EXPECT_EQ(base::json::debug(stops[0]), "(0.25, Color { mode: Rgb, c: [1.0, 0.0, 0.0, 0.0], alpha: 1.0 })");

  auto back = base::json::from_value<color::ColorStops>(base::json::to_value(stops));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, stops);
}

TEST(ColorWithNumber, NullOrAPair) {
  using color::ColorWithNumber;
  EXPECT_EQ(read<ColorWithNumber>("null"), std::nullopt);
  ColorWithNumber v = read<ColorWithNumber>(R"([{"mode": "Grayscale", "c": [0.5, 0, 0, 0], "alpha": 1}, 75])");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->first, (Color{ColorMode::Grayscale, {0.5f, 0, 0, 0}, 1}));
  EXPECT_EQ(v->second, 75.0f);

  const ErrorCase cases[] = {
      {R"([["Rgb", [0, 0, 0, 0], 1]])", Source::Tree, "invalid length 1, expected a tuple of size 2"},
      {R"([["Rgb", [0, 0, 0, 0], 1], 1, 2])", Source::Buffered, "invalid length 3, expected 2 elements in sequence"},
      {R"([["Rgb", [0, 0, 0, 0], 1], null])", Source::Tree, "invalid type: null, expected f32"},
      {R"([1, ["Rgb", [0, 0, 0, 0], 1]])", Source::Tree, "invalid type: integer `1`, expected struct Color"},
      {"{}", Source::Tree, "invalid type: map, expected a tuple of size 2"},
  };
  expect_errors<ColorWithNumber>(cases);

  EXPECT_EQ(base::json::to_text(ColorWithNumber{}, false), "null");
  EXPECT_EQ(base::json::to_text(v, false), R"([{"mode":"Grayscale","c":[0.5,0.0,0.0,0.0],"alpha":1.0},75.0])");
  v->second = kInf;
  EXPECT_EQ(base::json::first_non_finite(v, "shadow"), "shadow[1]");
}

}  // namespace
