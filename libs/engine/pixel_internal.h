// Helpers shared by the engine's tile kernels: decoding and encoding one pixel on the stack, and the
// memory messages of tile work. Private to the engine library.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "color/color.h"
#include "engine/error.h"
#include "raster/surface.h"

namespace engine::pixel_detail {

// Per-pixel scratch: no format has more than 5 samples of 4 bytes.
inline constexpr std::size_t MAX_SAMPLES = 8;
inline constexpr std::size_t MAX_BYTES = 32;

inline void decode(const color::PixelFormat& f, const std::uint8_t* px, std::array<float, MAX_SAMPLES>& out) {
  std::size_t n = f.channels();
  std::span<const std::uint8_t> bytes(px, f.bytes_per_pixel());
  for (std::size_t i = 0; i < n; ++i) out[i] = color::read_sample(bytes, f.sample, i);
}

inline bool fits(const color::PixelFormat& f) { return f.channels() <= MAX_SAMPLES && f.bytes_per_pixel() <= MAX_BYTES; }

inline EngineError while_error(std::string_view what, std::string_view reason) {
  return EngineError::message(fmt::format("not enough memory while {} ({}); the document was not changed", what, reason));
}

}  // namespace engine::pixel_detail
