#include "engine/link_watch.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "engine/session.h"

namespace engine::link_watch {

std::optional<Stamp> stamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  Stamp s;
  s.length = static_cast<std::uint64_t>(st.st_size);
  s.mtime_ns = static_cast<unsigned __int128>(st.st_mtim.tv_sec) * 1'000'000'000u +
               static_cast<unsigned __int128>(st.st_mtim.tv_nsec);
  return s;
}

std::vector<LinkedFile> linked_files(const doc::Document& d) {
  std::map<std::string, std::vector<std::uint64_t>> by_path;
  for (const auto& e : d.walk()) {
    const auto* smart = std::get_if<doc::SmartObject>(&e.layer->content);
    if (!smart) continue;
    if (const auto* linked = std::get_if<doc::SmartLinked>(&smart->source))
      by_path[linked->path].push_back(e.layer->id.value);
  }
  std::vector<LinkedFile> out;
  out.reserve(by_path.size());
  for (auto& [path, layers] : by_path) out.push_back({path, std::move(layers)});
  return out;
}

std::vector<ScanEntry> stamp_all(const std::vector<LinkedFile>& files) {
  std::vector<ScanEntry> out;
  out.reserve(files.size());
  for (const auto& f : files) out.push_back({f.path, f.layers, stamp(f.path)});
  return out;
}

Result<Json> update_changed(Session& s) {
  const DocState* d = s.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  std::uint64_t id = d->doc->id.value;
  return s.apply_link_stamps(id, stamp_all(linked_files(*d->doc)));
}

}  // namespace engine::link_watch

namespace engine::smart_cmds {

Result<bool> refresh(doc::Document& d, doc::LayerId layer) {
  const doc::Layer* l = d.layer(layer);
  if (!l) return std::unexpected(EngineError::no_such_layer(layer));
  if (!std::holds_alternative<doc::SmartObject>(l->content))
    return std::unexpected(EngineError::message("the layer is not a smart object"));
  // Rendering a smart object from its file needs the import front door, which is not part of this build.
  return std::unexpected(EngineError::message("re-reading smart-object contents is not available in this build"));
}

}  // namespace engine::smart_cmds

namespace engine {

void Session::start_link_scan() {
  if (link_scan) return;
  const DocState* d = active_doc();
  if (!d) return;
  auto files = link_watch::linked_files(*d->doc);
  if (files.empty()) return;
  auto slot = std::make_shared<link_watch::ScanSlot>();
  std::uint64_t id = d->doc->id.value;
  try {
    std::thread t([slot, files = std::move(files), id]() mutable {
      pthread_setname_np(pthread_self(), "link-watch");
      link_watch::ScanResult result{id, link_watch::stamp_all(files)};
      std::lock_guard lock(slot->mutex);
      slot->result = std::move(result);
    });
    t.detach();
  } catch (const std::system_error&) {
    // No thread now: a later call tries again.
    return;
  }
  link_scan = std::move(slot);
}

std::optional<Result<Json>> Session::poll_link_scan() {
  if (!link_scan) return std::nullopt;
  std::optional<link_watch::ScanResult> result;
  {
    std::lock_guard lock(link_scan->mutex);
    result = std::move(link_scan->result);
    link_scan->result.reset();
  }
  if (!result) return std::nullopt;
  link_scan.reset();
  return apply_link_stamps(result->document, std::move(result->entries));
}

Result<Json> Session::apply_link_stamps(std::uint64_t document, std::vector<link_watch::ScanEntry> entries) {
  DocState* d = active_doc();
  auto empty = [] { return object({{"updated", Json::array()}}); };
  if (!d || d->doc->id.value != document) return empty();
  std::set<std::uint64_t> open;
  for (const auto& s : docs) open.insert(s.doc->id.value);
  std::map<std::string, link_watch::Stamp> known;
  for (auto it = link_stamps.begin(); it != link_stamps.end();) {
    if (it->first.first == document) {
      known.emplace(it->first.second, it->second);
      it = link_stamps.erase(it);
    } else if (!open.contains(it->first.first)) {
      it = link_stamps.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<std::pair<std::string, std::vector<std::uint64_t>>> changed;
  for (auto& e : entries) {
    auto k = known.find(e.path);
    auto key = std::make_pair(document, e.path);
    if (k == known.end()) {
      // A file seen for the first time is never treated as changed.
      if (e.stamp) link_stamps[key] = *e.stamp;
    } else if (!e.stamp) {
      link_stamps[key] = k->second;
    } else {
      if (*e.stamp != k->second) changed.emplace_back(e.path, e.layers);
      link_stamps[key] = *e.stamp;
    }
  }
  base::json::Array updated;
  for (const auto& [path, layers] : changed) {
    auto r = edit("Update Modified Content", [&](doc::Document& working, std::optional<doc::LayerId>&) -> Result<void> {
      for (auto id : layers) {
        auto ok = smart_refresh(working, doc::LayerId(id));
        if (!ok) return std::unexpected(std::move(ok.error()));
        if (!*ok) return std::unexpected(EngineError::message(fmt::format("{} can't be read", path)));
      }
      return {};
    });
    // A file that cannot be re-read is tried again only after it changes once more.
    if (!r) continue;
    for (auto id : layers) updated.push_back(Json(id));
  }
  return object({{"updated", Json(std::move(updated))}});
}

}  // namespace engine
