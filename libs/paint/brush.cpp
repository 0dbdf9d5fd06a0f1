#include "paint/brush.h"

namespace paint::presets {

std::vector<brush::BrushPreset> builtin() { return {}; }

}  // namespace paint::presets
