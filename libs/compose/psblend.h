// How one pixel of a layer is laid over the pixels beneath it: the union of alphas, the 34 blend modes,
// opacity and fill opacity, the blending gamma of text layers, Lab mixing for Normal in Lab documents and
// unbounded blending in float documents.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "color/blend.h"

namespace compose::psblend {

using BlendMode = color::blend::BlendMode;
using Px = std::array<float, 4>;
using Rgb = std::array<float, 3>;

// Per-thread colour state of the render running on this thread. Both are false until a render sets them;
// whoever sets them puts the previous values back (see compose::ThreadState).
inline thread_local bool HDR = false;      // 32-bit float document: upper limits of the modes open
inline thread_local bool LAB_MIX = false;  // Lab document: Normal mixes in L*a*b*

// The text blending gamma, written by the engine: the bits of a float, 1.45 until set.
extern std::atomic<std::uint32_t> TEXT_GAMMA_SETTING;
// Stores the gamma clamped to 1.0..2.2; a non-finite value stores 1.45.
void set_text_gamma(float gamma);
float text_gamma();

// The modes where fill opacity acts apart from opacity: ColorBurn, LinearBurn, ColorDodge, LinearDodge,
// VividLight, LinearLight, HardMix, Difference.
constexpr bool fill_sensitive(BlendMode m) {
  auto i = static_cast<unsigned>(m);
  return i <= 20 && ((0x1B0C60u >> i) & 1u) != 0;
}

Rgb blend_rgb(BlendMode mode, const Rgb& cb, const Rgb& cs);
Rgb blend_rgb_fill(BlendMode mode, const Rgb& cb, const Rgb& cs, float fill);

Px composite(BlendMode mode, const Px& backdrop, const Px& source, float opacity);
Px composite_gamma(BlendMode mode, const Px& backdrop, const Px& source, float opacity, float gamma);
Px composite_fill(BlendMode mode, const Px& backdrop, const Px& source, float opacity, float fill, float gamma);

// The Dissolve noise of a document position: 0 <= t < 1.
float dissolve_noise(std::int32_t x, std::int32_t y);

}  // namespace compose::psblend
