// Where the loader reads a native document's entries from: a ZIP archive in memory or a folder bundle on
// disk, behind one interface; and the sniffing of native files.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/error.h"
#include "format/zip.h"

namespace format {

// Whether bytes hold a native ZIP document.
bool is_kelv(std::span<const std::uint8_t> bytes);
// "kelv" or "quelphoto" in any letter case.
bool is_native_extension(std::string_view extension);

namespace store {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The named entry's bytes, refused when larger than limit. A load calls it from several threads at once.
  virtual std::expected<std::vector<std::uint8_t>, FormatError> get(std::string_view name, std::uint64_t limit) = 0;
};

class ZipSource : public ByteSource {
 public:
  explicit ZipSource(zip::ZipReader reader) : reader_(std::move(reader)) {}
  std::expected<std::vector<std::uint8_t>, FormatError> get(std::string_view name, std::uint64_t limit) override;

 private:
  zip::ZipReader reader_;
};

// Entries are read below the bundle folder only: names are relative paths of plain components, and no
// symbolic link inside the bundle is followed.
class DirSource : public ByteSource {
 public:
  explicit DirSource(std::filesystem::path root) : root_(std::move(root)) {}
  std::expected<std::vector<std::uint8_t>, FormatError> get(std::string_view name, std::uint64_t limit) override;

 private:
  std::filesystem::path root_;
};

}  // namespace store

}  // namespace format
