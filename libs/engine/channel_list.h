// The channel list of a document as the Channels panel and the document inspection read it: the
// composite and colour channels with their names, the alpha and spot channels, the Quick Mask, the
// channel being edited and the layer-mask view.
#pragma once

#include "engine/json_util.h"

namespace engine {
struct DocState;
}

namespace engine::channel_cmds {

// {"alpha", "colors", "composite", "compositeVisible", "layerMaskView", "quickMask", "target"}.
Json channels_json(const DocState& state);

}  // namespace engine::channel_cmds

namespace engine::mask_view_cmds {

// How the active layer's mask is shown over the image: null while it is not shown, else
// {"layer": id, "mode": "gray" | "overlay"}.
Json view_json(const DocState& state);

}  // namespace engine::mask_view_cmds
