// Conversions of single colours between sRGB, CIE Lab (D50) and CMYK, and of colour values between
// colour modes. CMYK goes through ICC transforms: the calling thread's current CMYK space when one is
// set, else the process-wide transforms between the built-in coated CMYK and sRGB profiles, and plain
// formulas only when those cannot be built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "cms/transform.h"
#include "color/color.h"

namespace color::convert {

// The ICC bytes of a document profile, shared and never written (null for none).
using ProfileBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The pair of transforms between one document CMYK profile and sRGB. Immutable; always held through
// a shared pointer and read by many threads at once.
struct CmykSpace {
  cms::transform::Transform to_srgb;    // document profile -> built-in sRGB, 4 inputs to 3 outputs
  cms::transform::Transform from_srgb;  // built-in sRGB -> document profile, 3 inputs to 4 outputs
  std::uint64_t profile_hash = 0;       // content hash of the document profile

  // The space of a profile buffer, cached process-wide by the buffer's identity (not its bytes) for as
  // long as the buffer lives. None without a profile and for every profile the defaults serve: one
  // that does not parse, is not CMYK, equals the built-in coated CMYK profile, or whose transforms
  // cannot be built. Never fails; a none is cached like a space.
  static std::shared_ptr<const CmykSpace> for_profile(const ProfileBytes& profile);
};

// The current CMYK space of the calling thread; none (the defaults apply) until set. Change it only
// through `Restore` or `with_cmyk_space`. Pool workers do not see the value of the thread that
// spawned their work, so work that converts CMYK on workers sets it inside each task.
inline thread_local std::shared_ptr<const CmykSpace> ACTIVE_CMYK;

// Installs a space (or clears the slot, for none) on the calling thread for the guard's lifetime and
// puts the previous content back when the guard ends, also while an exception unwinds.
class [[nodiscard]] Restore {
 public:
  explicit Restore(std::shared_ptr<const CmykSpace> space) noexcept
      : previous_(std::exchange(ACTIVE_CMYK, std::move(space))) {}
  ~Restore() { ACTIVE_CMYK = std::move(previous_); }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  std::shared_ptr<const CmykSpace> previous_;
};

// Runs f on the calling thread with `space` as its current CMYK space (none: the defaults) and
// answers f's result; the previous space is back afterwards, however f ends.
template <class F>
decltype(auto) with_cmyk_space(std::shared_ptr<const CmykSpace> space, F&& f) {
  if (!space && !ACTIVE_CMYK) return std::invoke(std::forward<F>(f));
  Restore guard(std::move(space));
  return std::invoke(std::forward<F>(f));
}

// The process-wide default transforms (built-in coated CMYK <-> built-in sRGB), built on first use
// and kept for the process; none when the build failed, which is not tried again.
const std::optional<cms::transform::Transform>& cmyk_to_srgb_transform();
const std::optional<cms::transform::Transform>& srgb_to_cmyk_transform();

// CMYK ink amounts (0..1, not clamped) to sRGB.
std::array<float, 3> cmyk_to_rgb(float c, float m, float y, float k);
// sRGB to CMYK ink amounts; the transforms see the input clamped to 0..1.
std::array<float, 4> rgb_to_cmyk(float r, float g, float b);

// The plain formulas behind the transforms, used when no transform can be built.
std::array<float, 3> cmyk_to_rgb_formula(float c, float m, float y, float k);
std::array<float, 4> rgb_to_cmyk_formula(float r, float g, float b);

// sRGB (not clamped) to Lab relative to D50: L 0..100, a and b about -128..127. Single precision.
std::array<float, 3> srgb_to_lab(float r, float g, float b);
// Lab (D50) to sRGB; the linear values are clamped to 0..1 before encoding.
std::array<float, 3> lab_to_srgb(float l, float a, float b);

// The RGB of a mode's colour channels `c` (at least the mode's channel count) into rgb[0..2]: the
// RGB-like modes copy, CMYK and Lab (stored normalised to 0..1) convert, the one-channel modes repeat
// their value. The rule behind Color::to_rgb and every pixel read as RGB.
inline void mode_to_rgb(ColorMode mode, const float* c, float* rgb) {
  switch (mode) {
    case ColorMode::Indexed:
    case ColorMode::Rgb:
    case ColorMode::Multichannel:
      rgb[0] = c[0], rgb[1] = c[1], rgb[2] = c[2];
      return;
    case ColorMode::Lab: {
      const auto v = lab_to_srgb(c[0] * 100.0f, c[1] * 255.0f - 128.0f, c[2] * 255.0f - 128.0f);
      rgb[0] = v[0], rgb[1] = v[1], rgb[2] = v[2];
      return;
    }
    case ColorMode::Cmyk: {
      const auto v = cmyk_to_rgb(c[0], c[1], c[2], c[3]);
      rgb[0] = v[0], rgb[1] = v[1], rgb[2] = v[2];
      return;
    }
    case ColorMode::Bitmap:
    case ColorMode::Grayscale:
    case ColorMode::Duotone:
      break;
  }
  rgb[0] = rgb[1] = rgb[2] = c[0];
}

// The mode's colour channels of an RGB colour into `out`; answers how many it wrote (the RGB-like modes
// write three, in RGB order). The rule behind Color::in_mode and every pixel written from RGB.
inline std::size_t rgb_to_mode(ColorMode mode, float r, float g, float b, float* out) {
  switch (mode) {
    case ColorMode::Indexed:
    case ColorMode::Rgb:
    case ColorMode::Multichannel:
      out[0] = r, out[1] = g, out[2] = b;
      return 3;
    case ColorMode::Lab: {
      const auto lab = srgb_to_lab(r, g, b);
      out[0] = lab[0] / 100.0f, out[1] = (lab[1] + 128.0f) / 255.0f, out[2] = (lab[2] + 128.0f) / 255.0f;
      return 3;
    }
    case ColorMode::Cmyk: {
      const auto v = rgb_to_cmyk(r, g, b);
      out[0] = v[0], out[1] = v[1], out[2] = v[2], out[3] = v[3];
      return 4;
    }
    case ColorMode::Bitmap:
    case ColorMode::Grayscale:
    case ColorMode::Duotone:
      break;
  }
  out[0] = (0.299f * r + 0.587f * g) + 0.114f * b;
  return 1;
}

// The colour as four 8-bit channels r | g << 8 | b << 16 | alpha << 24 (red first in memory on a
// little-endian machine), each clamped to 0..1 and rounded half up, NaN giving 0.
std::uint32_t to_rgba8(const Color& c);

}  // namespace color::convert
