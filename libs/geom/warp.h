// Envelope warps of layers, text and shapes: the fifteen named styles (each one bicubic Bezier patch
// over the content's bounds) and the free Bezier mesh of a custom warp, which every style converts to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_form.h"
#include "geom/geom.h"

namespace geom::warp {

// ---------------------------------------------------------------------------------------------------
// Styles

enum class WarpStyle : std::uint8_t {
  None,
  Custom,
  Arc,
  ArcLower,
  ArcUpper,
  Arch,
  Bulge,
  ShellLower,
  ShellUpper,
  Flag,
  Wave,
  Fish,
  Rise,
  Fisheye,
  Inflate,
  Squeeze,
  Twist,
};
inline constexpr std::size_t WARP_STYLE_COUNT = 17;

// The identifiers, which are also the JSON names ("arcLower").
inline constexpr std::array<std::string_view, WARP_STYLE_COUNT> warp_style_ids = {
    "none", "custom", "arc",  "arcLower", "arcUpper", "arch",    "bulge",   "shellLower", "shellUpper",
    "flag", "wave",   "fish", "rise",     "fisheye",  "inflate", "squeeze", "twist"};
// The variant names, as the debug text shows them ("ArcLower").
inline constexpr std::array<std::string_view, WARP_STYLE_COUNT> warp_style_names = {
    "None", "Custom", "Arc",  "ArcLower", "ArcUpper", "Arch",    "Bulge",   "ShellLower", "ShellUpper",
    "Flag", "Wave",   "Fish", "Rise",     "Fisheye",  "Inflate", "Squeeze", "Twist"};

inline std::string_view id(WarpStyle s) { return warp_style_ids[static_cast<std::size_t>(s)]; }
// The name layered-file warp descriptors use: "warp" and the variant name ("warpArcLower").
std::string descriptor_name(WarpStyle s);
// Loose reading of a style name: white space (Unicode White_Space) removed, ASCII case ignored, and the
// identifier or the descriptor name accepted ("Warp Arc Lower" is ArcLower; "arc-lower" is nothing).
std::optional<WarpStyle> parse(std::string_view text);

// ---------------------------------------------------------------------------------------------------
// The free mesh

// A grid of bicubic Bezier patches over the parameter square 0..1 x 0..1. With nu = us.size() and
// nv = vs.size() knots there are 3 nu - 2 control points per row and 3 nv - 2 rows, row by row; the point
// of row 3l and column 3k is the vertex of knots (k, l) and lies on the surface.
//
// Nothing checks a mesh on construction or when it is read: users of a mesh from outside test
// `is_valid`. Every operation stays in bounds on any mesh all the same: those that index the grid do
// nothing (or answer false, or NaN) unless `has_grid`.
struct BezierMesh {
  std::vector<double> us;
  std::vector<double> vs;
  std::vector<Point> points;

  // The map that `fit` interpolates, from parameters (u, v) to a point.
  using Map = std::function<Point(double u, double v)>;

  // The identity mesh over the rectangle min..max with columns x rows patches (each count clamped to
  // 1..64), its control points on the 1/3 lattice of every patch.
  static BezierMesh identity(Point min, Point max, std::uint32_t columns, std::uint32_t rows);
  // The mesh over the given knots that passes through `map` at the 4 x 4 parameters (0, 1/3, 2/3, 1 of
  // each span) of every patch. With fewer than two knots in a direction there are no patches and the
  // points stay at (0, 0).
  static BezierMesh fit(const Map& map, std::vector<double> us, std::vector<double> vs);

  // Control points per row (3 nu - 2) and rows (3 nv - 2); 0 for an empty knot list.
  std::size_t row_length() const { return lattice(us.size()); }
  std::size_t row_count() const { return lattice(vs.size()); }
  // At least two knots each way and exactly as many points as the knots call for: what indexing needs.
  bool has_grid() const;
  // Well formed: a grid, knots from exactly 0 to exactly 1 strictly increasing, every coordinate finite.
  bool is_valid() const;

  // The surface point; parameters are clamped to 0..1, so outside ones land on the border. NaN without
  // a grid.
  Point eval(double u, double v) const;
  // The parameters (u, v) whose surface point is nearest `p`: a 49 x 49 lattice search and 12 Newton
  // steps, clamped to 0..1.
  std::pair<double, double> param_at(Point p) const;

  // Sets the points to `base` with control point `index` moved by `delta`, the points that depend on it
  // following (a vertex carries its handles; a handle beside an interior knot moves the opposite handle
  // to keep them collinear). Called repeatedly in one drag with the same base and the accumulated delta.
  // Nothing changes when base does not match the points, the index is outside, or delta is not finite.
  void drag_point(std::span<const Point> base, std::size_t index, Point delta);
  // Sets the points to `base` reshaped so that the surface point at (u, v) moves by `delta`, with a
  // smooth fall-off around it. Nothing changes when base does not match, or delta, u or v is not finite.
  void pull(std::span<const Point> base, Point delta, double u, double v);

  // Inserts a knot at u without changing the surface; false (and no change) for a degenerate span or a
  // split within 1 percent of a patch width from an existing knot.
  bool split_u(double u);
  // Merges the patch columns on either side of interior knot k; false when k is not an interior knot.
  bool remove_split_u(std::size_t k);
  // Exchanges u and v (rows become columns). Splits and merges in v go through it.
  void transpose();
  // The same knots with every control point replaced by its image under `f`, in order.
  BezierMesh map_points(const std::function<Point(Point)>& f) const;

  friend bool operator==(const BezierMesh&, const BezierMesh&) = default;

  static constexpr std::size_t lattice(std::size_t knots) { return knots == 0 ? 0 : 3 * knots - 2; }
};

// ---------------------------------------------------------------------------------------------------
// Named styles

// The bicubic patch of a named style: the 4 x 4 control net in unit coordinates of the bounds (row i
// along y, column j along x, index 4 i + j), with the bounds' origin and size. A plain value: hot loops
// build it once with `new_` and map many points with `apply`.
struct StyleWarp {
  std::array<Point, 16> points{};
  Point origin;
  Point size;

  // The patch of a named style over bounds {x0, y0, x1, y1} with the raw percent amounts; none for None
  // and Custom, for empty or NaN bounds, and when every amount normalises to 0 (non-finite amounts count
  // as 0, amounts beyond +-100 percent act as +-100 percent).
  static std::optional<StyleWarp> new_(WarpStyle style, bool vertical, const std::array<double, 4>& bounds,
                                       double bend, double h_distort, double v_distort);
  // Maps a point; points outside the bounds follow the extrapolated polynomial.
  Point apply(Point p) const;
  // The patch as a one-patch mesh in content coordinates.
  BezierMesh mesh() const;

  friend bool operator==(const StyleWarp&, const StyleWarp&) = default;
};

// The arc net of Arc, ShellLower and ShellUpper, in unit coordinates, for a bend fraction in -1..1 and
// the aspect (height over width) of the frame: every row a circular arc, the sides radial lines.
std::array<Point, 16> arc_grid(double bend, double aspect);

// ---------------------------------------------------------------------------------------------------
// The warp value

// The warp of a layer, text or shape: a named style driven by three percent amounts, or a free mesh
// (Custom). The amounts are kept as given and normalised when used.
struct Warp {
  WarpStyle style = WarpStyle::None;
  double bend = 0;
  double h_distort = 0;
  double v_distort = 0;
  bool vertical = false;
  // x0, y0, x1, y1: the rectangle the warp is fitted to (a mesh's parameter square spans it).
  std::array<double, 4> bounds{};
  std::optional<BezierMesh> mesh;

  // Where a point goes; the point unchanged whenever there is no warp to apply.
  Point map(Point p) const;
  bool is_identity() const;
  // An equivalent free mesh: a Custom warp's own mesh, otherwise columns x rows patches (each count
  // clamped to 1..64) over the bounds.
  BezierMesh to_mesh(std::uint32_t columns, std::uint32_t rows) const;

  friend bool operator==(const Warp&, const Warp&) = default;
};

// Diagnostic texts: "BezierMesh { us: [0.0, 1.0], ..., points: [[0.0, 0.0], ...] }", "Warp { style: Arc, ... }".
std::string to_string(const BezierMesh& m);
std::string to_string(const Warp& w);

namespace detail {
struct PointAsPair {
  static std::array<double, 2> to(const Point& p) { return {p.x, p.y}; }
  static Point from(std::array<double, 2> a) { return {a[0], a[1]}; }
};
// Mesh control points are written as [x, y] pairs.
using PairPointsForm = base::json::VectorOf<Point, base::json::ReprForm<Point, std::array<double, 2>, PointAsPair>>;
}  // namespace detail

}  // namespace geom::warp

namespace base::json {

template <>
struct Form<geom::warp::WarpStyle> : EnumForm<geom::warp::WarpStyle> {
  static constexpr auto names = geom::warp::warp_style_ids;
  static constexpr auto debug_names = geom::warp::warp_style_names;
};

template <>
struct Form<geom::warp::BezierMesh> : RecordForm<geom::warp::BezierMesh> {
  using M = geom::warp::BezierMesh;
  static constexpr std::string_view name = "BezierMesh";
  static constexpr auto fields = std::make_tuple(field<&M::us>("us"), field<&M::vs>("vs"),
                                                 field<&M::points, geom::warp::detail::PairPointsForm>("points"));
};

template <>
struct Form<geom::warp::Warp> : RecordForm<geom::warp::Warp> {
  using W = geom::warp::Warp;
  static constexpr std::string_view name = "Warp";
  static constexpr auto fields = std::make_tuple(
      field<&W::style>("style"), field<&W::bend>("bend").defaulted(),
      field<&W::h_distort>("hDistort").defaulted().debug_as("h_distort"),
      field<&W::v_distort>("vDistort").defaulted().debug_as("v_distort"), field<&W::vertical>("vertical").defaulted(),
      field<&W::bounds>("bounds"), field<&W::mesh>("mesh").defaulted());
};

}  // namespace base::json
