// The clipping structure of a layer tree: which layers form a clipping group, what an operation that
// moves, inserts or deletes layers found before it ran, and the repair of the clipped flags afterwards.
// Also the arrange and clipping-mask command bodies built on it.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "doc/ids.h"
#include "engine/commands.h"

namespace doc {
struct Document;
}

namespace engine::clip_group {

// The layer's clipping group, base first and then the clipped layers upward; none outside a group.
std::optional<std::vector<doc::LayerId>> group_of(const doc::Document& d, doc::LayerId id);
// The layer `offset` places above (below for negative offsets) in the same list.
std::optional<doc::LayerId> neighbour(const doc::Document& d, doc::LayerId id, std::int64_t offset);

// The clipping structure around the layers an operation touches, read before it runs.
struct Before {
  std::vector<doc::LayerId> ids;
  std::vector<doc::LayerId> clipped;
  std::vector<std::pair<doc::LayerId, std::vector<doc::LayerId>>> groups;
  std::vector<doc::LayerId> orphans;

  static Before read(const doc::Document& d, const std::vector<doc::LayerId>& ids);
};

// Repairs the clipped flags after `moved` were moved or inserted: a layer joins the group it now lies
// in, keeps its clipping where its group is still below it, clipped layers left by their base are
// released, and clipped layers at the bottom of any list (with no base) are released.
void settle(doc::Document& d, const std::vector<doc::LayerId>& moved, const Before& before, bool clip);

}  // namespace engine::clip_group

namespace engine::commands {
// Create (clip) or Release Clipping Mask on the "layer" parameter or the selected layers.
Result<Json> set_clipped(Session& s, const Json& params, bool clip);
// Moves the target layer `steps` places within its own list; the extreme 32-bit values go as far as
// the layer can.
Result<Json> arrange(Session& s, const Json& params, std::int32_t steps);
}  // namespace engine::commands

namespace engine::clip_group {
Result<Json> bring_forward(Session& s, const Json& params);
Result<Json> send_backward(Session& s, const Json& params);
Result<Json> bring_to_front(Session& s, const Json& params);
Result<Json> send_to_back(Session& s, const Json& params);
Result<Json> create_clipping_mask(Session& s, const Json& params);
Result<Json> release_clipping_mask(Session& s, const Json& params);
}  // namespace engine::clip_group
