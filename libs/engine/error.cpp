#include "engine/error.h"

#include <fmt/format.h>

namespace engine {

std::string EngineError::to_string() const {
  struct Text {
    std::string operator()(const UnknownCommand& e) const { return fmt::format("unknown command `{}`", e.id); }
    std::string operator()(const Unavailable& e) const {
      return fmt::format("command `{}` is not available right now: {}", e.id, e.reason);
    }
    std::string operator()(const InvalidParams& e) const {
      return fmt::format("invalid parameters for `{}`: {}", e.id, e.reason);
    }
    std::string operator()(const NoDocument&) const { return "no active document"; }
    std::string operator()(const NoSuchLayer& e) const { return "no such layer " + doc::debug_text(e.id); }
    std::string operator()(const Message& e) const { return e.text; }
    std::string operator()(const Cancelled&) const { return "cancelled"; }
  };
  return std::visit(Text{}, kind_);
}

}  // namespace engine
