#include "ui/tool_memory.h"

#include <fmt/format.h>

namespace ui::tool_memory {

using base::json::Value;

Value changed(const state::ToolOptions& current, const state::ToolOptions& defaults) {
  Value cur = state::to_json(current);
  Value def = state::to_json(defaults);
  if (!cur.is_object() || !def.is_object()) return Value();
  base::json::Object kept;
  for (const auto& m : cur.as_object()) {
    const Value* d = def.find(m.key);
    if (d && *d == m.value) continue;
    kept.push_back(m);
  }
  if (kept.empty()) return Value();
  base::json::sort_by_key(kept);
  return Value(std::move(kept));
}

std::size_t nulls(const Value& v) {
  if (v.is_null()) return 1;
  std::size_t n = 0;
  if (v.is_array())
    for (const auto& e : v.as_array()) n += nulls(e);
  else if (v.is_object())
    for (const auto& m : v.as_object()) n += nulls(m.value);
  return n;
}

void remember(Memory& memory, const state::ToolOptions& live, bool pointer_held, Value& stored,
              std::uint64_t& prefs_revision) {
  if (pointer_held) return;
  if (memory.last && *memory.last == live) return;
  memory.last = live;
  Value now = changed(live, state::ToolOptions{});
  if (now == stored) return;
  stored = std::move(now);
  prefs_revision += 1;
}

namespace {

Value* member(Value& object, std::string_view key) { return object.find(key); }

}  // namespace

std::vector<std::string> restore(Memory& memory, state::ToolOptions& live, const Value& stored_pref) {
  std::vector<std::string> warnings;
  const Value stored = stored_pref;
  Value merge = stored.is_object() ? state::to_json(live) : Value();
  if (stored.is_null()) {
    // Nothing remembered: every option stays as it is.
  } else if (!stored.is_object() || !merge.is_object()) {
    warnings.emplace_back("Preferences: the remembered tool options are not an object; using the defaults");
  } else {
    base::json::Object members = stored.as_object();
    base::json::sort_by_key(members);
    for (const auto& [key, value, _] : members) {
      Value* slot = member(merge, key);
      if (!slot) continue;
      Value kept = *slot;
      *slot = value;
      bool accept = false;
      if (auto read = state::tool_options_from_json(merge)) {
        Value written = state::to_json(*read);
        const Value* back = written.is_object() ? written.find(key) : nullptr;
        // A value that only becomes null on its way through the record (a number beyond the float
        // range) would be lost on the next write; refuse it now, while the user can still be told.
        accept = back && nulls(*back) <= nulls(value);
      }
      if (!accept) {
        warnings.push_back(fmt::format("Preferences: ignoring the remembered tool option `{}`: {}", key,
                                       base::json::to_string(value)));
        *member(merge, key) = std::move(kept);
      }
    }
    if (auto read = state::tool_options_from_json(merge)) live = std::move(*read);
  }
  memory.last = live;
  return warnings;
}

}  // namespace ui::tool_memory
