#include "format/recovery.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "base/utf8.h"
#include "format/read.h"
#include "format/load.h"

namespace format::autosave {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t MAX_MANIFEST = 268435456;
// A sidecar is a few hundred bytes; anything far larger is not one.
constexpr std::uint64_t MAX_SIDECAR = 16 << 20;

bool valid_utf8(const std::string& s) {
  return base::utf8::valid(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

// The stem K of a plain "K.kelv" name with sanitize(K) == K.
std::optional<std::string> bundle_key(const fs::path& name) {
  const std::string s = name.native();
  if (!valid_utf8(s) || s.size() <= 5 || !s.ends_with(".kelv")) return std::nullopt;
  std::string k = s.substr(0, s.size() - 5);
  if (k.empty() || sanitize(k) != k) return std::nullopt;
  return k;
}

bool exists_nofollow(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// Whether a process with this id may be running (one we may not signal counts as running).
bool process_may_run(std::uint32_t pid) {
  if (pid == 0 || pid > std::uint32_t(std::numeric_limits<pid_t>::max())) return false;
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

RecoveryStore::RecoveryStore(fs::path dir, std::string run_tag, Autosaver::MakeSaver make_saver)
    : dir_(std::move(dir)), run_tag_(std::move(run_tag)), make_saver_(std::move(make_saver)) {}

RecoveryStore::~RecoveryStore() {
  // Each worker finishes its newest queued write before it goes.
  workers_.clear();
}

std::string RecoveryStore::default_name(std::uint64_t document) const {
  return "doc-" + run_tag_ + "-" + std::to_string(document);
}

bool RecoveryStore::key_in_use(const std::string& key, std::uint64_t except) const {
  for (const auto& [id, w] : workers_)
    if (id != except && w->key() == key) return true;
  for (const auto& [id, n] : names_)
    if (id != except && n == key) return true;
  return false;
}

Outcome RecoveryStore::autosave_checked(std::shared_ptr<const doc::Document> document, std::uint64_t revision,
                                        std::optional<std::string> original_path) {
  const std::uint64_t id = document->id.value;
  auto it = workers_.find(id);
  if (it == workers_.end()) {
    const auto named = names_.find(id);
    std::string name = named != names_.end() ? named->second : default_name(id);
    if (key_in_use(sanitize(name), id)) name = default_name(id);
    it = workers_.emplace(id, std::make_unique<Autosaver>(dir_, name, make_saver_)).first;
  }
  return it->second->request_checked(std::move(document), revision, std::move(original_path), SaveOptions{});
}

std::vector<std::tuple<std::uint64_t, std::uint64_t, Outcome>> RecoveryStore::take_completed() {
  std::vector<std::tuple<std::uint64_t, std::uint64_t, Outcome>> out;
  for (auto& [id, w] : workers_)
    for (auto& [rev, outcome] : w->take_completed()) out.emplace_back(id, rev, std::move(outcome));
  return out;
}

bool RecoveryStore::adopt(std::uint64_t document, std::string_view name) {
  std::string key = sanitize(name);
  if (key_in_use(key, document)) return false;
  names_[document] = std::move(key);
  return true;
}

std::expected<void, FormatError> RecoveryStore::discard(std::uint64_t document) {
  std::expected<void, FormatError> first;
  if (auto it = workers_.find(document); it != workers_.end()) {
    std::unique_ptr<Autosaver> w = std::move(it->second);
    workers_.erase(it);
    w->shutdown();
    first = remove_entry(w->dir(), w->key());
  }
  std::expected<void, FormatError> second;
  if (auto it = names_.find(document); it != names_.end()) {
    const std::string key = std::move(it->second);
    names_.erase(it);
    second = remove_entry(dir_, key);
  }
  if (!first) return first;
  return second;
}

std::expected<void, FormatError> remove_entry(const fs::path& dir, std::string_view key) {
  std::error_code ec;
  const fs::path bundle = dir / (std::string(key) + ".kelv");
  if (fs::exists(bundle, ec)) {
    fs::remove_all(bundle, ec);
    if (ec) return std::unexpected(FormatError::io_error(ec));
  }
  const fs::path sidecar = dir / (std::string(key) + ".json");
  if (fs::exists(sidecar, ec)) {
    fs::remove(sidecar, ec);
    if (ec) return std::unexpected(FormatError::io_error(ec));
  }
  return {};
}

std::optional<RecoveryEntry> sidecarless_entry(const fs::path& dir, const fs::path& bundle) {
  const auto key = bundle_key(bundle.filename());
  if (!key) return std::nullopt;
  if (exists_nofollow(dir / (*key + ".json"))) return std::nullopt;
  struct stat st {};
  const fs::path manifest = bundle / "manifest.json";
  if (::lstat(manifest.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  store::DirSource src(bundle);
  auto m = store::read_manifest(src, MAX_MANIFEST);
  if (!m) return std::nullopt;
  RecoveryEntry e;
  e.info.key = *key;
  e.info.document_name = std::move(m->document.name);
  e.info.saved_at = st.st_mtim.tv_sec < 0 ? 0 : std::uint64_t(st.st_mtim.tv_sec);
  e.info.revision = 0;
  e.bundle = bundle;
  return e;
}

std::vector<RecoveryEntry> list_recovery(const fs::path& dir) {
  std::vector<RecoveryEntry> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path path = it->path();
    if (path.extension() == ".json") {
      const auto bytes = read::read_file_with(path, read::CHUNK);
      if (bytes && bytes->size() <= MAX_SIDECAR) {
        auto info = parse_sidecar(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        if (info && sanitize(info->key) == info->key && path.stem().native() == info->key) {
          const fs::path bundle = dir / (info->key + ".kelv");
          if (fs::is_regular_file(bundle / "manifest.json", ec)) {
            out.push_back({std::move(*info), bundle});
            continue;
          }
        }
      }
    }
    if (fs::is_directory(it->symlink_status(ec)))
      if (auto e = sidecarless_entry(dir, path)) out.push_back(std::move(*e));
  }
  std::stable_sort(out.begin(), out.end(), [](const RecoveryEntry& a, const RecoveryEntry& b) {
    if (a.info.saved_at != b.info.saved_at) return a.info.saved_at > b.info.saved_at;
    return a.info.key < b.info.key;
  });
  return out;
}

bool untouched_for(const fs::path& path, std::chrono::nanoseconds age, bool missing_counts) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return missing_counts && errno == ENOENT;
  const auto mtime = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                      std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  const auto now = std::chrono::system_clock::now();
  if (mtime > now) return false;
  return now - mtime >= age;
}

std::optional<std::uint32_t> temp_file_owner(std::string_view name) {
  static constexpr std::string_view END = ".qvsave.tmp";
  if (name.size() < 12 || !name.starts_with('.') || !name.ends_with(END)) return std::nullopt;
  const std::string_view middle = name.substr(1, name.size() - 1 - END.size());
  const std::size_t dot = middle.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view tail = middle.substr(dot + 1);
  const std::size_t dash = tail.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::string_view digits = tail.substr(0, dash);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint32_t pid = 0;
  const auto [p, err] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (err != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
  return pid;
}

void sweep_temp_file(const fs::path& path, std::chrono::nanoseconds age) {
  const std::string name = path.filename().native();
  if (name.empty() || name == "." || name == ".." || !valid_utf8(name)) return;
  const auto owner = temp_file_owner(name);
  if (!owner || *owner == std::uint32_t(::getpid())) return;
  // A process that may still be writing keeps its files, however old they look.
  if (process_may_run(*owner)) return;
  if (!untouched_for(path, age, false)) return;
  std::error_code ec;
  fs::remove(path, ec);
}

void sweep_orphans(const fs::path& dir, std::chrono::nanoseconds age) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  std::vector<fs::path> remembered;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code tec;
    const auto st = it->symlink_status(tec);
    if (tec) continue;
    const fs::path path = it->path();
    if (fs::is_directory(st)) {
      const auto key = bundle_key(path.filename());
      if (!key) continue;
      if (!exists_nofollow(dir / (*key + ".json")) && !sidecarless_entry(dir, path) &&
          untouched_for(path, age, true) && untouched_for(path / "tiles", age, true) &&
          untouched_for(path / "blobs", age, true)) {
        std::error_code rec;
        fs::remove_all(path, rec);
        continue;
      }
      remembered.push_back(path);
      remembered.push_back(path / "tiles");
      remembered.push_back(path / "blobs");
    } else if (fs::is_regular_file(st)) {
      sweep_temp_file(path, age);
    }
  }
  for (const auto& folder : remembered) {
    std::error_code fec;
    fs::directory_iterator sub(folder, fec);
    if (fec) continue;
    for (; sub != fs::directory_iterator(); sub.increment(fec)) {
      if (fec) break;
      std::error_code tec;
      if (fs::is_regular_file(sub->symlink_status(tec)) && !tec) sweep_temp_file(sub->path(), age);
    }
  }
}

}  // namespace format::autosave
