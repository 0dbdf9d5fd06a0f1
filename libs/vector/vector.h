// Shapes and vector masks turned into pixels: the paint of shape fills and strokes, compiled shapes that
// render into RGBA or into sparse surfaces of any pixel format in tile-aligned parallel bands, and
// compiled vector masks that render into mask values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "color/color.h"
#include "color_convert/convert.h"
#include "doc/effects.h"
#include "doc/vector.h"
#include "geom/geom.h"
#include "raster/surface.h"
#include "vector/raster.h"
#include "vector/stroke.h"

namespace vector {

// A rectangle of 64-bit floats: the frame a gradient is laid out in.
struct Bounds {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// A CMYK colour space as the colour conversions hold it; none means the process-wide defaults.
using CmykSpaceRef = std::shared_ptr<const color::convert::CmykSpace>;

// ---------------------------------------------------------------------------------------------------
// Paint

// The colour source of a shape's fill or stroke: transparent (patterns paint nothing here), one colour,
// or a gradient. Samples are straight sRGB with alpha, each in 0..1.
struct Paint {
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct Solid {
    std::array<float, 4> rgba{};
    friend bool operator==(const Solid&, const Solid&) = default;
  };
  struct Gradient {
    std::vector<std::pair<float, std::array<float, 4>>> stops;  // sorted by position
    std::vector<float> midpoints;  // per pair of neighbouring stops, a fraction of the segment; missing: 0.5
    std::vector<std::pair<float, float>> opacity_stops;  // (position, opacity), sorted by position
    float angle = 0;              // degrees; the direction (cos, -sin) points up for positive angles
    float scale = 1;              // ramp length relative to the frame's extent along the direction
    std::array<float, 2> offset{};  // centre displacement in fractions of the frame's width and height
    Bounds bounds;
    bool reverse = false;
    bool dither = false;  // a fixed per-pixel noise of at most half an 8-bit level
    doc::effects::GradientStyle style = doc::effects::GradientStyle::Linear;
    friend bool operator==(const Gradient&, const Gradient&) = default;
  };

  std::variant<None, Solid, Gradient> kind;

  // The paint of a fill, its colours taken to sRGB on the calling thread (CMYK colours through that
  // thread's current CMYK space). A gradient not aligned with its shape is laid out over `reference`
  // instead, and `bounds` is overwritten with it. Linear and reflected ramps are moved to start and end
  // on whole pixels.
  static Paint from_fill(const doc::Fill& fill, Bounds& bounds, const Bounds& reference);

  // The sample at (x, y); shape rendering samples pixel centres.
  std::array<float, 4> at(double x, double y) const;

  // Samples the pixels [x0, x0 + count) of row y at their centres into `out`, where `covered` is
  // greater than 0; the other entries of `out` are left as they are.
  void sample_row(std::int32_t y, std::int32_t x0, std::span<const float> covered,
                  std::span<std::array<float, 4>> out) const;

  friend bool operator==(const Paint&, const Paint&) = default;
};

// ---------------------------------------------------------------------------------------------------
// Compiled shapes

// The fill area of a path: its subpaths grouped into components by their operations, every subpath
// taken as closed. A path beyond the path limits (flatten::check_path) gives an empty area.
raster::Rasterizer fill_rasterizer(const doc::vector::Path& path, double tolerance);

// The area of the path's stroke outline. A path beyond the path limits, or a dash pattern beyond the
// dash budget, gives an empty area.
raster::Rasterizer stroke_rasterizer(const doc::vector::Path& path, const stroke::StrokeStyle& style,
                                     double tolerance);

// A rectangle and its samples, channels interleaved, rows top to bottom, as Surface::write_region takes them.
struct Piece {
  geom::Rect rect;
  std::vector<float> samples;
};
using BandRenderer = std::function<std::vector<Piece>(const geom::Rect&)>;

// Renders `rect` in bands of the surface's tile rows, 2 x pool threads bands at a time on the pool, and
// writes every piece on the calling thread in band order.
void render_bands(::raster::Surface& surface, const geom::Rect& rect, const BandRenderer& renderer);

// A shape layer prepared for rendering: read-only once built and shared between threads.
struct CompiledShape {
  struct Fill {
    raster::Rasterizer area;
    Paint paint;
  };
  struct Stroke {
    raster::Rasterizer area;
    Paint paint;
    float opacity = 1;  // 0 < opacity <= 1
  };
  // The fill area that keeps an inside stroke where it covers, an outside stroke where it does not.
  struct Clip {
    raster::Rasterizer area;
    bool inside = true;
  };

  std::optional<Fill> fill;
  std::optional<Stroke> stroke;
  std::optional<Clip> clip;
  std::optional<geom::Rect> bounds;  // the pixels that can be non-transparent

  // `rect` is the reference frame of paints not aligned with the shape; it does not limit the geometry.
  // Paint colours convert on the calling thread.
  static CompiledShape new_(const doc::vector::ShapeLayer& shape, const geom::Rect& rect, double tolerance);

  // Straight RGBA of every pixel of the rectangle, row by row: the stroke laid over the fill.
  std::vector<std::array<float, 4>> render_rgba(const geom::Rect& rect) const;

  // A surface of the format holding the shape's pixels inside the rectangle, with only the tiles that
  // show something. The bands render on pool threads, which do not see the caller's CMYK colour space,
  // so it is passed in (by default the calling thread's current one) and every band converts with it.
  ::raster::Surface render(const color::PixelFormat& format, const geom::Rect& rect,
                           CmykSpaceRef cmyk = color::convert::ACTIVE_CMYK) const;
};

// Compiles at the shape tolerance (0.01 px) and renders the rectangle, with `cmyk` as the CMYK colour
// space of the paint colours and of every band.
::raster::Surface render_shape(const doc::vector::ShapeLayer& shape, const color::PixelFormat& format,
                               const geom::Rect& rect, CmykSpaceRef cmyk = color::convert::ACTIVE_CMYK);

// ---------------------------------------------------------------------------------------------------
// Vector masks

// A vector mask prepared for rendering into mask values (1 shows the layer, 0 hides it).
struct CompiledVectorMask {
  std::variant<raster::Rasterizer, float> coverage;  // the path's coverage, or one value everywhere
  std::optional<float> density;  // present below 1: every value v becomes 1 - density (1 - v)

  // A disabled mask shows everything. A path without knots, or one beyond the path limits, has no
  // geometry: it shows everything, or hides everything when inverted.
  static CompiledVectorMask new_(const doc::vector::VectorMask& mask);

  // May render large rectangles in parallel bands on the pool.
  raster::Coverage render(const geom::Rect& rect) const;
  // The same values, computed wholly on the calling thread.
  raster::Coverage render_sequential(const geom::Rect& rect) const;
};

raster::Coverage vector_mask_values(const doc::vector::VectorMask& mask, const geom::Rect& rect);

}  // namespace vector
