#include <algorithm>
#include <filesystem>
#include <set>

#include "ui/app.h"
#include "ui/i18n/catalog.h"

namespace ui {

namespace {

Json warnings_json(const std::vector<std::string>& w) {
  Json a = Json::array();
  for (const auto& s : w) a.as_array().push_back(Json(s));
  return a;
}

bool pref_is(const KelvanorApp& app, std::string_view path, std::string_view value) {
  auto v = app.pref(path);
  return v && v->is_string() && v->as_string() == value;
}

}  // namespace

ExportSettings KelvanorApp::export_settings(std::optional<bool> tiff_layers, std::optional<bool> tga_32) const {
  ExportSettings s;
  s.tiff_layers = tiff_layers.value_or(true);
  s.metadata = true;
  s.previews = !pref_is(*this, "fileHandling.imagePreviews", "never");
  s.maximize_compatibility = !pref_is(*this, "fileHandling.maximizePsdCompatibility", "never");
  s.tga_32_bit = tga_32;
  return s;
}

bool KelvanorApp::printing() const {
  return std::any_of(session.jobs.running.begin(), session.jobs.running.end(), [](const engine::jobs::Running& r) {
    return r.command == "file.print" || r.command == "file.printOneCopy";
  });
}

Result KelvanorApp::save_in_place(const std::string& target) { return write_document(target, export_settings(std::nullopt, std::nullopt), false); }

Result KelvanorApp::save_as_with(std::optional<std::string> path, std::optional<bool> tga_32) {
  if (!session.active_doc()) return std::unexpected(std::string("no document"));
  if (path) return save_to(*path, tga_32);
  // Folders of documents no longer open are forgotten.
  std::erase_if(save_folders, [&](const auto& e) {
    return std::none_of(session.docs.begin(), session.docs.end(), [&](const auto& d) { return d.doc->id == e.first; });
  });
  const auto* d = session.active_doc();
  std::string suggested = d->path ? *d->path : d->doc->name + ".kelv";
  if (!file_open::extension(suggested)) suggested += ".kelv";
  const doc::DocId id = d->doc->id;
  return file_dialog::pick_save(*this, suggested, [id, tga_32](KelvanorApp& app, std::string chosen) -> Result {
    // The document the dialog was for is saved, whichever is active now; the active one comes back after.
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < app.session.docs.size(); ++i)
      if (app.session.docs[i].doc->id == id) index = i;
    if (!index) return std::unexpected(std::string("no document"));
    auto before = app.session.active;
    app.session.set_active(*index);
    Result r = app.save_to(chosen, tga_32);
    if (before && *before < app.session.docs.size()) app.session.set_active(*before);
    return r;
  });
}

Result KelvanorApp::save_to(const std::string& path, std::optional<bool> tga_32) {
  auto ext = file_open::extension(path);
  // A document keeps as its own file only what can take it back whole; other formats are copies.
  bool copy = !(ext && (*ext == "kelv" || *ext == "quelphoto"));
  return write_document(path, export_settings(std::nullopt, tga_32), copy);
}

Result KelvanorApp::write_document(const std::string& path, const ExportSettings& settings, bool copy) {
  auto* d = session.active_doc();
  if (!d) return std::unexpected(std::string("no document"));
  if (services.save_document && background_jobs) {
    auto started = jobs_ui::start_save(*this, path, settings, services.save_document, copy, false);
    if (auto* f = std::get_if<jobs_ui::Failed>(&started)) return std::unexpected(f->error);
    if (auto* done = std::get_if<jobs_ui::Done>(&started))
      return engine::object({{"path", Json(done->path)}, {"warnings", warnings_json(done->warnings)}});
    return engine::object({{"path", Json(path)},
                           {"warnings", Json::array()},
                           {"pending", Json(true)},
                           {"job", jobs.last ? Json(*jobs.last) : Json(nullptr)}});
  }
  if (!services.export_bytes) return std::unexpected(std::string("no exporter configured"));
  if (!services.write_file) return std::unexpected(std::string("no writer configured"));
  const doc::DocId id = d->doc->id;
  const std::uint64_t revision = d->revision;
  auto encoded = services.export_bytes(*d->doc, path, settings);
  if (!encoded) return std::unexpected(encoded.error());
  if (auto w = services.write_file(path, encoded->first); !w) return std::unexpected(w.error());
  saved_inner(id, revision, path, encoded->second, copy, false);
  return engine::object({{"path", Json(path)}, {"warnings", warnings_json(encoded->second)}});
}

void KelvanorApp::saved_inner(doc::DocId id, std::uint64_t revision, const std::string& path,
                              std::vector<std::string> warnings, bool copy, bool automation) {
  (void)automation;
  auto it = std::find_if(session.docs.begin(), session.docs.end(), [&](const auto& d) { return d.doc->id == id; });
  if (it != session.docs.end() && !copy) {
    auto current = it->revision;
    it->saved_to(path);
    // Edits made while the save ran stay unsaved: the saved state is the one the save started from.
    it->saved_revision = revision;
    it->revision = current;
  }
  session.journal.emplace_back(copy ? "file.saveAs" : "file.save", engine::object({{"path", Json(path)}}));
  push_recent(path);
  std::string text = i18n::fmt(i18n::t("Saved {name}"), {{"name", file_open::display_name(path)}});
  set_status(text, false);
  if (!warnings.empty()) notices::io_warnings(*this, text, warnings);
  sync_views();
}

// ---- OS clipboard ----
// The engine has no session clipboard yet: copying and pasting images through the system clipboard
// waits for it, and nothing pretends to work meanwhile.

void KelvanorApp::export_os_clipboard() {}

bool KelvanorApp::import_os_clipboard() { return false; }

// ---- View synchronisation ----

void KelvanorApp::sync_views() {
  std::vector<doc::DocId> ids;
  ids.reserve(session.docs.size());
  for (const auto& d : session.docs) ids.push_back(d.doc->id);
  std::vector<std::optional<state::View>> next(ids.size());
  for (std::size_t i = 0; i < ui.views.size(); ++i) {
    if (i < views.view_docs.size()) {
      auto at = std::find(ids.begin(), ids.end(), views.view_docs[i]);
      if (at != ids.end()) next[static_cast<std::size_t>(at - ids.begin())] = ui.views[i];
    } else if (i < ids.size() && !next[i]) {
      next[i] = ui.views[i];
    }
  }
  ui.views.clear();
  for (std::size_t i = 0; i < next.size(); ++i) {
    state::View v = next[i].value_or(state::View{1, {0, 0}, true, false, {0, 0}, 0});
    v.doc_size = {session.docs[i].doc->width, session.docs[i].doc->height};
    ui.views.push_back(v);
  }
  // Floating windows follow their documents; a window whose document closed goes.
  std::vector<state::DocWindow> windows;
  for (auto w : ui.windows) {
    if (w.document < views.view_docs.size()) {
      auto at = std::find(ids.begin(), ids.end(), views.view_docs[w.document]);
      if (at == ids.end()) continue;
      w.document = static_cast<std::size_t>(at - ids.begin());
    } else if (w.document >= ids.size()) {
      continue;
    }
    windows.push_back(w);
  }
  ui.windows = std::move(windows);
  auto tabs = pref("interface.openDocumentsAsTabs");
  if (tabs && tabs->is_bool() && !tabs->as_bool()) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      bool known = std::find(views.view_docs.begin(), views.view_docs.end(), ids[i]) != views.view_docs.end();
      bool shown = std::any_of(ui.windows.begin(), ui.windows.end(), [&](const auto& w) { return w.document == i; });
      if (known || shown) continue;
      state::DocWindow w;
      w.id = ui.take_id();
      w.document = i;
      w.view = ui.views[i];
      w.view.fit_pending = w.view.fit_pending || i != 0;
      ui.windows.push_back(w);
    }
  }
  views.view_docs = ids;
  // Thumbnails of layers no longer in any open document go once the document list changed.
  bool changed = views.thumb_docs.size() != session.docs.size();
  for (std::size_t i = 0; !changed && i < session.docs.size(); ++i)
    changed = views.thumb_docs[i].first != session.docs[i].doc->id ||
              views.thumb_docs[i].second.lock() != session.docs[i].doc;
  if (changed) {
    if (!views.thumbs.empty()) {
      std::set<std::pair<std::uint64_t, std::uint8_t>> live;
      for (const auto& d : session.docs)
        for (const auto& e : d.doc->walk()) {
          live.insert({e.layer->id.value, 0});
          if (e.layer->mask) live.insert({e.layer->id.value, 1});
          if (e.layer->vector_mask) live.insert({e.layer->id.value, 2});
        }
      for (auto it = views.thumbs.begin(); it != views.thumbs.end();) {
        if (!live.contains(it->first)) {
          views.textures->free(it->second.second);
          it = views.thumbs.erase(it);
        } else {
          ++it;
        }
      }
    }
    views.thumb_docs.clear();
    for (const auto& d : session.docs) views.thumb_docs.emplace_back(d.doc->id, d.doc);
  }
  sync_mask_targets();
}

}  // namespace ui
