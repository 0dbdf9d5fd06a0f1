// Edits of the whole layer selection and the selection upkeep they share: the top-most members of a
// layer set, the candidates for the next active layer after a deletion, deleting every selected layer
// in one step, and installing the layers an edit produced as the new selection.
#pragma once

#include <optional>
#include <vector>

#include "doc/ids.h"
#include "engine/commands.h"

namespace doc {
struct Document;
struct Layer;
}  // namespace doc

namespace engine::layer_multi_cmds {

// The members of `ids` that no other member encloses, in walk order (pre-order, each list bottom to
// top); ids naming no layer disappear, repeats appear once.
std::vector<doc::LayerId> top_level(const doc::Document& d, const std::vector<doc::LayerId>& ids);
// Candidates for the next active layer once `active` is deleted, best first: the Layers panel rows
// below it, nearest first, then those above it, nearest first. Children of collapsed groups count only
// when the layer itself is hidden in one.
std::vector<doc::LayerId> deletion_neighbours(const std::vector<doc::Layer>& root, doc::LayerId active);
// Deletes every selected layer of the active document as one step, "Delete Layers"; {"deleted": n}.
Result<Json> delete_selected(Session& s);
// Selects the layers an edit produced (`active` active), also in the current history state so that undo
// and redo come back to this selection.
void reselect(Session& s, const std::vector<doc::LayerId>& layers, std::optional<doc::LayerId> active);
// After a step that only inserted `inserted`: when that layer shows no pixels, the step damaged nothing.
void note_inert_insert(Session& s, doc::LayerId inserted);

}  // namespace engine::layer_multi_cmds
