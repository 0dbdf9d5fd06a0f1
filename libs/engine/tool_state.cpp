#include "engine/tool_state.h"

#include <algorithm>

namespace engine {

void ToolState::remember_cmyk(std::array<float, 3> rgb, std::array<float, 4> cmyk) {
  std::erase_if(cmyk_memory, [&](const CmykMemory& m) { return m.rgb == rgb; });
  cmyk_memory.push_back({rgb, cmyk});
  if (cmyk_memory.size() > CMYK_MEMORY)
    cmyk_memory.erase(cmyk_memory.begin(), cmyk_memory.begin() + static_cast<std::ptrdiff_t>(cmyk_memory.size() - CMYK_MEMORY));
}

void ToolState::set_mask_editing(bool mask) {
  if (mask == mask_colors_active) return;
  mask_colors_active = mask;
  std::swap(foreground, other_colors.first);
  std::swap(background, other_colors.second);
}

}  // namespace engine
