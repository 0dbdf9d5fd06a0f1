// The content-addressed store of native documents: every tile and binary payload is kept once, as one
// Zstandard frame named by the BLAKE3 hash of its uncompressed bytes. This module names, compresses,
// decompresses within bounds and compresses many objects at once.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "format/error.h"
#include "raster/tile.h"

namespace format::store {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The content hash: BLAKE3 of the bytes as 64 lowercase hexadecimal digits.
std::string hash_bytes(std::span<const std::uint8_t> bytes);

// Whether a text has the form of a content hash.
bool is_hash(std::string_view s);

// One object to store; it shares what the document holds and copies no pixels.
struct Object {
  std::variant<raster::TileRef, SharedBytes> value;

  static Object tile(raster::TileRef t) { return {std::move(t)}; }
  static Object bytes(SharedBytes b) { return {std::move(b)}; }
  bool is_tile() const { return value.index() == 0; }
  // The uncompressed bytes.
  std::span<const std::uint8_t> data() const;
  // The stored form: one Zstandard frame at level 1 with its content checksum, no recorded content size.
  std::vector<std::uint8_t> compressed() const;
};

// Compresses bytes into the stored form.
std::vector<std::uint8_t> compress(std::span<const std::uint8_t> bytes);

// The frame's content, refused past `limit` bytes or, with `expected`, at any other length; frames whose
// window exceeds 100 MiB, more than one frame and anything but a standard frame are corrupt.
std::expected<std::vector<std::uint8_t>, FormatError> decompress_bounded(std::span<const std::uint8_t> data,
                                                                         std::uint64_t limit,
                                                                         std::optional<std::uint64_t> expected,
                                                                         std::string_view name);

// Whether stored bytes decompress to exactly these uncompressed bytes; a bad frame answers false.
bool content_matches(std::span<const std::uint8_t> uncompressed, std::span<const std::uint8_t> stored,
                     std::string_view name);

using Named = std::pair<std::string, Object>;
using NamedBytes = std::pair<std::string, SharedBytes>;

// Compresses every object, each as one task on the pool; the result lists the objects in their order.
std::expected<std::vector<NamedBytes>, FormatError> par_compress(const std::vector<Named>& objects);

// How a save reports a compression or hashing task that failed (out of memory, say): "compression
// worker panicked".
FormatError worker_failure();

// The largest window a stored frame may ask for.
inline constexpr std::uint64_t MAX_WINDOW = 104857600;

}  // namespace format::store
