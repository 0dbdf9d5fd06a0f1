// Stroke outlines: flattened subpaths become small closed polygons, all of positive orientation, whose
// union under the non-zero rule is the stroked area: one ring per run of smoothly continued edges, one
// polygon per corner, cap and dot. Dashing cuts each polyline into pieces first, under a step budget.
#pragma once

#include <span>
#include <vector>

#include "doc/vector.h"
#include "geom/geom.h"
#include "vector/flatten.h"
#include "vector/raster.h"

namespace vector::stroke {

// A stroke's geometry, every length in document pixels.
struct StrokeStyle {
  std::vector<double> dashes;  // on, off, on, off ...; empty for a solid stroke
  double width = 0;            // full width; the outline lies within half of it on each side
  double miter_limit = 4;      // largest miter length over half the width that is still mitered
  double dash_offset = 0;      // distance into the pattern at which each polyline starts
  doc::vector::LineCap cap = doc::vector::LineCap::Butt;
  doc::vector::LineJoin join = doc::vector::LineJoin::Miter;
};

// Polygons of positive signed area (the shoelace sum over x_i y_i+1 - x_i+1 y_i is positive).
using Outline = std::vector<raster::Ring>;

// Dash pieces a single polyline may take at most; one more abandons it.
inline constexpr std::size_t MAX_DASH_STEPS = 100000;
inline constexpr std::size_t MAX_DASH_ENTRIES = 32;

// The outline of all polylines. Empty when the width is not finite and positive or the miter limit is
// below 1 or not finite; polylines with a coordinate that is not finite are skipped.
Outline stroke_polygons(std::span<const flatten::Polyline> polylines, const StrokeStyle& style, double tolerance);

// The dash pieces of one polyline, all open unless a closed polyline's single dash covers it whole. A bad
// pattern or offset, more than MAX_DASH_STEPS steps, or a step lost to rounding give no pieces at all.
std::vector<flatten::Polyline> dash_polyline(const flatten::Polyline& polyline, std::span<const double> pattern,
                                             double offset);

// Appends the polygons of one polyline (runs, joins, caps, or a dot) to `outline`.
void stroke_one(const flatten::Polyline& polyline, const StrokeStyle& style, Outline& outline, double tolerance);

// Appends the polygon oriented positively, unless its area is below 1e-12.
void emit(Outline& outline, raster::Ring polygon);

// A regular polygon with the circle's area, 8 to 629 vertices depending on the tolerance.
raster::Ring circle(geom::Point centre, double radius, double tolerance);

// Appends the cap at end point `p`, whose outward unit direction is `d`.
void cap_piece(doc::vector::LineCap cap, Outline& outline, geom::Point p, geom::Point d, double half_width,
               double tolerance);

}  // namespace vector::stroke
