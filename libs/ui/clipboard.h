// The OS clipboard bridge's own pieces: the full digest that tells an image this program exported from
// one changed elsewhere, and the capped, fallible buffer an export is read into.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace ui::clipboard {

// Exports larger than this many bytes (16384 x 16384 RGBA) are skipped with a status note.
inline constexpr std::uint64_t MAX_EXPORT_BYTES = 1ull << 30;

// Size and a hash of every byte: two images of one size that differ anywhere differ here.
using Digest = std::array<std::uint64_t, 3>;
Digest digest(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

// A zeroed buffer of width x height x 4 bytes, or the reason it cannot be had: over the cap, or out of
// memory. Never stops the program.
std::expected<std::vector<std::uint8_t>, std::string> export_buffer(std::uint32_t width, std::uint32_t height);

// An answer of the clipboard reader counts as an image only with both sides set and exactly w x h x 4 bytes.
bool valid_image(std::uint32_t width, std::uint32_t height, std::size_t bytes);

}  // namespace ui::clipboard
