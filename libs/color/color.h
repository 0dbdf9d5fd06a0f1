// The colour vocabulary: colour modes, sample encodings, pixel formats and colour values, with the
// reading and writing of single encoded samples.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/json_form.h"

namespace color {

enum class ColorMode : std::uint8_t { Bitmap, Grayscale, Indexed, Rgb, Cmyk, Lab, Multichannel, Duotone };
inline constexpr std::size_t COLOR_MODE_COUNT = 8;

enum class SampleType : std::uint8_t { U8, U16, F32 };

namespace detail {
inline constexpr std::uint8_t mode_channels[COLOR_MODE_COUNT] = {1, 1, 3, 3, 4, 3, 3, 1};
inline constexpr std::uint8_t sample_bytes[3] = {1, 2, 4};
}  // namespace detail

// Stored colour channels of a mode (1, 1, 3, 3, 4, 3, 3, 1 in declaration order).
constexpr std::size_t channels(ColorMode m) { return detail::mode_channels[static_cast<std::size_t>(m)]; }
// Bytes of one sample: 1, 2 or 4.
constexpr std::size_t bytes(SampleType s) { return detail::sample_bytes[static_cast<std::size_t>(s)]; }

struct PixelFormat {
  ColorMode mode = ColorMode::Rgb;
  SampleType sample = SampleType::U8;
  bool alpha = false;

  // Samples per pixel: the mode's colour channels plus one for alpha (1 to 5).
  constexpr std::size_t channels() const { return color::channels(mode) + (alpha ? 1 : 0); }
  // 1 to 20 bytes.
  constexpr std::size_t bytes_per_pixel() const { return color::bytes(sample) * channels(); }

  friend constexpr bool operator==(const PixelFormat&, const PixelFormat&) = default;
};

// A colour value. Components are normalised as the mode says; those beyond the mode's channel count
// carry no meaning and are 0 in the colours conversions build. Floats compare as numbers, so a colour
// holding a NaN equals no colour.
struct Color {
  ColorMode mode = ColorMode::Rgb;
  std::array<float, 4> c{};
  float alpha = 1;

  static constexpr Color rgb(float r, float g, float b, float a = 1) { return Color{ColorMode::Rgb, {r, g, b, 0}, a}; }
  static constexpr Color gray(float v, float a = 1) { return Color{ColorMode::Grayscale, {v, 0, 0, 0}, a}; }

  // Conversions (defined with the colour conversions).
  std::array<float, 3> to_rgb() const;
  Color in_mode(ColorMode target) const;

  friend constexpr bool operator==(const Color&, const Color&) = default;
};

// A gradient-like list of (position, colour) pairs, in the order its owner keeps.
using ColorStops = std::vector<std::pair<float, Color>>;
// An optional colour with a number.
using ColorWithNumber = std::optional<std::pair<Color, float>>;

// One sample of an encoded pixel buffer, by sample index (not byte index). 8- and 16-bit codes stand for
// code / 255 and code / 65535; floats are little-endian and pass through unchanged, NaN included.
float read_sample(std::span<const std::uint8_t> buf, SampleType type, std::size_t index);
// Stores v: 8- and 16-bit samples are clamped to 0..1, scaled and rounded half up (NaN gives 0).
void write_sample(std::span<std::uint8_t> buf, SampleType type, std::size_t index, float v);

// The 8- and 16-bit encoders on their own, for loops that know their sample type.
inline std::uint8_t encode_u8(float v) {
  v = v < 0 ? 0 : (v > 1 ? 1 : v);
  float s = v * 255.0f + 0.5f;
  return s >= 1 ? (s >= 255 ? 255 : static_cast<std::uint8_t>(s)) : 0;  // NaN fails every test: 0
}
inline std::uint16_t encode_u16(float v) {
  v = v < 0 ? 0 : (v > 1 ? 1 : v);
  float s = v * 65535.0f + 0.5f;
  return s >= 1 ? (s >= 65535 ? 65535 : static_cast<std::uint16_t>(s)) : 0;
}

}  // namespace color

namespace base::json {

template <>
struct Form<color::ColorMode> : EnumForm<color::ColorMode> {
  static constexpr std::array<std::string_view, 8> names = {"Bitmap", "Grayscale", "Indexed",      "Rgb",
                                                             "Cmyk",   "Lab",       "Multichannel", "Duotone"};
};

template <>
struct Form<color::SampleType> : EnumForm<color::SampleType> {
  static constexpr std::array<std::string_view, 3> names = {"U8", "U16", "F32"};
};

template <>
struct Form<color::PixelFormat> : RecordForm<color::PixelFormat> {
  static constexpr std::string_view name = "PixelFormat";
  static constexpr auto fields =
      std::make_tuple(field<&color::PixelFormat::mode>("mode"), field<&color::PixelFormat::sample>("sample"),
                      field<&color::PixelFormat::alpha>("alpha"));
};

template <>
struct Form<color::Color> : RecordForm<color::Color> {
  static constexpr std::string_view name = "Color";
  static constexpr auto fields = std::make_tuple(field<&color::Color::mode>("mode"), field<&color::Color::c>("c"),
                                                 field<&color::Color::alpha>("alpha"));
};

}  // namespace base::json
