#include "engine/channel_routing.h"

#include <array>

namespace engine::channel_cmds {

bool routed(std::string_view id) {
  // Set-up commands of the paint family change tool state, not pixels.
  if (id == "paint.setSymmetry" || id == "paint.symmetryDisable" || id == "paint.symmetryFromPath") return false;
  constexpr std::array<std::string_view, 6> families{"paint.", "filter.", "image.adjustments.", "edit.fill",
                                                     "edit.transform", "edit.stroke"};
  for (auto f : families)
    if (id.starts_with(f)) return true;
  constexpr std::array<std::string_view, 6> single{"edit.clear", "edit.contentAwareFill", "edit.deleteAndFillSelection",
                                                   "image.autoTone", "image.autoContrast", "image.autoColor"};
  for (auto s : single)
    if (id == s) return true;
  return false;
}

}  // namespace engine::channel_cmds
