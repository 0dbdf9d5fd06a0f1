#include "doc/advanced.h"

namespace doc::advanced {

std::optional<Knockout> Knockout::from_name(std::string_view name) {
  // The JSON names are the command names.
  const auto& names = base::json::Form<Value>::names;
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::string_view want = names[k];
    if (name.size() != want.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      char c = name[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == want[i];
    }
    if (same) return Knockout(static_cast<Value>(k));
  }
  return std::nullopt;
}

}  // namespace doc::advanced
