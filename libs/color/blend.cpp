#include "color/blend.h"

#include <cstring>
#include <stdexcept>

#include "color/color.h"

namespace color::blend {

std::string_view label(BlendMode m) {
  static constexpr std::array<std::string_view, BLEND_MODE_COUNT> labels = {
      "Pass Through", "Normal",       "Dissolve",           "Darken",         "Multiply",    "Color Burn",
      "Linear Burn",  "Darker Color", "Lighten",            "Screen",         "Color Dodge", "Linear Dodge (Add)",
      "Lighter Color", "Overlay",     "Soft Light",         "Hard Light",     "Vivid Light", "Linear Light",
      "Pin Light",    "Hard Mix",     "Difference",         "Exclusion",      "Subtract",    "Divide",
      "Hue",          "Saturation",   "Color",              "Luminosity",     "Reflect",     "Glow",
      "Negation",     "XOR",          "Color Burn (Paint.NET)", "Color Dodge (Paint.NET)"};
  auto i = static_cast<std::size_t>(m);
  return i < labels.size() ? labels[i] : std::string_view{};
}

namespace {

// code / 255 for every 8-bit code, as read_sample computes it.
constexpr std::array<float, 256> decode_u8 = [] {
  std::array<float, 256> t{};
  for (std::size_t k = 0; k < 256; ++k) t[k] = static_cast<float>(k) / 255.0f;
  return t;
}();

void check_lengths(std::size_t backdrop, std::size_t source, std::size_t out) {
  if (backdrop != source || backdrop != out || backdrop % 4 != 0)
    throw std::length_error("blend row buffers differ in length or hold a partial pixel");
}

// A separable mode maps each pair of 8-bit codes to one 8-bit code, so its whole 8-bit behaviour is a
// 256 x 256 table built once per mode from the float formula: exact by construction and free of the
// formula's data-dependent branches. 64 KiB per mode, filled on a mode's first 8-bit row.
template <BlendMode M>
const std::uint8_t* separable_table() {
  static const std::array<std::uint8_t, 65536> table = [] {
    std::array<std::uint8_t, 65536> t{};
    for (std::size_t b = 0; b < 256; ++b)
      for (std::size_t s = 0; s < 256; ++s)
        t[b << 8 | s] = encode_u8(detail::channel_of<M>(decode_u8[b], decode_u8[s], 1.0f));
    return t;
  }();
  return table.data();
}

constexpr std::size_t BLOCK = 64;
using Planes = std::array<std::array<float, BLOCK>, 3>;

template <BlendMode M>
void whole_colour_block(const Planes& cb, const Planes& cs, Planes& out, float limit) {
  for (std::size_t i = 0; i < BLOCK; ++i) {
    Rgb r = blend_rgb_within<M>(Rgb{cb[0][i], cb[1][i], cb[2][i]}, Rgb{cs[0][i], cs[1][i], cs[2][i]}, limit);
    out[0][i] = r[0];
    out[1][i] = r[1];
    out[2][i] = r[2];
  }
}

template <BlendMode M>
void row_u8(const std::uint8_t* b, const std::uint8_t* s, std::uint8_t* o, std::size_t pixels) {
  using enum BlendMode;
  if constexpr (M == PassThrough || M == Normal || M == Dissolve) {
    // The source unchanged, alpha included: every 8-bit code decodes and encodes back to itself.
    std::memmove(o, s, pixels * 4);
  } else if constexpr (is_separable(M)) {
    const std::uint8_t* t = separable_table<M>();
    for (std::size_t i = 0; i < pixels; ++i, b += 4, s += 4, o += 4) {
      std::uint8_t r = t[b[0] << 8 | s[0]], g = t[b[1] << 8 | s[1]], bl = t[b[2] << 8 | s[2]], a = s[3];
      o[0] = r;
      o[1] = g;
      o[2] = bl;
      o[3] = a;
    }
  } else if constexpr (M == DarkerColor || M == LighterColor) {
    // The result is one of the two colours whole, and every 8-bit code encodes back to itself, so the
    // chosen pixel's bytes are the result.
    for (std::size_t i = 0; i < pixels; ++i, b += 4, s += 4, o += 4) {
      float lb = lum(Rgb{decode_u8[b[0]], decode_u8[b[1]], decode_u8[b[2]]});
      float ls = lum(Rgb{decode_u8[s[0]], decode_u8[s[1]], decode_u8[s[2]]});
      bool take_source = M == DarkerColor ? ls < lb : ls > lb;
      // A byte mask rather than a branch: which colour wins is noise to the branch predictor.
      const auto m = static_cast<std::uint8_t>(0u - static_cast<unsigned>(take_source));
      std::uint8_t r = (s[0] & m) | (b[0] & ~m), g = (s[1] & m) | (b[1] & ~m), bl = (s[2] & m) | (b[2] & ~m);
      std::uint8_t a = s[3];
      o[0] = r;
      o[1] = g;
      o[2] = bl;
      o[3] = a;
    }
  } else {
    // Hue, Saturation, Color, Luminosity: blended a block at a time from planes of floats, so that the
    // branch-free whole-colour rules run as vector code; the tail of a short block is padded with zeros.
    Planes cb, cs, r;
    std::array<std::array<std::uint8_t, BLOCK>, 3> codes;
    for (std::size_t start = 0; start < pixels; start += BLOCK) {
      std::size_t n = pixels - start < BLOCK ? pixels - start : BLOCK;
      const std::uint8_t* pb = b + 4 * start;
      const std::uint8_t* ps = s + 4 * start;
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < 3; ++k) {
          cb[k][i] = decode_u8[pb[4 * i + k]];
          cs[k][i] = decode_u8[ps[4 * i + k]];
        }
      for (std::size_t i = n; i < BLOCK; ++i)
        for (std::size_t k = 0; k < 3; ++k) cb[k][i] = cs[k][i] = 0;
      whole_colour_block<M>(cb, cs, r, 1.0f);
      for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < BLOCK; ++i) codes[k][i] = encode_u8(r[k][i]);
      std::uint8_t* po = o + 4 * start;
      for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t a = ps[4 * i + 3];
        po[4 * i] = codes[0][i];
        po[4 * i + 1] = codes[1][i];
        po[4 * i + 2] = codes[2][i];
        po[4 * i + 3] = a;
      }
    }
  }
}

template <BlendMode M>
void row_f32(const float* b, const float* s, float* o, std::size_t pixels, float limit) {
  if constexpr (is_separable(M) || M == BlendMode::DarkerColor || M == BlendMode::LighterColor) {
    for (std::size_t i = 0; i < pixels; ++i, b += 4, s += 4, o += 4) {
      Rgb cb{b[0], b[1], b[2]};
      Rgb cs{s[0], s[1], s[2]};
      float a = s[3];
      Rgb r = blend_rgb_within<M>(cb, cs, limit);
      o[0] = r[0];
      o[1] = r[1];
      o[2] = r[2];
      o[3] = a;
    }
  } else {
    // As for 8-bit rows: planes of a block, so the whole-colour rules vectorise.
    Planes cb, cs, r;
    for (std::size_t start = 0; start < pixels; start += BLOCK) {
      std::size_t n = pixels - start < BLOCK ? pixels - start : BLOCK;
      const float* pb = b + 4 * start;
      const float* ps = s + 4 * start;
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < 3; ++k) {
          cb[k][i] = pb[4 * i + k];
          cs[k][i] = ps[4 * i + k];
        }
      for (std::size_t i = n; i < BLOCK; ++i)
        for (std::size_t k = 0; k < 3; ++k) cb[k][i] = cs[k][i] = 0;
      whole_colour_block<M>(cb, cs, r, limit);
      float* po = o + 4 * start;
      for (std::size_t i = 0; i < n; ++i) {
        float a = ps[4 * i + 3];
        po[4 * i] = r[0][i];
        po[4 * i + 1] = r[1][i];
        po[4 * i + 2] = r[2][i];
        po[4 * i + 3] = a;
      }
    }
  }
}

}  // namespace

void blend_row(BlendMode m, std::span<const std::uint8_t> backdrop, std::span<const std::uint8_t> source,
               std::span<std::uint8_t> out) {
  check_lengths(backdrop.size(), source.size(), out.size());
  with_mode(m, [&](auto tag) {
    row_u8<decltype(tag)::value>(backdrop.data(), source.data(), out.data(), out.size() / 4);
  });
}

void blend_row(BlendMode m, std::span<const float> backdrop, std::span<const float> source, std::span<float> out,
               float limit) {
  check_lengths(backdrop.size(), source.size(), out.size());
  with_mode(m, [&](auto tag) {
    row_f32<decltype(tag)::value>(backdrop.data(), source.data(), out.data(), out.size() / 4, limit);
  });
}

}  // namespace color::blend
