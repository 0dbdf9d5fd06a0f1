// Flattening of Bézier paths into polylines, and the limits every stored or imported shape must meet so
// that flattening, stroking and rasterising it stay within bounded work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "doc/vector.h"
#include "geom/geom.h"

namespace vector::flatten {

// One flattened subpath: its vertices in document pixels, a flag per vertex telling whether it is (or
// coincides with) a knot's anchor rather than a sample inside a curve, and the subpath's closed flag.
// No two consecutive points coincide within 1e-12; a closed polyline does not repeat its first point.
struct Polyline {
  std::vector<geom::Point> points;
  std::vector<bool> anchors;
  bool closed = false;

  friend bool operator==(const Polyline&, const Polyline&) = default;
};

using Segment = doc::vector::Segment;

// Limits, all inclusive (MAX_PATH_KNOTS, MAX_PATH_SUBPATHS and MAX_PATH_COORD come with the path record).
inline constexpr std::uint64_t MAX_POINTS = 100000;     // estimated polyline points of a whole path
inline constexpr double MAX_DASH_STEPS = 100000;        // estimated dash steps of a stroked path
inline constexpr std::uint32_t MAX_PIECES = 65536;      // pieces of one curved segment
inline constexpr double MIN_TOLERANCE = 0.0001;         // finest effective tolerance of a segment
// The tolerance shapes are compiled at, and at which the point estimate is made.
inline constexpr double SHAPE_TOLERANCE = 0.01;

// What the limit check learnt about a path: its estimated point count at SHAPE_TOLERANCE, the summed
// length of its control polygons (the dash budget's measure), and the tolerance to flatten it at.
struct PathBudget {
  std::uint64_t points = 0;
  double control_length = 0;
  // The tolerance asked for, unless flattening at it would make more than MAX_POINTS points (a finer
  // tolerance than the estimate's makes up to ten times as many): then SHAPE_TOLERANCE, at which a path
  // that passes the check always fits.
  double tolerance = SHAPE_TOLERANCE;
};

// Whether the segment is a straight line: its handles lie on the chord, within it, up to 1e-9.
bool is_straight(const Segment& s);

// The number of equal parameter steps a curved segment is cut into at `tolerance` (Wang's bound), 1 to
// MAX_PIECES. Short curves get at most 0.1 % of their control-polygon length, never finer than
// MIN_TOLERANCE.
std::uint32_t pieces(const Segment& s, double tolerance);

// One polyline per subpath, in order, each as flatten_subpath makes it. A path that breaks the path
// limits (check_path) flattens to nothing: paths reach here from files and masks as well as from commands.
// A tolerance at which the path would make more than MAX_POINTS points gives way to SHAPE_TOLERANCE.
std::vector<Polyline> flatten_path(const doc::vector::Path& path, double tolerance);

// The polyline of one subpath. A subpath that breaks the path limits on its own flattens to an empty
// polyline.
Polyline flatten_subpath(const doc::vector::Subpath& subpath, double tolerance);

// The knot, subpath, coordinate and point limits of a path, in the order validate_shape checks them:
// the message of the first one broken, else what the check measured, with the tolerance at which a
// caller asking for `tolerance` flattens the path within MAX_POINTS.
std::expected<PathBudget, std::string_view> check_path(const doc::vector::Path& path,
                                                       double tolerance = SHAPE_TOLERANCE);

// Whether dashing a path of this budget with a pattern of `entries` lengths summing to `pattern_length`
// (the same unit as the path) stays within MAX_DASH_STEPS.
bool dash_budget_ok(const PathBudget& budget, double pattern_length, std::size_t entries);

// The checks a shape passes before it is stored: the path limits, then the stroke's own limits, then the
// dash budget. The message of the first failure, or none.
std::optional<std::string_view> validate_shape(const doc::vector::Path& path,
                                               const std::optional<doc::vector::ShapeStroke>& stroke);

namespace detail {
// flatten_subpath without the limit check, for callers that checked the whole path first.
Polyline flatten_unchecked(const doc::vector::Subpath& subpath, double tolerance);
}  // namespace detail

}  // namespace vector::flatten
