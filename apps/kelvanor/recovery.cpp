#include "recovery.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fmt/format.h>
#include <memory>

#include "format/load.h"
#include "format/recovery.h"

namespace kelvanor::services {

namespace fs = std::filesystem;

namespace {

// The store shared by four services, used on the interface thread only; `busy` marks a call under way so
// that a nested call answers instead of re-entering the store.
struct StoreCell {
  std::optional<format::autosave::RecoveryStore> store;
  bool busy = false;
};

class Borrow {
 public:
  explicit Borrow(StoreCell& c) : cell_(c), ok_(!c.busy) {
    if (ok_) c.busy = true;
  }
  ~Borrow() {
    if (ok_) cell_.busy = false;
  }
  // The store, or the failure text.
  std::expected<format::autosave::RecoveryStore*, std::string> get() {
    if (!ok_) return std::unexpected(std::string("crash recovery is busy"));
    if (!cell_.store) return std::unexpected(std::string("no config directory"));
    return &*cell_.store;
  }

 private:
  StoreCell& cell_;
  bool ok_;
};

}  // namespace

std::string recovery_run_id() {
  static std::atomic<std::uint64_t> counter{0};
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
  unsigned __int128 n = ns.count() > 0 ? static_cast<unsigned __int128>(ns.count()) : 0;
  std::uint64_t hi = static_cast<std::uint64_t>(n >> 64), lo = static_cast<std::uint64_t>(n);
  std::string nanos = hi != 0 ? fmt::format("{:x}{:016x}", hi, lo) : fmt::format("{:x}", lo);
  return fmt::format("{}_{:x}_{:x}", nanos, static_cast<std::uint32_t>(::getpid()), counter.fetch_add(1));
}

void recovery_services(const std::optional<fs::path>& data_dir, ui::Services& s) {
  std::optional<fs::path> folder;
  if (data_dir) folder = *data_dir / "Recovery";
  auto cell = std::make_shared<StoreCell>();
  std::string run_id = recovery_run_id();
  if (folder) {
    format::autosave::sweep_orphans(*folder, std::chrono::seconds(86400));
    cell->store.emplace(*folder, run_id);
  }

  // The autosave's key is the revision the store records, its name the document's original path.
  s.autosave = [cell](std::shared_ptr<const doc::Document> d, std::uint64_t key,
                      std::optional<std::string> name) -> ui::Outcome {
    Borrow b(*cell);
    auto store = b.get();
    if (!store) return std::unexpected(store.error());
    return (*store)->autosave_checked(std::move(d), key, std::move(name));
  };
  s.autosave_results = [cell]() {
    std::vector<ui::AutosaveResult> out;
    Borrow b(*cell);
    auto store = b.get();
    if (!store) return out;
    for (auto& [key, revision, outcome] : (*store)->take_completed())
      out.push_back(ui::AutosaveResult{key, revision, std::move(outcome)});
    return out;
  };
  s.discard_recovery = [cell](std::uint64_t key) {
    Borrow b(*cell);
    if (auto store = b.get()) (void)(*store)->discard(key);
  };
  s.adopt_recovery = [cell](std::uint64_t key, const std::string& name) {
    Borrow b(*cell);
    if (auto store = b.get()) (void)(*store)->adopt(key, name);
  };
  s.list_recovery = [folder]() {
    std::vector<ui::Recoverable> out;
    if (!folder) return out;
    for (auto& entry : format::autosave::list_recovery(*folder)) {
      ui::Recoverable r;
      r.key = entry.info.key;
      r.document_name = entry.info.document_name;
      r.original_path = entry.info.original_path;
      r.restore = [bundle = entry.bundle]() -> std::expected<doc::Document, std::string> {
        format::LoadLimits limits{268435456, 1073741824, 17179869184ull, 90000000000ull, 300000, true};
        auto d = format::load_path_with(bundle, limits);
        if (!d) return std::unexpected(d.error().text());
        return std::move(*d);
      };
      out.push_back(std::move(r));
    }
    return out;
  };
}

}  // namespace kelvanor::services
