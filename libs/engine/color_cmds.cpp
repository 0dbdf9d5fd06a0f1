#include "engine/color_cmds.h"

#include <cstring>

#include "base/pool.h"

namespace engine::color_cmds {

namespace {

void write_sample(std::uint8_t* out, color::SampleType type, float v) {
  switch (type) {
    case color::SampleType::U8: {
      float c = v < 0 ? 0.0f : (v > 1 ? 1.0f : v);
      if (!(c == c)) c = 0;
      auto b = static_cast<unsigned>(c * 255.0f + 0.5f);
      *out = static_cast<std::uint8_t>(b > 255 ? 255 : b);
      break;
    }
    case color::SampleType::U16: {
      float c = v < 0 ? 0.0f : (v > 1 ? 1.0f : v);
      if (!(c == c)) c = 0;
      auto w = static_cast<unsigned>(c * 65535.0f + 0.5f);
      if (w > 65535) w = 65535;
      out[0] = static_cast<std::uint8_t>(w & 0xff);
      out[1] = static_cast<std::uint8_t>(w >> 8);
      break;
    }
    case color::SampleType::F32:
      std::memcpy(out, &v, 4);
      break;
  }
}

}  // namespace

std::vector<raster::TileBytes> ink_surface(const doc::mode::Duotone& duotone, const color::PixelFormat& source,
                                           const color::PixelFormat& output, std::span<const raster::TileEntry> tiles) {
  std::vector<raster::TileBytes> out(tiles.size());
  const std::size_t in_bpp = source.bytes_per_pixel();
  const std::size_t sample = color::bytes(output.sample);
  const std::size_t out_bpp = output.bytes_per_pixel();
  base::pool::for_each(0, tiles.size(), [&](std::size_t i) {
    const auto& tile = tiles[i].second;
    if (!tile || in_bpp == 0) return;
    std::span<const std::uint8_t> in = tile->bytes.span();
    std::size_t pixels = in.size() / in_bpp;
    raster::TileBytes bytes = raster::TileBytes::zeroed(pixels * out_bpp);
    for (std::size_t p = 0; p < pixels; ++p) {
      auto px = in.subspan(p * in_bpp, in_bpp);
      float level = color::read_sample(px, source.sample, 0);
      auto rgb = duotone.render(level);
      std::uint8_t* o = bytes.data() + p * out_bpp;
      for (int c = 0; c < 3; ++c) write_sample(o + c * sample, output.sample, rgb[c]);
      if (output.alpha) write_sample(o + 3 * sample, output.sample, source.alpha ? color::read_sample(px, source.sample, 1) : 1.0f);
    }
    out[i] = std::move(bytes);
  });
  return out;
}

}  // namespace engine::color_cmds
