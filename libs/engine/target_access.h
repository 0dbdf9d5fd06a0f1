// The checks pixel commands share before they touch a layer: whether its pixels are locked, and how the
// selection or a path becomes the mask of a layer being created.
#pragma once

#include <optional>
#include <string_view>

#include "color/color.h"
#include "doc/document.h"
#include "engine/commands.h"

namespace engine::commands {

// Refuses a missing layer (NoSuchLayer) and one whose pixels are locked, by itself or a group.
Result<void> check_pixels_unlocked(const doc::Document& d, doc::LayerId layer);
// The mask with its surface in `depth`; a surface already there is kept as it is.
Result<doc::LayerMask> mask_at_depth(doc::LayerMask mask, color::SampleType depth);
// The selection as a new layer mask at the document's depth; none without a selection.
Result<std::optional<doc::LayerMask>> selection_mask(const doc::Document& d);
// Gives a layer being created its mask: the path named by "path" as vector mask, else the selection
// (or, without one, a reveal-all mask) as pixel mask. `command` names the parameter errors.
Result<void> mask_new_layer(const doc::Document& d, doc::Layer& layer, const Json& params, std::string_view command);

}  // namespace engine::commands
