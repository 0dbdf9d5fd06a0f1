// The synthetic CMYK output profile: a physical ink model (Neugebauer primaries with dot gain and the
// Yule-Nielsen factor 2), its CMYK -> Lab table, its gamut boundary, and Lab -> CMYK tables found by
// inverting the model with grey-component replacement and a total-ink limit.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cms/clut.h"
#include "cms/math.h"
#include "cms/profile.h"

namespace cms::synth {

using math::Vec3;

// Text of the "cprt" tag of every built-in and synthetic profile.
inline constexpr std::string_view PUBLIC_DOMAIN_NOTICE =
    "Dedicated to the public domain under CC0-1.0 by its engine, kelvanor-cms.";

// The printing model: sixteen Neugebauer primaries (primary i has cyan when bit 0 of i is set, magenta
// bit 1, yellow bit 2, black bit 3), stored as square roots of their XYZ.
struct CmykModel {
  std::array<Vec3, 16> primaries{};
  std::array<double, 4> dot_gain{};  // C, M, Y, K at 50 % coverage
  Vec3 white{};                      // XYZ of the unprinted paper

  // The coated-paper model with the given mid-tone gains.
  static CmykModel coated(const std::array<double, 4>& dot_gain);

  Vec3 xyz(double c, double m, double y, double k) const;
  // CIE Lab relative to the paper white: paper is (100, 0, 0).
  Vec3 lab(double c, double m, double y, double k) const;
};

// Settings of the generator and of the separation.
struct CmykParams {
  std::string description;
  double total_ink = 3.0;  // largest C + M + Y + K (3.0 = 300 %)
  double gcr_start = 0.2;  // grey component below which no black is used
  double black_max = 0.95; // black at a full grey component
  double gcr_power = 1.1;  // exponent of the black curve
  std::array<double, 4> dot_gain{0.14, 0.14, 0.14, 0.17};
  std::size_t a2b_grid = 11;  // grid points per ink of the CMYK -> Lab table
  std::size_t b2a_grid = 21;  // grid points per axis of the Lab -> CMYK tables
};
using SeparationParams = CmykParams;

// The largest chroma the model prints per lightness and hue, used to compress colours into the gamut.
struct GamutBoundary {
  std::vector<double> max_chroma;     // lightness_bins x hue_bins, row-major by lightness
  std::size_t lightness_bins = 41;    // L 0..100 in steps of 2.5
  std::size_t hue_bins = 72;          // 5 degrees each
  double min_lightness = 100;         // the darkest L the sampled inks reach
};
using ChromaLimits = GamutBoundary;

struct CmySolution {
  double c = 0, m = 0, y = 0;
  double error = 0;  // Euclidean Lab distance of the answer from the target
};

struct Separation {
  double c = 0, m = 0, y = 0, k = 0;
  double error = 0;  // Euclidean Lab distance of the answer from the target
};

// The complete profile for the parameters (version 4.3, output class, CMYK to Lab), with its ICC bytes.
profile::Profile cmyk_profile(const CmykParams& params);

// A table wrapped as a lut16 lookup: two-point identity curves before and after it.
profile::Lut lut16(clut::Clut table);

// The model's gamut boundary sampled within the total-ink limit, dilated and smoothed.
GamutBoundary gamut_boundary(const CmykModel& model, double total_ink);

// The Lab -> CMYK table over the legacy 16-bit Lab grid of b2a_grid points per axis (b fastest); with a
// boundary colours are first compressed into the gamut. Rows run in parallel; the result does not
// depend on their scheduling.
clut::Clut b2a_table(const CmykModel& model, const CmykParams& params, const GamutBoundary* boundary);

// Row r of that table: b2a_grid nodes of C, M, Y, K in b order, each node warm-started from the one before.
std::vector<float> b2a_row(std::size_t r, std::size_t n, const CmykModel& model, const CmykParams& params,
                           const GamutBoundary* boundary);

// The Lab target of node i of row r (L index r / n, a index r mod n, b index i) in an n-point table:
// the grid position itself, or with a boundary, lightness mapped onto the printable range and chroma
// softly compressed to the boundary above 0.8 of it.
Vec3 b2a_target(std::size_t r, std::size_t i, std::size_t n, const GamutBoundary* boundary);

// One colour separated with grey-component replacement: C, M, Y first, black from their grey
// component, then C, M, Y again under that black and the remaining ink limit. `previous` (C, M, Y, K)
// is the warm start.
Separation separate(const CmykModel& model, const CmykParams& params, const Vec3& lab,
                    const std::optional<std::array<double, 4>>& previous);

// Damped least squares for the C, M, Y that reproduce `lab` under a fixed black, each ink in 0..1 and
// C + M + Y at most `limit`, trying the starts in order and keeping the best.
CmySolution solve_cmy(const CmykModel& model, const Vec3& lab, std::span<const Vec3> starts, double black,
                      double limit);

}  // namespace cms::synth
