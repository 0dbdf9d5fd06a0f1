// Painting an ink into a rectangle of a surface tile by tile on the pool: a colour or a buffer of RGBA
// pixels, through an optional selection mask, with an opacity, a blend mode, preserve transparency and
// the restore rule of fills whose source is the history.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "color/blend.h"
#include "color_convert/convert.h"
#include "engine/error.h"
#include "geom/geom.h"
#include "raster/surface.h"

namespace engine::fill_cmds {

// A view of one mask tile: its bytes (one pixel when the mask stores no tile there and its default
// pixel stands for the whole tile), the tile's origin and the mask's format. Coverage is the first
// sample of a mask pixel.
struct Mask {
  std::span<const std::uint8_t> bytes;
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  color::PixelFormat format;

  // The mask tile (or default pixel) of `mask` at `c`.
  static Mask at(const raster::Surface& mask, geom::TileCoord c);
  // Coverage at surface pixel (x, y) of this tile; 0 where the bytes do not reach.
  float coverage(std::int32_t x, std::int32_t y) const noexcept;
  // Whether every pixel of `r` (inside this tile) has coverage at least 1.
  bool full(const geom::Rect& r) const noexcept;
  // Whether any pixel of `r` has coverage above 0.
  bool any(const geom::Rect& r) const noexcept;
};

struct InkRgba {
  std::array<float, 4> rgba;
};
struct InkRgbaCmyk {
  std::array<float, 4> rgba;
  std::array<float, 4> cmyk;
};
struct InkPixels {
  std::shared_ptr<const std::vector<float>> rgba;  // four floats per pixel, rows of x1 - x0 pixels
  geom::Rect rect;
};
using Ink = std::variant<InkRgba, InkRgbaCmyk, InkPixels>;

struct BlendOptions {
  float opacity = 1;
  color::blend::BlendMode mode = color::blend::BlendMode::Normal;
  bool preserve_transparency = false;
  bool from_history = false;
};

// Blends the ink into `rect` of the surface. The CMYK space is the document's own, installed on every
// pool task that converts colours. On failure the surface has lost the rectangle's tiles and must be
// dropped (callers work on the clone of an edit).
Result<void> blend_into(raster::Surface& surface, const geom::Rect& rect, const Ink& ink,
                        const raster::Surface* mask, const BlendOptions& options,
                        std::shared_ptr<const color::convert::CmykSpace> cmyk = nullptr);

}  // namespace engine::fill_cmds
