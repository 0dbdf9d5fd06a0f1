// A layer's pixel mask (values from 0, hide, to 1, reveal, weakened as a whole by a density) and the
// document's extra channels: saved selections and spot-colour channels with how they are shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "color/color.h"
#include "doc/settings.h"
#include "geom/geom.h"
#include "raster/surface.h"

namespace doc {

// The value of a pixel is the first sample of the surface's format; pixels without a tile take the
// default pixel, so a mask covers the whole plane. Masks made here are 8-bit greyscale without alpha.
struct LayerMask {
  raster::Surface surface{color::PixelFormat{color::ColorMode::Grayscale, color::SampleType::U8, false}};
  bool enabled = true;   // off: every value reads as 1
  bool linked = true;    // moves and transforms with its layer
  float density = 1;     // a stored value v acts as 1 - density * (1 - v)
  float feather = 0;     // applied by the compositor when it combines the layer's masks

  static LayerMask reveal_all();
  static LayerMask hide_all();

  // The effective value at one pixel. The density formula is applied at every density, so at 1 the
  // result may differ from the stored value in the last bit.
  float value(std::int32_t x, std::int32_t y) const;
  // The effective values of `rect`, rows top to bottom, into `out` (emptied first, its storage reused).
  // At full density the stored values come back exactly.
  void values_into(const geom::Rect& rect, std::vector<float>& out) const;

  friend bool operator==(const LayerMask&, const LayerMask&) = default;
};

// One extra channel of a document: a saved selection, or with `spot` a spot-colour channel.
struct AlphaChannel {
  std::string name;
  raster::Surface surface;
  std::optional<std::pair<color::Color, float>> spot;  // ink colour and solidity
  color::Color color;                                  // colour the channel is shown in over the image
  float opacity = 0;                                   // opacity of that display
  ColorIndicates indicates = ColorIndicates::maskedAreas;

  friend bool operator==(const AlphaChannel&, const AlphaChannel&) = default;
};

}  // namespace doc
