// Random paths and stroke styles into validation, flattening, stroking, dashing and rasterising. Paths
// beyond the limits must be refused before any work, and nothing may crash.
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

  (void)vector::flatten::validate_shape(path, std::nullopt);
  const auto lines = vector::flatten::flatten_path(path, tolerance);

  const vector::raster::Rasterizer fill = vector::fill_rasterizer(path, tolerance);
  const vector::raster::Rasterizer stroke = vector::stroke_rasterizer(path, style, tolerance);
  for (const auto* r : {&fill, &stroke}) {
    geom::Rect rect{-8, -8, 40, 40};
    if (r->bounds) {
      const auto x0 = static_cast<std::int32_t>(std::clamp(r->bounds->min_x, -1e6, 1e6));
      const auto y0 = static_cast<std::int32_t>(std::clamp(r->bounds->min_y, -1e6, 1e6));
      rect = geom::Rect{x0 - 2, y0 - 2, x0 + 62, y0 + 62};
    }
    // The buffer of zeros render fills and a buffer of garbage must end up holding the same values.
    const auto rendered = r->render(rect);
    std::vector<float> into(rendered.size(), 0.5f);
    r->render_into(rect, into);
    if (!std::equal(rendered.begin(), rendered.end(), into.begin(), into.end())) __builtin_trap();
  }
  return 0;
}
