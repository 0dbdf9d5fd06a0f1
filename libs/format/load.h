// Loading a native document: a ZIP archive read whole, or a folder bundle read entry by entry, turned back
// into a Document within fixed bounds. Every entry is fetched with a size cap, every payload decompressed
// within a bound and checked against its content hash, and the total expanded size is limited.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "doc/document.h"
#include "format/convert.h"
#include "format/error.h"
#include "format/manifest.h"
#include "format/source.h"

namespace format {

struct LoadLimits {
  std::uint64_t max_manifest_bytes = 268435456;   // 256 MiB
  std::uint64_t max_blob_bytes = 1073741824;      // 1 GiB, stored and decompressed
  std::uint64_t max_total_bytes = 17179869184;    // 16 GiB of decompressed blobs and tiles per load
  std::uint64_t max_pixels = 90000000000;
  std::uint32_t max_side = 300000;
  bool keep_ids = true;
};

// A directory (links followed) loads as a folder bundle, anything else as a ZIP archive.
std::expected<doc::Document, FormatError> load_path_with(const std::filesystem::path& path, const LoadLimits& limits);
std::expected<doc::Document, FormatError> load_from_bytes_with(std::span<const std::uint8_t> bytes,
                                                               const LoadLimits& limits);

namespace store {

// The payloads of one load: blobs are cached and shared, tiles are not; both are checked against their
// hash, and the decompressed total is bounded.
class LoadFetch : public convert::Fetch {
 public:
  LoadFetch(ByteSource& source, const LoadLimits& limits) : source_(source), limits_(limits) {}
  std::expected<std::vector<std::uint8_t>, FormatError> tile(std::string_view hash, std::size_t length) override;
  std::expected<convert::SharedBytes, FormatError> blob(std::string_view hash) override;
  std::uint64_t total() const { return total_; }

 private:
  std::expected<void, FormatError> count(std::uint64_t n);

  ByteSource& source_;
  LoadLimits limits_;
  std::uint64_t total_ = 0;
  std::unordered_map<std::string, convert::SharedBytes> cache_;
};

// manifest.json of the source, read and mapped to its records.
std::expected<manifest::Manifest, FormatError> read_manifest(ByteSource& source, std::uint64_t limit);

// The loader proper, over any source.
std::expected<doc::Document, FormatError> load(ByteSource& source, const LoadLimits& limits);

}  // namespace store

}  // namespace format
