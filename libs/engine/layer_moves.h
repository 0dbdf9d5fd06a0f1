// The edits that change the structure of the layer tree, run inside edit transactions: copies arriving
// from another document, moves by whole pixels (whole layers with their linked layers, or unlinked masks
// alone), moves and copies above, below or into another layer, and a smart object replaced by its
// layers. The layer commands parse and check their parameters and run these bodies on the transaction's
// working copy; the `_in` forms run one body as one step of the active document.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "doc/document.h"
#include "engine/error.h"

namespace engine {
class Session;
}

namespace engine::layer_moves {

// ---- Copy to document ----

// Inserts the copies as one block above the active layer (on top without one), the first lowest, adds
// the patterns they use and makes the last copy active; answers the copies' ids bottom to top.
Result<std::vector<doc::LayerId>> copy_to_document(doc::Document& d, std::optional<doc::LayerId>& active,
                                                   std::vector<doc::Layer> copies,
                                                   std::vector<doc::pattern::Pattern> patterns);
// "Duplicate Layer" for one copy, else "Duplicate Layers", on the active document (the destination).
Result<std::vector<doc::LayerId>> copy_to_document_in(Session& s, std::vector<doc::Layer> copies,
                                                      std::vector<doc::pattern::Pattern> patterns);

// ---- Translate ----

// The layers and every layer sharing a link group with one of them: the given ones first, then the
// linked ones in tree order.
std::vector<doc::LayerId> with_links(const doc::Document& d, const std::vector<doc::LayerId>& ids);
// The members no other member encloses, in tree order; ids naming no layer are dropped.
std::vector<doc::LayerId> top_level(const doc::Document& d, const std::vector<doc::LayerId>& ids);

struct Move {
  doc::LayerId id;
  std::int32_t dx = 0;
  std::int32_t dy = 0;
};
// Moves each layer with everything it owns; a layer locked for position (or wholly) is refused,
// "layer \"{}\" is position-locked".
Result<void> move_layers(doc::Document& d, const std::vector<Move>& moves, const doc::Document& before);

// Moves the layers (with their linked layers) by (dx, dy); with `mask_only`, a layer with an unlinked
// pixel mask moves that mask alone. Answers the whole-layer moves (top-level ones) and then the masks.
Result<std::vector<doc::LayerId>> translate(doc::Document& d, const std::vector<doc::LayerId>& ids, bool mask_only,
                                            std::int32_t dx, std::int32_t dy, const doc::Document& before);
// "Move"; nothing is recorded when the offset is zero.
Result<std::vector<doc::LayerId>> translate_in(Session& s, const std::vector<doc::LayerId>& ids, bool mask_only,
                                               std::int32_t dx, std::int32_t dy);

// Grows the canvas to the right and downwards so that every artboard fits inside it.
Result<void> fit_canvas(doc::Document& d);

// ---- Move to ----

enum class Position : std::uint8_t { Above, Below, Into };

struct MoveTo {
  bool duplicate = false;
  std::vector<doc::LayerId> ids;  // the top-level ones of the moved layers, in order
  doc::LayerId target;
  Position position = Position::Above;
  std::optional<doc::LayerId> background;  // the Background layer, when the document has one
  bool layers_list = false;                // the command was given a `layers` list
  std::optional<doc::LayerId> previous_active;
  std::vector<doc::LayerId> requested;
};
struct Moved {
  std::size_t count = 0;
  std::vector<doc::LayerId> copies;  // empty for a move
};
Result<Moved> move_to(doc::Document& d, std::optional<doc::LayerId>& active, const MoveTo& m);
// "Duplicate Layer" when duplicating, else "Reorder Layers".
Result<Moved> move_to_in(Session& s, const MoveTo& m);

// ---- Convert to layers ----

// Puts `replacement` in the smart-object layer's place and makes `make_active` the active layer.
Result<void> convert_to_layers(doc::Document& d, std::optional<doc::LayerId>& active, doc::Layer replacement,
                               doc::LayerId smart, doc::LayerId make_active);
// "Convert to Layers".
Result<void> convert_to_layers_in(Session& s, doc::Layer replacement, doc::LayerId smart, doc::LayerId make_active);

}  // namespace engine::layer_moves
