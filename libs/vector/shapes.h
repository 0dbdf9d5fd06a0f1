// Outlines of live shapes: rectangles with per-corner radii, ellipses, regular polygons and stars, and
// lines of a given weight. Every outline is one closed subpath with its knots clockwise on screen, in a
// non-inverted path with the non-zero rule.
#pragma once

#include <array>
#include <cstdint>

#include "doc/vector.h"
#include "geom/geom.h"

namespace vector::shapes {

// 4/3 (sqrt 2 - 1): the handle length, over the radius, of a cubic quarter circle.
inline constexpr double KAPPA = 0.5522847498307935;

// The outline of a live shape, by its kind.
doc::vector::Path live_path(const doc::vector::LiveShape& shape);

// A rectangle with the corner radii top-left, top-right, bottom-right, bottom-left. The box is
// normalised first; radii below 0 count as 0 and are scaled down together until no side is overfull.
doc::vector::Path rounded_rect(const std::array<double, 4>& radii, double x, double y, double w, double h);

// Four corners starting at (x, y).
doc::vector::Path rect(double x, double y, double w, double h);

// Four smooth knots at the top, right, bottom and left of the box, as given (a negative size mirrors).
doc::vector::Path ellipse(double x, double y, double w, double h);

// A polygon of 3 to 100 corners inscribed in the box, starting at the top centre; a star with twice the
// corners when 0 < star_ratio < 1, its inner corners at that fraction of the radii.
doc::vector::Path polygon(std::uint32_t sides, double x, double y, double w, double h, double star_ratio);

// A rectangle of the line's weight around the segment, with flat ends.
doc::vector::Path line(geom::Point from, geom::Point to, double weight);

}  // namespace vector::shapes
