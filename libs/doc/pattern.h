// Named patterns: small raster tiles that pattern fills, overlays, strokes and the pattern stamp repeat
// over the canvas, with the content ids of generated patterns and the lookup by id or name.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "raster/surface.h"

namespace doc::pattern {

// The largest tile side a document may hold; the native format refuses larger patterns.
inline constexpr std::uint32_t MAX_PATTERN_SIDE = 30000;

struct Pattern {
  std::string name;  // as given or imported; may carry a "$$$/key=text" localisation key and trailing NULs
  std::string id;    // a content id for generated patterns; imported ones keep theirs
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  raster::Surface surface;  // the tile is (0, 0)-(width, height) of it

  // A pattern over `surface` with the content id of its name, size, tile pixels and pixel format. A side
  // of 0 or above MAX_PATTERN_SIDE is refused ("pattern `Dots` is 0×8 px", "pattern `Dots` is 30001×8 px
  // (max 30000 per side)") before anything is read.
  static std::expected<Pattern, std::string> new_(std::string_view name, raster::Surface surface,
                                                  std::uint32_t width, std::uint32_t height);

  friend bool operator==(const Pattern&, const Pattern&) = default;
};

// The name as the interface shows it: trailing NULs removed and a leading "$$$/key=" dropped. A view
// into `name`.
std::string_view display_name(std::string_view name);

// The first pattern whose id equals `id` (when not empty), else whose name equals `name`, else whose
// shown name equals the query's shown name ignoring the case of A-Z; null when none does.
const Pattern* find(std::span<const Pattern> patterns, std::string_view id, std::string_view name);

}  // namespace doc::pattern
