// Watching the files that smart-object layers link to: the stamp that identifies one version of a file
// (length and modification time, read from its metadata), the list of a document's linked files, and
// the slot through which the background scan hands its stamps to the session.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "doc/document.h"
#include "engine/error.h"
#include "engine/json_util.h"

namespace engine {
class Session;
}

namespace engine::link_watch {

struct Stamp {
  std::uint64_t length = 0;
  unsigned __int128 mtime_ns = 0;  // since the Unix epoch
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

// The file's stamp, symbolic links followed; none when its metadata cannot be read or its time lies
// before the epoch. Only metadata is read.
std::optional<Stamp> stamp(const std::string& path);

struct LinkedFile {
  std::string path;
  std::vector<std::uint64_t> layers;  // every smart-object layer linking to the path, in tree order
};
// One entry per distinct linked path, in byte order of the paths.
std::vector<LinkedFile> linked_files(const doc::Document& d);

struct ScanEntry {
  std::string path;
  std::vector<std::uint64_t> layers;
  std::optional<Stamp> stamp;
};
struct ScanResult {
  std::uint64_t document = 0;
  std::vector<ScanEntry> entries;
};
// Shared between the session and one scan thread, which fills it once.
struct ScanSlot {
  std::mutex mutex;
  std::optional<ScanResult> result;
};

// The stamps of the listed files, read on the calling thread.
std::vector<ScanEntry> stamp_all(const std::vector<LinkedFile>& files);

// Updates the active document's changed links at once, on the calling thread.
Result<Json> update_changed(Session& s);

}  // namespace engine::link_watch

namespace engine::smart_cmds {

// Re-reads one smart-object layer from its contents and replaces the layer's content: true when it was
// replaced, false when the contents could not be produced.
Result<bool> refresh(doc::Document& d, doc::LayerId layer);

}  // namespace engine::smart_cmds
