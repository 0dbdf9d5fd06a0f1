// The availability tests of the core command rows. Each answers none when the command can run on the
// session now, or the reason why not; they live in the command modules whose names the table uses.
#pragma once

#include "doc/layer.h"
#include "engine/commands.h"

namespace engine::brush_cmds {
commands::Availability always(const Session&);
}
namespace engine::color_cmds {
// "no document open".
commands::Availability has_doc(const Session&);
}
namespace engine::layer_style {
// "no document open"; "no active layer".
commands::Availability has_layer(const Session&);
}
namespace engine::vector_cmds {
// "no selection", also without a document.
commands::Availability has_selection(const Session&);
}
namespace engine::extra_cmds {
// The active layer must be a pixel layer.
commands::Availability has_pixels(const Session&);
}
namespace engine::history_cmds {
// "nothing to undo" / "nothing to redo", also without a document.
commands::Availability can_undo(const Session&);
commands::Availability can_redo(const Session&);
}
namespace engine::commands {
// A channel or the Quick Mask is the target, or the active layer is a pixel layer.
Availability has_pixel_or_channel(const Session&);
// As has_pixel_or_channel, or any layer with a pixel mask (painting goes to the mask).
Availability has_paintable(const Session&);
// The kind word of a layer's content with its article ("a Group", "an Adjustment").
std::string kind_with_article(const doc::Layer& layer);
}  // namespace engine::commands
