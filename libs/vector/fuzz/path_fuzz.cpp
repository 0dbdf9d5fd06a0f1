// Random paths and stroke styles into validation, flattening, stroking, dashing and rasterising. Paths
// beyond the limits must be refused before any work, flattening stays within the point limit, parallel
// bands give the sequential pixels, and nothing may crash.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "vector/fuzz/reader.h"
#include "vector/flatten.h"
#include "vector/vector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vfuzz::Reader in{data, size};
  doc::vector::Path path;
  path.fill_rule = in.byte() & 1 ? doc::vector::FillRule::EvenOdd : doc::vector::FillRule::NonZero;
  path.inverted = in.byte() & 1;
  const int subpaths = in.byte() % 8;
  for (int s = 0; s < subpaths && !in.empty(); ++s) {
    doc::vector::Subpath sp;
    const std::uint8_t flags = in.byte();
    sp.closed = flags & 1;
    sp.op = static_cast<doc::vector::PathOp>((flags >> 1) % 5);
    const int knots = in.byte() % 32;
    for (int k = 0; k < knots && !in.empty(); ++k) {
      doc::vector::Knot kn;
      kn.anchor = {in.number(), in.number()};
      if (in.byte() & 1) {
        kn.in_ctrl = {in.number(), in.number()};
        kn.out_ctrl = {in.number(), in.number()};
      } else {
        kn.in_ctrl = kn.out_ctrl = kn.anchor;
      }
      sp.knots.push_back(kn);
    }
    path.subpaths.push_back(std::move(sp));
  }

  vector::stroke::StrokeStyle style;
  style.width = in.number();
  style.miter_limit = in.number();
  style.dash_offset = in.number();
  style.cap = static_cast<doc::vector::LineCap>(in.byte() % 3);
  style.join = static_cast<doc::vector::LineJoin>(in.byte() % 3);
  const int dashes = in.byte() % 6;
  for (int i = 0; i < dashes; ++i) style.dashes.push_back(in.number());
  const double tolerance = in.byte() & 1 ? in.raw() : in.byte() / 64.0;

  // The same stroke as a stored shape holds it (lengths in widths), through every check.
  doc::vector::ShapeStroke stored;
  stored.width = static_cast<float>(style.width);
  stored.miter_limit = static_cast<float>(style.miter_limit);
  stored.dash_offset = static_cast<float>(style.width != 0 ? style.dash_offset / style.width : style.dash_offset);
  for (double d : style.dashes) stored.dashes.push_back(static_cast<float>(style.width != 0 ? d / style.width : d));
  (void)vector::flatten::validate_shape(path, std::nullopt);
  (void)vector::flatten::validate_shape(path, stored);

  // A path beyond the limits is refused before any work; one within them never flattens to more points
  // than the limit, whatever the tolerance.
  const auto lines = vector::flatten::flatten_path(path, tolerance);
  const vector::raster::Rasterizer fill = vector::fill_rasterizer(path, tolerance);
  const vector::raster::Rasterizer stroke = vector::stroke_rasterizer(path, style, tolerance);
  if (!vector::flatten::check_path(path)) {
    if (!lines.empty() || !fill.edges.empty() || fill.bounds || !stroke.edges.empty()) __builtin_trap();
  } else {
    std::size_t points = 0;
    for (const auto& l : lines) points += l.points.size();
    if (points > vector::flatten::MAX_POINTS || fill.edges.size() > vector::flatten::MAX_POINTS) __builtin_trap();
  }

  for (const auto* r : {&fill, &stroke}) {
    // Tall and wide enough to be rendered in parallel bands.
    geom::Rect rect{-8, -8, 1016, 72};
    if (r->bounds) {
      const auto x0 = static_cast<std::int32_t>(std::clamp(r->bounds->min_x, -1e6, 1e6));
      const auto y0 = static_cast<std::int32_t>(std::clamp(r->bounds->min_y, -1e6, 1e6));
      rect = geom::Rect{x0 - 2, y0 - 2, x0 + 1022, y0 + 70};
    }
    // The bands on the pool, into zeros, and one sequential pass into garbage give the same values.
    const auto rendered = r->render(rect);
    std::vector<float> into(rendered.size(), 0.5f);
    r->render_into(rect, into);
    if (!std::equal(rendered.begin(), rendered.end(), into.begin(), into.end())) __builtin_trap();
  }
  return 0;
}
