// The library of recorded actions the session keeps, with the revision by which the preset store knows
// when to write it again.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/json_util.h"

namespace engine::actions_cmds {

struct Action {
  std::string name;
  std::vector<std::pair<std::string, Json>> steps;  // command id and parameters
  friend bool operator==(const Action&, const Action&) = default;
};

struct ActionState {
  std::vector<Action> actions;
  std::uint64_t revision = 0;

  // One more change of the library; the counter stops at its largest value.
  void bump() {
    if (revision != UINT64_MAX) ++revision;
  }
};

}  // namespace engine::actions_cmds
