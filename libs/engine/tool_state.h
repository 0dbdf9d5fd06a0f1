// The painting tools' shared state in the session: the foreground and background colours with the
// second pair that belongs to layer-mask editing, the CMYK values remembered for colours, the Mixer
// Brush reservoir and the revision counters of the brush and its presets.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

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
