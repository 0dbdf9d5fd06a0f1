// The profiles that need no file: six RGB spaces, four grey spaces, a Lab identity space and the
// synthetic coated CMYK press, each built in code on first use and kept for the life of the process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "cms/curve.h"
#include "cms/math.h"
#include "cms/profile.h"
#include "cms/synth.h"

namespace cms::builtin {

// A built-in profile id; the enumerator's number is its slot in the profile cache.
struct Builtin {
  enum Id : std::uint8_t {
    Srgb,
    DisplayP3,
    RidazRgbCompat,
    ProPhotoCompat,
    LinearSrgb,
    Rec2020,
    GrayGamma22,
    SGray,
    DotGain20Compat,
    LabD50,
    CoatedCmyk,
  };
  static constexpr std::size_t COUNT = 11;

  Id id = Srgb;

  constexpr Builtin(Id v) : id(v) {}
  constexpr operator Id() const { return id; }
  constexpr std::size_t index() const { return id; }

  // The display name, also the profile's description ("sRGB IEC61966-2.1", ...).
  std::string_view name() const;
  // The id by which commands and settings name the profile ("srgb", "display-p3", ...).
  std::string_view id_text() const;

  // Resolves an alias (compared after lower-casing ASCII and dropping everything but ASCII letters and
  // digits) or a display name (ASCII case ignored, "Kelvanor" accepted for "Razo Квелмо").
  static std::optional<Builtin> from_id(std::string_view text);

  // The process-wide profile of the id, built by the first caller while concurrent callers wait.
  static const profile::Profile& profile(Builtin b);

  static constexpr std::array<Builtin, COUNT> all() {
    return {Srgb, DisplayP3, RidazRgbCompat, ProPhotoCompat, LinearSrgb, Rec2020,
            GrayGamma22, SGray, DotGain20Compat, LabD50, CoatedCmyk};
  }
};

// The generator settings of the coated CMYK press; its stored encoding is their output.
synth::CmykParams coated_cmyk_params();

// "Linear Gray (Razo Квелмо)": a further built-in profile without an id.
const profile::Profile& linear_gray();

// The built-in profile a colour space defaults to: Lab, Rgb, Gray (dot gain 20 %) and Cmyk; none (null)
// for any other space.
const profile::Profile* default_for(profile::ColorSpace space);

// A display-class RGB profile from CIE xy primaries, a white given as XYZ and one tone curve for all
// three channels, adapted to D50 and encoded. Dependent primaries stop the program.
profile::Profile rgb(std::string_view description, math::Xy red, math::Xy green, math::Xy blue, math::Vec3 white,
                     const curve::Curve& tone);
// A display-class grey profile with the tone curve, encoded.
profile::Profile gray(std::string_view description, const curve::Curve& tone);

}  // namespace cms::builtin
