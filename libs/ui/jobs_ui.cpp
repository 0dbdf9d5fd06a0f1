#include "ui/jobs_ui.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include <fmt/format.h>
#include <imgui.h>

#include "engine/jobs_run.h"
#include "format/load.h"
#include "ui/app.h"
#include "ui/i18n/catalog.h"
#include "ui/widgets_plain.h"

namespace ui::jobs_ui {

namespace {

using engine::jobs::JobOutcome;

std::string t(std::string_view s) { return std::string(i18n::t(s)); }

std::vector<std::string> warnings_of(const Json& result) {
  std::vector<std::string> out;
  if (!result.is_object()) return out;
  if (const Json* w = result.find("warnings"); w && w->is_array())
    for (const auto& e : w->as_array())
      if (e.is_string()) out.push_back(e.as_string());
  return out;
}

std::optional<std::uint64_t> non_negative(const Json* v) {
  if (!v) return std::nullopt;
  if (v->type() == base::json::Type::UInt) return v->as_uint();
  if (v->type() == base::json::Type::Int && v->as_int() >= 0) return static_cast<std::uint64_t>(v->as_int());
  return std::nullopt;
}

// Starts a background job outside a command call and registers it as the running job of `command`.
template <class Work, class Finish>
engine::Result<Json> start_job(KelvanorApp& app, std::string command, Json params, std::string label, bool bound,
                               Work work, Finish finish) {
  auto& s = app.session;
  const bool was = s.jobs.background;
  s.jobs.background = app.background_jobs;
  auto r = engine::jobs::run(s, std::move(label), bound, std::move(work), std::move(finish));
  s.jobs.background = was;
  if (s.jobs.pending) {
    auto pending = std::move(*s.jobs.pending);
    s.jobs.pending.reset();
    if (!r) {
      pending.ctx.cancel();
      return r;
    }
    pending.command = std::move(command);
    pending.params = std::move(params);
    s.jobs.running.push_back(std::move(pending));
  }
  return r;
}

void reply_waiters(JobsUi& jobs, JobId id, const Json& reply) {
  std::vector<std::pair<JobId, ReplySender>> keep;
  for (auto& w : jobs.waiters) {
    if (w.first == id)
      w.second.send(reply);
    else
      keep.push_back(std::move(w));
  }
  jobs.waiters = std::move(keep);
}

void save_end(KelvanorApp& app, const engine::jobs::JobEvent& e, std::size_t index) {
  SaveJob job = app.jobs.saves[index];
  if (job.state->finished.load(std::memory_order_acquire))
    app.jobs.saves.erase(app.jobs.saves.begin() + static_cast<std::ptrdiff_t>(index));
  else
    app.jobs.saves[index].detached = true;
  switch (e.outcome.kind) {
    case JobOutcome::Kind::Done: {
      app.saved_inner(job.doc, job.revision, job.path, warnings_of(e.outcome.value), job.as_copy, job.automation);
      if (!job.as_copy && app.discard_prompt && !app.discard_prompt->queue.empty() &&
          app.discard_prompt->queue.front() == job.doc) {
        auto it = std::find_if(app.session.docs.begin(), app.session.docs.end(),
                               [&](const engine::DocState& d) { return d.doc->id == job.doc; });
        if (it != app.session.docs.end() && !it->dirty()) discard_ui::advance(app);
      }
      break;
    }
    case JobOutcome::Kind::Failed: {
      app.jobs.close_when_saved = false;
      std::string text = i18n::fmt(t("Save failed: {error}"), {{"error", e.outcome.error}});
      notices::error(app, text);
      break;
    }
    case JobOutcome::Kind::Cancelled:
      app.jobs.close_when_saved = false;
      app.set_status(i18n::fmt(t("Cancelled {label}"), {{"label", e.label}}), false);
      break;
  }
  close_after_saves(app);
}

void open_end(KelvanorApp& app, const engine::jobs::JobEvent& e, std::size_t index) {
  OpenTab tab = app.jobs.pending_opens[index];
  app.jobs.pending_opens.erase(app.jobs.pending_opens.begin() + static_cast<std::ptrdiff_t>(index));
  switch (e.outcome.kind) {
    case JobOutcome::Kind::Failed:
      app.open_failed(tab.name, e.outcome.error);
      break;
    case JobOutcome::Kind::Cancelled:
      app.set_status(i18n::fmt(t("Cancelled opening {name}"), {{"name", tab.name}}), false);
      break;
    case JobOutcome::Kind::Done: {
      std::optional<std::size_t> target = tab.position;
      if (!target && tab.batch) {
        auto b = std::find_if(app.jobs.batches.begin(), app.jobs.batches.end(),
                              [&](const OpenBatch& ob) { return ob.id == *tab.batch; });
        if (b != app.jobs.batches.end()) {
          auto before = static_cast<std::size_t>(
              std::count_if(b->placed.begin(), b->placed.end(), [&](std::size_t o) { return o < tab.order; }));
          b->placed.push_back(tab.order);
          target = b->base + before;
        }
      }
      if (auto r = finish_open(app, tab.name, tab.path, e.outcome.value, target); !r) app.open_failed(tab.name, r.error());
      break;
    }
  }
  end_batch(app.jobs);
}

void generic_end(KelvanorApp& app, const engine::jobs::JobEvent& e) {
  const bool print = e.command == "file.print" || e.command == "file.printOneCopy";
  switch (e.outcome.kind) {
    case JobOutcome::Kind::Done:
      app.sync_views();
      if (e.command == "brush.presets.importAbr") {
        auto n = non_negative(e.outcome.value.is_object() ? e.outcome.value.find("count") : nullptr).value_or(0);
        std::string group;
        if (const Json* g = e.outcome.value.is_object() ? e.outcome.value.find("group") : nullptr; g && g->is_string())
          group = g->as_string();
        app.set_status(i18n::fmt(i18n::trn(n, "Imported {n} brush from {group}", "Imported {n} brushes from {group}"),
                                 {{"group", group}}),
                       false);
      } else {
        app.set_status(e.label, false);
      }
      break;
    case JobOutcome::Kind::Failed: {
      if (print) app.jobs.close_when_saved = false;
      app.sync_views();
      std::string text = e.label + ": " + e.outcome.error;
      notices::error(app, text);
      break;
    }
    case JobOutcome::Kind::Cancelled:
      app.set_status(i18n::fmt(t("Cancelled {label}"), {{"label", e.label}}), false);
      break;
  }
}

}  // namespace

Result run(KelvanorApp& app, std::string_view id, Json params) {
  auto d = app.session.dispatch(id, std::move(params), app.background_jobs);
  if (!d) return std::unexpected(d.error().to_string());
  if (d->kind == engine::Dispatched::Kind::Value) return std::move(d->value);
  if (app.background_jobs) {
    app.jobs.last = d->job;
    app.set_status({}, false);
    return engine::object({{"job", Json(d->job)}, {"pending", Json(true)}});
  }
  auto w = app.session.wait_job(d->job);
  if (!w) return std::unexpected(w.error().to_string());
  return std::move(*w);
}

bool cancel(KelvanorApp& app, JobId id) {
  std::optional<std::string> label;
  for (const auto& r : app.session.jobs.running)
    if (r.id == id) label = r.label;
  for (auto& s : app.jobs.saves) {
    if (s.job != id) continue;
    std::uint8_t expected = SaveState::ENCODING;
    if (!s.state->phase.compare_exchange_strong(expected, SaveState::CANCEL) && expected == SaveState::WRITING) {
      app.set_status(i18n::fmt(t("{label} is writing the file and can no longer be cancelled"),
                               {{"label", label.value_or("")}}),
                     false);
      return false;
    }
  }
  bool cancelled = app.session.cancel_job(id);
  if (cancelled && label) app.set_status(i18n::fmt(t("Cancelled {label}"), {{"label", *label}}), false);
  return cancelled;
}

void tick(KelvanorApp& app, ImGuiContext* ctx) {
  for (const auto& e : app.session.poll_jobs()) {
    Json reply;
    switch (e.outcome.kind) {
      case JobOutcome::Kind::Done:
        reply = engine::object({{"ok", Json(true)}, {"result", e.outcome.value}});
        break;
      case JobOutcome::Kind::Failed:
        reply = engine::object({{"ok", Json(false)}, {"error", Json(e.outcome.error)}});
        break;
      case JobOutcome::Kind::Cancelled:
        reply = engine::object({{"ok", Json(false)}, {"error", Json("cancelled")}});
        break;
    }
    if (e.outcome.kind == JobOutcome::Kind::Done && app.services.beep) {
      auto beep = app.pref("general.beepWhenDone");
      if (beep && beep->is_bool() && beep->as_bool()) app.services.beep();
    }
    reply_waiters(app.jobs, e.id, reply);
    if (app.modules.job_event(app, e)) continue;
    if (e.command == "file.save") {
      auto it = std::find_if(app.jobs.saves.begin(), app.jobs.saves.end(), [&](const SaveJob& s) { return s.job == e.id; });
      if (it != app.jobs.saves.end()) {
        save_end(app, e, static_cast<std::size_t>(it - app.jobs.saves.begin()));
        continue;
      }
    }
    if (e.command == "file.open") {
      auto it = std::find_if(app.jobs.pending_opens.begin(), app.jobs.pending_opens.end(),
                             [&](const OpenTab& o) { return o.job == e.id; });
      if (it != app.jobs.pending_opens.end())
        open_end(app, e, static_cast<std::size_t>(it - app.jobs.pending_opens.begin()));
      continue;
    }
    generic_end(app, e);
  }
  if (app.jobs.opening) {
    bool still = std::any_of(app.jobs.pending_opens.begin(), app.jobs.pending_opens.end(),
                             [&](const OpenTab& o) { return o.job == *app.jobs.opening; });
    if (!still)
      app.jobs.opening = app.jobs.pending_opens.empty() ? std::nullopt : std::optional(app.jobs.pending_opens.back().job);
  }
  close_after_saves(app);
  if (!app.jobs.saves.empty() || app.printing()) app.request_repaint(50);
  if (!app.session.jobs.running.empty()) {
    app.request_repaint(16);
    if (auto job = job_in_view(app); job && ctx) {
      ImGui::SetCurrentContext(ctx);
      const ImGuiIO& io = ImGui::GetIO();
      const int esc = static_cast<int>(input::Key::Escape);
      if (!io.WantTextInput && !io.KeyCtrl && !io.KeyShift && !io.KeyAlt && !io.KeySuper && io.KeysDown[esc] &&
          io.KeysDownDuration[esc] < 0.0f) {  // up at the last toolkit frame: pressed now
        cancel(app, job->id);
      }
    }
  }
}

Result start_open(KelvanorApp& app, std::string_view given, std::optional<std::string> path, OpenSource source) {
  std::string name = app.open_name(given);
  auto work = [source = std::move(source)](engine::jobs::JobCtx& ctx) -> engine::Result<doc::Document> {
    std::vector<std::uint8_t> bytes;
    if (const auto* p = std::get_if<PathSource>(&source)) {
      ctx.progress(0.0f, "Reading");
      std::ifstream in(p->path, std::ios::binary);
      if (!in) return std::unexpected(engine::EngineError::message(p->path + ": cannot be read"));
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (in.bad()) return std::unexpected(engine::EngineError::message(p->path + ": read error"));
    } else {
      bytes = std::get<BytesSource>(source).bytes;
    }
    if (ctx.cancelled()) return std::unexpected(engine::EngineError::message("cancelled"));
    ctx.progress(0.2f, "Decoding");
    // Native documents are zip containers; the codecs of other formats come with the import layer.
    if (bytes.size() < 4 || bytes[0] != 'P' || bytes[1] != 'K')
      return std::unexpected(engine::EngineError::message("opening this file format is not available yet"));
    auto d = format::load_from_bytes_with(bytes, format::LoadLimits{});
    if (!d) return std::unexpected(engine::EngineError::message(d.error().text()));
    ctx.progress(1.0f);
    return std::move(*d);
  };
  auto finish = [name, path](engine::Session& s, doc::Document d) -> engine::Result<Json> {
    d.name = name;
    std::size_t index = s.add_document(std::move(d), std::nullopt);
    return engine::object({{"document", Json(index)}, {"warnings", Json::array()}});
  };
  Json params = engine::object({{"path", path ? Json(*path) : Json(nullptr)}});
  auto r = start_job(app, "file.open", params, fmt::format("Opening {}", name), false, std::move(work), std::move(finish));
  if (!r) return std::unexpected(r.error().to_string());
  const Json* job = r->is_object() ? r->find("job") : nullptr;
  if (!job || !app.background_jobs) return finish_open(app, name, path, *r, std::nullopt);
  JobId id = job->as_uint();
  app.jobs.pending_opens.push_back(OpenTab{std::nullopt, std::nullopt, 0, name, path, id});
  app.jobs.opening = id;
  app.ui.home = false;
  app.set_status(i18n::fmt(t("Opening {name}…"), {{"name", name}}), false);
  return Json(nullptr);
}

Result finish_open(KelvanorApp& app, std::string_view name, std::optional<std::string> path, const Json& result,
                   std::optional<std::size_t> target) {
  auto warnings = warnings_of(result);
  const Json* held = result.is_object() ? result.find("held") : nullptr;
  if (non_negative(held)) return std::unexpected(std::string("the open job's document is gone"));
  auto index = non_negative(result.is_object() ? result.find("document") : nullptr);
  if (!index) return std::unexpected(std::string("the open job returned no document"));
  std::size_t at = *index;
  if (target) {
    auto moved = app.run("document.move", engine::object({{"document", Json(at)}, {"to", Json(*target)}}));
    if (moved && moved->is_object())
      if (auto d = non_negative(moved->find("document"))) at = *d;
  }
  if (at < app.session.docs.size()) {
    app.session.set_active(at);
    bool mask = app.session.docs[at].view.target.kind == engine::channel_cmds::ChannelTarget::Kind::LayerMask;
    if (mask != app.session.tools.mask_colors_active) app.session.tools.set_mask_editing(mask);
  }
  after_open(app, name, path, std::move(warnings));
  return Json(nullptr);
}

void after_open(KelvanorApp& app, std::string_view name, const std::optional<std::string>& path,
                std::vector<std::string> warnings) {
  if (path) app.opened_from(*path);
  app.sync_views();
  std::string text = i18n::fmt(t("Opened {name}"), {{"name", name}});
  app.set_status(text, false);
  if (!warnings.empty()) notices::io_warnings(app, text, warnings);
  app.sync_views();
}

SaveStart start_save(KelvanorApp& app, const std::string& path, const ExportSettings& settings, SaveService service,
                     bool as_copy, bool automation) {
  auto* d = app.session.active_doc();
  if (!d) return Failed{"no document"};
  for (const auto& r : app.session.jobs.running)
    if (r.doc == d->doc->id)
      return Failed{"\u201c" + r.label + "\u201d is still running on this document; wait for it to finish or cancel it (Esc)"};
  std::string name = file_open::display_name(path);
  for (const auto& s : app.jobs.saves)
    if (s.path == path)
      return Failed{i18n::fmt(t("A save to {name} is still running; try again when it finishes"), {{"name", name}})};
  if (!service) return Failed{"no writer configured"};
  auto state = std::make_shared<SaveState>();
  std::shared_ptr<const doc::Document> document = d->doc;
  const doc::DocId id = d->doc->id;
  const std::uint64_t revision = d->revision;
  // The worker reads the document as it is now; later edits make new documents and never reach it.
  auto work = [document, path, settings, service, state](engine::jobs::JobCtx& ctx) -> engine::Result<Json> {
    SaveCtl ctl{ctx, state};
    std::expected<std::vector<std::string>, std::string> r = std::unexpected(std::string("internal error"));
    try {
      r = (*service)(*document, path, settings, ctl);
    } catch (...) {
      r = std::unexpected(std::string("Save failed with an internal error (logged); your open documents are unchanged"));
    }
    state->finished.store(true, std::memory_order_release);
    if (!r) {
      if (ctx.cancelled() || state->cancel_requested())
        return std::unexpected(engine::EngineError::message("cancelled"));
      return std::unexpected(engine::EngineError::message(r.error()));
    }
    Json w = Json::array();
    for (auto& s : *r) w.as_array().push_back(Json(s));
    return engine::object({{"path", Json(path)}, {"warnings", std::move(w)}});
  };
  auto finish = [](engine::Session&, Json v) -> engine::Result<Json> { return v; };
  std::string label = i18n::fmt(t("Saving {name}"), {{"name", name}});
  auto r = start_job(app, "file.save", engine::object({{"path", Json(path)}}), label, true, std::move(work), std::move(finish));
  if (!r) return Failed{r.error().to_string()};
  const Json* job = r->is_object() ? r->find("job") : nullptr;
  if (job && app.background_jobs) {
    app.jobs.saves.push_back(SaveJob{path, state, job->as_uint(), id, revision, as_copy, automation, false});
    app.jobs.last = job->as_uint();
    app.set_status({}, false);
    return Started{};
  }
  auto warnings = warnings_of(*r);
  app.saved_inner(id, revision, path, warnings, as_copy, automation);
  return Done{path, warnings};
}

void close_after_saves(KelvanorApp& app) {
  std::erase_if(app.jobs.saves, [](const SaveJob& s) { return s.detached && s.state->finished.load(std::memory_order_acquire); });
  if (app.jobs.saves.empty() && !app.printing() && app.jobs.close_when_saved) {
    app.jobs.close_when_saved = false;
    app.window_close_asked = true;
  }
}

void end_batch(JobsUi& jobs) {
  std::erase_if(jobs.batches, [&](const OpenBatch& b) {
    return std::none_of(jobs.pending_opens.begin(), jobs.pending_opens.end(),
                        [&](const OpenTab& o) { return o.batch == b.id; });
  });
}

std::optional<engine::jobs::JobInfo> job_in_view(const KelvanorApp& app) {
  const auto& running = app.session.jobs.running;
  if (app.jobs.opening)
    for (const auto& r : running)
      if (r.id == *app.jobs.opening) return r.info();
  if (const auto* d = app.session.active_doc())
    for (const auto& r : running)
      if (r.doc == d->doc->id) return r.info();
  auto infos = app.session.job_infos();
  if (infos.empty()) return std::nullopt;
  return infos.back();
}

std::vector<std::tuple<JobId, std::string, float>> open_tabs(const KelvanorApp& app) {
  std::vector<std::tuple<JobId, std::string, float>> out;
  for (const auto& o : app.jobs.pending_opens) {
    float p = 0;
    for (const auto& r : app.session.jobs.running)
      if (r.id == o.job) p = r.ctx.fraction();
    out.emplace_back(o.job, o.name, p);
  }
  return out;
}

std::string saving_percent(const engine::jobs::JobInfo& info) {
  float p = std::isnan(info.progress) ? 0.0f : std::clamp(info.progress, 0.0f, 1.0f);
  auto percent = static_cast<unsigned>(std::floor(static_cast<double>(p) * 100.0));
  return i18n::fmt(t("Saving {percent}"), {{"percent", std::to_string(percent) + "%"}});
}

std::optional<std::string> save_progress(const KelvanorApp& app, doc::DocId doc) {
  for (const auto& s : app.jobs.saves) {
    if (s.doc != doc || s.detached) continue;
    for (const auto& r : app.session.jobs.running)
      if (r.id == s.job) return saving_percent(r.info());
    return std::nullopt;
  }
  return std::nullopt;
}

Json inspect(const KelvanorApp& app) {
  Json running = Json::array();
  for (const auto& info : app.session.job_infos()) {
    Json j = engine::object({{"id", Json(info.id)},
                             {"command", Json(info.command)},
                             {"label", Json(info.label)},
                             {"document", info.document ? Json(info.document->value) : Json(nullptr)},
                             {"state", Json(info.state)},
                             {"progress", Json(info.progress)},
                             {"message", Json(info.message)},
                             {"elapsedMs", Json(info.elapsed_ms)}});
    if (info.result) engine::set_member(j, "result", *info.result);
    if (info.error) engine::set_member(j, "error", Json(*info.error));
    running.as_array().push_back(std::move(j));
  }
  Json opening = Json::array();
  for (const auto& o : app.jobs.pending_opens)
    opening.as_array().push_back(engine::object(
        {{"job", Json(o.job)}, {"name", Json(o.name)}, {"path", o.path ? Json(*o.path) : Json(nullptr)}}));
  Json saving = Json::array();
  for (const auto& s : app.jobs.saves)
    saving.as_array().push_back(engine::object({{"job", Json(s.job)}, {"path", Json(s.path)}}));
  return engine::object({{"running", std::move(running)},
                         {"opening", std::move(opening)},
                         {"saving", std::move(saving)},
                         {"focus", app.jobs.opening ? Json(*app.jobs.opening) : Json(nullptr)},
                         {"background", Json(app.background_jobs)}});
}

// ---- Progress display ----

std::optional<std::string> status_strip(const KelvanorApp& app) {
  auto job = job_in_view(app);
  if (!job || job->state != "running") return std::nullopt;
  if (job->command == "file.save") return saving_percent(*job);
  float p = std::isnan(job->progress) ? 0.0f : std::clamp(job->progress, 0.0f, 1.0f);
  return fmt::format("{} {}%", job->label, static_cast<unsigned>(std::floor(static_cast<double>(p) * 100.0)));
}

bool modal_due(KelvanorApp& app, double now) {
  auto job = job_in_view(app);
  if (!job || job->state != "running") {
    app.jobs.in_view_since.reset();
    return false;
  }
  if (!app.jobs.in_view_since || app.jobs.in_view_since->first != job->id) app.jobs.in_view_since = {job->id, now};
  return now - app.jobs.in_view_since->second >= 250.0;
}

void cards(KelvanorApp& app, ImGuiContext* ctx) {
  if (app.session.jobs.running.empty()) return;
  ImGui::SetCurrentContext(ctx);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  float y = vp->Pos.y + vp->Size.y - 40;
  for (const auto& r : app.session.jobs.running) {
    auto info = r.info();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x - 16, y), ImGuiCond_Always, ImVec2(1, 1));
    ImGui::SetNextWindowSize(ImVec2(280, 0));
    std::string id = fmt::format("##job-card-{}", info.id);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoMove;
    if (ImGui::Begin(id.c_str(), nullptr, flags)) {
      ImGui::TextUnformatted(info.label.c_str());
      if (!info.message.empty()) ImGui::TextDisabled("%s", info.message.c_str());
      widgets::progress_bar(info.progress);
      if (widgets::button(t("Cancel"), fmt::format("job-card-cancel-{}", info.id))) cancel(app, info.id);
      y -= ImGui::GetWindowHeight() + 8;
    }
    ImGui::End();
  }
}

void dialog(KelvanorApp& app, ImGuiContext* ctx) {
  ImGui::SetCurrentContext(ctx);
  const char* id = "job-progress";
  const bool due = modal_due(app, now_ms());
  if (due && !ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  if (!due && !ImGui::IsPopupOpen(id)) return;
  ImGui::SetNextWindowSize(ImVec2(360, 0));
  if (ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings)) {
    auto job = job_in_view(app);
    if (!due || !job) {
      ImGui::CloseCurrentPopup();
    } else {
      ImGui::TextUnformatted(job->label.c_str());
      if (!job->message.empty()) ImGui::TextDisabled("%s", job->message.c_str());
      widgets::progress_bar(job->progress);
      if (widgets::button(t("Cancel"), "job-progress-cancel")) cancel(app, job->id);
    }
    ImGui::EndPopup();
  }
}

}  // namespace ui::jobs_ui
