// Starting background jobs: the one way an engine command starts work that outlives the command call.
// The work runs on its own thread with a job context; the finishing step runs later on the session's
// thread with the work's result.
#pragma once

#include <concepts>
#include <string>
#include <type_traits>
#include <utility>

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
