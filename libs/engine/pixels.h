// Tile-parallel pixel routines of the engine: filling a colour into a rectangle, clearing (lowering
// alpha) through an optional selection mask, and the Paint Bucket's per-rectangle compositing. Tiles
// stay shared: one is copied only at its first pixel whose encoded bytes really change.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "color_convert/convert.h"
#include "doc/adjust.h"
#include "engine/error.h"
#include "geom/geom.h"
#include "raster/surface.h"

namespace engine::pixels {

// Blends `rgba` (straight alpha) into `rect` through the optional mask; alpha never changes.
// "filling pixels" names the work in memory errors; the surface is unchanged on failure.
Result<void> try_fill_surface(raster::Surface& surface, const geom::Rect& rect, std::array<float, 4> rgba,
                              const raster::Surface* mask, std::shared_ptr<const color::convert::CmykSpace> cmyk = nullptr);
// Lowers alpha in `rect` by the mask's coverage (all of it without a mask); a surface without alpha is
// left alone. "erasing pixels" names the work; the surface is unchanged on failure.
Result<void> try_clear_surface(raster::Surface& surface, const geom::Rect& rect, const raster::Surface* mask);

// The coverage a Paint Bucket fill gives its pixels.
struct BucketCoverage {
  std::span<const std::uint8_t> region;  // one byte per pixel of region_rect, row-major
  geom::Rect region_rect;
  float opacity = 1;
  const raster::Surface* selection = nullptr;
};
struct BucketInk {
  std::array<float, 4> rgba{};
  // A buffer of RGBA pixels covering the whole area instead of the colour.
  const std::vector<float>* pixels = nullptr;
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  std::int32_t row_width = 0;
  std::optional<std::array<float, 4>> cmyk;  // the colour's exact CMYK values
};
// The new samples of one rectangle (inside one tile) of a Paint Bucket fill, or none when no pixel of
// it is covered (it is then not even read).
std::optional<std::vector<float>> bucket_composite(const raster::Surface& surface, const geom::Rect& r,
                                                   const BucketCoverage& coverage, const BucketInk& ink,
                                                   bool keep_alpha, std::shared_ptr<const color::convert::CmykSpace> cmyk = nullptr);

// A quarter turn or flip of a W x H canvas, in the order of the canvas commands: 0 flip horizontal,
// 1 flip vertical, 2 rotate 180°, 3 rotate 90° clockwise, 4 rotate 90° counter-clockwise.
struct Turn {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint8_t kind = 0;
  // Where pixel (x, y) goes: flips and turns of whole pixels, so (0, 0) of a 100 x 50 canvas turned
  // clockwise lands on (49, 0).
  std::pair<std::int32_t, std::int32_t> map(std::int32_t x, std::int32_t y) const;
  // The pixel that lands on (x, y).
  std::pair<std::int32_t, std::int32_t> source(std::int32_t x, std::int32_t y) const;
};
// A new surface (same format and default pixel) with every pixel of the source's content bounds moved
// by the turn; destination tiles are built in parallel, straight from the source bytes.
Result<raster::Surface> remap_surface(const raster::Surface& surface, const Turn& turn);

// The adjusted samples of `rect` in the surface's format, each pixel mixed from its old and its
// adjusted colour by the selection's coverage; the surface is not changed. Runs under the calling
// thread's CMYK space. CMYK and Lab layers of a
// document of their own mode take Invert, Posterize and Threshold on their stored channels.
std::vector<float> adjusted(const raster::Surface& surface, const geom::Rect& rect, const doc::adjust::Adjustment& a,
                            const raster::Surface* selection, color::ColorMode mode);
// Applies the adjustment in place to the pixels of `area`: of its stored tiles only, or also where the
// default pixel stands (tiles are then made for the pixels that change). Tiles in parallel; a tile
// whose pixels do not change stays shared.
Result<void> adjust_area(raster::Surface& surface, const geom::Rect& area, const doc::adjust::Adjustment& a,
                         const raster::Surface* selection, color::ColorMode mode, bool stored_only,
                         std::shared_ptr<const color::convert::CmykSpace> cmyk = nullptr);
// Applies the adjustment in place to every stored tile inside the content bounds, tiles in parallel;
// the default pixel is never adjusted.
Result<void> adjust_surface(raster::Surface& surface, const doc::adjust::Adjustment& a,
                            const raster::Surface* selection, color::ColorMode mode,
                            std::shared_ptr<const color::convert::CmykSpace> cmyk = nullptr);

}  // namespace engine::pixels
