// Merge Down, Merge Group and Flatten Image: layers turned into pixels by the CPU compositor, each in
// one undo step that leaves the document untouched when it fails.
#pragma once

#include "color/color.h"
#include "engine/commands.h"

namespace doc {
struct Document;
}

namespace engine::merge_cmds {

// The pixel format merged and flattened pixels take: the document's depth with alpha, in a mode every
// layer can hold (Bitmap and Duotone give Grayscale, Indexed and Multichannel give RGB).
color::PixelFormat result_format(const doc::Document& d);

Result<Json> merge_down(Session& s, const Json& params);
Result<Json> merge_group(Session& s, const Json& params);
Result<Json> flatten_image(Session& s, const Json& params);

}  // namespace engine::merge_cmds
