// Starting background jobs: the one way an engine command starts work that outlives the command call.
// The work runs on its own thread with a job context; the finishing step runs later on the session's
// thread with the work's result.
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "engine/session.h"

namespace engine::jobs {

// Starts `work` (JobCtx& -> Result<T>) and registers `finish` (Session&, T -> Result<Json>). Without the
// session's background flag both run at once on this thread and the finish's value is the answer;
// with it the job is left pending for dispatch and the answer is {"job": id}. A bound job belongs to
// the active document and is discarded if that document changes before it finishes.
template <class Work, class FinishFn>
Result<Json> run(Session& s, std::string label, bool bound, Work work, FinishFn finish) {
  using R = std::invoke_result_t<Work&, JobCtx&>;
  using T = typename R::value_type;
  if (!s.jobs.background) {
    JobCtx ctx;
    R r = work(ctx);
    if (!r) return std::unexpected(std::move(r.error()));
    return finish(s, std::move(*r));
  }
  if (s.jobs.pending)
    return std::unexpected(EngineError::message(fmt::format("`{}` started a second background job in one command", label)));
  std::optional<doc::DocId> doc;
  std::weak_ptr<const doc::Document> start_doc;
  if (bound) {
    const DocState* d = s.active_doc();
    if (!d) return std::unexpected(EngineError::no_document());
    doc = d->doc->id;
    start_doc = d->doc;
  }
  JobCtx ctx;
  auto [tx, rx] = Channel::make();
  auto unbox = [f = std::move(finish)](Session& session, std::unique_ptr<Box> value) mutable -> Result<Json> {
    if (!value || value->type() != typeid(T))
      return std::unexpected(EngineError::message("internal error: job result type mismatch"));
    return f(session, std::move(static_cast<BoxOf<T>*>(value.get())->value));
  };
  Finish boxed = std::make_unique<FinishOf<decltype(unbox)>>(std::move(unbox));
  JobId id = ++s.jobs.counter;
  ThreadHandle handle;
  std::string error;
  bool started = start_thread(
      id,
      [ctx, sender = std::move(tx), w = std::move(work)]() mutable {
        JobCtx local = ctx;
        R r = w(local);
        if (r)
          sender->send(Message(std::make_unique<BoxOf<T>>(std::move(*r))));
        else
          sender->send(Message(std::unexpected(std::move(r.error()))));
      },
      handle, error);
  if (!started) return std::unexpected(EngineError::message(fmt::format("could not start a background job: {}", error)));
  Running job;
  job.doc = doc;
  job.rx = std::move(rx);
  job.label = std::move(label);
  job.coalesce = s.coalesce;
  job.params = Json(nullptr);
  job.ctx = ctx;
  job.id = id;
  job.start_doc = start_doc;
  job.started = now_ms();
  job.finish = std::move(boxed);
  job.thread = handle;
  job.record = true;
  s.jobs.pending = std::move(job);
  return object({{"job", Json(id)}});
}

}  // namespace engine::jobs

namespace engine::jobs {

namespace detail {
// What an edit job's thread hands back: the changed copy, the layer that was active when the job
// started, and the edit's own value (std::monostate for an edit without one).
template <class T>
struct EditDone {
  std::shared_ptr<doc::Document> doc;
  std::optional<doc::LayerId> target;
  T value;
};
template <class R>
using EditValue = std::conditional_t<std::is_void_v<typename R::value_type>, std::monostate, typename R::value_type>;
}  // namespace detail

// The background form of Session::edit. `edit` (Document&, JobCtx& -> Result<T>) changes a private copy
// of the active document on a job thread; the finish commits the copy as one step named `label`, with
// the layer that was active at the start as the active layer, and answers `answer(T)` (answer() for an
// edit without a value). Without the background flag the edit, the commit and the answer happen inside
// this call. Neither closure may reach the session; both capture what they need by value.
template <class EditFn, class AnswerFn>
Result<Json> edit_job(Session& s, std::string label, EditFn edit, AnswerFn answer) {
  using R = std::invoke_result_t<EditFn&, doc::Document&, JobCtx&>;
  using T = detail::EditValue<R>;
  auto respond = [](AnswerFn& a, T&& value) -> Result<Json> {
    if constexpr (std::is_void_v<typename R::value_type>)
      return a();
    else
      return a(std::move(value));
  };
  auto run_edit = [](EditFn& e, doc::Document& d, JobCtx& ctx) -> Result<T> {
    if constexpr (std::is_void_v<typename R::value_type>) {
      auto r = e(d, ctx);
      if (!r) return std::unexpected(std::move(r.error()));
      return T{};
    } else {
      return e(d, ctx);
    }
  };
  DocState* d = s.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (!s.jobs.background) {
    JobCtx ctx;
    auto copy = std::make_shared<doc::Document>(*d->doc);
    auto r = run_edit(edit, *copy, ctx);
    if (!r) return std::unexpected(std::move(r.error()));
    if (auto c = s.commit_changed(label, std::move(copy), d->active); !c) return std::unexpected(std::move(c.error()));
    return respond(answer, std::move(*r));
  }
  // The thread makes the copy: the interface thread only takes a reference and notes the target.
  std::shared_ptr<const doc::Document> present = d->doc;
  std::optional<doc::LayerId> target = d->active;
  std::string step = label;
  return run(
      s, std::move(label), /*bound=*/true,
      [present = std::move(present), target, edit = std::move(edit), run_edit](JobCtx& ctx) mutable
          -> Result<detail::EditDone<T>> {
        auto copy = std::make_shared<doc::Document>(*present);
        present.reset();
        auto r = run_edit(edit, *copy, ctx);
        if (!r) return std::unexpected(std::move(r.error()));
        return detail::EditDone<T>{std::move(copy), target, std::move(*r)};
      },
      [step = std::move(step), answer = std::move(answer), respond](Session& session,
                                                                     detail::EditDone<T> done) mutable -> Result<Json> {
        if (auto c = session.commit_changed(step, std::move(done.doc), done.target); !c)
          return std::unexpected(std::move(c.error()));
        return respond(answer, std::move(done.value));
      });
}

}  // namespace engine::jobs
