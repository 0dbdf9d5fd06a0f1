#include "quennel_settings.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "base/utf8.h"

namespace kelvanor::quennel_settings {

namespace fs = std::filesystem;

namespace {

constexpr const char* kShortcutFile = "Keyboard Shortcuts.psp";

std::string lossy(const std::string& s) {
  return base::utf8::lossy({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

// The largest run of ASCII digits that fits 64 bits; 0 without one.
std::uint64_t version_of(const std::string& name) {
  std::uint64_t best = 0;
  for (std::size_t i = 0; i < name.size();) {
    if (name[i] < '0' || name[i] > '9') {
      ++i;
      continue;
    }
    std::size_t j = i;
    std::uint64_t v = 0;
    bool fits = true;
    for (; j < name.size() && name[j] >= '0' && name[j] <= '9'; ++j) {
      std::uint64_t d = static_cast<std::uint64_t>(name[j] - '0');
      if (v > (UINT64_MAX - d) / 10) fits = false;
      if (fits) v = v * 10 + d;
    }
    if (fits) best = std::max(best, v);
    i = j;
  }
  return best;
}

fs::file_time_type mtime_of(const fs::path& p) {
  std::error_code ec;
  auto t = fs::last_write_time(p, ec);
  return ec ? fs::file_time_type::min() : t;
}

}  // namespace

std::vector<fs::path> settings_dirs(const fs::path& preferences_dir) {
  struct Candidate {
    fs::path path;
    std::uint64_t version;
    fs::file_time_type time;
  };
  std::vector<Candidate> found;
  std::error_code ec;
  fs::directory_iterator it(preferences_dir, ec), end;
  if (ec) return {};
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = lossy(it->path().filename().string());
    if (!name.starts_with("Ridaz Quennel ") || !name.ends_with(" Settings")) continue;
    std::error_code e2;
    if (!fs::is_directory(it->path(), e2)) continue;
    found.push_back({it->path(), version_of(name), mtime_of(it->path() / kShortcutFile)});
  }
  std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    if (a.version != b.version) return a.version > b.version;
    return a.time > b.time;
  });
  std::vector<fs::path> out;
  for (auto& c : found) out.push_back(std::move(c.path));
  return out;
}

std::optional<std::pair<std::string, std::string>> find_shortcut_set(const std::optional<std::string>& home) {
  if (!home || home->empty()) return std::nullopt;
  for (const fs::path& dir : settings_dirs(fs::path(*home) / "Library" / "Preferences")) {
    fs::path file = dir / kShortcutFile;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) continue;
    auto size = fs::file_size(file, ec);
    if (ec || size > kMaxShortcutFileBytes) continue;
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (!base::utf8::valid({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})) continue;
    if (text.find("<quennel-keyboard-shortcuts") == std::string::npos) continue;
    return std::pair{lossy(file.string()), std::move(text)};
  }
  return std::nullopt;
}

}  // namespace kelvanor::quennel_settings
