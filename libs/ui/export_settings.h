// The settings of one save, shared by the exporter, the save services and the background save job.
#pragma once

#include <cstdint>
#include <optional>

namespace ui {

struct ExportSettings {
  bool jpeg_quality_set = false;
  std::uint8_t jpeg_quality = 90;
  bool webp_lossless = true;
  bool webp_quality_set = false;
  std::uint8_t webp_quality = 80;
  bool tiff_layers = true;
  bool metadata = true;
  bool previews = true;
  bool maximize_compatibility = true;
  std::optional<bool> tga_32_bit;  // 32-bit (true), 24-bit (false) or not given

  friend bool operator==(const ExportSettings&, const ExportSettings&) = default;
};

}  // namespace ui
