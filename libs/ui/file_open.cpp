#include "ui/file_open.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/commands.h"
#include "ui/app.h"
#include <imgui_internal.h>
#include "ui/i18n/catalog.h"

namespace ui::file_open {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view last_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

int natural_cmp(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      std::string_view ra = a.substr(i, ei - i), rb = b.substr(j, ej - j);
      while (!ra.empty() && ra.front() == '0') ra.remove_prefix(1);
      while (!rb.empty() && rb.front() == '0') rb.remove_prefix(1);
      if (ra.size() != rb.size()) return ra.size() < rb.size() ? -1 : 1;
      if (int c = ra.compare(rb)) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    char ca = lower(a[i]), cb = lower(b[j]);
    if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string display_name(std::string_view path) {
  std::string_view last = last_component(path);
  if (last.empty() || last == "." || last == ".." || last == "/") return std::string(path);
  return std::string(last);
}

std::string dropped_name(const input::DroppedFile& f) {
  if (f.path) {
    std::string_view last = last_component(*f.path);
    if (!last.empty() && last != "." && last != ".." && last != "/") return std::string(last);
  }
  return f.name.empty() ? std::string("dropped") : f.name;
}

std::optional<std::string> extension(std::string_view path) {
  std::string_view last = last_component(path);
  if (last == ".." || last == "/" || last.empty()) return std::nullopt;
  auto dot = last.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == last.size()) return std::nullopt;
  std::string ext(last.substr(dot + 1));
  for (char& c : ext) c = lower(c);
  return ext;
}

}  // namespace ui::file_open

namespace ui {

namespace {

bool commands_has(std::string_view id) { return engine::commands::find(id) != nullptr; }

bool is_preset_ext(const std::optional<std::string>& ext) {
  static constexpr std::array<std::string_view, 7> list{"abr", "grd", "pat", "aco", "ase", "kys", "psp"};
  return ext && std::find(list.begin(), list.end(), *ext) != list.end();
}

}  // namespace

std::string KelvanorApp::open_name(std::string_view file_name) const {
  if (file_open::extension(file_name) != "psdt") return std::string(file_name);
  for (std::uint64_t n = 1;; ++n) {
    std::string name = std::string(i18n::t("Untitled")) + "-" + std::to_string(n);
    bool taken = std::any_of(session.docs.begin(), session.docs.end(), [&](const auto& d) { return d.doc->name == name; }) ||
                 std::any_of(jobs.pending_opens.begin(), jobs.pending_opens.end(), [&](const auto& o) { return o.name == name; });
    if (!taken) return name;
  }
}

void KelvanorApp::failed(std::string message) {
  notices::error(*this, std::move(message));
}

void KelvanorApp::open_failed(std::string_view name, std::string_view error) {
  failed(i18n::fmt(i18n::t("Couldn't open {name}: {error}"), {{"name", name}, {"error", error}}));
}

std::expected<std::vector<std::string>, std::string> KelvanorApp::open_path(const std::string& path) {
  auto ext = file_open::extension(path);
  if (is_preset_ext(ext)) return std::unexpected(std::string("importing preset files is not available yet"));
  if (background_jobs) {
    auto r = jobs_ui::start_open(*this, file_open::display_name(path), path, jobs_ui::PathSource{path});
    if (!r) return std::unexpected(r.error());
    return std::vector<std::string>{};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(path + ": " + std::strerror(errno));
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return open_bytes_from(file_open::display_name(path), std::move(bytes), path);
}

std::expected<std::vector<std::string>, std::string> KelvanorApp::open_bytes_from(std::string_view name,
                                                                                   std::vector<std::uint8_t> bytes,
                                                                                   std::optional<std::string> path) {
  if (is_preset_ext(file_open::extension(name)))
    return std::unexpected(std::string("importing preset files is not available yet"));
  auto r = jobs_ui::start_open(*this, open_name(name), std::move(path), jobs_ui::BytesSource{std::move(bytes)});
  if (!r) return std::unexpected(r.error());
  return std::vector<std::string>{};
}

std::size_t KelvanorApp::open_paths(std::vector<std::string> paths) {
  for (auto& p : paths) {
    if (p.empty()) continue;
    std::error_code ec;
    auto abs = std::filesystem::absolute(std::filesystem::path(p), ec);
    if (!ec) p = abs.lexically_normal().string() == abs.string() ? abs.string() : abs.string();
  }
  std::stable_sort(paths.begin(), paths.end(),
                   [](const std::string& a, const std::string& b) { return file_open::natural_cmp(a, b) < 0; });
  std::uint64_t batch = ++jobs.next_batch;
  jobs.batches.push_back(jobs_ui::OpenBatch{{}, batch, session.docs.size() + jobs.pending_opens.size()});
  std::size_t ok = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::size_t before = jobs.pending_opens.size();
    auto r = open_path(paths[i]);
    if (!r) {
      open_failed(file_open::display_name(paths[i]), r.error());
      continue;
    }
    ++ok;
    if (jobs.pending_opens.size() > before) {
      jobs.pending_opens.back().batch = batch;
      jobs.pending_opens.back().order = i;
    } else {
      for (auto& b : jobs.batches)
        if (b.id == batch) b.placed.push_back(i);
    }
  }
  jobs_ui::end_batch(jobs);
  return ok;
}

void KelvanorApp::open_contents(std::vector<file_dialog::NamedBytes> files) {
  std::stable_sort(files.begin(), files.end(),
                   [](const auto& a, const auto& b) { return file_open::natural_cmp(a.name, b.name) < 0; });
  for (auto& f : files)
    if (auto r = open_bytes_from(f.name, std::move(f.bytes), std::nullopt); !r) open_failed(f.name, r.error());
}

DropPlace KelvanorApp::drop_target(ImGuiContext* ctx, std::optional<std::array<float, 2>> point) const {
  if (!point) return {};
  const float x = (*point)[0], y = (*point)[1];
  auto inside = [&](const std::array<float, 4>& r) { return x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3]; };
  if (ctx) {
    // A floating window, popup or menu over the point takes the drop away from the documents.
    const ImGuiContext& g = *ctx;
    for (int i = g.Windows.Size - 1; i >= 0; --i) {
      const ImGuiWindow* w = g.Windows[i];
      if (!w->WasActive || w->Hidden || (w->Flags & ImGuiWindowFlags_ChildWindow)) continue;
      if (x < w->Pos.x || y < w->Pos.y || x >= w->Pos.x + w->Size.x || y >= w->Pos.y + w->Size.y) continue;
      if (drop_layout.window.empty() || drop_layout.window != w->Name) return {};
      break;
    }
  }
  if (drop_layout.tab_strip && inside(*drop_layout.tab_strip)) {
    std::size_t index = 0;
    bool found = false;
    for (const auto& t : drop_layout.tabs)
      if ((t.left + t.right) / 2 >= x) {
        index = t.index;
        found = true;
        break;
      }
    if (!found && !drop_layout.tabs.empty())
      index = drop_layout.tabs.back().index == SIZE_MAX ? SIZE_MAX : drop_layout.tabs.back().index + 1;
    return {DropPlace::Kind::TabStrip, index};
  }
  if (session.active_doc() && drop_layout.canvas && inside(*drop_layout.canvas)) return {DropPlace::Kind::Canvas, 0};
  return {};
}

void KelvanorApp::open_dropped(ImGuiContext* ctx, std::vector<input::DroppedFile> files,
                               std::optional<std::array<float, 2>> point) {
  const DropPlace place = drop_target(ctx, point);
  // Files dropped on the tab strip form a batch based at the drop place, so they take the tabs of their
  // drop order whatever order their opens end in.
  std::optional<std::uint64_t> batch;
  if (place.kind == DropPlace::Kind::TabStrip) {
    batch = ++jobs.next_batch;
    jobs.batches.push_back(jobs_ui::OpenBatch{{}, *batch, place.index});
  }
  std::size_t order = 0;
  for (auto& f : files) {
    std::string name = file_open::dropped_name(f);
    if (place.kind == DropPlace::Kind::Canvas && !is_preset_ext(file_open::extension(name))) {
      dropped_files.push_back(std::move(f));  // placed one at a time by the logic pass
      continue;
    }
    const std::size_t docs_before = session.docs.size();
    const std::size_t opens_before = jobs.pending_opens.size();
    std::expected<std::vector<std::string>, std::string> r = std::unexpected(std::string("the dropped file has no contents"));
    if (f.path && !f.path->empty() && f.path->front() == '/')
      r = open_path(*f.path);
    else if (f.bytes)
      r = open_bytes_from(name, std::move(*f.bytes), std::nullopt);
    if (!r) {
      open_failed(name, r.error());
      continue;
    }
    if (!batch) continue;
    if (jobs.pending_opens.size() > opens_before) {
      jobs.pending_opens.back().batch = *batch;
      jobs.pending_opens.back().order = order++;
    } else if (session.docs.size() > docs_before) {
      auto b = std::find_if(jobs.batches.begin(), jobs.batches.end(), [&](const auto& x) { return x.id == *batch; });
      std::size_t before = static_cast<std::size_t>(
          std::count_if(b->placed.begin(), b->placed.end(), [&](std::size_t o) { return o < order; }));
      auto moved = run("document.move", engine::object({{"document", Json(docs_before)}, {"to", Json(b->base + before)}}));
      if (moved) b->placed.push_back(order++);
    }
  }
  if (batch) jobs_ui::end_batch(jobs);
}

void KelvanorApp::opened_from(const std::string& path) {
  if (file_open::extension(path) != "psdt")
    if (auto* d = session.active_doc(); d && !d->import_flag) d->path = path;
  push_recent(path);
}

// ---- Recent files ----

namespace {

std::size_t recent_limit(const KelvanorApp& app) {
  auto v = app.pref("fileHandling.recentFileCount");
  if (v && v->type() == base::json::Type::UInt) return static_cast<std::size_t>(std::min<std::uint64_t>(v->as_uint(), 100));
  return 20;
}

std::vector<std::string> stored_recent(const KelvanorApp& app) {
  std::vector<std::string> out;
  if (auto v = app.pref("fileHandling.recentFiles"); v && v->is_array())
    for (const auto& e : v->as_array())
      if (e.is_string()) out.push_back(e.as_string());
  return out;
}

void store_recent(KelvanorApp& app, const std::vector<std::string>& list) {
  Json a = Json::array();
  for (const auto& p : list) a.as_array().push_back(Json(p));
  app.set_pref("fileHandling.recentFiles", std::move(a));
}

}  // namespace

void KelvanorApp::push_recent(const std::string& path) {
  auto list = stored_recent(*this);
  std::erase(list, path);
  list.insert(list.begin(), path);
  list.resize(std::min(list.size(), recent_limit(*this)));
  ui.recent_files = list;
  store_recent(*this, list);
}

void KelvanorApp::remove_recent(const std::string& path) {
  std::erase(ui.recent_files, path);
  auto list = stored_recent(*this);
  std::erase(list, path);
  store_recent(*this, list);
}

void KelvanorApp::clear_recent() {
  ui.recent_files.clear();
  store_recent(*this, {});
}

void KelvanorApp::sync_recent() {
  auto list = stored_recent(*this);
  list.resize(std::min(list.size(), recent_limit(*this)));
  if (ui.recent_files != list) ui.recent_files = std::move(list);
}

// ---- Menu routing of the file commands ----

Result KelvanorApp::invoke(std::string_view id, Json params) {
  if (auto r = discard_ui::intercept(*this, id, params)) return Json(nullptr);
  return invoke_unguarded(id, std::move(params));
}

Result KelvanorApp::invoke_unguarded(std::string_view id, Json params) {
  auto text = [&](std::string_view key) -> std::optional<std::string> {
    const Json* v = params.is_object() ? params.find(key) : nullptr;
    if (v && v->is_string()) return v->as_string();
    return std::nullopt;
  };
  auto tga = [&]() -> std::expected<std::optional<bool>, std::string> {
    const Json* v = params.is_object() ? params.find("tgaBits") : nullptr;
    if (!v || v->is_null()) return std::nullopt;
    if (v->is_number() && v->as_double() == 24) return false;
    if (v->is_number() && v->as_double() == 32) return true;
    return std::unexpected(std::string(id) + ": `tgaBits` must be 24 or 32, got " + base::json::to_string(*v));
  };
  if (id == "file.open") {
    if (auto p = text("path")) {
      auto r = open_path(*p);
      if (!r) return std::unexpected(r.error());
      Json w = Json::array();
      for (auto& s : *r) w.as_array().push_back(Json(s));
      return engine::object({{"warnings", std::move(w)}});
    }
    return file_dialog::open_dialog_file(*this);
  }
  if (id == "file.save" || id == "file.saveAs") {
    auto bits = tga();
    if (!bits) return std::unexpected(bits.error());
    if (auto p = text("path")) return save_as_with(*p, *bits);
    if (id == "file.save")
      if (const auto* d = session.active_doc(); d && d->path) {
        auto ext = file_open::extension(*d->path);
        if (ext && (*ext == "kelv" || *ext == "quelphoto")) return save_in_place(*d->path);
      }
    return save_as_with(std::nullopt, *bits);
  }
  if (id == "file.clearRecent") {
    clear_recent();
    return Json(nullptr);
  }
  if (id == "file.removeRecent") {
    auto p = text("path");
    if (!p) return std::unexpected(std::string("file.removeRecent needs a \"path\""));
    remove_recent(*p);
    return Json(nullptr);
  }
  if (id.starts_with("file.openRecent.")) {
    std::string_view rest = id.substr(16);
    std::size_t n = 0;
    bool ok = !rest.empty();
    for (char c : rest) {
      if (c < '0' || c > '9') ok = false;
      else n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    if (!ok || n >= ui.recent_files.size()) return std::unexpected(std::string("no such recent file"));
    auto r = open_path(ui.recent_files[n]);
    if (!r) return std::unexpected(r.error());
    return Json(nullptr);
  }
  if (id == "file.exit") {
    window_close_asked = true;
    return Json(nullptr);
  }
  if ((id == "file.closeAll" || id == "file.closeOthers") && !commands_has(id)) {
    // Closing several documents is one engine close per document, from the last one down.
    std::optional<std::size_t> keep;
    if (id == "file.closeOthers") {
      const Json* d = params.is_object() ? params.find("document") : nullptr;
      if (d && d->type() == base::json::Type::UInt) keep = static_cast<std::size_t>(d->as_uint());
      else keep = session.active;
    }
    for (std::size_t i = session.docs.size(); i-- > 0;) {
      if (keep && *keep == i) continue;
      auto r = run("file.close", engine::object({{"document", Json(i)}}));
      if (!r) return r;
    }
    return Json(nullptr);
  }
  return run(id, std::move(params));
}

}  // namespace ui
