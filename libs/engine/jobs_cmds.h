// The commands that list and cancel the session's background jobs.
#pragma once

#include <vector>

#include "engine/commands.h"

namespace engine::jobs {

std::vector<commands::CommandSpec> specs();

}  // namespace engine::jobs
