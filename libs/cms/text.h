// Private text helpers of the ICC reader: lossy UTF-8 and UTF-16 decoding, white-space trimming and the
// quoted debug form of a tag type.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace cms::detail {

// Invalid sequences become U+FFFD, one per maximal invalid subpart.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);
// Big-endian code units; unpaired surrogates become U+FFFD.
std::string utf16be_lossy(std::span<const std::uint8_t> bytes);
// Removes Unicode white space at both ends of well-formed UTF-8 text.
std::string trim(std::string_view s);
// Double-quoted, with quotes, backslashes and control characters escaped; the text is well-formed UTF-8.
std::string debug_quoted(std::string_view utf8);

}  // namespace cms::detail
