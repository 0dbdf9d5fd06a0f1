#include "engine/presets/tools.h"

#include <fmt/format.h>

#include "base/utf8.h"

namespace engine::presets::tools {

Result<std::string> checked_name(std::string_view name, std::string_view command) {
  std::string_view t = base::utf8::trim(name);
  if (t.empty()) return std::unexpected(EngineError::invalid_params(std::string(command), "the preset name is empty"));
  std::size_t chars = 0;
  for (std::size_t i = 0; i < t.size(); i += base::utf8::step(t, i).len) ++chars;
  if (chars > MAX_NAME)
    return std::unexpected(
        EngineError::invalid_params(std::string(command), fmt::format("preset names are at most {} characters", MAX_NAME)));
  return std::string(t);
}

}  // namespace engine::presets::tools
