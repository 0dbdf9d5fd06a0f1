// The refusal to paint on a hidden layer: painting and moving commands whose target layer, or a group
// holding it, is hidden do not run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/json_util.h"

namespace engine {
class Session;
}

namespace engine::hidden_target {

// "Could not complete your request because the target layer is hidden.", or none.
std::optional<std::string> refusal(const Session& s, std::string_view id, const Json& params);

}  // namespace engine::hidden_target
