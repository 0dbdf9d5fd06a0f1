// The document's vector records: Bézier paths (the outline of every shape, mask, saved path and work
// path), shape layers with their strokes and live shapes, vector masks, saved paths and the clipping path.
// Plain values with copy, equality, debug text and one JSON form each.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json_form.h"
#include "color/color.h"
#include "doc/effects.h"
#include "geom/geom.h"
#include "raster/surface.h"

namespace doc {

// ---------------------------------------------------------------------------------------------------
// The paint of fill layers, shape interiors and shape strokes.

struct FillGradient {
  std::vector<std::pair<float, color::Color>> stops;  // (position, colour), kept as given
  float angle = 0;                                    // degrees
  float scale = 0;                                    // 1.0 is 100 %
  effects::GradientStyle style = effects::GradientStyle::Linear;
  bool reverse = false;
  std::vector<std::pair<float, float>> opacity_stops;  // (position, opacity)
  std::vector<float> midpoints;                        // one per pair of neighbouring stops; missing: 0.5
  std::pair<float, float> offset{};                    // fractions of the frame's width and height
  bool dither = false;
  bool align = true;  // laid over the layer's own frame rather than the canvas

  friend bool operator==(const FillGradient&, const FillGradient&) = default;
};

// Names a pattern of the document's list by id, else by name; holds no pixels.
struct FillPattern {
  std::string name;
  float scale = 0;
  std::string id;
  float angle = 0;
  bool link = true;  // the origin follows the layer
  std::pair<float, float> phase{};

  friend bool operator==(const FillPattern&, const FillPattern&) = default;
};

using FillKinds = std::variant<color::Color, FillGradient, FillPattern>;

// Solid colour, gradient or pattern; the default is solid opaque black. Equality compares the variant
// first, then every field, floats as numbers.
struct Fill : FillKinds {
  using Solid = color::Color;
  using Gradient = FillGradient;
  using Pattern = FillPattern;
  using FillKinds::FillKinds;

  // The fill with its colours expressed in `mode`: a solid colour and every gradient stop's colour go
  // through color::Color::in_mode; positions and every other field stay; a pattern comes back unchanged.
  [[nodiscard]] Fill in_mode(color::ColorMode mode) &&;
  [[nodiscard]] Fill in_mode(color::ColorMode mode) const& { return Fill(*this).in_mode(mode); }

  friend bool operator==(const Fill&, const Fill&) = default;
};

// Raw bytes kept from an imported file: shared between copies, never written; null when absent.
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Both absent, the same buffer, or equal bytes.
bool same_bytes(const SharedBytes& a, const SharedBytes& b);

}  // namespace doc

namespace doc::vector {

// How a subpath's coverage combines with the subpaths before it. `Join` continues the previous
// component; the op of a path's first subpath is not used.
enum class PathOp : std::uint8_t { Combine, Subtract, Intersect, Exclude, Join };

enum class FillRule : std::uint8_t { NonZero, EvenOdd };

// One anchor of a subpath with its two handles.
struct Knot {
  geom::Point anchor;
  geom::Point in_ctrl;   // control point of the segment arriving at the anchor
  geom::Point out_ctrl;  // control point of the segment leaving the anchor
  bool smooth = false;

  // Coordinates compare as floats: a NaN is unequal even to itself, 0 equals -0.
  friend bool operator==(const Knot&, const Knot&) = default;
};

// A cubic segment: start anchor, its out handle, the next knot's in handle, the next anchor.
using Segment = std::array<geom::Point, 4>;

struct Subpath {
  bool closed = false;
  std::vector<Knot> knots;
  PathOp op = PathOp::Combine;

  // The cubic segments in drawing order: none below two knots; n - 1 when open, n when closed (the last
  // one runs back to knot 0). Nothing is dropped, not even a segment of zero length.
  std::vector<Segment> segments() const;

  friend bool operator==(const Subpath&, const Subpath&) = default;
};

// Limits every path taken from outside input must meet before anything flattens or renders it.
inline constexpr std::size_t MAX_PATH_KNOTS = 4096;     // all subpaths together
inline constexpr std::size_t MAX_PATH_SUBPATHS = 4096;
inline constexpr double MAX_PATH_COORD = 1000000.0;     // absolute value of every knot coordinate

// A Bézier path. Nothing in the record limits counts or values; `check_limits` tells whether a path is
// fit to be stored as a shape.
struct Path {
  std::vector<Subpath> subpaths;
  FillRule fill_rule = FillRule::NonZero;
  bool inverted = false;

  // (minimum corner, maximum corner) over every anchor and handle, ignoring NaN; none without knots.
  std::optional<std::pair<geom::Point, geom::Point>> control_bounds() const;
  // The path with every point mapped through `m`; flags and ops are kept, whatever the matrix.
  Path transform(const geom::Affine& m) const;
  // The message of the first structural limit the path breaks ("too many path knots", "shape path
  // exceeds 4096 knots/subpaths", "shape coordinates must be finite and within ±1000000 px"), or none.
  std::optional<std::string_view> check_limits() const;

  friend bool operator==(const Path&, const Path&) = default;
};

// ---------------------------------------------------------------------------------------------------
// Shape layers

enum class StrokeAlign : std::uint8_t { Inside, Center, Outside };
enum class LineCap : std::uint8_t { Butt, Round, Square };
enum class LineJoin : std::uint8_t { Miter, Round, Bevel };

// A shape's stroke. The defaults are what a stroke read from an empty object holds: 3 px of solid black
// at full opacity, centred, butt caps, miter joins with limit 100, solid.
struct ShapeStroke {
  float width = 3;  // pixels
  Fill paint;
  float opacity = 1;  // fraction
  StrokeAlign align = StrokeAlign::Center;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  float miter_limit = 100;
  std::vector<float> dashes;  // in stroke widths; empty: solid
  float dash_offset = 0;      // in stroke widths

  // The message of the first limit the stroke breaks, or none. Reading never checks the limits: the
  // commands that accept a stroke call this.
  std::optional<std::string_view> validate() const;

  friend bool operator==(const ShapeStroke&, const ShapeStroke&) = default;
};

inline constexpr std::size_t MAX_DASHES = 32;

struct LiveRect {
  std::array<double, 4> rect{};   // x, y, width, height
  std::array<double, 4> radii{};  // top-left, top-right, bottom-right, bottom-left
  friend bool operator==(const LiveRect&, const LiveRect&) = default;
};
struct LiveEllipse {
  std::array<double, 4> rect{};  // bounding box x, y, width, height
  friend bool operator==(const LiveEllipse&, const LiveEllipse&) = default;
};
struct LivePolygon {
  std::array<double, 4> rect{};  // bounding box x, y, width, height
  std::uint32_t sides = 0;
  double star_ratio = 0;  // a star strictly between 0 and 1, else a regular polygon
  friend bool operator==(const LivePolygon&, const LivePolygon&) = default;
};
struct LiveLine {
  std::array<double, 2> from{};
  std::array<double, 2> to{};
  double weight = 0;
  friend bool operator==(const LiveLine&, const LiveLine&) = default;
};

using LiveShapeKinds = std::variant<LiveRect, LiveEllipse, LivePolygon, LiveLine>;

// The primitive a shape's outline was built from, kept as given while the shape stays editable as it.
struct LiveShape : LiveShapeKinds {
  using Rect = LiveRect;
  using Ellipse = LiveEllipse;
  using Polygon = LivePolygon;
  using Line = LiveLine;
  using LiveShapeKinds::LiveShapeKinds;

  friend bool operator==(const LiveShape&, const LiveShape&) = default;
};

// The content of a shape layer. Copies share `psd_raw` and the tiles of `cache`.
struct ShapeLayer {
  Path path;
  std::optional<Fill> fill;           // absent: not filled
  std::optional<ShapeStroke> stroke;  // absent: no stroke
  std::optional<LiveShape> live;      // absent: a free path
  std::optional<raster::Surface> cache;  // the stored rendering
  SharedBytes psd_raw;

  friend bool operator==(const ShapeLayer& a, const ShapeLayer& b);
};

// Name-and-fields debug text.
std::string debug_text(const ShapeLayer& s);

// ---------------------------------------------------------------------------------------------------
// Masks and saved paths

struct VectorMask {
  Path path;  // its `inverted` flag turns a reveal into a hide
  bool enabled = true;
  bool linked = true;
  float density = 1;  // 0 reveals everything, 1 is the plain path mask
  float feather = 0;  // pixels

  friend bool operator==(const VectorMask&, const VectorMask&) = default;
};

// One saved path of the document.
struct NamedPath {
  std::string name;
  Path path;
  SharedBytes psd_raw;  // the path as a PSD file held it

  friend bool operator==(const NamedPath& a, const NamedPath& b);
};

// The saved path used as clipping path on PSD export.
struct ClippingPath {
  std::string name;
  float flatness = 0;

  friend bool operator==(const ClippingPath&, const ClippingPath&) = default;
};

}  // namespace doc::vector

namespace base::json {

template <>
struct Form<doc::vector::PathOp> : EnumForm<doc::vector::PathOp> {
  static constexpr std::array<std::string_view, 5> names = {"Combine", "Subtract", "Intersect", "Exclude", "Join"};
};

template <>
struct Form<doc::vector::FillRule> : EnumForm<doc::vector::FillRule> {
  static constexpr std::array<std::string_view, 2> names = {"NonZero", "EvenOdd"};
};

template <>
struct Form<doc::vector::Knot> : RecordForm<doc::vector::Knot> {
  using K = doc::vector::Knot;
  static constexpr std::string_view name = "Knot";
  static constexpr auto fields = std::make_tuple(field<&K::anchor>("anchor"), field<&K::in_ctrl>("in_ctrl"),
                                                 field<&K::out_ctrl>("out_ctrl"), field<&K::smooth>("smooth").defaulted());
};

template <>
struct Form<doc::vector::Subpath> : RecordForm<doc::vector::Subpath> {
  using S = doc::vector::Subpath;
  static constexpr std::string_view name = "Subpath";
  static constexpr auto fields =
      std::make_tuple(field<&S::closed>("closed"), field<&S::knots>("knots"), field<&S::op>("op").defaulted());
};

template <>
struct Form<doc::vector::Path> : RecordForm<doc::vector::Path> {
  using P = doc::vector::Path;
  static constexpr std::string_view name = "Path";
  static constexpr auto fields = std::make_tuple(field<&P::subpaths>("subpaths"),
                                                 field<&P::fill_rule>("fill_rule").defaulted(),
                                                 field<&P::inverted>("inverted").defaulted());
};

template <>
struct Form<doc::FillGradient> : RecordForm<doc::FillGradient> {
  using G = doc::FillGradient;
  static constexpr std::string_view name = "Fill::Gradient";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(
      field<&G::stops>("stops"), field<&G::angle>("angle"), field<&G::scale>("scale"), field<&G::style>("style"),
      field<&G::reverse>("reverse"), field<&G::opacity_stops>("opacity_stops").defaulted(),
      field<&G::midpoints>("midpoints").defaulted(), field<&G::offset>("offset").defaulted(),
      field<&G::dither>("dither").defaulted(), field<&G::align>("align").defaulted());
};

template <>
struct Form<doc::FillPattern> : RecordForm<doc::FillPattern> {
  using P = doc::FillPattern;
  static constexpr std::string_view name = "Fill::Pattern";
  static constexpr bool variant = true;
  static constexpr auto fields =
      std::make_tuple(field<&P::name>("name"), field<&P::scale>("scale"), field<&P::id>("id").defaulted(),
                      field<&P::angle>("angle").defaulted(), field<&P::link>("link").defaulted(),
                      field<&P::phase>("phase").defaulted());
};

template <>
struct Form<doc::FillKinds> : UnionForm<doc::FillKinds> {
  static constexpr auto cases =
      std::make_tuple(newtype_case<color::Color>("Solid"), struct_case<doc::FillGradient>("Gradient"),
                      struct_case<doc::FillPattern>("Pattern"));
};
template <>
struct Form<doc::Fill> : Form<doc::FillKinds> {};

template <>
struct Form<doc::vector::StrokeAlign> : EnumForm<doc::vector::StrokeAlign> {
  static constexpr std::array<std::string_view, 3> names = {"Inside", "Center", "Outside"};
};
template <>
struct Form<doc::vector::LineCap> : EnumForm<doc::vector::LineCap> {
  static constexpr std::array<std::string_view, 3> names = {"Butt", "Round", "Square"};
};
template <>
struct Form<doc::vector::LineJoin> : EnumForm<doc::vector::LineJoin> {
  static constexpr std::array<std::string_view, 3> names = {"Miter", "Round", "Bevel"};
};

template <>
struct Form<doc::vector::ShapeStroke> : RecordForm<doc::vector::ShapeStroke> {
  using S = doc::vector::ShapeStroke;
  static constexpr std::string_view name = "ShapeStroke";
  static constexpr auto fields = std::make_tuple(
      field<&S::width>("width").defaulted(), field<&S::paint>("paint").defaulted(),
      field<&S::opacity>("opacity").defaulted(), field<&S::align>("align").defaulted(),
      field<&S::cap>("cap").defaulted(), field<&S::join>("join").defaulted(),
      field<&S::miter_limit>("miter_limit").defaulted(), field<&S::dashes>("dashes").defaulted(),
      field<&S::dash_offset>("dash_offset").defaulted());
};

template <>
struct Form<doc::vector::LiveRect> : RecordForm<doc::vector::LiveRect> {
  using L = doc::vector::LiveRect;
  static constexpr std::string_view name = "LiveShape::Rect";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(field<&L::rect>("rect"), field<&L::radii>("radii"));
};
template <>
struct Form<doc::vector::LiveEllipse> : RecordForm<doc::vector::LiveEllipse> {
  using L = doc::vector::LiveEllipse;
  static constexpr std::string_view name = "LiveShape::Ellipse";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(field<&L::rect>("rect"));
};
template <>
struct Form<doc::vector::LivePolygon> : RecordForm<doc::vector::LivePolygon> {
  using L = doc::vector::LivePolygon;
  static constexpr std::string_view name = "LiveShape::Polygon";
  static constexpr bool variant = true;
  static constexpr auto fields =
      std::make_tuple(field<&L::rect>("rect"), field<&L::sides>("sides"), field<&L::star_ratio>("star_ratio"));
};
template <>
struct Form<doc::vector::LiveLine> : RecordForm<doc::vector::LiveLine> {
  using L = doc::vector::LiveLine;
  static constexpr std::string_view name = "LiveShape::Line";
  static constexpr bool variant = true;
  static constexpr auto fields =
      std::make_tuple(field<&L::from>("from"), field<&L::to>("to"), field<&L::weight>("weight"));
};

template <>
struct Form<doc::vector::LiveShapeKinds> : InternalUnionForm<doc::vector::LiveShapeKinds> {
  static constexpr std::string_view name = "LiveShape";
  static constexpr std::string_view tag = "kind";
  static constexpr bool index_tag = true;
  static constexpr auto cases =
      std::make_tuple(struct_case<doc::vector::LiveRect>("rect"), struct_case<doc::vector::LiveEllipse>("ellipse"),
                      struct_case<doc::vector::LivePolygon>("polygon"), struct_case<doc::vector::LiveLine>("line"));
};
template <>
struct Form<doc::vector::LiveShape> : Form<doc::vector::LiveShapeKinds> {};

template <>
struct Form<doc::vector::VectorMask> : RecordForm<doc::vector::VectorMask> {
  using M = doc::vector::VectorMask;
  static constexpr std::string_view name = "VectorMask";
  static constexpr auto fields =
      std::make_tuple(field<&M::path>("path"), field<&M::enabled>("enabled"), field<&M::linked>("linked"),
                      field<&M::density>("density"), field<&M::feather>("feather"));
};

template <>
struct Form<doc::vector::ClippingPath> : RecordForm<doc::vector::ClippingPath> {
  using C = doc::vector::ClippingPath;
  static constexpr std::string_view name = "ClippingPath";
  static constexpr auto fields = std::make_tuple(field<&C::name>("name"), field<&C::flatness>("flatness"));
};

}  // namespace base::json
