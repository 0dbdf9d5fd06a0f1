// Pixels and pointer traces back into Bézier paths: contours of a coverage mask by marching squares,
// corner detection along polylines, and least-squares cubic fitting with Newton-Raphson
// reparameterisation (Schneider's algorithm).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "doc/vector.h"
#include "geom/geom.h"

namespace vector::trace {

// A cubic piece: start, start handle, end handle, end.
using Piece = std::array<geom::Point, 4>;
// A closed loop of points, the first not repeated at the end.
using Contour = std::vector<geom::Point>;

// The closed subpaths around the mask's inside samples (value 0.5 or more), each fitted within
// max(tolerance / 2, 0.05) px, all in one component (the subpaths after the first join it) so that holes
// stay empty under the non-zero rule. `mask` holds the samples of `rect` row by row; samples it lacks,
// like everything outside the rectangle, read as `outside`.
doc::vector::Path trace_mask(std::span<const float> mask, const geom::Rect& rect, float outside, double tolerance);

// The boundaries between inside and outside samples, crossing each cell edge where the samples' linear
// interpolation crosses 0.5, the inside on their left on screen: outer boundaries run counter-clockwise,
// holes clockwise. Contours of fewer than 3 points are left out.
std::vector<Contour> contours(std::span<const float> mask, const geom::Rect& rect, float outside);

// Ascending indices of the points where the polyline turns by 60 degrees or more, measured between
// chords reaching `distance` along it on either side, keeping only the sharpest point of its window.
std::vector<std::size_t> corners(std::span<const geom::Point> points, bool closed, double distance);

// The point `distance` along the polyline from point `start`, or where the walk ends when it is shorter
// (a closed polyline wraps round once at most).
geom::Point walk(std::span<const geom::Point> points, std::size_t start, bool forward, bool closed,
                 double distance);

// One closed subpath through the contour, starting at its first corner (or its first point without
// corners); anchors at corners are not smooth.
doc::vector::Subpath fit_closed(std::span<const geom::Point> contour, double tolerance, double corner_distance);

// One subpath through a freehand trace; none when fewer than 2 usable points (3 when closed) remain.
// Points that are not finite or lie 1e9 or more from the origin are left out; long traces are thinned to
// about 4096 points.
std::optional<doc::vector::Subpath> fit_trace(std::span<const geom::Point> points, bool closed, double tolerance);

// Appends the pieces that fit the run (at least two points) within `error_limit`, a squared distance.
// t1 points from the run's start into the curve, t2 from its end back into it.
void fit_cubic(std::span<const geom::Point> run, geom::Point t1, geom::Point t2, double error_limit, int depth,
               std::vector<Piece>& out);

// The least-squares piece through the run with the given parameters and end tangents.
Piece generate(std::span<const geom::Point> run, std::span<const double> u, geom::Point t1, geom::Point t2);

// (index, squared distance) of the inner point farthest from the piece at its parameter.
std::pair<std::size_t, double> max_error(std::span<const geom::Point> run, const Piece& piece,
                                         std::span<const double> u);

}  // namespace vector::trace
