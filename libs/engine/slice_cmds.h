// Web slice edits made inside edit transactions: storing an automatic slice, cutting a slice into a grid
// of pieces, and adding a slice that follows a layer. The slice commands parse their parameters and run
// these bodies on the transaction's working copy.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "doc/document.h"
#include "engine/error.h"
#include "engine/json_util.h"
#include "geom/geom.h"

namespace engine {
class Session;
}

namespace engine::slice_cmds {

// A slice as a command names it: a stored slice by id, or an automatic slice by its rectangle
// (automatic slices are computed, never stored).
using SliceRef = std::variant<std::uint32_t, geom::Rect>;

// The id of the referenced slice: a stored id as it is; an automatic slice is first appended as a user
// slice with that rectangle and the next free id. "slice id space exhausted" when no id is left.
Result<std::uint32_t> store(doc::Document& d, const SliceRef& ref);

// Cuts the slice into rows × columns pieces over `rect` that take its place in the stacking order.
// The first piece keeps the slice's id and properties, the others are new user slices; no piece follows
// a layer. Answers the pieces' ids in row-major order.
Result<std::vector<std::uint32_t>> divide(doc::Document& d, const SliceRef& ref, std::string_view command,
                                          std::uint32_t rows, std::uint32_t columns, const geom::Rect& rect);

// Appends a slice following `layer` over `bounds`, named by the optional text parameters "name", "url"
// and "alt"; answers its id.
Result<std::uint32_t> layer_based(doc::Document& d, const Json& params, doc::LayerId layer, const geom::Rect& bounds);

// The bodies above in one edit transaction of the active document ("Divide Slice",
// "New Layer Based Slice").
Result<std::vector<std::uint32_t>> divide_in(Session& s, const SliceRef& ref, std::uint32_t rows, std::uint32_t columns,
                                             const geom::Rect& rect);
Result<std::uint32_t> layer_based_in(Session& s, const Json& params, doc::LayerId layer, const geom::Rect& bounds);

}  // namespace engine::slice_cmds
