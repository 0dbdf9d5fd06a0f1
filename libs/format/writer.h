// The native document writer: converts a document into its manifest, preview images and content-addressed
// objects, and stores them as a ZIP archive in memory or as a folder bundle on disk. A writer kept across
// saves of one document remembers tile hashes, compressed entries and, for a bundle, which stored files
// it has verified, so a repeated save hashes, compresses and writes only what changed.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/document.h"
#include "format/blob_store.h"
#include "format/bundle.h"
#include "format/convert.h"
#include "format/error.h"
#include "format/save_options.h"

namespace format::store {

// Hashes of tiles keyed by the tile's identity; an entry counts only while its weak reference still
// yields that very tile, so a reused address never lends its hash to other pixels.
class TileMemo {
 public:
  std::optional<std::string> find(const raster::TileRef& tile) const;
  void record(const raster::TileRef& tile, std::string hash);
  // Forgets the tiles that no longer exist.
  void prune();
  std::size_t size() const { return entries_.size(); }

 private:
  std::unordered_map<const raster::Tile*, std::pair<raster::TileWeak, std::string>> entries_;
};

// The store's sink of the manifest conversion: collects every distinct tile and blob by its hash.
class Collect : public convert::Sink {
 public:
  explicit Collect(TileMemo* memo = nullptr) : memo_(memo) {}
  std::string blob(const SharedBytes& bytes) override;
  std::string tile(const color::PixelFormat& format, const raster::TileRef& tile) override;

  std::map<std::string, raster::TileRef> tiles;
  std::map<std::string, SharedBytes> blobs;

 private:
  TileMemo* memo_;
};

// What a save stores, before it is written anywhere.
struct Prepared {
  std::string manifest;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;  // previews, thumbnail first
  std::map<std::string, Object> objects;  // "blobs/{}.zst" and "tiles/{}.zst", by name
  SaveStats stats;
};

// Hashes, on the pool, the document's tiles that the memo does not know and records their hashes in it.
// With `stored`, each such tile whose entry is not a key of it is compressed in the same task; the
// result holds those frames by entry name. The bytes do not depend on the thread count.
std::expected<std::unordered_map<std::string, SharedBytes>, FormatError> hash_new_tiles(
    const doc::Document& d, TileMemo& memo, const std::unordered_map<std::string, SharedBytes>* stored);

class KelvWriter {
 public:
  std::optional<DirectoryVerificationCache> verified;
  TileMemo tile_hashes;
  std::unordered_map<std::string, SharedBytes> compressed;  // the entries of the newest archive
  std::uint64_t recheck_budget = 16777216;

  std::expected<Prepared, FormatError> prepare(const doc::Document& d, const SaveOptions& options);
  std::expected<std::pair<std::vector<std::uint8_t>, SaveStats>, FormatError> save_zip(const doc::Document& d,
                                                                                      const SaveOptions& options);
  // Writes or updates a folder bundle: only new objects are written, the manifest last, files the new
  // manifest no longer names are removed after it.
  std::expected<SaveStats, FormatError> save_dir(const doc::Document& d, const std::filesystem::path& path,
                                                 const SaveOptions& options);
};

}  // namespace format::store

namespace format {

// A ZIP archive of the document through a new writer.
std::expected<std::vector<std::uint8_t>, FormatError> save_to_bytes(const doc::Document& d, const SaveOptions& options);

}  // namespace format
