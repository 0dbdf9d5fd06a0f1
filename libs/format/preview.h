// PNG encoding of the preview images a native save may carry (thumbnail and composite).
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "format/error.h"
#include "format/save_options.h"

namespace format::store {

// 8-bit RGBA PNG of the preview; a buffer that is not width * height * 4 bytes, or an image the encoder
// refuses, fails with Unsupported "preview: {}".
std::expected<std::vector<std::uint8_t>, FormatError> png(const PreviewImage& image);

}  // namespace format::store
