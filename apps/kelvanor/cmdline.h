// The command line and the start-up environment variables: what the user asked of this run.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// Reads an environment variable; none when unset. Values are raw bytes (not necessarily UTF-8).
using EnvReader = std::function<std::optional<std::string>(const char*)>;
// The process's environment.
EnvReader process_env();

struct CommandLine {
  std::optional<std::uint16_t> control_port;
  std::optional<std::string> control_token;
  std::optional<std::string> control_token_file;
  std::optional<std::string> automation_read_root;
  std::optional<std::string> automation_write_root;
  bool in_window_menus = false;
  bool safe_gpu = false;
  // --version was found: nothing after it was read and the errors before it do not count.
  bool version = false;
  std::vector<std::string> documents;
  // Arguments that are not valid UTF-8, decoded with replacement characters.
  std::vector<std::string> unreadable_arguments;
  std::vector<std::string> errors;
};

// White space trimmed, an optional "+", decimal digits only, 0 to 65535. The error names `option` and
// quotes the value as written.
std::expected<std::uint16_t, std::string> parse_control_port(std::string_view option, std::string_view value);

// The environment first, then the arguments after the program name.
CommandLine parse_command_line(std::span<const std::string> args, const EnvReader& env);

}  // namespace kelvanor
