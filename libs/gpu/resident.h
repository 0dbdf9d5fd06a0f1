// Resident layer textures: a layer surface (a default pixel over sparse shared 256 x 256 tiles) kept on
// the device per canvas tile between frames, refreshed by uploading only the tiles whose identity
// changed, and the texel conversion of one surface tile into the texture's layout.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "color/color.h"
#include "color_convert/convert.h"
#include "doc/ids.h"
#include "geom/geom.h"
#include "gpu/device.h"
#include "gpu/plan.h"
#include "raster/surface.h"

namespace gpu {

// Texel layout of a resident texture.
enum class TexelKind : std::uint8_t {
  Rgba8Direct,  // RGB with alpha, 8-bit: the tile's bytes as they are
  Rgba8,        // any other 8-bit surface, converted to RGBA
  Rgba16F,      // 16-bit and float surfaces as half floats
  R8,           // 8-bit grey masks without alpha: the tile's bytes as they are
  R32F,         // every other mask
};
device::Format format_of(TexelKind k);
std::uint32_t texel_bytes(TexelKind k);
inline std::size_t block_bytes(TexelKind k) { return std::size_t(texel_bytes(k)) * raster::Tile::PIXELS; }
TexelKind kind_for(plan::Role role, const color::PixelFormat& f);

// IEEE half precision, rounding to nearest with ties to even; NaN becomes 0, as every other conversion
// of layer pixels makes it, so the two compositors agree.
std::uint16_t f32_to_f16(float v);
float f16_to_f32(std::uint16_t h);
// Half floats of code / 65535 for every 16-bit code, built once.
const std::array<std::uint16_t, 65536>& rgb_gray16_to_f16();

// 256 x 256 texels of `kind` for the surface tile at (column, row), or for the default pixel when
// `tile` is null. CMYK surfaces convert through `cmyk` (none: the default space), whatever the calling
// thread has installed: conversions run on pool threads.
std::vector<std::uint8_t> convert_tile(const raster::Surface& s, const raster::Tile* tile, TexelKind kind,
                                       std::int32_t column, std::int32_t row,
                                       const std::shared_ptr<const color::convert::CmykSpace>& cmyk);

struct ResidentKey {
  doc::LayerId layer;
  plan::Role role = plan::Role::Pixels;
  std::int32_t tx = 0, ty = 0;  // the canvas tile

  friend auto operator<=>(const ResidentKey& a, const ResidentKey& b) {
    if (auto c = a.layer.value <=> b.layer.value; c != 0) return c;
    if (auto c = a.role <=> b.role; c != 0) return c;
    if (auto c = a.tx <=> b.tx; c != 0) return c;
    return a.ty <=> b.ty;
  }
  friend bool operator==(const ResidentKey&, const ResidentKey&) = default;
};

struct Resident {
  std::vector<float> fill;  // the surface's default pixel, alpha last
  device::Texture tex;      // exactly `rect` in size
  // For each surface tile whose texels are in `tex`, the serial of the tile uploaded: serials are never
  // handed out twice, so a freed tile's address taken by a new one cannot pass for it.
  std::map<geom::TileCoord, std::uint64_t> tiles;
  geom::Rect rect;  // on the 256-pixel grid
  std::uint64_t doc = 0;
  std::uint64_t used_frame = 0;
  std::uint64_t used_stamp = 0;
  const void* cmyk = nullptr;  // the CMYK space converted through, for CMYK surfaces
  bool alpha = false;
  color::SampleType sample = color::SampleType::U8;
  color::ColorMode mode = color::ColorMode::Rgb;
  bool has_fill = false;
  TexelKind kind = TexelKind::Rgba8;

  std::uint64_t bytes() const { return std::uint64_t(std::max<std::int64_t>(rect.area(), 0)) * texel_bytes(kind); }
  // Same layout and content source, ignoring the rectangle.
  bool same_source(const Resident& o) const;
  bool same_signature(const Resident& o) const { return rect == o.rect && same_source(o); }
};

using Residents = std::map<ResidentKey, Resident>;

}  // namespace gpu
