// The crash-recovery folder: the registry that runs one autosave worker per open document, and the
// functions that list the entries a crashed run left for recovery, clean the folder at start-up and
// remove entries.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "format/autosave.h"
#include "format/error.h"

namespace format::autosave {

// One entry that can be offered for recovery.
struct RecoveryEntry {
  RecoveryInfo info;
  std::filesystem::path bundle;

  friend bool operator==(const RecoveryEntry&, const RecoveryEntry&) = default;
};

// The autosaves of all open documents, used on the UI thread only.
class RecoveryStore {
 public:
  RecoveryStore(std::filesystem::path dir, std::string run_tag, Autosaver::MakeSaver make_saver = bundle_saver());
  ~RecoveryStore();
  RecoveryStore(const RecoveryStore&) = delete;
  RecoveryStore& operator=(const RecoveryStore&) = delete;

  // Queues an autosave of the document; the text of a refusal otherwise.
  Outcome autosave_checked(std::shared_ptr<const doc::Document> document, std::uint64_t revision,
                           std::optional<std::string> original_path);
  // (document id, revision, outcome) of every write finished since the last call.
  std::vector<std::tuple<std::uint64_t, std::uint64_t, Outcome>> take_completed();
  // Ties a recovered entry to the document loaded from it, so its autosaves rewrite that entry. Refused
  // (false) when another document already writes or has adopted that key: two documents writing one
  // entry would overwrite each other's recovery copy.
  bool adopt(std::uint64_t document, std::string_view name);
  // Stops the document's autosaves and removes its entry.
  std::expected<void, FormatError> discard(std::uint64_t document);

  const std::filesystem::path& dir() const { return dir_; }
  // "doc-{run tag}-{id}", the entry name of a document that adopted none.
  std::string default_name(std::uint64_t document) const;

 private:
  bool key_in_use(const std::string& key, std::uint64_t except) const;

  std::filesystem::path dir_;
  std::string run_tag_;
  Autosaver::MakeSaver make_saver_;
  std::unordered_map<std::uint64_t, std::unique_ptr<Autosaver>> workers_;
  std::unordered_map<std::uint64_t, std::string> names_;
};

// The entries of the folder, newest first, ties by key; never fails.
std::vector<RecoveryEntry> list_recovery(const std::filesystem::path& dir);
// Start-up clean-up: removes bundles with neither sidecar nor readable manifest untouched for `age`, and
// temporary files of atomic writes left by other processes (none that a running process may still own)
// untouched for `age`. Never fails.
void sweep_orphans(const std::filesystem::path& dir, std::chrono::nanoseconds age);
// Removes an entry's bundle and sidecar; missing files are not errors.
std::expected<void, FormatError> remove_entry(const std::filesystem::path& dir, std::string_view key);
// Describes a bundle that has no sidecar from its manifest, or nothing.
std::optional<RecoveryEntry> sidecarless_entry(const std::filesystem::path& dir, const std::filesystem::path& bundle);
// Whether the path (links not followed) was last modified at least `age` ago; a missing path answers
// `missing_counts`.
bool untouched_for(const std::filesystem::path& path, std::chrono::nanoseconds age, bool missing_counts);
// Removes a temporary file of another process's atomic write once it is old enough.
void sweep_temp_file(const std::filesystem::path& path, std::chrono::nanoseconds age);

// The process id a temporary file's name carries, when it has the temporary form.
std::optional<std::uint32_t> temp_file_owner(std::string_view file_name);

}  // namespace format::autosave
