#include "io/import.h"

#include <fmt/format.h>

#include "format/load.h"

namespace io {

namespace {

bool stopped(raster::interrupt::StopTest interrupt) { return interrupt(); }

// A native document is a ZIP archive; its local header (or, for an archive without entries, its end
// record) opens the file.
bool looks_like_zip(std::span<const std::uint8_t> b) {
  if (b.size() < 4 || b[0] != 'P' || b[1] != 'K') return false;
  return (b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6);
}

format::LoadLimits open_limits() {
  format::LoadLimits limits;
  // Stored ids would collide with those of the same file already open (or of the document it was saved
  // from); every layer takes a fresh id, and comps, slices and variables follow their layers.
  limits.keep_ids = false;
  return limits;
}

std::expected<ImportResult, IoError> finish(std::expected<doc::Document, format::FormatError> loaded,
                                            raster::interrupt::StopTest interrupt, raster::interrupt::Progress progress) {
  if (stopped(interrupt)) return std::unexpected(IoError::cancelled());
  if (!loaded) return std::unexpected(IoError{IoError::Kind::Format, loaded.error().text()});
  progress(1.0f);
  return ImportResult{std::move(*loaded), {}, false};
}

}  // namespace

std::expected<ImportResult, IoError> import_with_svg_group_depth_and_interrupt(
    std::span<const std::uint8_t> bytes, std::string_view name, std::uint32_t /*svg_group_depth*/,
    raster::interrupt::StopTest interrupt, raster::interrupt::Progress progress) {
  if (stopped(interrupt)) return std::unexpected(IoError::cancelled());
  if (!looks_like_zip(bytes))
    return std::unexpected(IoError{
        IoError::Kind::Unsupported,
        fmt::format("`{}`: only native documents can be opened in this build; other file formats are not available yet",
                    name)});
  return finish(format::load_from_bytes_with(bytes, open_limits()), interrupt, progress);
}

std::expected<ImportResult, IoError> import_folder_bundle(const std::filesystem::path& dir,
                                                          raster::interrupt::StopTest interrupt,
                                                          raster::interrupt::Progress progress) {
  if (stopped(interrupt)) return std::unexpected(IoError::cancelled());
  return finish(format::load_path_with(dir, open_limits()), interrupt, progress);
}

}  // namespace io
