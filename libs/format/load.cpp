#include "format/load.h"

#include <limits>

#include "format/blob_store.h"
#include "format/read.h"

namespace format {

namespace store {

namespace {

std::string_view as_text(const std::vector<std::uint8_t>& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace

std::expected<void, FormatError> LoadFetch::count(std::uint64_t n) {
  total_ = n > std::numeric_limits<std::uint64_t>::max() - total_ ? std::numeric_limits<std::uint64_t>::max() : total_ + n;
  if (total_ > limits_.max_total_bytes)
    return std::unexpected(
        FormatError::limit_exceeded("bundle expands beyond " + std::to_string(limits_.max_total_bytes) + " bytes"));
  return {};
}

std::expected<convert::SharedBytes, FormatError> LoadFetch::blob(std::string_view hash) {
  if (auto it = cache_.find(std::string(hash)); it != cache_.end()) return it->second;
  if (!is_hash(hash))
    return std::unexpected(FormatError::corrupt("invalid blob hash `" + manifest::clip_echo(hash) + "`"));
  const std::string name = "blobs/" + std::string(hash) + ".zst";
  auto stored = source_.get(name, limits_.max_blob_bytes);
  if (!stored) return std::unexpected(std::move(stored.error()));
  auto bytes = decompress_bounded(*stored, limits_.max_blob_bytes, std::nullopt, name);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (auto c = count(bytes->size()); !c) return std::unexpected(c.error());
  if (hash_bytes(*bytes) != hash) return std::unexpected(FormatError::corrupt(name + ": content does not match its hash"));
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  cache_.emplace(std::string(hash), shared);
  return shared;
}

std::expected<std::vector<std::uint8_t>, FormatError> LoadFetch::tile(std::string_view hash, std::size_t length) {
  if (!is_hash(hash))
    return std::unexpected(FormatError::corrupt("invalid tile hash `" + manifest::clip_echo(hash) + "`"));
  if (auto c = count(length); !c) return std::unexpected(c.error());
  const std::string name = "tiles/" + std::string(hash) + ".zst";
  const std::uint64_t n = length;
  auto stored = source_.get(name, n + n / 8 + 4096);
  if (!stored) return std::unexpected(std::move(stored.error()));
  auto bytes = decompress_bounded(*stored, n, n, name);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (hash_bytes(*bytes) != hash) return std::unexpected(FormatError::corrupt(name + ": content does not match its hash"));
  return bytes;
}

std::expected<manifest::Manifest, FormatError> read_manifest(ByteSource& source, std::uint64_t limit) {
  auto bytes = source.get("manifest.json", limit);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return manifest::read_manifest(as_text(*bytes));
}

std::expected<doc::Document, FormatError> load(ByteSource& source, const LoadLimits& limits) {
  auto bytes = source.get("manifest.json", limits.max_manifest_bytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  LoadFetch fetch(source, limits);
  return convert::load_document(as_text(*bytes), fetch, limits.keep_ids,
                                convert::CanvasLimits{limits.max_side, limits.max_pixels});
}

}  // namespace store

std::expected<doc::Document, FormatError> load_path_with(const std::filesystem::path& path, const LoadLimits& limits) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    store::DirSource src(path);
    return store::load(src, limits);
  }
  auto bytes = read::read_file_with(path, read::CHUNK);
  if (!bytes) return std::unexpected(bytes.error().format());
  return load_from_bytes_with(*bytes, limits);
}

std::expected<doc::Document, FormatError> load_from_bytes_with(std::span<const std::uint8_t> bytes,
                                                               const LoadLimits& limits) {
  auto reader = zip::ZipReader::open(bytes);
  if (!reader) return std::unexpected(std::move(reader.error()));
  store::ZipSource src(std::move(*reader));
  return store::load(src, limits);
}

}  // namespace format
