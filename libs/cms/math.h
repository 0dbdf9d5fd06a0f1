// Small 3 x 3 matrix helpers of the colour engine, in 64-bit floats, row-major.
#pragma once

#include <array>
#include <optional>

namespace cms::math {

using Mat3 = std::array<double, 9>;
using Vec3 = std::array<double, 3>;
using Xy = std::array<double, 2>;

inline constexpr Vec3 kD50{0.9642, 1.0, 0.8249};
inline constexpr Mat3 kIdentity3{1, 0, 0, 0, 1, 0, 0, 0, 1};

// The matrix from linear RGB to XYZ for primaries given as CIE xy and a white given as XYZ; none when
// the primaries are dependent (determinant not finite or below 1e-12 in magnitude).
std::optional<Mat3> rgb_to_xyz_matrix(Xy red, Xy green, Xy blue, Vec3 white);
// Bradford adaptation from XYZ seen under `src_white` to XYZ under `dst_white`.
Mat3 bradford(Vec3 src_white, Vec3 dst_white);

Mat3 mul(const Mat3& a, const Mat3& b);
Vec3 mul(const Mat3& m, const Vec3& v);
double det(const Mat3& m);
// Adjugate divided by the determinant; none when the determinant is not finite or below 1e-12.
std::optional<Mat3> inverse(const Mat3& m);

}  // namespace cms::math
