// The import front door: the bytes of a file of any supported kind turned into a document. Native
// documents open through the native container; the other editors' and the flat image formats join this
// door with their own readers, and until then their bytes are refused with a "not available" error.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/document.h"
#include "raster/interrupt.h"

namespace io {

struct IoError {
  enum class Kind : std::uint8_t {
    Cancelled,    // the interrupt stopped the import
    Unsupported,  // no reader of this build takes the bytes
    Format,       // a reader took the bytes and refused them
  };
  Kind kind = Kind::Format;
  std::string message;

  static IoError cancelled() { return {Kind::Cancelled, "cancelled"}; }
  std::string text() const { return message; }
  friend bool operator==(const IoError&, const IoError&) = default;
};

// An imported document with what the user should be told about it and the flag the session keeps with it.
struct ImportResult {
  doc::Document document;
  std::vector<std::string> warnings;
  bool import_flag = false;
};

// Imports `bytes` under the display name `name`. `svg_group_depth` is the group depth below which SVG
// groups are rasterised (0: none). `interrupt` answering true stops the import with IoError::Kind::Cancelled;
// `progress` hears the fraction done.
//
// Every document it answers carries layer ids fresh from the process-wide counter, so a file opened twice,
// or beside a document it was copied from, never shares a layer id with another open document.
std::expected<ImportResult, IoError> import_with_svg_group_depth_and_interrupt(
    std::span<const std::uint8_t> bytes, std::string_view name, std::uint32_t svg_group_depth,
    raster::interrupt::StopTest interrupt, raster::interrupt::Progress progress);

// A native folder bundle, read entry by entry, with the same fresh ids.
std::expected<ImportResult, IoError> import_folder_bundle(const std::filesystem::path& dir,
                                                          raster::interrupt::StopTest interrupt,
                                                          raster::interrupt::Progress progress);

}  // namespace io
