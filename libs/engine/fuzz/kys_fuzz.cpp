// Reads arbitrary bytes as a keyboard shortcut set and plans it against the command table: refusals are
// fine, crashes and entries that break the set's promises are not.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/kys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto set = engine::kys::parse(text);
  if (!set) return 0;
  for (const auto& c : set->commands)
    if (c.name.empty() || c.shortcuts.empty()) std::abort();
  static const auto candidates = engine::kys::command_candidates();
  auto plan = engine::kys::make_plan(*set, candidates);
  if (plan.unknown.size() + plan.unreadable.size() > set->commands.size()) std::abort();
  (void)engine::kys::applied_entries(plan);
  (void)engine::kys::report(*set, plan);
  return 0;
}
