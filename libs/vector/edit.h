// Pointing at and reshaping paths: hit tests of anchors, handles and segments, marquee and subpath
// selections, and the anchor edits of the path tools, each changing the path it is handed in place and
// leaving it untouched when it fails. Also the handles of curvature-pen paths.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "doc/vector.h"
#include "geom/geom.h"

namespace vector::edit {

// (subpath index, knot index). A segment is addressed by the knot it leaves.
using Address = std::pair<std::size_t, std::size_t>;

// A handle offered for hitting: the knot's out handle when `out`, else its in handle.
struct HandleRef {
  std::size_t subpath = 0;
  std::size_t knot = 0;
  bool out = false;
};

struct HitAnchor {
  std::size_t subpath = 0;
  std::size_t knot = 0;
  friend bool operator==(const HitAnchor&, const HitAnchor&) = default;
};
struct HitHandle {
  std::size_t subpath = 0;
  std::size_t knot = 0;
  bool out = false;
  friend bool operator==(const HitHandle&, const HitHandle&) = default;
};
struct HitSegment {
  std::size_t subpath = 0;
  std::size_t knot = 0;  // the segment's start knot, its index in the subpath's segment list
  double t = 0;          // curve parameter of the nearest point found
  friend bool operator==(const HitSegment&, const HitSegment&) = default;
};

using HitKinds = std::variant<HitAnchor, HitHandle, HitSegment>;
struct Hit : HitKinds {
  using Anchor = HitAnchor;
  using Handle = HitHandle;
  using Segment = HitSegment;
  using HitKinds::HitKinds;
  friend bool operator==(const Hit&, const Hit&) = default;
};

// A knot of the curvature pen: anchor and its two handles.
struct CurvatureKnot {
  geom::Point anchor;
  geom::Point in;
  geom::Point out;
  friend bool operator==(const CurvatureKnot&, const CurvatureKnot&) = default;
};

// A handle closer than this to its anchor is retracted.
inline constexpr double EPS = 1e-9;

template <class T>
using Result = std::expected<T, std::string>;

// The point of the cubic at t, in Bernstein form; t is not clamped.
geom::Point eval(const doc::vector::Segment& s, double t);

// Anchors inside the rectangle spanned by two corners (bounds included), in path order.
std::vector<Address> anchors_in(const doc::vector::Path& path, geom::Point a, geom::Point b);

// Every anchor of one subpath; none when it does not exist.
std::vector<Address> subpath_anchors(const doc::vector::Path& path, std::size_t subpath);

// Handles first, then anchors, then segments: the first pass that finds anything within the tolerance
// decides, nearest first and earlier on a tie.
std::optional<Hit> hit(const doc::vector::Path& path, std::span<const HandleRef> handles, geom::Point p,
                       double tolerance);

// Splits the segment leaving `at` at t without changing its shape; returns the new anchor's address.
Result<Address> add_anchor(doc::vector::Path& path, Address at, double t);

// Moves one handle; a smooth knot turns its other handle to stay opposite unless `independent`, which
// makes the knot a corner instead.
Result<void> move_handle(doc::vector::Path& path, Address at, bool out, bool independent, geom::Point to);

// Moves each listed anchor once, with its handles. Every address is checked before anything moves.
Result<void> move_anchors(doc::vector::Path& path, std::span<const Address> anchors, geom::Point d);

// Drags the segment leaving `at` where it was grabbed at t: a straight segment moves bodily, a curve
// bends so that its point at the grab parameter moves by exactly d.
Result<void> bend_segment(doc::vector::Path& path, Address at, geom::Point d, double t);

// Without a handle the anchor becomes a corner with retracted handles; with one it becomes smooth with
// that out handle and its mirror as in handle.
Result<void> convert_point(doc::vector::Path& path, Address at, std::optional<geom::Point> handle);

// Removes the anchor, or its whole subpath when it is the subpath's only one (then true).
Result<bool> delete_anchor(doc::vector::Path& path, Address at);

// Smooth handles through the points of a curvature-pen path, one knot per point; corners and the ends
// of short paths keep retracted handles. Missing corner flags read as false.
std::vector<CurvatureKnot> curvature_knots(std::span<const geom::Point> points, const std::vector<bool>& corners,
                                           bool closed);

}  // namespace vector::edit
