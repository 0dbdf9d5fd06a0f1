// The file-level steps of a folder-bundle save: every write replaces one regular file atomically inside
// the bundle folder or its "tiles", "blobs" and "composite" subfolders, never through a symbolic link,
// and clean-up removes files only through directory handles opened for it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "format/error.h"

struct stat;

namespace format::store {

// What a save remembers of a file it wrote or verified (status without following links).
struct FileSignature {
  std::uint64_t inode = 0;
  std::int64_t device = 0;
  std::int64_t ctime_sec = 0;
  std::int64_t ctime_nsec = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_sec = 0;
  std::int64_t mtime_nsec = 0;

  friend bool operator==(const FileSignature&, const FileSignature&) = default;
};

// The signature of a file from its status.
FileSignature signature_of(const struct ::stat& st);

struct Verified {
  std::uint64_t generation = 0;  // the save that last wrote or verified the file
  FileSignature signature;
};

// A writer's memory of one bundle folder.
struct DirectoryVerificationCache {
  std::filesystem::path path;                         // canonical bundle folder
  std::unordered_map<std::string, Verified> files;    // "tiles/{}.zst" or "blobs/{}.zst"
  std::uint64_t generation = 0;                       // folder saves made through this cache
};

// 64 lowercase hexadecimal digits followed by ".zst".
bool is_store_file_name(std::string_view name);

// "refusing directory bundle save: {} is a symlink or not a regular file" (I/O, invalid data).
FormatError unsafe_bundle_entry(const std::filesystem::path& path);
// "refusing directory bundle save: {} is a symlink or not a directory" (I/O, invalid data).
FormatError unsafe_bundle_dir(const std::filesystem::path& path);

// None when nothing is at the path; the file refusal for anything but a regular file.
std::expected<std::optional<FileSignature>, FormatError> path_signature(const std::filesystem::path& path);

// The target must be a regular file or missing, directly in the (canonical) root or one of its three
// subfolders, with no symbolic link on the way.
std::expected<void, FormatError> validate_bundle_file(const std::filesystem::path& root,
                                                      const std::filesystem::path& target);

// Replaces the target atomically: temporary file beside it, flushed, renamed over it, folder flushed.
std::expected<void, FormatError> write_bundle_file(const std::filesystem::path& root, const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes);

// Handles of the bundle folder and its "tiles", "blobs" and "composite" subfolders, for removals.
class BundleGc {
 public:
  static std::expected<BundleGc, FormatError> open(const std::filesystem::path& root);
  BundleGc(BundleGc&& o) noexcept;
  BundleGc& operator=(BundleGc&&) = delete;
  BundleGc(const BundleGc&) = delete;
  ~BundleGc();

  int root = -1, tiles = -1, blobs = -1, composite = -1;

 private:
  BundleGc() = default;
};

// Removes "thumb.png", "composite/preview.png" or a store file of "tiles" or "blobs", by name relative to
// its folder's handle; anything else is refused.
std::expected<void, FormatError> remove_bundle_file(const std::filesystem::path& root, const std::filesystem::path& target,
                                                    const BundleGc& handles);

}  // namespace format::store
