// What a native save is asked for besides the document, and what it reports.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace format {

// A preview image: 8-bit RGBA, rows top to bottom, no padding; pixels holds width * height * 4 bytes.
struct PreviewImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

struct SaveOptions {
  std::optional<PreviewImage> thumbnail;
  std::optional<PreviewImage> composite;
};

namespace store {

// The counters of one save.
struct SaveStats {
  std::uint64_t tiles = 0;           // distinct tile entries of the document
  std::uint64_t tiles_written = 0;   // compressed and written by this save
  std::uint64_t tiles_reused = 0;    // taken over from an earlier save
  std::uint64_t blobs = 0;           // distinct blob entries
  std::uint64_t blobs_written = 0;   // compressed and written by this save
  std::uint64_t removed = 0;         // stored files removed by a folder save's clean-up
  std::uint64_t manifest_bytes = 0;  // length of the manifest text

  friend bool operator==(const SaveStats&, const SaveStats&) = default;
};

}  // namespace store

}  // namespace format
