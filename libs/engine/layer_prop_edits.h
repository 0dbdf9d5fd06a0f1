// Edits of one layer property run inside edit transactions: transferring layer effects, a fill layer's
// solid colour, a spelling replacement, label colours, layer-mask density and feather, and a smart
// object's warp. Each body finds its layer in the transaction's working copy and sets the property; the
// `_in` forms run the body in one transaction of the active document under the command's step label.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/document.h"
#include "engine/error.h"
#include "geom/warp.h"

namespace engine {
class Session;
}

namespace engine::layer_menu_cmds {

enum class TransferMode : std::uint8_t { All, One };

// What a Copy or Move of layer effects carries: the source's whole style (All) or a style holding the
// one effect found at `index` of the source's effects (One).
struct Transfer {
  doc::Effects style;
  doc::LayerId target;
  TransferMode mode = TransferMode::All;
  std::size_t index = 0;
  bool copy = true;
  doc::LayerId source;
};

Result<void> transfer_effects(doc::Document& d, const Transfer& t);
// "Copy Layer Effects" or "Move Layer Effects".
Result<void> transfer_effects_in(Session& s, const Transfer& t);

}  // namespace engine::layer_menu_cmds

namespace engine::solid_fill_cmds {
// The layer becomes a solid colour fill layer.
Result<void> set(doc::Document& d, doc::LayerId layer, const color::Color& colour);
// "Solid Color"; nothing is recorded when the layer already is a fill of that colour.
Result<void> set_in(Session& s, doc::LayerId layer, const color::Color& colour);
}  // namespace engine::solid_fill_cmds

namespace engine::type_spell_cmds {
// Replaces the byte range [start, end) of a type layer's text. A layer that is gone or no longer a type
// layer is left alone without error.
Result<void> check_spelling(doc::Document& d, doc::LayerId layer, std::size_t start, std::size_t end,
                            const std::string& replacement);
Result<void> check_spelling_in(Session& s, doc::LayerId layer, std::size_t start, std::size_t end,
                               const std::string& replacement);
}  // namespace engine::type_spell_cmds

namespace engine::layer_label_cmds {
// Each layer reached through its index path (top-level list first, then group children) gets the label.
Result<void> set_label(doc::Document& d, const std::vector<std::pair<std::vector<std::size_t>, doc::LayerId>>& layers,
                       doc::LabelColor label);
Result<void> set_label_in(Session& s, const std::vector<std::pair<std::vector<std::size_t>, doc::LayerId>>& layers,
                          doc::LabelColor label);
}  // namespace engine::layer_label_cmds

namespace engine::layer_mask_props_cmds {
// Density is a fraction from 0 to 1.
Result<void> edit(doc::Document& d, doc::LayerId layer, float density, float feather);
// "Edit Layer Mask"; nothing is recorded when both values are unchanged.
Result<void> edit_in(Session& s, doc::LayerId layer, float density, float feather);
}  // namespace engine::layer_mask_props_cmds

namespace engine::warp_cmds {
// The smart object's warp becomes `warp` and its rendering is refreshed.
Result<void> set_warp(doc::Document& d, doc::LayerId layer, const geom::warp::Warp& warp);
// "Warp Grid".
Result<void> grid(Session& s, doc::LayerId layer, const geom::warp::Warp& warp);
// "Remove Warp Split" when removing a split, else "Split Warp".
Result<void> split(Session& s, doc::LayerId layer, const geom::warp::Warp& warp, bool removing);
}  // namespace engine::warp_cmds
