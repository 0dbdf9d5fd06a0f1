// The 34 blend modes: their names, labels and colour arithmetic (per-channel formulas for the separable
// modes, whole-colour rules for the six non-separable ones). Opacity, masks and alpha compositing belong
// to the callers.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "base/json_form.h"
#include "base/num.h"
#include "color/color.h"

namespace color::blend {

enum class BlendMode : std::uint8_t {
  PassThrough,
  Normal,
  Dissolve,
  Darken,
  Multiply,
  ColorBurn,
  LinearBurn,
  DarkerColor,
  Lighten,
  Screen,
  ColorDodge,
  LinearDodge,
  LighterColor,
  Overlay,
  SoftLight,
  HardLight,
  VividLight,
  LinearLight,
  PinLight,
  HardMix,
  Difference,
  Exclusion,
  Subtract,
  Divide,
  Hue,
  Saturation,
  Color,
  Luminosity,
  Reflect,
  Glow,
  Negation,
  Xor,
  PaintNetColorBurn,
  PaintNetColorDodge,
};
inline constexpr std::size_t BLEND_MODE_COUNT = 34;

inline constexpr std::array<std::string_view, BLEND_MODE_COUNT> blend_mode_names = {
    "PassThrough", "Normal",       "Dissolve",    "Darken",     "Multiply",   "ColorBurn",
    "LinearBurn",  "DarkerColor",  "Lighten",     "Screen",     "ColorDodge", "LinearDodge",
    "LighterColor", "Overlay",     "SoftLight",   "HardLight",  "VividLight", "LinearLight",
    "PinLight",    "HardMix",      "Difference",  "Exclusion",  "Subtract",   "Divide",
    "Hue",         "Saturation",   "Color",       "Luminosity", "Reflect",    "Glow",
    "Negation",    "Xor",          "PaintNetColorBurn", "PaintNetColorDodge"};

// The display label ("Linear Dodge (Add)", "XOR").
std::string_view label(BlendMode m);
// The JSON and debug name ("LinearDodge", "Xor").
inline std::string_view name(BlendMode m) {
  auto i = static_cast<std::size_t>(m);
  return i < BLEND_MODE_COUNT ? blend_mode_names[i] : std::string_view{};
}

// The six modes that blend whole colours; every other mode blends each channel on its own.
constexpr bool is_separable(BlendMode m) {
  using enum BlendMode;
  return !(m == DarkerColor || m == LighterColor || m == Hue || m == Saturation || m == Color || m == Luminosity);
}

// An RGB colour of the blend arithmetic.
using Rgb = std::array<float, 3>;

// The largest finite float: the limit that leaves the upper end open for unbounded float colours.
inline constexpr float OPEN_LIMIT = 3.4028235e38f;

// Lum(C) = 0.3 R + 0.59 G + 0.11 B.
inline float lum(const Rgb& c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

namespace detail {

// min and max that ignore a NaN operand, as std::fmin and std::fmax do, but simple enough to inline and
// vectorise in pixel loops (the library calls are not inlined without fast-math).
inline float min_of(float a, float b) { return b < a ? b : (a == a ? a : b); }
inline float max_of(float a, float b) { return b > a ? b : (a == a ? a : b); }
// Limits to 0..1; a NaN passes through.
inline float clamp01(float x) { return x < 0 ? 0.0f : (x > 1 ? 1.0f : x); }

// round(clamp(v) x 255) with halves away from zero, as an 8-bit code; NaN gives 0.
inline std::uint32_t xor_code(float v) {
  float x = clamp01(v) * 255.0f;
  std::uint32_t k = base::sat_cast<std::uint32_t>(x);
  // x - k is exact below 2^23, so this is round-half-away without a libm call.
  if (x - static_cast<float>(k) >= 0.5f) ++k;
  return k;
}

// The separable formula of mode M; tests are made in the order the formulas give them.
template <BlendMode M>
inline float channel_of(float b, float s, float ceiling) {
  using enum BlendMode;
  if constexpr (M == Darken) {
    return min_of(b, s);
  } else if constexpr (M == Multiply) {
    return b * s;
  } else if constexpr (M == ColorBurn) {
    if (b >= 1) return 1;
    if (s <= 0) return 0;
    return 1 - min_of((1 - b) / s, 1);
  } else if constexpr (M == LinearBurn) {
    return max_of(b + s - 1, 0);
  } else if constexpr (M == Lighten) {
    return max_of(b, s);
  } else if constexpr (M == Screen) {
    return b + s - b * s;
  } else if constexpr (M == ColorDodge) {
    if (b <= 0) return 0;
    if (s >= 1) return 1;
    return min_of(b / (1 - s), 1);
  } else if constexpr (M == LinearDodge) {
    return min_of(b + s, ceiling);
  } else if constexpr (M == Overlay) {
    if (b <= 0.5f) return 2 * b * s;
    float t = 2 * b - 1;
    return s + t - s * t;
  } else if constexpr (M == SoftLight) {
    if (s <= 0.5f) return 2 * b * s + b * b * (1 - 2 * s);
    return 2 * b * (1 - s) + std::sqrt(max_of(b, 0)) * (2 * s - 1);
  } else if constexpr (M == HardLight) {
    if (s <= 0.5f) return 2 * b * s;
    float t = 2 * s - 1;
    return b + t - b * t;
  } else if constexpr (M == VividLight) {
    if (s <= 0) return 0;
    if (s >= 1) return 1;
    if (s <= 0.5f) {
      if (b >= 1) return 1;
      return 1 - min_of((1 - b) / (2 * s), 1);
    }
    if (b <= 0) return 0;
    float t = 2 * (s - 0.5f);
    return min_of(b / (1 - t), 1);
  } else if constexpr (M == LinearLight) {
    return clamp01(b + 2 * s - 1);
  } else if constexpr (M == PinLight) {
    if (s <= 0.5f) return min_of(b, 2 * s);
    return max_of(b, 2 * s - 1);
  } else if constexpr (M == HardMix) {
    // A vivid-light value with tolerances at the ends, then thresholded.
    float v;
    if (s <= 0.5f) {
      if (b >= 0.9999f)
        v = 1;
      else if (s <= 0)
        v = 0;
      else
        v = 1 - min_of((1 - b) / (2 * s), 1);
    } else {
      if (b <= 0.0001f)
        v = 0;
      else if (s >= 1)
        v = 1;
      else
        v = min_of(b / (2 * (1 - s)), 1);
    }
    return v >= 0.499999f ? 1.0f : 0.0f;
  } else if constexpr (M == Difference) {
    return std::fabs(b - s);
  } else if constexpr (M == Exclusion) {
    return b + s - 2 * b * s;
  } else if constexpr (M == Subtract) {
    return max_of(b - s, 0);
  } else if constexpr (M == Divide) {
    if (s <= 0) return b > 0 ? 1.0f : 0.0f;
    return min_of(b / s, ceiling);
  } else if constexpr (M == Reflect) {
    if (s >= 1) return 1;
    return min_of(b * b / (1 - s), 1);
  } else if constexpr (M == Glow) {
    if (b >= 1) return 1;
    return min_of(s * s / (1 - b), 1);
  } else if constexpr (M == Negation) {
    return 1 - std::fabs(1 - b - s);
  } else if constexpr (M == Xor) {
    return static_cast<float>(xor_code(b) ^ xor_code(s)) / 255.0f;
  } else if constexpr (M == PaintNetColorBurn) {
    if (s <= 0) return 0;
    return max_of(1 - (1 - b) / s, 0);
  } else if constexpr (M == PaintNetColorDodge) {
    if (s >= 1) return 1;
    return min_of(b / (1 - s), 1);
  } else {
    // PassThrough, Normal, Dissolve and the non-separable modes: the source.
    (void)b;
    (void)ceiling;
    return s;
  }
}

}  // namespace detail

// Sat(C) = max(R, G, B) - min(R, G, B).
inline float sat(const Rgb& c) {
  return detail::max_of(detail::max_of(c[0], c[1]), c[2]) - detail::min_of(detail::min_of(c[0], c[1]), c[2]);
}

// SetSat: the colour with saturation `sat` and the channel order of `c` (maximum `sat`, minimum 0).
// G and R are ranked first, G above R on a tie; B then ranks above any candidate it equals.
//
// Written as selects over values computed unconditionally, giving the same floats as the ranked
// assignment, so that pixel loops run it without data-dependent branches.
inline Rgb set_sat(const Rgb& c, float sat) {
  using color::detail::select;
  const float r = c[0], g = c[1], b = c[2];
  const bool g_high = g >= r;
  const float hi = select(g_high, g, r), lo = select(g_high, r, g);
  const bool b_max = b >= hi;  // B maximum, high candidate middle, low candidate minimum
  const bool b_mid = b >= lo;  // when B is not the maximum: high candidate maximum, B middle, low minimum
  // Otherwise: high candidate maximum, low candidate middle, B minimum.
  const float vmax = select(b_max, b, hi);
  const float vmin = select(b_max, lo, select(b_mid, lo, b));
  const float vmid = select(b_max, hi, select(b_mid, b, lo));
  const bool spread = vmax > vmin;
  const float q = sat * (vmid - vmin) / (vmax - vmin);
  const float mid = select(spread, q, 0.0f);
  const float top = select(spread, sat, 0.0f);
  const float hi_out = select(b_max, mid, top);
  const float lo_out = select(b_max, 0.0f, select(b_mid, 0.0f, mid));
  const float b_out = select(b_max, top, select(b_mid, mid, 0.0f));
  return Rgb{select(g_high, lo_out, hi_out), select(g_high, hi_out, lo_out), b_out};
}

// The colour shifted to luminosity `l`, then brought back into 0..limit along the line to its grey so
// that the luminosity stays. Branch-free for the same reason as set_sat.
inline Rgb set_lum_within(const Rgb& c, float l, float limit) {
  using color::detail::select;
  const float d = l - lum(c);
  Rgb o{c[0] + d, c[1] + d, c[2] + d};
  const float L = lum(o);
  const float n = detail::min_of(detail::min_of(o[0], o[1]), o[2]);
  const float x = detail::max_of(detail::max_of(o[0], o[1]), o[2]);
  // Below 0: scale toward the grey L so the minimum lands on 0, or collapse to L when that cannot work.
  for (float& v : o) {
    const float scaled = L + (v - L) * L / (L - n);
    v = select(n < 0, select(L <= 0, L, select(L - n <= 0, L, scaled)), v);
  }
  // Above the limit (x taken before lifting): scale so the maximum lands on the limit.
  for (float& v : o) {
    const float scaled = L + (v - L) * (limit - L) / (x - L);
    v = select(x > limit, select(L >= limit, L, select(x - L <= 0, L, scaled)), v);
  }
  return o;
}

// The mode as a compile-time constant: with_mode(m, fn) calls fn(ModeTag<M>{}) for the M equal to m, so
// a caller blending a row switches once and runs a loop specialised for the mode.
template <BlendMode M>
using ModeTag = std::integral_constant<BlendMode, M>;

template <class Fn>
inline decltype(auto) with_mode(BlendMode m, Fn&& fn) {
  using enum BlendMode;
  switch (m) {
    case PassThrough: return fn(ModeTag<PassThrough>{});
    case Normal: return fn(ModeTag<Normal>{});
    case Dissolve: return fn(ModeTag<Dissolve>{});
    case Darken: return fn(ModeTag<Darken>{});
    case Multiply: return fn(ModeTag<Multiply>{});
    case ColorBurn: return fn(ModeTag<ColorBurn>{});
    case LinearBurn: return fn(ModeTag<LinearBurn>{});
    case DarkerColor: return fn(ModeTag<DarkerColor>{});
    case Lighten: return fn(ModeTag<Lighten>{});
    case Screen: return fn(ModeTag<Screen>{});
    case ColorDodge: return fn(ModeTag<ColorDodge>{});
    case LinearDodge: return fn(ModeTag<LinearDodge>{});
    case LighterColor: return fn(ModeTag<LighterColor>{});
    case Overlay: return fn(ModeTag<Overlay>{});
    case SoftLight: return fn(ModeTag<SoftLight>{});
    case HardLight: return fn(ModeTag<HardLight>{});
    case VividLight: return fn(ModeTag<VividLight>{});
    case LinearLight: return fn(ModeTag<LinearLight>{});
    case PinLight: return fn(ModeTag<PinLight>{});
    case HardMix: return fn(ModeTag<HardMix>{});
    case Difference: return fn(ModeTag<Difference>{});
    case Exclusion: return fn(ModeTag<Exclusion>{});
    case Subtract: return fn(ModeTag<Subtract>{});
    case Divide: return fn(ModeTag<Divide>{});
    case Hue: return fn(ModeTag<Hue>{});
    case Saturation: return fn(ModeTag<Saturation>{});
    case Color: return fn(ModeTag<Color>{});
    case Luminosity: return fn(ModeTag<Luminosity>{});
    case Reflect: return fn(ModeTag<Reflect>{});
    case Glow: return fn(ModeTag<Glow>{});
    case Negation: return fn(ModeTag<Negation>{});
    case Xor: return fn(ModeTag<Xor>{});
    case PaintNetColorBurn: return fn(ModeTag<PaintNetColorBurn>{});
    case PaintNetColorDodge: return fn(ModeTag<PaintNetColorDodge>{});
  }
  // A byte outside the enumeration: treated as Normal rather than read past the switch.
  return fn(ModeTag<Normal>{});
}

// The separable formula for one channel of backdrop b and source s. `ceiling` bounds the results of
// LinearDodge and Divide only; the non-separable modes (and Normal, Dissolve, PassThrough) give s.
template <BlendMode M>
inline float channel(float b, float s, float ceiling) {
  return detail::channel_of<M>(b, s, ceiling);
}
inline float channel(BlendMode m, float b, float s, float ceiling) {
  return with_mode(m, [&](auto tag) { return detail::channel_of<decltype(tag)::value>(b, s, ceiling); });
}

// Blends whole colours. `limit` is the upper bound to which a non-separable result is brought back:
// 1 for colours in 0..1, OPEN_LIMIT to leave the upper end open. Separable modes blend each channel
// with ceiling 1 whatever the limit.
template <BlendMode M>
inline Rgb blend_rgb_within(const Rgb& cb, const Rgb& cs, float limit) {
  using enum BlendMode;
  if constexpr (M == DarkerColor) {
    return lum(cs) < lum(cb) ? cs : cb;
  } else if constexpr (M == LighterColor) {
    return lum(cs) > lum(cb) ? cs : cb;
  } else if constexpr (M == Hue) {
    return set_lum_within(set_sat(cs, sat(cb)), lum(cb), limit);
  } else if constexpr (M == Saturation) {
    return set_lum_within(set_sat(cb, sat(cs)), lum(cb), limit);
  } else if constexpr (M == Color) {
    return set_lum_within(cs, lum(cb), limit);
  } else if constexpr (M == Luminosity) {
    return set_lum_within(cb, lum(cs), limit);
  } else {
    (void)limit;
    return {detail::channel_of<M>(cb[0], cs[0], 1.0f), detail::channel_of<M>(cb[1], cs[1], 1.0f),
            detail::channel_of<M>(cb[2], cs[2], 1.0f)};
  }
}
inline Rgb blend_rgb_within(BlendMode m, const Rgb& cb, const Rgb& cs, float limit) {
  return with_mode(m, [&](auto tag) { return blend_rgb_within<decltype(tag)::value>(cb, cs, limit); });
}

// Row blending, the mode switched once per row. Pixels are RGBA; the colour of each output pixel is
// blend_rgb_within of the backdrop's and the source's colours, and its alpha is the source's alpha
// (compositing by alpha is the caller's). `out` may be the backdrop or the source buffer itself. The
// three buffers hold the same number of whole pixels.
//
// 8-bit samples are decoded as code / 255 and encoded as write_sample encodes them, so the result is
// exactly that of decoding, blend_rgb_within with limit 1 and encoding each pixel.
void blend_row(BlendMode m, std::span<const std::uint8_t> backdrop, std::span<const std::uint8_t> source,
               std::span<std::uint8_t> out);
void blend_row(BlendMode m, std::span<const float> backdrop, std::span<const float> source, std::span<float> out,
               float limit);

}  // namespace color::blend

namespace base::json {

template <>
struct Form<color::blend::BlendMode> : EnumForm<color::blend::BlendMode> {
  static constexpr auto names = color::blend::blend_mode_names;
  static constexpr bool index_in_buffered = true;
};

}  // namespace base::json
