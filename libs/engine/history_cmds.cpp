#include "engine/history_cmds.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "compose/native.h"
#include "engine/session.h"

namespace engine::history_cmds {

namespace {

using commands::bad;

bool blank(std::string_view s) {
  return s.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

std::string trimmed(std::string_view s) {
  auto b = s.find_first_not_of(" \t\n\r\f\v");
  auto e = s.find_last_not_of(" \t\n\r\f\v");
  return std::string(s.substr(b, e - b + 1));
}

Result<std::optional<std::string>> name_param(const Json& params, std::string_view command) {
  const Json* v = params.is_object() ? params.find("name") : nullptr;
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string() || blank(v->as_string())) return std::unexpected(bad(command, "`name` must be a non-empty string"));
  return std::optional<std::string>(trimmed(v->as_string()));
}

// A history position from "state": whole numbers as they are, finite floats rounded; `fallback` when
// absent or null. Range-checked against 0..=last.
Result<std::size_t> position(const Json& params, std::string_view command, std::size_t last, std::size_t fallback) {
  const Json* v = params.is_object() ? params.find("state") : nullptr;
  if (!v || v->is_null()) return fallback;
  std::string shown;
  std::int64_t p = 0;
  if (v->type() == base::json::Type::UInt) {
    p = v->as_uint() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
            ? std::numeric_limits<std::int64_t>::max()
            : static_cast<std::int64_t>(v->as_uint());
  } else if (v->is_number() && std::isfinite(v->as_double())) {
    if (v->type() == base::json::Type::Int) p = v->as_int();
    else p = base::sat_cast<std::int64_t>(std::round(v->as_double()));
  } else {
    return std::unexpected(bad(command, "`state` must be a number"));
  }
  if (p < 0 || static_cast<std::uint64_t>(p) > last)
    return std::unexpected(bad(command, fmt::format("`state` = {} is not a state (0..={})", base::json::to_string(*v), last)));
  return static_cast<std::size_t>(p);
}

Result<std::size_t> snapshot_index(const Session& s, std::string_view command, const Json& params) {
  const DocState* d = s.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Json* v = params.is_object() ? params.find("snapshot") : nullptr;
  if (!v || v->type() != base::json::Type::UInt) return std::unexpected(bad(command, "`snapshot` must be a snapshot id"));
  for (std::size_t i = 0; i < d->snapshots.size(); ++i)
    if (d->snapshots[i].id == v->as_uint()) return i;
  return std::unexpected(no_snapshot(command, v->as_uint()));
}

Result<Json> delete_state(Session& s, const Json& params) {
  DocState* d = s.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  std::size_t u = d->history.undo_states().size();
  auto p = position(params, "history.deleteState", u, u);
  if (!p) return std::unexpected(std::move(p.error()));
  if (*p == 0) return std::unexpected(bad("history.deleteState", "the oldest state can't be deleted"));
  for (std::size_t i = 0; i < u - *p + 1; ++i)
    if (!s.undo()) return std::unexpected(EngineError::message("the history can't step back right now"));
  d = s.active_doc();
  d->history.clear_redo();
  return object({{"states", Json(d->history.entries().size())}, {"current", Json(d->history.current_label())}});
}

void reidentify(doc::Document& d) {
  for (auto& l : d.layers) l.reassign_ids();
}

Result<Json> new_document(Session& s, const Json& params) {
  const DocState* d = s.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  std::size_t u = d->history.undo_states().size();
  auto p = position(params, "history.newDocument", u, u);
  if (!p) return std::unexpected(std::move(p.error()));
  const doc::Document& source = *p == u ? *d->doc : *d->history.undo_states()[*p].doc;
  std::string label = d->history.entries()[*p];
  doc::Document copy = source;
  copy.id = doc::DocId::next();
  const Json* n = params.is_object() ? params.find("name") : nullptr;
  if (n && n->is_string() && !blank(n->as_string())) copy.name = n->as_string();
  else if (!blank(label)) copy.name = label;
  else copy.name = source.name + " copy";
  reidentify(copy);
  std::string name = copy.name;
  std::size_t index = s.add_document(std::move(copy));
  return object({{"document", Json(index)}, {"name", Json(name)}});
}

// The visible result of the whole canvas as one pixel layer "Merged Layers", in a mode a pixel layer can
// hold: Bitmap and Duotone render as Grayscale, Indexed and Multichannel as RGB.
doc::Layer merged_layer(const doc::Document& d) {
  using M = color::ColorMode;
  M mode = d.mode;
  if (mode == M::Bitmap || mode == M::Duotone) mode = M::Grayscale;
  if (mode == M::Indexed || mode == M::Multichannel) mode = M::Rgb;
  const color::PixelFormat format{mode, d.depth, true};
  geom::Rect canvas{0, 0, static_cast<std::int32_t>(d.width), static_cast<std::int32_t>(d.height)};
  return doc::Layer::new_("Merged Layers", doc::LayerContent(compose::composite_to_surface(d, canvas, format, std::nullopt)));
}

Result<Json> new_snapshot(Session& s, const Json& params) {
  auto name = name_param(params, "history.newSnapshot");
  if (!name) return std::unexpected(std::move(name.error()));
  const Json* f = params.is_object() ? params.find("from") : nullptr;
  std::string from = "fullDocument";
  if (f && !f->is_null()) {
    if (!f->is_string() || (f->as_string() != "fullDocument" && f->as_string() != "mergedLayers" &&
                            f->as_string() != "currentLayer"))
      return std::unexpected(
          bad("history.newSnapshot", "`from` must be \"fullDocument\", \"mergedLayers\" or \"currentLayer\""));
    from = f->as_string();
  }
  DocState* d = s.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  Snapshot snap;
  if (from == "fullDocument") {
    snap.doc = d->doc;
    snap.active = d->active;
    snap.selected = d->selected;
  } else if (from == "currentLayer") {
    const doc::Layer* l = d->active ? d->doc->layer(*d->active) : nullptr;
    if (!l) return std::unexpected(bad("history.newSnapshot", "no active layer"));
    auto copy = std::make_shared<doc::Document>(*d->doc);
    copy->layers = {*l};
    snap.active = l->id;
    snap.selected = {l->id};
    snap.doc = std::move(copy);
  } else {
    auto copy = std::make_shared<doc::Document>(*d->doc);
    copy->layers = {merged_layer(*d->doc)};
    snap.active = copy->layers.front().id;
    snap.selected = {*snap.active};
    snap.doc = std::move(copy);
  }
  snap.id = d->next_snapshot;
  if (d->next_snapshot != std::numeric_limits<std::uint64_t>::max()) ++d->next_snapshot;
  snap.name = name->value_or(fmt::format("Snapshot {}", snap.id));
  d->snapshots.push_back(snap);
  return object({{"snapshot", Json(snap.id)}, {"name", Json(snap.name)}});
}

Result<Json> rename_snapshot(Session& s, const Json& params) {
  auto i = snapshot_index(s, "history.renameSnapshot", params);
  if (!i) return std::unexpected(std::move(i.error()));
  auto name = name_param(params, "history.renameSnapshot");
  if (!name) return std::unexpected(std::move(name.error()));
  if (!*name) return std::unexpected(bad("history.renameSnapshot", "`name` is required"));
  auto& snap = s.active_doc()->snapshots[*i];
  snap.name = **name;
  return object({{"snapshot", Json(snap.id)}, {"name", Json(snap.name)}});
}

Result<Json> delete_snapshot(Session& s, const Json& params) {
  auto i = snapshot_index(s, "history.deleteSnapshot", params);
  if (!i) return std::unexpected(std::move(i.error()));
  auto& list = s.active_doc()->snapshots;
  std::uint64_t id = list[*i].id;
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(*i));
  return object({{"snapshot", Json(id)}, {"snapshots", Json(list.size())}});
}

Result<Json> select_snapshot(Session& s, const Json& params) {
  auto i = snapshot_index(s, "history.selectSnapshot", params);
  if (!i) return std::unexpected(std::move(i.error()));
  DocState* d = s.active_doc();
  if (s.has_job_on(d->doc->id)) return std::unexpected(EngineError::message("the document is busy with a background job"));
  Snapshot snap = d->snapshots[*i];
  auto r = s.edit(snap.name, [&](doc::Document& working, std::optional<doc::LayerId>& active) -> Result<void> {
    doc::DocId id = working.id;
    std::string name = working.name;
    working = *snap.doc;
    working.id = id;
    working.name = std::move(name);
    if (snap.active && working.layer(*snap.active)) active = snap.active;
    else if (!working.layers.empty()) active = working.layers.back().id;
    else active.reset();
    return {};
  });
  if (!r) return std::unexpected(std::move(r.error()));
  d = s.active_doc();
  if (d->active == snap.active) {
    d->selected = snap.selected;
    fix_selection(*d);
  }
  return object({{"snapshot", Json(snap.id)}, {"name", Json(snap.name)}});
}

}  // namespace

Result<Json> undo_run(Session& s, const Json&) { return Json(s.undo()); }
Result<Json> redo_run(Session& s, const Json&) { return Json(s.redo()); }

commands::Availability can_delete(const Session& s) {
  const DocState* d = s.active_doc();
  if (!d || d->history.undo_states().empty()) return "the oldest state can't be deleted";
  return std::nullopt;
}

EngineError no_snapshot(std::string_view command, std::uint64_t id) {
  return bad(command, fmt::format("no snapshot {}", id));
}

std::vector<commands::CommandSpec> specs() {
  using commands::CommandSpec;
  return {
      CommandSpec{"history.undo", "Undo", {}, "{} (the same action as `edit.undo`)", can_undo, undo_run, std::nullopt, false},
      CommandSpec{"history.redo", "Redo", {}, "{} (the same action as `edit.redo`)", can_redo, redo_run, std::nullopt, false},
      CommandSpec{"history.deleteState", "Delete State", {},
                  "{\"state\":index?} (History entry, 0 = oldest; default the current state) → {states,current}: "
                  "removes the state and every later one",
                  can_delete, delete_state, std::nullopt, true},
      CommandSpec{"history.newDocument", "New Document from State", {},
                  "{\"state\":index?,\"name\":str?} (History entry, 0 = oldest; default the current state) → "
                  "{document,name}",
                  color_cmds::has_doc, new_document, std::nullopt, true},
      CommandSpec{"history.newSnapshot", "New Snapshot", {},
                  "{\"name\":str?=\"Snapshot N\",\"from\":\"fullDocument\"|\"mergedLayers\"|\"currentLayer\"="
                  "\"fullDocument\"} → {snapshot,name}: a named copy of the document for the session (not a history "
                  "state)",
                  color_cmds::has_doc, new_snapshot, std::nullopt, true},
      CommandSpec{"history.selectSnapshot", "Select Snapshot", {},
                  "{\"snapshot\":id} → {snapshot,name}: the document returns to the snapshot as a new history state "
                  "named after it",
                  color_cmds::has_doc, select_snapshot, std::nullopt, true},
      CommandSpec{"history.renameSnapshot", "Rename Snapshot", {}, "{\"snapshot\":id,\"name\":str} → {snapshot,name}",
                  color_cmds::has_doc, rename_snapshot, std::nullopt, true},
      CommandSpec{"history.deleteSnapshot", "Delete Snapshot", {},
                  "{\"snapshot\":id} → {snapshot,snapshots}: the document and its history are unchanged",
                  color_cmds::has_doc, delete_snapshot, std::nullopt, true},
  };
}

}  // namespace engine::history_cmds

namespace engine::history_select_cmds {

commands::Availability can_select(const Session& s) {
  const DocState* d = s.active_doc();
  if (!d) return "no document open";
  if (d->history.undo_states().empty() && d->history.redo_states().empty()) return "the history holds only one state";
  return std::nullopt;
}

Result<Json> select_state(Session& s, const Json& params) {
  constexpr std::string_view id = "history.selectState";
  DocState* d = s.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  std::size_t u = d->history.undo_states().size();
  std::size_t last = u + d->history.redo_states().size();
  const Json* v = params.is_object() ? params.find("state") : nullptr;
  if (!v || v->is_null())
    return std::unexpected(commands::bad(id, "missing `state` (the History entry to return to, 0 = oldest)"));
  auto p = history_cmds::position(params, id, last, u);
  if (!p) return std::unexpected(std::move(p.error()));
  if (s.has_job_on(d->doc->id))
    return std::unexpected(
        EngineError::message("the history can't move while a command is still running on this document"));
  if (*p == u) return object({{"state", Json(*p)}, {"changed", Json(false)}});
  d->last_coalesce.reset();
  auto present = d->doc;
  ops::DocRef reached = present;
  std::optional<ops::Restored> last_step;
  std::size_t at = u;
  while (at != *p) {
    auto step = *p < at ? d->history.undo(reached) : d->history.redo(reached);
    if (!step) break;
    at = *p < at ? at - 1 : at + 1;
    reached = step->doc;
    last_step = std::move(step);
  }
  if (!last_step) return std::unexpected(EngineError::message("the history can't step right now"));
  if (reached->name != present->name) {
    auto copy = std::make_shared<doc::Document>(*reached);
    copy->name = present->name;
    reached = std::move(copy);
  }
  d->doc = std::move(reached);
  auto active = last_step->active;
  if (active && !d->doc->layer(*active))
    active = d->doc->layers.empty() ? std::nullopt : std::optional<doc::LayerId>(d->doc->layers.back().id);
  d->active = active;
  d->selected = std::move(last_step->selected);
  fix_selection(*d);
  d->revision += 1;
  d->damage = Damage{true, {}};
  if (at != *p) return std::unexpected(EngineError::message(fmt::format("the history stopped at state {}", at)));
  return object({{"state", Json(*p)}, {"changed", Json(true)}, {"current", Json(d->history.entries().back())}});
}

std::vector<commands::CommandSpec> specs() {
  return {commands::CommandSpec{
      "history.selectState", "Select History State", {},
      "{\"state\":index} (History entry as the panel lists them: 0 = oldest, then the current state, then the redo "
      "states) → {state,changed,current?}: returns the document to that state in one step; the states after it stay "
      "redoable",
      can_select, select_state, std::nullopt, true}};
}

}  // namespace engine::history_select_cmds
