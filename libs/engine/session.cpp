#include "engine/session.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "compose/effects_pipeline.h"
#include "engine/commands.h"
#include "engine/core_cmds.h"
#include "engine/hidden_target.h"
#include "engine/prefs_model.h"

namespace engine {

namespace {

void collect_ids(const std::vector<doc::Layer>& layers, std::vector<doc::LayerId>& out) {
  for (const auto& l : layers) {
    out.push_back(l.id);
    if (const auto* g = l.content.group()) collect_ids(g->children, out);
  }
}

std::optional<doc::LayerId> topmost(const doc::Document& d) {
  if (d.layers.empty()) return std::nullopt;
  return d.layers.back().id;
}

bool contains(const std::vector<doc::LayerId>& v, doc::LayerId id) { return std::find(v.begin(), v.end(), id) != v.end(); }

// Whether a successful run of the command is kept as a step of its own in the journal (actions and the
// commands that repeat others run their own steps).
bool replayable(std::string_view id, bool recordable) {
  if (!recordable) return false;
  if (id.starts_with("actions.")) return false;
  return id != "file.scripts.browse" && id != "edit.transform.again" && id != "edit.transform.againCopy";
}

// Gives every layer whose id another open document already uses a fresh id, and points the document's
// comps, slices and variables at the renumbered layers. Layers made in this process never collide; a
// document read with the ids of its file can, and two layers of two documents must never share an id.
void renumber_colliding(doc::Document& d, const std::unordered_set<std::uint64_t>& taken) {
  std::unordered_map<std::uint64_t, doc::LayerId> moved;
  auto walk = [&](auto& self, std::vector<doc::Layer>& layers) -> void {
    for (auto& l : layers) {
      if (taken.contains(l.id.value)) {
        doc::LayerId fresh(doc::take_id());
        moved.emplace(l.id.value, fresh);
        l.id = fresh;
      }
      if (auto* g = l.content.group()) self(self, g->children);
    }
  };
  walk(walk, d.layers);
  if (moved.empty()) return;
  auto follow = [&](doc::LayerId& id) {
    if (auto it = moved.find(id.value); it != moved.end()) id = it->second;
  };
  for (auto& c : d.layer_comps)
    for (auto& st : c.states) follow(st.layer);
  if (d.last_document_state)
    for (auto& st : d.last_document_state->states) follow(st.layer);
  for (auto& sl : d.slices.list)
    if (sl.layer) follow(*sl.layer);
  for (auto& def : d.variables.defs) follow(def.layer);
}

}  // namespace

// ---- DocState ----

DocState DocState::new_(doc::Document d, std::optional<std::string> path) {
  DocState s;
  s.active = topmost(d);
  s.anchor = s.active;
  if (s.active) s.selected = {*s.active};
  s.history.set_current_target(s.active, s.selected);
  s.doc = std::make_shared<const doc::Document>(std::move(d));
  s.path = std::move(path);
  return s;
}

std::vector<doc::LayerId> DocState::selected_layers() const {
  if (!active) return {};
  std::vector<doc::LayerId> set = contains(selected, *active) ? selected : std::vector<doc::LayerId>{*active};
  std::vector<doc::LayerId> all;
  collect_ids(doc->layers, all);
  std::vector<doc::LayerId> out;
  for (auto id : all)
    if (contains(set, id)) out.push_back(id);
  return out;
}

void DocState::saved_to(std::string_view p) {
  auto cut = p.find_last_of("/\\");
  std::string_view name = cut == std::string_view::npos ? p : p.substr(cut + 1);
  if (doc->name != name) {
    auto copy = std::make_shared<doc::Document>(*doc);
    copy->name = std::string(name);
    doc = std::move(copy);
  }
  path = std::string(p);
  saved_revision = revision;
}

void fix_selection(DocState& s) {
  if (!s.active) {
    s.selected.clear();
  } else if (!contains(s.selected, *s.active)) {
    s.selected = {*s.active};
  } else {
    std::vector<doc::LayerId> all;
    collect_ids(s.doc->layers, all);
    std::unordered_set<std::uint64_t> present;
    for (auto id : all) present.insert(id.value);
    std::unordered_set<std::uint64_t> seen;
    std::erase_if(s.selected, [&](doc::LayerId id) { return !present.contains(id.value) || !seen.insert(id.value).second; });
  }
  if (s.anchor && !contains(s.selected, *s.anchor)) s.anchor = s.active;
}

namespace {
// Keeps the channel target valid for the document: a target that no longer exists falls back to the
// composite.
void fix_view(DocState& s) {
  using K = channel_cmds::ChannelTarget::Kind;
  auto& t = s.view.target;
  const doc::Layer* layer = s.active ? s.doc->layer(*s.active) : nullptr;
  bool ok = true;
  switch (t.kind) {
    case K::Composite: break;
    case K::Color: ok = t.index < color::channels(s.doc->mode); break;
    case K::Alpha: ok = t.index < s.doc->channels.size(); break;
    case K::LayerMask: ok = layer && layer->mask; break;
    case K::VectorMask: ok = layer && layer->vector_mask; break;
  }
  if (!ok) t = {};
}

// Restores the layer target a history step answered; a stored active layer that no longer exists
// gives way to the topmost layer.
void restore_target(DocState& s, std::optional<doc::LayerId> active, std::vector<doc::LayerId> selected) {
  if (active && !s.doc->layer(*active)) active = topmost(*s.doc);
  s.active = active;
  s.selected = std::move(selected);
  fix_selection(s);
  fix_view(s);
}
}  // namespace

// ---- Session: documents ----

DocState* Session::active_doc() noexcept {
  if (!active || *active >= docs.size()) return nullptr;
  return &docs[*active];
}
const DocState* Session::active_doc() const noexcept {
  if (!active || *active >= docs.size()) return nullptr;
  return &docs[*active];
}

std::expected<const doc::Layer*, std::string> active_layer_of(const Session& s) {
  const DocState* d = s.active_doc();
  if (!d) return std::unexpected(std::string("no document open"));
  if (!d->active) return std::unexpected(std::string("no active layer"));
  const doc::Layer* l = d->doc->layer(*d->active);
  if (!l) return std::unexpected(std::string("no active layer"));
  return l;
}

std::size_t Session::add_document(doc::Document d, std::optional<std::string> path) {
  auto taken = [&](doc::DocId id) {
    return std::any_of(docs.begin(), docs.end(), [&](const DocState& s) { return s.doc->id == id; });
  };
  while (taken(d.id)) d.id = doc::DocId::next();
  std::unordered_set<std::uint64_t> layer_ids;
  for (const auto& open : docs)
    for (const auto& e : open.doc->walk()) layer_ids.insert(e.layer->id.value);
  if (!layer_ids.empty()) renumber_colliding(d, layer_ids);
  DocState s = DocState::new_(std::move(d), std::move(path));
  s.history.set_limit(std::max<std::size_t>(prefs.history_states(), 1));
  s.history.set_budget(std::uint64_t{prefs.memory_usage_mb()} * 1048576u);
  docs.push_back(std::move(s));
  active = docs.size() - 1;
  tools.set_mask_editing(docs.back().view.target.kind == channel_cmds::ChannelTarget::Kind::LayerMask);
  return docs.size() - 1;
}

bool Session::set_active(std::size_t index) {
  if (index >= docs.size()) return false;
  active = index;
  tools.set_mask_editing(docs[index].view.target.kind == channel_cmds::ChannelTarget::Kind::LayerMask);
  return true;
}

std::optional<std::size_t> Session::move_document(std::size_t from, std::size_t to) {
  if (from >= docs.size()) return std::nullopt;
  std::optional<doc::DocId> active_id;
  if (const auto* d = active_doc()) active_id = d->doc->id;
  DocState moved = std::move(docs[from]);
  docs.erase(docs.begin() + static_cast<std::ptrdiff_t>(from));
  std::size_t at = std::min(to, docs.size());
  docs.insert(docs.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
  if (active_id)
    for (std::size_t i = 0; i < docs.size(); ++i)
      if (docs[i].doc->id == *active_id) active = i;
  return at;
}

Result<void> Session::select_layer(doc::LayerId id) {
  DocState* d = active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (!d->doc->layer(id)) return std::unexpected(EngineError::no_such_layer(id));
  d->active = id;
  d->selected = {id};
  d->anchor = id;
  fix_view(*d);
  bool clean = d->saved_revision == d->revision;
  d->revision += 1;
  if (clean) d->saved_revision = d->revision;
  d->damage = Damage{false, {}};
  return {};
}

std::optional<DocState> Session::close(std::size_t index) {
  if (index >= docs.size()) return std::nullopt;
  doc::DocId id = docs[index].doc->id;
  // Smart-object documents opened for editing are not built yet, so there is no child to commit back.
  std::vector<jobs::JobId> bound;
  for (const auto& r : jobs.running)
    if (r.doc == id) bound.push_back(r.id);
  for (auto j : bound) cancel_job(j);
  std::optional<std::size_t> was = active;
  DocState removed = std::move(docs[index]);
  docs.erase(docs.begin() + static_cast<std::ptrdiff_t>(index));
  if (docs.empty()) {
    active.reset();
  } else if (was && *was < docs.size() + 1 && *was != index) {
    active = *was > index ? *was - 1 : *was;
  } else {
    active = std::min(index, docs.size() - 1);
  }
  if (active && *active >= docs.size()) active = docs.size() - 1;
  if (const auto* d = active_doc())
    tools.set_mask_editing(d->view.target.kind == channel_cmds::ChannelTarget::Kind::LayerMask);
  return removed;
}

// ---- Session: edits ----

void Session::commit_edit(DocState& s, std::string_view label, std::shared_ptr<const doc::Document> before,
                          std::shared_ptr<doc::Document> after, std::optional<doc::LayerId> active_layer,
                          std::optional<doc::LayerId> before_active, std::vector<doc::LayerId> before_selected) {
  bool resized = before->width != after->width || before->height != after->height;
  s.doc = std::move(after);
  s.active = active_layer;
  fix_selection(s);
  fix_view(s);
  if (resized) {
    auto w = static_cast<double>(s.doc->width), h = static_cast<double>(s.doc->height);
    std::erase_if(s.samplers, [&](const auto& p) {
      double fx = std::floor(p.first), fy = std::floor(p.second);
      return !(fx >= 0 && fx < w && fy >= 0 && fy < h);
    });
  }
  if (coalesce && s.last_coalesce == coalesce && !s.history.undo_states().empty()) {
    s.history.set_current_target(s.active, s.selected);
  } else {
    s.history.set_current_target(before_active, std::move(before_selected));
    s.history.record(std::string(label), std::move(before), s.active, s.selected);
    s.history.trim(*s.doc);
  }
  s.last_coalesce = coalesce;
  s.revision += 1;
  s.damage = Damage{true, {}};
}

Result<void> Session::commit_changed(std::string_view label, std::shared_ptr<doc::Document> changed,
                                     std::optional<doc::LayerId> target) {
  DocState* state = active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  std::shared_ptr<const doc::Document> before = state->doc;
  auto before_active = state->active;
  auto before_selected = state->selected;
  commit_edit(*state, label, std::move(before), std::move(changed), target, before_active, std::move(before_selected));
  return {};
}

bool Session::undo() { return step_history(false); }

bool Session::redo() { return step_history(true); }

bool Session::step_history(bool forward) {
  DocState* d = active_doc();
  if (!d || has_job_on(d->doc->id)) return false;
  d->last_coalesce.reset();
  auto present = d->doc;
  auto r = forward ? d->history.redo(present) : d->history.undo(present);
  if (!r) return false;
  if (r->doc->name != present->name) {
    auto copy = std::make_shared<doc::Document>(*r->doc);
    copy->name = present->name;
    r->doc = std::move(copy);
  }
  d->doc = std::move(r->doc);
  restore_target(*d, r->active, std::move(r->selected));
  d->revision += 1;
  d->damage = Damage{true, {}};
  return true;
}

void Session::after_command(std::string_view id, const Json& params, bool recordable, std::size_t journal_len) {
  if (!recordable) return;
  if (replayable(id, recordable) && journal.size() > journal_len) journal.resize(journal_len);
  journal.emplace_back(std::string(id), params);
}

// ---- Session: dispatch ----

std::optional<std::string> Session::job_conflict(std::string_view id, bool recordable) const {
  if (!recordable) return std::nullopt;
  for (std::string_view p : {"jobs.", "help.", "view.", "tools.", "window.", "brush.presets.", "gradient.presets."})
    if (id.starts_with(p)) return std::nullopt;
  for (std::string_view e : {"file.new", "file.close", "file.closeAll", "edit.menus", "edit.preferences",
                             "edit.colorSettings", "edit.keyboardShortcuts"})
    if (id == e) return std::nullopt;
  const DocState* d = active_doc();
  if (!d) return std::nullopt;
  for (const auto& r : jobs.running)
    if (r.doc == d->doc->id)
      return fmt::format("\u201c{}\u201d is still running on this document; wait for it to finish or cancel it (Esc)",
                         r.label);
  return std::nullopt;
}

namespace {

// The pixel commands that work on a layer mask when "target" is "mask": the fill family here (the
// adjustment and filter commands join when they are built).
bool mask_capable(std::string_view id) {
  for (std::string_view e : {"edit.fill", "edit.copy", "edit.fillHistory", "edit.fillForeground", "edit.fillBackground",
                             "edit.fillForegroundPreserve", "edit.fillBackgroundPreserve"})
    if (id == e) return true;
  return false;
}

std::optional<std::string> precondition(const Session& s, const commands::CommandSpec& command, const Json& params) {
  if (command.id == "layer.new.layerFromBackground") {
    const Json* p = params.is_object() ? params.find("ifPresent") : nullptr;
    if (p && p->is_bool() && p->as_bool()) return s.active_doc() ? std::nullopt : std::optional<std::string>("no document open");
  }
  if (command.id == "layer.renameLayer" || command.id == "layer.hideLayers" || command.id == "layer.showLayers") {
    const Json* l = params.is_object() ? params.find("layer") : nullptr;
    if (l && l->type() == base::json::Type::UInt && s.active_doc() &&
        s.active_doc()->doc->layer(doc::LayerId(l->as_uint())))
      return std::nullopt;
  }
  if (commands::is_mask_target(params) && mask_capable(command.id)) {
    auto l = active_layer_of(s);
    if (!l) return l.error();
    if (!(*l)->mask) return std::string("the active layer has no layer mask");
    return std::nullopt;
  }
  return command.enabled(s);
}

}  // namespace

std::optional<std::string> Session::disabled_reason_with(std::string_view id, const Json& params) const {
  const auto* command = commands::find(id);
  if (!command) return fmt::format("unknown command `{}`", id);
  if (auto r = precondition(*this, *command, params)) return r;
  return job_conflict(id, command->recordable);
}

Result<Dispatched> Session::dispatch(std::string_view id, Json params, bool background) {
  const auto* command = commands::find(id);
  if (!command) return std::unexpected(EngineError::unknown_command(std::string(id)));
  if (!params.is_null() && !params.is_object())
    return std::unexpected(EngineError::invalid_params(std::string(id), "params must be a JSON object"));
  if (hook)
    if (auto e = hook(id, params)) return std::unexpected(std::move(*e));
  if (id == "file.new")
    if (auto e = core_cmds::validate_new_params(*this, params)) return std::unexpected(std::move(*e));
  Json run_params = commands::inject_kind(id, params);

  // A command naming its layer explicitly is tested as if that layer were active.
  std::optional<std::string> reason;
  bool explicit_rule = false;
  if (command->params.find("\"layer\":id") != std::string_view::npos && params.is_object()) {
    const Json* l = params.find("layer");
    DocState* d = active_doc();
    if (l && l->type() == base::json::Type::UInt && d && d->doc->layer(doc::LayerId(l->as_uint()))) {
      explicit_rule = true;
      auto saved = d->active;
      d->active = doc::LayerId(l->as_uint());
      reason = command->enabled(*this);
      d->active = saved;
    }
  }
  if (!explicit_rule) reason = precondition(*this, *command, run_params);
  if (reason) return std::unexpected(EngineError::unavailable(std::string(id), std::move(*reason)));
  if (auto c = job_conflict(id, command->recordable))
    return std::unexpected(EngineError::unavailable(std::string(id), std::move(*c)));
  if (auto r = hidden_target::refusal(*this, id, params)) return std::unexpected(EngineError::message(std::move(*r)));

  const Json* co = params.is_object() ? params.find("coalesce") : nullptr;
  coalesce = co && co->is_string() ? std::optional<std::string>(co->as_string()) : std::nullopt;
  jobs.background = background;
  std::size_t journal_len = journal.size();
  Result<Json> result = [&]() -> Result<Json> {
    try {
      return command->run(*this, run_params);
    } catch (...) {
      return std::unexpected(EngineError::message(
          fmt::format("`{}` failed with an internal error (logged); the document is unchanged", id)));
    }
  }();
  jobs.background = false;
  coalesce.reset();

  std::optional<jobs::Running> pending = std::move(jobs.pending);
  jobs.pending.reset();
  if (!result) {
    if (pending) pending->ctx.cancel();
    return std::unexpected(std::move(result.error()));
  }
  if (pending) {
    pending->command = std::string(id);
    pending->params = params;
    pending->record = command->recordable;
    jobs::JobId job = pending->id;
    jobs.running.push_back(std::move(*pending));
    return Dispatched{Dispatched::Kind::Job, Json(nullptr), job};
  }
  after_command(id, params, command->recordable, journal_len);
  sync_preset_store();
  return Dispatched{Dispatched::Kind::Value, std::move(*result), 0};
}

Result<Json> Session::execute(std::string_view id, Json params) {
  auto r = dispatch(id, std::move(params), false);
  if (!r) return std::unexpected(std::move(r.error()));
  if (r->kind == Dispatched::Kind::Job) return wait_job(r->job);
  return std::move(r->value);
}

// ---- Session: jobs ----

bool Session::has_job_on(doc::DocId id) const {
  return std::any_of(jobs.running.begin(), jobs.running.end(), [&](const jobs::Running& r) { return r.doc == id; });
}

void Session::end_job(jobs::Running& job, jobs::JobOutcome outcome) {
  jobs::JobInfo info = job.info();
  switch (outcome.kind) {
    case jobs::JobOutcome::Kind::Done:
      info.state = "done";
      info.progress = 1.0f;
      info.result = outcome.value;
      break;
    case jobs::JobOutcome::Kind::Failed:
      info.state = "failed";
      info.error = outcome.error;
      break;
    case jobs::JobOutcome::Kind::Cancelled:
      info.state = "cancelled";
      break;
  }
  jobs.recent.push_back(std::move(info));
  if (jobs.recent.size() > jobs::Jobs::RECENT)
    jobs.recent.erase(jobs.recent.begin(),
                      jobs.recent.begin() + static_cast<std::ptrdiff_t>(jobs.recent.size() - jobs::Jobs::RECENT));
  jobs.events.push_back(jobs::JobEvent{job.doc, job.command, job.label, std::move(outcome), job.id});
}

void Session::finish_job(jobs::Running job, std::optional<jobs::Message> result) {
  using Kind = jobs::JobOutcome::Kind;
  jobs::Finish finish = std::move(job.finish);
  auto fail = [&](std::string text) { end_job(job, jobs::JobOutcome{Kind::Failed, Json(nullptr), std::move(text)}); };
  if (!result) {
    fail(fmt::format("`{}` stopped unexpectedly; the document is unchanged", job.label));
    return;
  }
  if (!*result) {
    if (result->error().is<EngineError::Cancelled>())
      end_job(job, jobs::JobOutcome{Kind::Cancelled, Json(nullptr), {}});
    else
      fail(result->error().to_string());
    return;
  }
  if (job.ctx.cancelled()) {
    end_job(job, jobs::JobOutcome{Kind::Cancelled, Json(nullptr), {}});
    return;
  }
  std::optional<std::size_t> previous = active;
  if (job.doc) {
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < docs.size(); ++i)
      if (docs[i].doc->id == *job.doc) at = i;
    if (!at) return fail(fmt::format("`{}`: the document was closed", job.label));
    if (job.start_doc.lock() != docs[*at].doc)
      return fail(fmt::format("`{}`: the document changed while it ran; the result was discarded", job.label));
    active = *at;
  }
  coalesce = job.coalesce;
  std::size_t journal_len = journal.size();
  Result<Json> r = finish ? (*finish)(*this, std::move(**result))
                          : Result<Json>(std::unexpected(EngineError::message("internal error: job applied twice")));
  coalesce.reset();
  if (r) after_command(job.command, job.params, job.record, journal_len);
  if (r) sync_preset_store();
  if (job.doc && previous && *previous < docs.size() && active && *active < docs.size() &&
      docs[*active].doc->id == *job.doc)
    active = previous;
  if (r)
    end_job(job, jobs::JobOutcome{Kind::Done, std::move(*r), {}});
  else if (r.error().is<EngineError::Cancelled>())
    end_job(job, jobs::JobOutcome{Kind::Cancelled, Json(nullptr), {}});
  else
    fail(r.error().to_string());
}

std::vector<jobs::JobEvent> Session::poll_jobs() {
  for (std::size_t i = 0; i < jobs.running.size();) {
    std::optional<jobs::Message> msg;
    auto state = jobs.running[i].rx->try_recv(msg);
    if (state == jobs::Channel::Poll::Empty) {
      ++i;
      continue;
    }
    jobs::Running job = std::move(jobs.running[i]);
    jobs.running.erase(jobs.running.begin() + static_cast<std::ptrdiff_t>(i));
    finish_job(std::move(job), std::move(msg));
  }
  std::erase_if(jobs.detached, [](const jobs::ThreadHandle& h) { return !h || h->load(std::memory_order_acquire); });
  return std::exchange(jobs.events, {});
}

Result<Json> Session::wait_job(jobs::JobId id) {
  for (std::size_t i = 0; i < jobs.running.size(); ++i) {
    if (jobs.running[i].id != id) continue;
    jobs::Running job = std::move(jobs.running[i]);
    jobs.running.erase(jobs.running.begin() + static_cast<std::ptrdiff_t>(i));
    auto msg = job.rx->recv();
    if (!msg) {
      end_job(job, jobs::JobOutcome{jobs::JobOutcome::Kind::Failed, Json(nullptr),
                                    fmt::format("`{}` stopped unexpectedly", job.label)});
    } else {
      finish_job(std::move(job), std::move(msg));
    }
    break;
  }
  for (auto it = jobs.recent.rbegin(); it != jobs.recent.rend(); ++it) {
    if (it->id != id) continue;
    if (it->state == "done") return it->result ? *it->result : Json(nullptr);
    if (it->state == "cancelled") return std::unexpected(EngineError::cancelled());
    return std::unexpected(EngineError::message(it->error ? *it->error : std::string("the job failed")));
  }
  return std::unexpected(EngineError::message(fmt::format("no job {}", id)));
}

bool Session::cancel_job(jobs::JobId id) {
  for (std::size_t i = 0; i < jobs.running.size(); ++i) {
    if (jobs.running[i].id != id) continue;
    if (jobs.running[i].command == "file.print" || jobs.running[i].command == "file.printOneCopy") return false;
    jobs::Running job = std::move(jobs.running[i]);
    jobs.running.erase(jobs.running.begin() + static_cast<std::ptrdiff_t>(i));
    job.ctx.cancel();
    end_job(job, jobs::JobOutcome{jobs::JobOutcome::Kind::Cancelled, Json(nullptr), {}});
    if (job.thread) jobs.detached.push_back(job.thread);
    return true;
  }
  return false;
}

void Session::cancel_all_jobs() {
  std::vector<jobs::JobId> ids;
  for (const auto& r : jobs.running) ids.push_back(r.id);
  for (auto id : ids) cancel_job(id);
}

std::vector<jobs::JobInfo> Session::job_infos() const {
  std::vector<jobs::JobInfo> out;
  for (const auto& r : jobs.running) out.push_back(r.info());
  return out;
}

std::vector<jobs::JobInfo> Session::jobs_with_recent() const {
  auto out = job_infos();
  out.insert(out.end(), jobs.recent.begin(), jobs.recent.end());
  return out;
}

std::uint64_t Session::pixel_bytes() const {
  ops::tiles::Seen seen;
  std::uint64_t sum = 0;
  for (const auto& d : docs) {
    std::uint64_t b = d.history.add_bytes(*d.doc, seen);
    sum = b > UINT64_MAX - sum ? UINT64_MAX : sum + b;
  }
  return sum;
}

// ---- Session: preferences ----

void Session::apply_prefs() {
  std::size_t states = std::max<std::size_t>(prefs.history_states(), 1);
  std::uint64_t budget = std::uint64_t{prefs.memory_usage_mb()} * 1048576u;
  for (auto& d : docs) {
    d.history.set_limit(states);
    d.history.set_budget(budget);
    d.history.trim(*d.doc);
  }
  compose::set_effect_cache_budget(std::max<std::uint64_t>(std::uint64_t{prefs.effect_cache_mb()} * 1048576u, 1048576u));
}

std::optional<std::string> Session::load_prefs_json(std::string_view text) {
  auto parsed = base::json::parse(text);
  if (!parsed) return "preferences: " + parsed.error().to_string();
  Json json = std::move(*parsed);
  if (json.is_object()) {
    // Files from before the appearance choice carry only a theme: the choice follows its family.
    if (Json* ui = json.find("interface"); ui && ui->is_object() && !ui->find("appearanceMode")) {
      const Json* t = ui->find("theme");
      std::string theme = t && t->is_string() ? t->as_string() : std::string();
      if (auto family = prefs::theme_family(theme)) {
        set_member(*ui, "appearanceMode", Json(std::string(*family)));
        std::string_view slot = *family == "dark" ? "darkTheme" : "lightTheme";
        if (!ui->find(slot)) set_member(*ui, slot, Json(theme));
      }
    }
  }
  std::optional<Json> colors;
  std::optional<Json> presets_json;
  if (json.is_object()) {
    auto& o = json.as_object();
    for (auto it = o.begin(); it != o.end();) {
      if (it->key == "colorSettings") {
        colors = std::move(it->value);
        it = o.erase(it);
      } else if (it->key == "presets") {
        presets_json = std::move(it->value);
        it = o.erase(it);
      } else if (it->key == "version") {
        it = o.erase(it);
      } else {
        ++it;
      }
    }
  }
  auto read = prefs::Preferences::from_json(json);
  if (!read) return "preferences: " + read.error();
  if (colors) color_settings = colors->is_object() ? std::move(*colors) : Json::object();
  prefs_revision += 1;
  prefs = std::move(*read);
  if (presets_json) load_presets_json(*presets_json);
  apply_prefs();
  return std::nullopt;
}

std::expected<bool, std::string> Session::set_pref(std::string_view path, const Json& value) {
  if (path.size() >= 13 && path.starts_with("colorSettings"))
    return std::unexpected(std::string("colour settings cannot be changed in this build"));
  prefs::Preferences copy = prefs;
  const std::string old_theme = prefs.theme();
  if (path.empty() || prefs::is_section(path)) {
    if (!value.is_object()) return std::unexpected(fmt::format("`{}` needs an object", path));
    for (const auto& m : value.as_object()) {
      if (path.empty() && m.key == "colorSettings")
        return std::unexpected(std::string("colour settings cannot be changed in this build"));
      std::string full = path.empty() ? m.key : std::string(path) + "." + m.key;
      auto current = copy.get(full);
      bool each = m.value.is_object() && !full.starts_with("shortcuts") && !full.ends_with(".colors") && current &&
                  current->is_object();
      if (each) {
        for (const auto& inner : m.value.as_object())
          if (auto e = copy.set(full + "." + inner.key, inner.value)) return std::unexpected(std::move(*e));
      } else if (auto e = copy.set(full, m.value)) {
        return std::unexpected(std::move(*e));
      }
    }
  } else if (auto e = copy.set(path, value)) {
    return std::unexpected(std::move(*e));
  }
  if (path == "interface.theme" || copy.theme() != old_theme) {
    std::string theme = copy.theme();
    if (auto family = prefs::theme_family(theme)) {
      (void)copy.set("interface.appearanceMode", Json(std::string(*family)));
      (void)copy.set(*family == "dark" ? "interface.darkTheme" : "interface.lightTheme", Json(theme));
    }
  }
  prefs = std::move(copy);
  prefs_revision += 1;
  return false;
}

Json Session::prefs_view() const {
  Json view = prefs.tree();
  set_member(view, "colorSettings", color_settings);
  return view;
}

Json Session::prefs_value() const {
  Json value = prefs_view();
  set_member(value, "version", Json(1));
  set_member(value, "presets", presets.to_json(custom_shapes));
  return value;
}

void Session::load_presets_json(const Json& value) { presets::load_json(presets, custom_shapes, value); }

}  // namespace engine
