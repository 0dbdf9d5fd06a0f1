// The colour vocabulary: colour modes, sample encodings, pixel formats and colour values, with the
// reading and writing of single encoded samples.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/json_form.h"
#include "base/num.h"

namespace color {

// The colour mode of a document or of pixel data; its index keys every per-mode table.
enum class ColorMode : std::uint8_t { Bitmap, Grayscale, Indexed, Rgb, Cmyk, Lab, Multichannel, Duotone };
inline constexpr std::size_t COLOR_MODE_COUNT = 8;

// How one sample is stored: unsigned 8- or 16-bit codes for 0..1, or a float taken as it is.
enum class SampleType : std::uint8_t { U8, U16, F32 };

namespace detail {
inline constexpr std::uint8_t mode_channels[COLOR_MODE_COUNT] = {1, 1, 3, 3, 4, 3, 3, 1};
inline constexpr std::uint8_t sample_bytes[3] = {1, 2, 4};
}  // namespace detail

// Stored colour channels of a mode (1, 1, 3, 3, 4, 3, 3, 1 in declaration order).
constexpr std::size_t channels(ColorMode m) { return detail::mode_channels[static_cast<std::size_t>(m)]; }
// Bytes of one sample: 1, 2 or 4.
constexpr std::size_t bytes(SampleType s) { return detail::sample_bytes[static_cast<std::size_t>(s)]; }

// The pixel format of a surface: a pixel is its colour samples in mode order, then alpha when present,
// side by side without padding.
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

  // Conversions: they go through the colour engine, so they are defined with the colour conversions
  // (libs/color_convert) and need kv::color_convert.
  std::array<float, 3> to_rgb() const;
  Color in_mode(ColorMode target) const;
  // r | g << 8 | b << 16 | alpha << 24, each clamped to 0..1 and rounded half up (NaN gives 0).
  std::uint32_t to_rgba8() const;

  friend constexpr bool operator==(const Color&, const Color&) = default;
};

// A gradient-like list of (position, colour) pairs, in the order its owner keeps.
using ColorStops = std::vector<std::pair<float, Color>>;
// An optional colour with a number.
using ColorWithNumber = std::optional<std::pair<Color, float>>;

namespace detail {
// c ? a : b, computed from both values without a branch. Pixel loops use it where a plain conditional
// lets the compiler branch around floating-point work, which keeps the loop from vectorising.
inline float select(bool c, float a, float b) {
  const std::uint32_t m = 0u - static_cast<std::uint32_t>(c);
  return std::bit_cast<float>((std::bit_cast<std::uint32_t>(a) & m) | (std::bit_cast<std::uint32_t>(b) & ~m));
}
}  // namespace detail

// The 8- and 16-bit encoders on their own, for loops that know their sample type: clamp to 0..1 (NaN
// passes the clamp), scale, add one half and truncate, NaN giving 0.
//
// The 8-bit one runs in every 8-bit pixel loop, so it is written without branches or a float-to-integer
// conversion and vectorises: clamping NaN to 0 as well gives the same code 0, s then lies in 0.5..255.5,
// where adding and removing 2^23 rounds it to an integer r exactly, and r - 1 where r > s truncates.
inline std::uint8_t encode_u8(float v) {
  constexpr float two23 = 8388608.0f;
  v = detail::select(v > 0, v, 0.0f);
  v = detail::select(v < 1, v, 1.0f);
  const float s = v * 255.0f + 0.5f;
  float r = (s + two23) - two23;
  r -= detail::select(r > s, 1.0f, 0.0f);
  return static_cast<std::uint8_t>(std::bit_cast<std::uint32_t>(r + two23) - std::bit_cast<std::uint32_t>(two23));
}
inline std::uint16_t encode_u16(float v) {
  v = v < 0 ? 0.0f : (v > 1 ? 1.0f : v);
  return base::sat_cast<std::uint16_t>(v * 65535.0f + 0.5f);
}

namespace detail {
// A sample outside the buffer is a broken caller invariant (buffers are sized from bytes_per_pixel):
// throws std::out_of_range rather than touch memory outside. Kept out of line so the fast path stays small.
[[noreturn]] void sample_out_of_range(std::size_t index, SampleType type, std::size_t size);
}  // namespace detail

// One sample of an encoded pixel buffer, by sample index (not byte index). 8- and 16-bit codes stand for
// code / 255 and code / 65535; floats are little-endian and pass through bit for bit, NaN included.
inline float read_sample(std::span<const std::uint8_t> buf, SampleType type, std::size_t index) {
  const std::uint8_t* p = buf.data();
  switch (type) {
    case SampleType::U8:
      if (index >= buf.size()) break;
      return static_cast<float>(p[index]) / 255.0f;
    case SampleType::U16:
      if (index >= buf.size() / 2) break;
      p += 2 * index;
      return static_cast<float>(static_cast<std::uint16_t>(p[0] | (p[1] << 8))) / 65535.0f;
    case SampleType::F32:
      if (index >= buf.size() / 4) break;
      p += 4 * index;
      return std::bit_cast<float>(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                                  (std::uint32_t(p[3]) << 24));
  }
  detail::sample_out_of_range(index, type, buf.size());
}

// Stores v as one sample: 8- and 16-bit samples are clamped to 0..1, scaled and rounded half up (NaN
// gives 0); floats are stored unchanged, little-endian.
inline void write_sample(std::span<std::uint8_t> buf, SampleType type, std::size_t index, float v) {
  std::uint8_t* p = buf.data();
  switch (type) {
    case SampleType::U8:
      if (index >= buf.size()) break;
      p[index] = encode_u8(v);
      return;
    case SampleType::U16: {
      if (index >= buf.size() / 2) break;
      std::uint16_t code = encode_u16(v);
      p[2 * index] = static_cast<std::uint8_t>(code);
      p[2 * index + 1] = static_cast<std::uint8_t>(code >> 8);
      return;
    }
    case SampleType::F32: {
      if (index >= buf.size() / 4) break;
      auto bits = std::bit_cast<std::uint32_t>(v);
      for (std::size_t i = 0; i < 4; ++i) p[4 * index + i] = static_cast<std::uint8_t>(bits >> (8 * i));
      return;
    }
  }
  detail::sample_out_of_range(index, type, buf.size());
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
