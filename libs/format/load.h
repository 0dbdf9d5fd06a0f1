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
// hash, and the decompressed total is bounded. With a plan, tiles are read, decompressed and checked
// ahead on the pool, in batches that never take the total past its bound; each answer, error or tile,
// still comes in the order the loader asks, so the first failure in document order is the one reported.
class LoadFetch : public convert::Fetch {
 public:
  LoadFetch(ByteSource& source, const LoadLimits& limits) : source_(source), limits_(limits) {}
  std::expected<std::vector<std::uint8_t>, FormatError> tile(std::string_view hash, std::size_t length) override;
  std::expected<raster::TileRef, FormatError> tile_ref(std::string_view hash, std::size_t length) override;
  std::expected<convert::SharedBytes, FormatError> blob(std::string_view hash) override;
  std::uint64_t total() const { return total_; }

  // The tiles the document's surfaces name, in the order the loader will ask for them.
  void plan(const manifest::DocM& m);

 private:
  struct Planned {
    std::string hash;
    std::size_t length = 0;
    bool started = false;
  };

  std::expected<void, FormatError> count(std::uint64_t n);
  // Reads, decompresses and checks one tile; safe on any thread.
  std::expected<std::vector<std::uint8_t>, FormatError> read_tile(std::string_view hash, std::size_t length) const;
  // Fetches the planned tiles from `first` on, as many as the bound leaves room for, on the pool.
  void prefetch(std::size_t first);

  ByteSource& source_;
  LoadLimits limits_;
  std::uint64_t total_ = 0;
  std::unordered_map<std::string, convert::SharedBytes> cache_;
  std::vector<Planned> plan_;
  std::unordered_map<std::string, std::size_t> planned_at_;  // "{hash}/{length}" -> its place in plan_
  std::unordered_map<std::string, std::expected<raster::TileRef, FormatError>> ready_;
  std::uint64_t ready_bytes_ = 0;  // decompressed but not yet counted
};

// manifest.json of the source, read and mapped to its records.
std::expected<manifest::Manifest, FormatError> read_manifest(ByteSource& source, std::uint64_t limit);

// The loader proper, over any source.
std::expected<doc::Document, FormatError> load(ByteSource& source, const LoadLimits& limits);

}  // namespace store

}  // namespace format
