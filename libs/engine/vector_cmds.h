// The path JSON form that commands receive vector paths in, read into the document's path model.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "doc/vector.h"
#include "engine/json_util.h"
#include "geom/geom.h"

namespace engine::vector_cmds {

// A path from its JSON form, or the reason none can be formed ("path needs `subpaths`", ...). Lenient:
// missing members take defaults and malformed optional members fall back to them; sizes are left to the
// geometry limits the using command checks.
std::expected<doc::vector::Path, std::string> parse_path(const Json& value);
// A point as [x, y] (further elements ignored) or {"x", "y"}; none for anything else.
std::optional<geom::Point> pt(const Json& value);
// An operation name in any letter case ("add", "xor", ...); none for an unknown or empty name.
std::optional<doc::vector::PathOp> op_from(std::string_view name);

}  // namespace engine::vector_cmds
