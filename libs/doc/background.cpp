// The document with a background layer. Kept apart from the rest of the document record because it is
// the one part that converts colours.
#include <array>
#include <climits>

#include "doc/document.h"

namespace doc {
namespace {

// Layers store Bitmap, Grayscale and Duotone documents as grey, Indexed and Multichannel ones as RGB.
color::ColorMode storage_mode(color::ColorMode mode) {
  using enum color::ColorMode;
  switch (mode) {
    case Bitmap:
    case Grayscale:
    case Duotone: return Grayscale;
    case Indexed:
    case Rgb:
    case Multichannel: return Rgb;
    case Cmyk: return Cmyk;
    case Lab: return Lab;
  }
  return Rgb;
}

}  // namespace

std::expected<Document, DocError> Document::with_background(std::string name, std::uint32_t width,
                                                            std::uint32_t height, color::ColorMode mode,
                                                            color::SampleType depth,
                                                            const color::Color& background) {
  // The background is filled as one rectangle of signed 32-bit edges; a larger canvas would be left
  // partly or wholly unfilled.
  if (width > static_cast<std::uint32_t>(INT32_MAX) || height > static_cast<std::uint32_t>(INT32_MAX))
    return std::unexpected(DocError::TooLarge);
  Document doc = new_(std::move(name), width, height, mode, depth);
  const color::PixelFormat format{storage_mode(mode), depth, true};
  Layer layer = Layer::new_("Background", LayerContent(raster::Surface::new_(format)));
  layer.locks.transparency = true;
  layer.locks.position = true;
  auto& surface = std::get<LayerContent::Raster>(layer.content);
  const geom::Rect canvas{0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
  const auto [r, g, b] = background.to_rgb();
  surface.fill_rect(canvas, raster::from_rgba(format, {r, g, b, background.alpha}));
  doc.layers.push_back(std::move(layer));
  return doc;
}

}  // namespace doc
