// Profiles built in code for the transform tests and benchmarks: matrix/TRC RGB spaces and a CMYK
// press profile whose lookup tables sample a simple ink model, plus the CIEDE2000 colour difference.
#pragma once

#include <lcms2.h>

#include <cmath>
#include <numbers>

#include "cms/math.h"
#include "cms/profile.h"

namespace cms_test {

using cms::curve::Curve;
using cms::pipeline::Stage;
using cms::profile::Profile;

inline Curve srgb_curve() {
  return Curve(Curve::Parametric{3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045, 0, 0}});
}

inline constexpr cms::math::Vec3 kD65{0.9504559270516716, 1.0, 1.0890577507598784};

// A version 4 display profile from primaries, white and one tone curve, adapted to D50 with Bradford.
inline Profile rgb_profile(const char* desc, cms::math::Xy r, cms::math::Xy g, cms::math::Xy b, cms::math::Vec3 white,
                           Curve trc) {
  Profile p;
  auto m = *cms::math::rgb_to_xyz_matrix(r, g, b, white);
  if (std::abs(white[0] - 0.9642) > 0.001 || std::abs(white[2] - 0.8249) > 0.001) {
    auto a = cms::math::bradford(white, cms::math::kD50);
    m = cms::math::mul(a, m);
    p.chad = a;
  }
  p.colorant_matrix = m;
  p.trc = std::array<Curve, 3>{trc, trc, trc};
  p.description = desc;
  p.white_point = cms::math::kD50;
  return std::move(p).with_encoded_bytes();
}

inline Profile srgb() { return rgb_profile("sRGB", {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, kD65, srgb_curve()); }
inline Profile ridaz_like() {
  return rgb_profile("Wide RGB", {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, kD65, Curve(Curve::Gamma{2.19921875}));
}
inline Profile prophoto_like() {
  return rgb_profile("ROMM RGB", {0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}, cms::math::kD50,
                     Curve(Curve::Gamma{1.8}));
}

// sRGB-encoded values to D50 XYZ through the sRGB profile's matrix.
inline cms::math::Vec3 srgb_to_xyz(double r, double g, double b) {
  static const Profile s = srgb();
  auto lin = [](double v) { return cms::curve::para(3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045, 0, 0}, v); };
  return cms::math::mul(*s.colorant_matrix, cms::math::Vec3{lin(r), lin(g), lin(b)});
}

inline cms::math::Vec3 xyz_to_lab(cms::math::Vec3 xyz) {
  auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  double fx = f(xyz[0] / 0.9642), fy = f(xyz[1]), fz = f(xyz[2] / 0.8249);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}
inline cms::math::Vec3 lab_to_xyz(cms::math::Vec3 lab) {
  double fy = (lab[0] + 16) / 116, fx = fy + lab[1] / 500, fz = fy - lab[2] / 200;
  auto g = [](double t) { return t * t * t > 216.0 / 24389 ? t * t * t : (116 * t - 16) / (24389.0 / 27); };
  return {0.9642 * g(fx), g(fy), 0.8249 * g(fz)};
}

// A press profile over a naive ink model (CMY as the complement of sRGB, a grey component of black),
// with lut16 tables: CMYK to Lab on 9 points per ink, Lab to CMYK on 17 points per axis.
inline Profile cmyk_profile() {
  auto clamp = [](double v) { return v < 0 ? 0.0 : (v > 1 ? 1.0 : v); };
  auto forward = [&](double c, double m, double y, double k) {
    // Full ink leaves a little light: the press black is not the ideal one.
    auto ink = [](double v, double k) { return 0.06 + 0.94 * (1 - v) * (1 - k); };
    return xyz_to_lab(srgb_to_xyz(ink(c, k), ink(m, k), ink(y, k)));
  };
  static const Profile s = srgb();
  auto inv = *cms::math::inverse(*s.colorant_matrix);
  auto enc = [](double v) {
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  };
  std::vector<float> a2b, b2a;
  const int na = 9, nb = 17;
  for (int c = 0; c < na; ++c)
    for (int m = 0; m < na; ++m)
      for (int y = 0; y < na; ++y)
        for (int k = 0; k < na; ++k) {
          auto lab = forward(c / double(na - 1), m / double(na - 1), y / double(na - 1), k / double(na - 1));
          a2b.push_back(static_cast<float>(clamp(lab[0] / 100.390625)));
          a2b.push_back(static_cast<float>(clamp((lab[1] + 128) / 255.99609375)));
          a2b.push_back(static_cast<float>(clamp((lab[2] + 128) / 255.99609375)));
        }
  for (int l = 0; l < nb; ++l)
    for (int a = 0; a < nb; ++a)
      for (int b = 0; b < nb; ++b) {
        cms::math::Vec3 lab{l / double(nb - 1) * 100.390625, a / double(nb - 1) * 255.99609375 - 128,
                            b / double(nb - 1) * 255.99609375 - 128};
        auto rgb = cms::math::mul(inv, lab_to_xyz(lab));
        double R = clamp(enc(clamp(rgb[0]))), G = clamp(enc(clamp(rgb[1]))), B = clamp(enc(clamp(rgb[2])));
        double C = clamp((1 - R) / 0.94), M = clamp((1 - G) / 0.94), Y = clamp((1 - B) / 0.94);
        double K = std::min({C, M, Y}) * 0.7;
        auto sep = [&](double v) { return K >= 1 ? 0.0 : clamp((v - K) / (1 - K)); };
        for (double v : {sep(C), sep(M), sep(Y), K}) b2a.push_back(static_cast<float>(v));
      }
  auto wrap = [](std::size_t in, std::size_t out, std::size_t g, std::vector<float> values) {
    std::vector<Curve> ci(in, Curve(Curve::Table{{0.0f, 1.0f}})), co(out, Curve(Curve::Table{{0.0f, 1.0f}}));
    return cms::profile::Lut{{Stage::Curves{ci}, cms::clut::Clut::new_(std::vector<std::size_t>(in, g), out, values),
                              Stage::Curves{co}},
                             in,
                             out,
                             cms::profile::LutKind::Lut16};
  };
  Profile p;
  p.class_ = cms::profile::ProfileClass::Output;
  p.color_space = cms::profile::ColorSpace::Cmyk;
  p.pcs = cms::profile::Pcs::Lab;
  p.description = "Naive CMYK";
  auto w = srgb_to_xyz(1, 1, 1);
  p.white_point = w;
  auto A = wrap(4, 3, na, a2b), B = wrap(3, 4, nb, b2a);
  p.a2b = {A, A, A};
  p.b2a = {B, B, B};
  return std::move(p).with_encoded_bytes();
}

// CIEDE2000 colour difference of two Lab colours, as LittleCMS computes it: the yardstick stays
// independent of the engine under test.
inline double de2000(cms::math::Vec3 a, cms::math::Vec3 b) {
  cmsCIELab la{a[0], a[1], a[2]}, lb{b[0], b[1], b[2]};
  return cmsCIE2000DeltaE(&la, &lb, 1, 1, 1);
}

}  // namespace cms_test
