#include "doc/settings.h"

namespace doc {

std::optional<LabelColor> LabelColor::from_id(std::string_view id) {
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == id) return LabelColor(static_cast<Value>(i));
  return std::nullopt;
}

}  // namespace doc
