// Which commands the menus show disabled because of the active document's layers: merging a lone
// background, rasterising what has nothing to rasterise, distorting a text layer's own content, acting
// on the locked background, clearing a style that is not there. A yes or no only, no message.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "doc/document.h"

namespace engine {
class Session;
}

namespace ui::enable_rules {

// What the canvas paints into.
enum class PaintTarget : std::uint8_t { Pixels, Mask, QuickMask, Channel };

// The interface facts the rules read besides the document.
struct Facts {
  PaintTarget paint_target = PaintTarget::Pixels;
  // Free Transform would transform the targeted path of an active path tool.
  bool path_transform = false;
  // Whether a layer's style can be baked into its pixels; without it, a layer with any effect counts.
  bool (*can_bake)(const doc::Layer&) = nullptr;
};

// How a command treats several selected layers.
enum class SelectionMode : std::uint8_t { Any, AnyButFirst, AnyWithoutMask };

std::optional<SelectionMode> selection_targets(std::string_view id);

// Whether the command is disabled for the layer judged (none: no active layer).
bool disabled_for(const doc::Document& doc, const doc::Layer* layer, std::string_view id,
                  bool (*can_bake)(const doc::Layer&) = nullptr);
// Applies the command's selection mode over the selected layers (in tree order).
bool disabled_for_selection(const doc::Document& doc, std::span<const doc::LayerId> selected,
                            std::optional<doc::LayerId> active, std::string_view id,
                            bool (*can_bake)(const doc::Layer&) = nullptr);
// The whole rule for a document with its active layer and selection.
bool disabled(const doc::Document& doc, std::optional<doc::LayerId> active,
              std::span<const doc::LayerId> selected, const Facts& facts, std::string_view id);
// The same for the session's active document; false without one.
bool disabled(const engine::Session& session, const Facts& facts, std::string_view id);

}  // namespace ui::enable_rules
