// Keyboard shortcut sets saved by Quennel (".kys" XML files): reading them, matching their menu labels
// to the command table, and the plan that settles every entry on one command and one shortcut.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands.h"
#include "engine/json_util.h"

namespace engine::kys {

// The largest file an import reads; longer texts are refused before any parsing.
inline constexpr std::size_t MAX_BYTES = 4u << 20;

struct KysCommand {
  std::string name;
  std::vector<std::string> shortcuts;  // as the file writes them, trimmed; never empty
};

struct KysSet {
  std::optional<std::string> name;
  std::vector<KysCommand> commands;  // document order
  std::uint64_t tool_count = 0;      // tool shortcuts are counted, never imported
};

// A command an entry may stand for.
struct Candidate {
  std::string id;
  std::string title;
  std::optional<std::string> shortcut;  // the default as the command table gives it
};

struct Plan {
  std::map<std::string, std::string> assignments;  // command id to canonical shortcut
  std::vector<std::string> unknown;                // entry names that matched no command
  std::vector<std::string> unreadable;             // entry names whose first shortcut is no shortcut
  std::uint64_t alternates = 0;                    // shortcuts beyond the first that were left out
};

// Reads the whole text of a .kys file; the refusal text otherwise. Document type declarations are
// refused and no entity beyond the predefined ones is ever expanded.
std::expected<KysSet, std::string> parse(std::string_view text);
// The matching key of a label: trimmed, "..." as "…", trailing "…" dropped, trimmed, lower-cased.
std::string key(std::string_view label);
// Every command of the table that sits in a menu, in table order.
std::vector<Candidate> command_candidates();
std::vector<Candidate> candidates_of(std::span<const commands::CommandSpec> rows);
// Settles each entry of the set on one command and one shortcut; never fails.
Plan make_plan(const KysSet& set, const std::vector<Candidate>& candidates);
// The plan as changes of the shortcut overrides: id to text, or null where the assigned shortcut is the
// command's default (the override is removed).
Json applied_entries(const Plan& plan);
// The import report: name, imported, set, unknown, unreadable, alternates, toolKeys.
Json report(const KysSet& set, const Plan& plan);

}  // namespace engine::kys

namespace engine {
class Session;
}

namespace engine::prefs {

// A command a shortcut can be bound to: a table row, or one of the keys that switch tools while held.
struct Bindable {
  std::string_view id;
  std::string_view label;
  std::vector<std::string_view> menu;
  std::optional<std::string_view> shortcut;  // the default
  bool hold = false;
};

// Every row of the command table in table order, then the four temporary-tool keys.
std::vector<Bindable> bindable();
// `edit.keyboardShortcuts`: resets, imports and sets shortcut overrides, then lists them with conflicts.
Result<Json> keyboard_shortcuts(Session& s, const Json& params);

}  // namespace engine::prefs
