#include "compose/psblend.h"

#include <bit>
#include <cmath>

#include "color_convert/convert.h"

namespace compose::psblend {

using color::blend::BlendMode;
using enum color::blend::BlendMode;

std::atomic<std::uint32_t> TEXT_GAMMA_SETTING{std::bit_cast<std::uint32_t>(1.45f)};

void set_text_gamma(float gamma) {
  float g = std::isfinite(gamma) ? std::fmin(std::fmax(gamma, 1.0f), 2.2f) : 1.45f;
  TEXT_GAMMA_SETTING.store(std::bit_cast<std::uint32_t>(g), std::memory_order_relaxed);
}

float text_gamma() { return std::bit_cast<float>(TEXT_GAMMA_SETTING.load(std::memory_order_relaxed)); }

namespace {

constexpr float HI = 0.9999f;
constexpr float LO = 0.0001f;
constexpr float OPEN = 3.4028235e38f;

float color_burn(float cb, float cs) {
  if (cb >= HI) return 1;
  if (cs <= 0) return 0;
  return 1 - std::fmin((1 - cb) / cs, 1.0f);
}
float color_dodge(float cb, float cs) {
  if (cb <= LO) return 0;
  if (cs >= 1) return 1;
  return std::fmin(cb / (1 - cs), 1.0f);
}
float vivid_light(float cb, float cs) {
  if (cs <= 0.5f) {
    if (cs <= 0) return 0;
    return 1 - std::fmin((1 - cb) / (2 * cs), 1.0f);
  }
  if (cs >= 1) return 1;
  return std::fmin(cb / (2 * (1 - cs)), 1.0f);
}
float hard_mix(float cb, float cs) {
  float t;
  if (cs <= 0.5f) {
    if (cb >= HI) t = 1;
    else if (cs <= 0) t = 0;
    else t = 1 - std::fmin((1 - cb) / (2 * cs), 1.0f);
  } else {
    if (cb <= LO) t = 0;
    else if (cs >= 1) t = 1;
    else t = std::fmin(cb / (2 * (1 - cs)), 1.0f);
  }
  return t < 0.499999f ? 0.0f : 1.0f;
}

// sRGB decoding and encoding of the blending gamma.
float lin(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }
float enc(float l) { return l <= 0.0031308f ? 12.92f * l : 1.055f * std::pow(l, 0.41666666f) - 0.055f; }
float gamma_in(float v, float inv_gamma) {
  if (!(v > 0)) v = 0;  // NaN counts as 0
  return std::pow(lin(v), inv_gamma);
}

Px gamma_mix(const Px& b, const Px& s, const Rgb& B, float wb, float ws, float wB, float u, float gamma) {
  Px out{};
  const float inv = 1.0f / gamma;
  for (int c = 0; c < 3; ++c) {
    float m = wb * gamma_in(b[c], inv) + ws * gamma_in(s[c], inv) + wB * gamma_in(B[c], inv);
    out[c] = enc(std::pow(std::fmax(m, 0.0f), gamma));
  }
  out[3] = u;
  return out;
}

}  // namespace

Rgb blend_rgb(BlendMode mode, const Rgb& cb, const Rgb& cs) {
  switch (mode) {
    case ColorBurn: return {color_burn(cb[0], cs[0]), color_burn(cb[1], cs[1]), color_burn(cb[2], cs[2])};
    case ColorDodge: return {color_dodge(cb[0], cs[0]), color_dodge(cb[1], cs[1]), color_dodge(cb[2], cs[2])};
    case VividLight: return {vivid_light(cb[0], cs[0]), vivid_light(cb[1], cs[1]), vivid_light(cb[2], cs[2])};
    case HardMix: return {hard_mix(cb[0], cs[0]), hard_mix(cb[1], cs[1]), hard_mix(cb[2], cs[2])};
    default: break;
  }
  if (!HDR) return color::blend::blend_rgb_within(mode, cb, cs, 1.0f);
  if ((std::uint64_t{0xF001080} >> static_cast<unsigned>(mode)) & 1u) return color::blend::blend_rgb_within(mode, cb, cs, OPEN);
  return {color::blend::channel(mode, cb[0], cs[0], OPEN), color::blend::channel(mode, cb[1], cs[1], OPEN),
          color::blend::channel(mode, cb[2], cs[2], OPEN)};
}

Rgb blend_rgb_fill(BlendMode mode, const Rgb& cb, const Rgb& cs, float fill) {
  const float f = std::fmin(std::fmax(fill, 0.0f), 1.0f);
  if (f >= 1) return blend_rgb(mode, cb, cs);
  Rgb s = cs;
  switch (mode) {
    case ColorDodge:
    case LinearDodge:
    case Difference:
      for (auto& v : s) v = f * v;
      break;
    case VividLight:
    case LinearLight:
      for (auto& v : s) v = 0.5f + f * (v - 0.5f);
      break;
    case ColorBurn:
    case LinearBurn:
      for (auto& v : s) v = 1 + f * (v - 1);
      break;
    case HardMix: {
      Rgb out;
      for (int c = 0; c < 3; ++c) out[c] = std::fmin(std::fmax((cb[c] - f * (1 - cs[c])) / (1 - f), 0.0f), 1.0f);
      return out;
    }
    default: break;
  }
  return blend_rgb(mode, cb, s);
}

Px composite(BlendMode mode, const Px& b, const Px& s, float opacity) {
  const float as = s[3] * opacity;
  if (!(as > 0)) return b;
  const float ab = b[3];
  const float u = as + ab * (1 - as);
  if (!(u > 0)) return {0, 0, 0, 0};
  if (mode == Normal) {
    if (LAB_MIX && ab > 0) {
      const auto lb = color::convert::srgb_to_lab(b[0], b[1], b[2]);
      const auto ls = color::convert::srgb_to_lab(s[0], s[1], s[2]);
      const float wb = ab * (1 - as) / u, ws = as / u;
      const auto m = color::convert::lab_to_srgb(lb[0] * wb + ls[0] * ws, lb[1] * wb + ls[1] * ws, lb[2] * wb + ls[2] * ws);
      return {m[0], m[1], m[2], u};
    }
    const float kb = ab * (1 - as);
    return {(b[0] * kb + s[0] * as) / u, (b[1] * kb + s[1] * as) / u, (b[2] * kb + s[2] * as) / u, u};
  }
  const Rgb B = blend_rgb(mode, {b[0], b[1], b[2]}, {s[0], s[1], s[2]});
  const float kb = ab * (1 - as), ks = (1 - ab) * as, kB = ab * as;
  Px out;
  for (int c = 0; c < 3; ++c) out[c] = (b[c] * kb + s[c] * ks + B[c] * kB) / u;
  out[3] = u;
  return out;
}

Px composite_gamma(BlendMode mode, const Px& b, const Px& s, float opacity, float gamma) {
  if (gamma == 1.0f) return composite(mode, b, s, opacity);
  const float as = s[3] * opacity;
  if (!(as > 0)) return b;
  const float ab = b[3];
  const float u = as + ab * (1 - as);
  if (!(u > 0)) return {0, 0, 0, 0};
  const Rgb B = blend_rgb(mode, {b[0], b[1], b[2]}, {s[0], s[1], s[2]});
  return gamma_mix(b, s, B, ab * (1 - as) / u, (1 - ab) * as / u, ab * as / u, u, gamma);
}

Px composite_fill(BlendMode mode, const Px& b, const Px& s, float opacity, float fill, float gamma) {
  if (!(fill < 1) || !fill_sensitive(mode))
    return composite_gamma(mode, b, s, opacity * std::fmin(std::fmax(fill, 0.0f), 1.0f), gamma);
  const float as = s[3] * opacity;
  if (!(as > 0)) return b;
  const float f = std::fmin(std::fmax(fill, 0.0f), 1.0f);
  const float ab = b[3];
  const float u = ab + (1 - ab) * f * as;
  if (!(u > 0)) return {0, 0, 0, 0};
  const Rgb B = blend_rgb_fill(mode, {b[0], b[1], b[2]}, {s[0], s[1], s[2]}, fill);
  const float wb = ab * (1 - as) / u, wB = ab * as / u, ws = (1 - ab) * f * as / u;
  if (gamma == 1.0f) {
    Px out;
    for (int c = 0; c < 3; ++c) out[c] = wb * b[c] + wB * B[c] + ws * s[c];
    out[3] = u;
    return out;
  }
  return gamma_mix(b, s, B, wb, ws, wB, u, gamma);
}

float dissolve_noise(std::int32_t x, std::int32_t y) {
  std::uint32_t h = (static_cast<std::uint32_t>(x) * 0x8DA6B343u) ^ (static_cast<std::uint32_t>(y) * 0xD8163841u) ^ 0x9E3779B9u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return static_cast<float>(h & 0xFFFFu) / 65536.0f;
}

}  // namespace compose::psblend
