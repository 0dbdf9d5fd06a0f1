#include "engine/presets/gradients.h"

namespace engine::presets::gradients {

GradientPreset GradientPreset::foreground_to_background() {
  return GradientPreset{"Foreground to Background", {{0.0f, Foreground{}}, {1.0f, Background{}}}, {}};
}

}  // namespace engine::presets::gradients
