// The system clipboard's contents as the interface reads them: an image, either from image files another
// program copied (a "text/uri-list" of file addresses) or from PNG data. Everything here comes from other
// processes and is read within fixed limits.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/services.h"

namespace kelvanor::clipboard {

// A copied file larger than this is not read.
inline constexpr std::uint64_t kMaxFileBytes = 256u << 20;
// Clipboard data larger than this is not fetched.
inline constexpr std::uint64_t kMaxDataBytes = 256u << 20;
// Decoded images above this many pixels are refused before any pixel memory is allocated.
inline constexpr std::uint64_t kMaxPixels = 67108864;

// 8-bit RGBA of a PNG, or the reason it cannot be read.
std::expected<ui::RgbaImage, std::string> decode_png(std::span<const std::uint8_t> bytes);

// The local paths of a "text/uri-list" (comments skipped, line ends with or without carriage returns).
std::vector<std::string> paths_of_uri_list(std::string_view text);

// The image of the first copied file that is a readable PNG: regular files only, opened without waiting
// (a FIFO or device never blocks the interface) and within the size limit.
std::optional<ui::RgbaImage> image_from_files(const std::vector<std::string>& paths);

}  // namespace kelvanor::clipboard
