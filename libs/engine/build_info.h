// The long version text: what the command line's version option prints and the system information
// shows.
#pragma once

#include <string>
#include <string_view>

namespace engine::build_info {

// "0.8.2 (abcdef123, 2026-10-16)", "0.8.2 (2026-10-16)" or "0.8.2 (dev build)" for this build.
std::string long_version();
// The same text from explicit parts (each trimmed; only the revision's first 9 characters are used).
std::string long_version_of(std::string_view version, std::string_view revision, std::string_view date);

}  // namespace engine::build_info
