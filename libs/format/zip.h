// The program's own minimal ZIP container: a reader over an archive held whole in memory that checks
// every entry against its size and CRC-32, and a writer of stored entries in the classic layout (no
// ZIP64). Native documents, OpenRaster and Krita files go through these two types.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "format/error.h"

namespace format::zip {

// One central-directory entry as the reader keeps it.
struct Entry {
  std::string name;  // UTF-8, invalid sequences replaced by U+FFFD
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint64_t data_offset = 0;  // absolute offset of the entry's data
  std::uint32_t crc32 = 0;
  std::uint16_t method = 0;
};

// The little-endian value at an offset, or Corrupt "truncated zip" when it does not fit.
std::expected<std::uint16_t, FormatError> u16_at(const std::uint8_t* bytes, std::size_t len, std::uint64_t off);
std::expected<std::uint32_t, FormatError> u32_at(const std::uint8_t* bytes, std::size_t len, std::uint64_t off);

// CRC-32 with the ZIP polynomial.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

class ZipReader {
 public:
  // Indexes the central directory and checks every local header. The reader borrows the bytes: they
  // must outlive it.
  static std::expected<ZipReader, FormatError> open(std::span<const std::uint8_t> archive);

  const std::vector<Entry>& entries() const { return entries_; }
  // The first entry of that name.
  const Entry* find(std::string_view name) const;
  // The entry's uncompressed bytes, refused when larger than max.
  std::expected<std::vector<std::uint8_t>, FormatError> read(const Entry& e, std::uint64_t max) const;
  std::expected<std::vector<std::uint8_t>, FormatError> read_by_name(std::string_view name, std::uint64_t max) const;

 private:
  std::span<const std::uint8_t> data_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

// Builds an archive of stored entries in memory, in the order they are added.
class ZipWriter {
 public:
  // A refused entry leaves the writer as it was.
  std::expected<void, FormatError> add(std::string_view name, std::span<const std::uint8_t> data);
  std::expected<std::vector<std::uint8_t>, FormatError> finish() &&;
  // Makes room at once for `entries` more entries whose names and data total these byte counts, so that
  // neither adding them nor finishing copies the archive again. Past the format's limits it does nothing.
  void reserve(std::size_t entries, std::uint64_t names, std::uint64_t data);
  std::uint16_t count() const { return count_; }

 private:
  std::vector<std::uint8_t> out_;
  std::vector<std::uint8_t> central_;
  std::uint16_t count_ = 0;
};

}  // namespace format::zip
