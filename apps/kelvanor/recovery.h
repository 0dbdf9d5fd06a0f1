// Crash recovery for one run: a run id of its own, the clean-up of stale autosave data, the recovery
// store, and the five recovery services of the interface's services record over it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "ui/services.h"

namespace kelvanor::services {

// "{nanoseconds since the epoch:x}_{pid:x}_{counter:x}"; the counter makes two ids of one instant differ.
std::string recovery_run_id();

// Sweeps the data folder's "Recovery" folder (data older than a day), opens the store and fills the
// five recovery services of `s`. Without a data folder nothing is swept and the services answer
// "no config directory" (autosave) or nothing.
void recovery_services(const std::optional<std::filesystem::path>& data_dir, ui::Services& s);

}  // namespace kelvanor::services
