#include "cmdline.h"

#include <cstdlib>
#include <fmt/format.h>

#include "base/utf8.h"

namespace kelvanor {

namespace {

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
bool valid_utf8(std::string_view s) { return base::utf8::valid(bytes(s)); }
std::string lossy(std::string_view s) { return base::utf8::lossy(bytes(s)); }

}  // namespace

EnvReader process_env() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

std::expected<std::uint16_t, std::string> parse_control_port(std::string_view option, std::string_view value) {
  auto bad = [&] {
    return std::unexpected(fmt::format("{}: `{}` is not a valid port (expected a number from 0 to 65535)", option, value));
  };
  std::string_view s = base::utf8::trim(value);
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return bad();
  std::uint32_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return bad();
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
    if (n > 65535) return bad();
  }
  return static_cast<std::uint16_t>(n);
}

CommandLine parse_command_line(std::span<const std::string> args, const EnvReader& env) {
  CommandLine cl;
  if (auto port = env("KELVANOR_CONTROL_PORT"); port && valid_utf8(*port) && !base::utf8::trim(*port).empty()) {
    if (auto p = parse_control_port("KELVANOR_CONTROL_PORT", *port))
      cl.control_port = *p;
    else
      cl.errors.push_back(p.error());
  }
  cl.automation_read_root = env("KELVANOR_AUTOMATION_READ_ROOT");
  cl.automation_write_root = env("KELVANOR_AUTOMATION_WRITE_ROOT");
  if (auto menus = env("KELVANOR_IN_WINDOW_MENUS")) cl.in_window_menus = !menus->empty() && *menus != "0";

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const std::string* value = i + 1 < args.size() ? &args[i + 1] : nullptr;
    if (a == "--control") {
      if (value == nullptr) {
        cl.errors.push_back("--control: missing port value (expected `--control <port>`)");
        continue;
      }
      ++i;
      if (auto p = parse_control_port("--control", lossy(*value)))
        cl.control_port = *p;
      else
        cl.errors.push_back(p.error());
    } else if (a == "--control-token") {
      if (value == nullptr) {
        cl.control_token.reset();
        continue;
      }
      ++i;
      if (valid_utf8(*value))
        cl.control_token = *value;
      else
        cl.errors.push_back(fmt::format("--control-token: value is not valid Unicode (`{}`)", lossy(*value)));
    } else if (a == "--control-token-file" || a == "--automation-read-root" || a == "--automation-write-root") {
      std::optional<std::string>& slot = a == "--control-token-file"     ? cl.control_token_file
                                         : a == "--automation-read-root" ? cl.automation_read_root
                                                                         : cl.automation_write_root;
      slot.reset();
      if (value != nullptr) {
        slot = *value;
        ++i;
      }
    } else if (a == "--in-window-menus") {
      cl.in_window_menus = true;
    } else if (a == "--safe-gpu") {
      cl.safe_gpu = true;
    } else if (a == "--version") {
      cl.version = true;
      return cl;
    } else if (a.starts_with("-psn_")) {
      // A process serial number some launchers add; never a document.
    } else if (valid_utf8(a)) {
      cl.documents.push_back(a);
    } else {
      cl.unreadable_arguments.push_back(lossy(a));
    }
  }
  return cl;
}

}  // namespace kelvanor
