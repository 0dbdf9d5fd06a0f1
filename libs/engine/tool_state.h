// The painting tools' shared state in the session: the brush presets and the current brush, the
// foreground and background colours with the second pair that belongs to layer-mask editing, the CMYK
// values remembered for colours, the Mixer Brush reservoir and the revision counters of the brush and its
// presets. A default-made value is the state of a new session.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "paint/brush.h"

namespace engine {

using Rgba = std::array<float, 4>;

struct MixerReservoir {
  std::optional<Rgba> load_color;
  std::optional<Rgba> mixed_color;
  float load_level = 0;
};

struct CmykMemory {
  std::array<float, 3> rgb{};
  std::array<float, 4> cmyk{};
};

struct ToolState {
  static constexpr std::size_t CMYK_MEMORY = 8;

  std::vector<paint::brush::BrushPreset> brush_presets = paint::presets::builtin();
  paint::brush::BrushSettings brush;
  // The preset the current brush was taken from.
  std::optional<std::string> preset_name;
  // The "coalesce" key of a run of brush changes and the brush as the run began.
  std::optional<std::pair<std::string, paint::brush::BrushSettings>> coalesce_base;

  Rgba foreground{0, 0, 0, 1};
  Rgba background{1, 1, 1, 1};
  // The pair kept for the other editing kind (layer mask or not).
  std::pair<Rgba, Rgba> other_colors{Rgba{1, 1, 1, 1}, Rgba{0, 0, 0, 1}};
  bool mask_colors_active = false;
  std::vector<CmykMemory> cmyk_memory;  // oldest first
  std::uint64_t presets_revision = 0;
  std::uint64_t brush_revision = 0;
  std::uint64_t remembered_brush_revision = 0;
  MixerReservoir mixer_reservoir;

  // Keeps the CMYK values a colour was entered with: an entry with the same RGB goes, the new one is
  // appended, and only the newest CMYK_MEMORY stay.
  void remember_cmyk(std::array<float, 3> rgb, std::array<float, 4> cmyk);
  // Exchanges the pair in use with the other pair when mask editing starts or stops.
  void set_mask_editing(bool mask);
};

}  // namespace engine
