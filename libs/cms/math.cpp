#include "cms/math.h"

#include <cmath>

namespace cms::math {

std::optional<Mat3> rgb_to_xyz_matrix(Xy red, Xy green, Xy blue, Vec3 white) {
  auto to_xyz = [](Xy p) { return Vec3{p[0] / p[1], 1.0, (1.0 - p[0] - p[1]) / p[1]}; };
  Vec3 r = to_xyz(red), g = to_xyz(green), b = to_xyz(blue);
  double Xr = r[0], Xg = g[0], Xb = b[0], Zr = r[2], Zg = g[2], Zb = b[2];
  double d = Xb * (Zg - Zr) + (Zb - Zg) * Xr - Xg * (Zb - Zr);
  if (!std::isfinite(d) || std::abs(d) < 1e-12) return std::nullopt;
  // Cramer's rule on [[Xr, Xg, Xb], [1, 1, 1], [Zr, Zg, Zb]] S = white.
  double Wx = white[0], Wy = white[1], Wz = white[2];
  auto det3 = [](double a, double b, double c, double d, double e, double f, double g, double h, double i) {
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  };
  double Sr = det3(Wx, Xg, Xb, Wy, 1, 1, Wz, Zg, Zb) / d;
  double Sg = det3(Xr, Wx, Xb, 1, Wy, 1, Zr, Wz, Zb) / d;
  double Sb = det3(Xr, Xg, Wx, 1, 1, Wy, Zr, Zg, Wz) / d;
  return Mat3{Xr * Sr, Xg * Sg, Xb * Sb, Sr, Sg, Sb, Zr * Sr, Zg * Sg, Zb * Sb};
}

Mat3 bradford(Vec3 src, Vec3 dst) {
  static constexpr Mat3 M{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
  static constexpr Mat3 Minv{0.9869929054667123,    -0.14705425642099013, 0.15996265166373125,
                             0.43230526972339456,   0.5183602715367776,   0.0492912282128556,
                             -0.008528664575177328, 0.04004282165408487,  0.9684866957875502};
  Vec3 s = mul(M, src), d = mul(M, dst);
  Mat3 D{d[0] / s[0], 0, 0, 0, d[1] / s[1], 0, 0, 0, d[2] / s[2]};
  return mul(Minv, mul(D, M));
}

Mat3 mul(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double acc = 0;
      for (int k = 0; k < 3; ++k) acc += a[i * 3 + k] * b[k * 3 + j];
      r[i * 3 + j] = acc;
    }
  return r;
}

Vec3 mul(const Mat3& m, const Vec3& v) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i * 3] * v[0] + m[i * 3 + 1] * v[1] + m[i * 3 + 2] * v[2];
  return r;
}

double det(const Mat3& m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

std::optional<Mat3> inverse(const Mat3& m) {
  double d = det(m);
  if (!std::isfinite(d) || std::abs(d) < 1e-12) return std::nullopt;
  Mat3 adj{m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
           m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
           m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
  for (auto& v : adj) v /= d;
  return adj;
}

}  // namespace cms::math
