// Every command id of the full table in its fixed order, with the command module that gives the row,
// its default shortcut and its recordable flag. The registry holds only the rows whose module is
// built; this list is the order they keep and the reference they are checked against.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <array>

namespace engine::commands {

struct IdRow {
  std::string_view id;
  std::uint8_t module = 0;  // index into modules(); 0 is the core rows
  std::string_view shortcut;  // empty: none
  bool recordable = true;
};

// The 909 rows in table order.
std::span<const IdRow> all_ids() noexcept;
// The module names in build order, "core" first.
std::span<const std::string_view> modules() noexcept;

}  // namespace engine::commands
