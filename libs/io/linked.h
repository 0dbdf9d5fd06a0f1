// The files of linked and embedded smart objects as a PSD file keeps them: the linked-layer blocks
// ("lnk2", "lnk3", "lnkD") that the document carries from the file it was imported from.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace doc {
struct Metadata;
}

namespace io::linked {

// Walks one block's records; a record that runs past the end, or whose strings do, ends the walk.
// Answers the original file name of the record whose unique id is `reference`, or none.
std::optional<std::string> find_in_block(std::span<const std::uint8_t> block, std::string_view reference);
// The file name stored for `reference` in any linked-layer block of the document's kept PSD data.
std::optional<std::string> embedded_file_name(const doc::Metadata& kept, std::string_view reference);

}  // namespace io::linked
