#include "app_dirs.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <fstream>
#include <system_error>

#include "logging.h"

namespace kelvanor::app_dirs {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

// The user's own settings folder: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config, under
// which the program keeps a folder of its own name.
std::optional<fs::path> platform_dir(const Inputs& in) {
  if (in.xdg_config_home && !in.xdg_config_home->empty() && fs::path(*in.xdg_config_home).is_absolute())
    return fs::path(*in.xdg_config_home) / "QuelmoPhoto";
  if (in.home && !in.home->empty()) return fs::path(*in.home) / ".config" / "QuelmoPhoto";
  return std::nullopt;
}

bool regular_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Creates the folder and proves it writable by writing and deleting a file; the failure's text otherwise.
std::optional<std::string> check_writable(const fs::path& dir, unsigned long pid) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return ec.message();
  fs::path probe = dir / fmt::format(".write-test-{}", pid);
  {
    std::FILE* f = std::fopen(probe.c_str(), "wb");
    if (f == nullptr) return std::string(std::strerror(errno));
    if (std::fclose(f) != 0) {
      int e = errno;
      fs::remove(probe, ec);
      return std::string(std::strerror(e));
    }
  }
  fs::remove(probe, ec);  // a failed deletion is not a reason to give up the folder
  return std::nullopt;
}

}  // namespace

std::string_view name(Mode m) {
  switch (m) {
    case Mode::Override: return "Override";
    case Mode::Portable: return "Portable";
    case Mode::Platform: return "Platform";
  }
  return "Platform";
}

Inputs process_inputs() {
  Inputs in;
  in.override_dir = env("KELVANOR_CONFIG_DIR");
  in.home = env("HOME");
  in.xdg_config_home = env("XDG_CONFIG_HOME");
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) in.exe_dir = exe.parent_path();
  in.pid = static_cast<unsigned long>(::getpid());
  return in;
}

DataDir compute(const Inputs& in) {
  DataDir d;
  if (in.override_dir && !in.override_dir->empty()) {
    d.path = fs::path(*in.override_dir);
    d.mode = Mode::Override;
    return d;
  }
  std::optional<fs::path> platform = platform_dir(in);
  d.mode = Mode::Platform;
  d.path = platform;
  if (!in.exe_dir) return d;
  std::optional<fs::path> marker;
  for (const char* m : {"portable.txt", "QuelmoPhoto.portable"}) {
    if (regular_file(*in.exe_dir / m)) {
      marker = *in.exe_dir / m;
      break;
    }
  }
  if (!marker) return d;
  fs::path portable = *in.exe_dir / "QuelmoPhotoData";
  if (auto failure = check_writable(portable, in.pid)) {
    d.warning = fmt::format("portable mode ({} found) but {} isn't writable ({}); settings are kept in {} instead",
                            marker->string(), portable.string(), *failure,
                            platform ? platform->string() : std::string("nowhere (no user folder found)"));
    return d;
  }
  d.path = portable;
  d.mode = Mode::Portable;
  return d;
}

const DataDir& current() {
  static const DataDir dir = [] {
    DataDir d = compute(process_inputs());
    if (d.warning) {
      logging::warn("kelvanor::app_dirs", *d.warning);
      std::fprintf(stderr, "Razo Квелмо: %s\n", d.warning->c_str());
    }
    std::string shown = d.path ? fmt::format("Some({})", logging::debug_quote(d.path->string())) : "None";
    logging::info("kelvanor::app_dirs", fmt::format("settings directory ({}): {}", name(d.mode), shown));
    return d;
  }();
  return dir;
}

}  // namespace kelvanor::app_dirs
