#include "geom/geom.h"

#include <cmath>

namespace geom {

std::uint64_t Rect::tile_count() const {
  if (is_empty()) return 0;
  std::int64_t tx = ((x1 - 1) >> TILE_SHIFT) - (x0 >> TILE_SHIFT) + 1;
  std::int64_t ty = ((y1 - 1) >> TILE_SHIFT) - (y0 >> TILE_SHIFT) + 1;
  return static_cast<std::uint64_t>(tx * ty);
}

std::vector<TileCoord> Rect::tiles() const {
  std::vector<TileCoord> out;
  if (is_empty()) return out;
  out.reserve(tile_count());
  std::int32_t tx0 = x0 >> TILE_SHIFT, tx1 = (x1 - 1) >> TILE_SHIFT;
  std::int32_t ty0 = y0 >> TILE_SHIFT, ty1 = (y1 - 1) >> TILE_SHIFT;
  for (std::int32_t ty = ty0; ty <= ty1; ++ty)
    for (std::int32_t tx = tx0; tx <= tx1; ++tx) out.push_back(TileCoord{tx, ty});
  return out;
}

Affine Affine::mul(const Affine& a, const Affine& b) {
  const auto& p = a.m;
  const auto& q = b.m;
  return Affine{{p[0] * q[0] + p[2] * q[1], p[1] * q[0] + p[3] * q[1], p[0] * q[2] + p[2] * q[3],
                 p[1] * q[2] + p[3] * q[3], p[0] * q[4] + p[2] * q[5] + p[4], p[1] * q[4] + p[3] * q[5] + p[5]}};
}

std::optional<Affine> Affine::inverse() const {
  double det = m[0] * m[3] - m[1] * m[2];
  // A NaN determinant has no inverse either: `!(|det| >= eps)` catches it where `|det| < eps` would not.
  if (!(std::fabs(det) >= 1e-12)) return std::nullopt;
  double d = 1.0 / det;
  return Affine{{m[3] * d, -m[1] * d, -m[2] * d, m[0] * d, (m[2] * m[5] - m[3] * m[4]) * d,
                 (m[1] * m[4] - m[0] * m[5]) * d}};
}

std::string to_string(const Rect& r) { return base::json::debug(r); }
std::string to_string(const Point& p) { return base::json::debug(p); }

}  // namespace geom
