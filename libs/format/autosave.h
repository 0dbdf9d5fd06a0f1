// The autosave worker of one open document: a thread that writes the newest requested snapshot into the
// crash-recovery folder as a folder bundle, then a small JSON sidecar describing it. Requests arriving
// during a write collapse to the newest; outcomes come back through slots the UI thread polls.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "doc/document.h"
#include "format/error.h"
#include "format/save_options.h"

namespace format::autosave {

// The sidecar of a recovery entry.
struct RecoveryInfo {
  std::string key;  // the entry's file stem, an output of sanitize
  std::string document_name;
  std::optional<std::string> original_path;  // none for a document never saved
  std::uint64_t saved_at = 0;                // seconds since the Unix epoch
  std::uint64_t revision = 0;

  friend bool operator==(const RecoveryInfo&, const RecoveryInfo&) = default;
};

// The sidecar text: two-space pretty JSON, keys in field order, no final line break.
std::string to_sidecar(const RecoveryInfo& info);
// Reads a sidecar: an object with the five keys in any order (unknown keys ignored, none repeated) or an
// array of the five values in field order.
std::expected<RecoveryInfo, FormatError> parse_sidecar(std::string_view text);

// Entry key of a name: ASCII letters, digits and "-" stay, every other character becomes "_"; an empty
// name gives "untitled".
std::string sanitize(std::string_view name);

using Outcome = std::expected<void, std::string>;

class Autosaver {
 public:
  // Writes one snapshot as a folder bundle; the worker creates one per thread, so its caches carry over
  // from one autosave of the entry to the next.
  using Saver = std::function<std::expected<store::SaveStats, FormatError>(
      const doc::Document&, const std::filesystem::path& bundle, const SaveOptions&)>;
  using MakeSaver = std::function<Saver()>;
  // Starts a thread running the body; may throw std::system_error.
  using Spawn = std::function<std::thread(std::function<void()>)>;

  // The entry of `name` in `dir`, saved through the native folder-bundle writer.
  Autosaver(std::filesystem::path dir, std::string_view name);
  Autosaver(std::filesystem::path dir, std::string_view name, MakeSaver make_saver, Spawn spawn = {});
  ~Autosaver();
  Autosaver(const Autosaver&) = delete;
  Autosaver& operator=(const Autosaver&) = delete;

  // Queues a snapshot; success means queued, not written.
  Outcome request_checked(std::shared_ptr<const doc::Document> document, std::uint64_t revision,
                          std::optional<std::string> original_path, SaveOptions options);
  // (revision, outcome) of every write finished since the last call, in the order they finished.
  std::vector<std::pair<std::uint64_t, Outcome>> take_completed();
  // The newest finished write: nothing yet, its statistics, or its error text.
  std::optional<std::expected<store::SaveStats, std::string>> last_result() const;
  // Writes the newest queued request, then stops the worker. A second call does nothing.
  void shutdown();

  const std::string& key() const { return key_; }
  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path bundle_path() const { return dir_ / (key_ + ".kelv"); }
  std::filesystem::path sidecar_path() const { return dir_ / (key_ + ".json"); }

  struct Job {
    RecoveryInfo info;
    SaveOptions options;
    std::shared_ptr<const doc::Document> document;
  };
  struct Channel;
  using Last = std::optional<std::expected<store::SaveStats, FormatError>>;
  struct Slots {
    mutable std::mutex last_mutex;
    Last last;
    std::mutex completed_mutex;
    std::vector<std::pair<std::uint64_t, Outcome>> completed;
  };

 private:
  std::shared_ptr<Channel> sender_;
  std::filesystem::path dir_;
  std::string key_;
  std::shared_ptr<Slots> slots_;
  std::optional<std::thread> handle_;
};

// The saver every Autosaver uses unless told otherwise: one native writer saving folder bundles.
Autosaver::MakeSaver bundle_saver();

// Stores an outcome into the slot of the newest write.
void note(Autosaver::Slots& slots, std::expected<store::SaveStats, FormatError> outcome);

}  // namespace format::autosave
