// Helpers shared by the mesh and the warp sources; not part of the library's interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geom/warp.h"

namespace geom::warp::detail {

// Knots 0, 1/n, ..., (n-1)/n, 1 (each a division, the last exactly 1).
std::vector<double> uniform_knots(std::uint32_t n);

// Whether each control point of `mesh`, up to the shorter of its list and the list that
// `BezierMesh::fit(map, mesh.us, mesh.vs)` would build, lies within `tolerance` (absolute, both
// coordinates) of the fitted point. Works patch by patch and never builds the fitted list, whose size
// comes from the knot counts alone.
bool close_to_fit(const BezierMesh& mesh, const BezierMesh::Map& map, double tolerance);

}  // namespace geom::warp::detail
