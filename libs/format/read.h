// Whole-file reading with one reservation of the file's stated length, so that a file too large for memory
// fails with a message naming its size instead of ending the process.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "format/io_error.h"

namespace format::read {

// Every caller reads in passes of this many bytes.
inline constexpr std::size_t CHUNK = 67108864;

// The file's bytes, read in passes of at most chunk bytes (0 counts as 1).
std::expected<std::vector<std::uint8_t>, IoError> read_file_with(const std::filesystem::path& path, std::size_t chunk);

// An empty buffer with room for exactly len bytes, or an out-of-memory error naming the size.
std::expected<std::vector<std::uint8_t>, IoError> buffer_for(std::uint64_t len);

// A byte count as the out-of-memory message writes it: "999 bytes", "1.50 MB", ... up to "TB".
std::string size_text(std::uint64_t bytes);

}  // namespace format::read
