#include "engine/jobs.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "engine/jobs_run.h"
#include "engine/session.h"

namespace {

using engine::EngineError;
using engine::Json;
using engine::Result;
using engine::Session;
using engine::jobs::JobCtx;

TEST(JobCtx, ProgressOnlyGrowsAndIsClamped) {
  JobCtx c;
  EXPECT_EQ(c.fraction(), 0.0f);
  EXPECT_EQ(c.message(), "");
  c.progress(0.2f);
  c.progress(0.6f);
  c.progress(0.3f);
  EXPECT_EQ(c.fraction(), 0.6f);
  c.progress(std::numeric_limits<float>::quiet_NaN(), "still");
  c.progress(std::numeric_limits<float>::infinity());
  c.progress(-std::numeric_limits<float>::infinity());
  EXPECT_EQ(c.fraction(), 0.6f);
  EXPECT_EQ(c.message(), "still");
  c.progress(0.7f, "");
  EXPECT_EQ(c.message(), "still");
  JobCtx fresh;
  fresh.progress(-0.5f);
  fresh.progress(-0.0f);
  EXPECT_EQ(fresh.fraction(), 0.0f);
  EXPECT_FALSE(std::signbit(fresh.fraction()));
  fresh.progress(1.7f);
  EXPECT_EQ(fresh.fraction(), 1.0f);
}

TEST(JobCtx, StageMapsItsRangeAndStops) {
  JobCtx c;
  c.stage(0.05f, 1.0f, "Working", [](auto& stop, auto& progress) {
    EXPECT_FALSE(stop());
    progress(0.5f);
    return 0;
  });
  EXPECT_EQ(c.fraction(), 0.05f + 0.5f * (1.0f - 0.05f));
  EXPECT_EQ(c.message(), "Working");
  JobCtx d;
  d.stage(0.2f, 0.6f, "", [&](auto& stop, auto& progress) {
    progress(0.5f);
    EXPECT_EQ(d.fraction(), 0.2f + 0.5f * (0.6f - 0.2f));
    progress(0.25f);
    EXPECT_EQ(d.fraction(), 0.2f + 0.5f * (0.6f - 0.2f));
    progress(2.0f);
    EXPECT_EQ(d.fraction(), 1.0f);
    d.cancel();
    EXPECT_TRUE(stop());  // a stop test built before the flag was set
    return 0;
  });
}

// A job result type that is not JSON, to show the boxing round trip.
struct Answer {
  int value = 0;
};

Result<Json> finish_answer(Session&, Answer a) { return engine::object({{"value", Json(a.value)}}); }

TEST(Jobs, InlineWithoutBackgroundFlag) {
  Session s;
  auto r = engine::jobs::run(
      s, "Inline", false, [](JobCtx&) -> Result<Answer> { return Answer{7}; }, finish_answer);
  ASSERT_TRUE(r);
  EXPECT_EQ(base::json::to_string(*r), R"({"value":7})");
  EXPECT_EQ(s.jobs.counter, 0u);
  EXPECT_FALSE(s.jobs.pending);
}

TEST(Jobs, BackgroundJobRunsOnANamedThreadAndFinishesOnPoll) {
  Session s;
  s.jobs.background = true;
  std::string thread_name;
  auto r = engine::jobs::run(
      s, "Named", false,
      [&thread_name](JobCtx& ctx) -> Result<Answer> {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        thread_name = name;
        ctx.progress(0.4f, "halfway");
        return Answer{3};
      },
      finish_answer);
  s.jobs.background = false;
  ASSERT_TRUE(r);
  EXPECT_EQ(base::json::to_string(*r), R"({"job":1})");
  ASSERT_TRUE(s.jobs.pending);
  s.jobs.running.push_back(std::move(*s.jobs.pending));
  s.jobs.pending.reset();
  s.jobs.running.back().command = "test.job";
  auto result = s.wait_job(1);
  ASSERT_TRUE(result) << result.error().to_string();
  EXPECT_EQ(base::json::to_string(*result), R"({"value":3})");
  EXPECT_EQ(thread_name, "kelvanor-job-1");
  auto events = s.poll_jobs();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].outcome.kind, engine::jobs::JobOutcome::Kind::Done);
  auto list = s.execute("jobs.list", Json(nullptr));
  ASSERT_TRUE(list);
  const auto& entry = list->find("jobs")->as_array().at(0);
  EXPECT_EQ(entry.find("state")->as_string(), "done");
  EXPECT_EQ(entry.find("progress")->as_double(), 1.0);
  EXPECT_EQ(entry.find("message")->as_string(), "halfway");
  EXPECT_EQ(base::json::to_string(*entry.find("result")), R"({"value":3})");
  EXPECT_FALSE(entry.find("error"));
}

TEST(Jobs, SecondJobInOneCommandAndBoundJobWithoutDocument) {
  Session s;
  s.jobs.background = true;
  auto work = [](JobCtx&) -> Result<Answer> { return Answer{1}; };
  auto none = engine::jobs::run(s, "Bound", true, work, finish_answer);
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().is<EngineError::NoDocument>());
  EXPECT_EQ(s.jobs.counter, 0u);
  ASSERT_TRUE(engine::jobs::run(s, "First", false, work, finish_answer));
  auto second = engine::jobs::run(s, "Second", false, work, finish_answer);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().to_string(), "`Second` started a second background job in one command");
  EXPECT_EQ(s.jobs.counter, 1u);
  s.jobs.background = false;
}

// Starts a job as dispatch would leave it: pending moved to running.
engine::jobs::JobId start(Session& s, std::string label, bool bound, auto work) {
  s.jobs.background = true;
  auto r = engine::jobs::run(s, std::move(label), bound, std::move(work), finish_answer);
  s.jobs.background = false;
  EXPECT_TRUE(r);
  auto id = s.jobs.pending->id;
  s.jobs.running.push_back(std::move(*s.jobs.pending));
  s.jobs.pending.reset();
  return id;
}

TEST(Jobs, FailuresCancellationsAndAbnormalEnds) {
  Session s;
  auto failed = start(s, "Fails", false, [](JobCtx&) -> Result<Answer> { return std::unexpected(EngineError::message("bad input")); });
  EXPECT_EQ(s.wait_job(failed).error().to_string(), "bad input");
  auto cancelled = start(s, "Stops", false, [](JobCtx&) -> Result<Answer> { return std::unexpected(EngineError::cancelled()); });
  EXPECT_TRUE(s.wait_job(cancelled).error().is<EngineError::Cancelled>());
  auto throws = start(s, "Throws", false, [](JobCtx&) -> Result<Answer> { throw std::runtime_error("x"); });
  EXPECT_EQ(s.wait_job(throws).error().to_string(), "`Throws` stopped unexpectedly");
  auto polled = start(s, "Throws again", false, [](JobCtx&) -> Result<Answer> { throw std::runtime_error("x"); });
  for (int i = 0; i < 200 && !s.jobs.running.empty(); ++i) {
    s.poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(s.wait_job(polled).error().to_string(), "`Throws again` stopped unexpectedly; the document is unchanged");
  EXPECT_EQ(s.wait_job(999).error().to_string(), "no job 999");
}

TEST(Jobs, CancelEndsWorkPromptly) {
  Session s;
  auto id = start(s, "Long", false, [](JobCtx& ctx) -> Result<Answer> {
    return ctx.stage(0, 1, "Spinning", [](auto& stop, auto& progress) -> Result<Answer> {
      for (int i = 0; i < 100000; ++i) {
        if (stop()) return std::unexpected(EngineError::cancelled());
        progress(static_cast<float>(i) / 100000.0f);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      return Answer{1};
    });
  });
  auto handle = s.jobs.running.back().thread;
  auto r = s.execute("jobs.cancel", *base::json::parse(R"({"job":1})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(base::json::to_string(*r), R"({"cancelled":1})");
  auto t0 = std::chrono::steady_clock::now();
  while (!handle->load() && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(handle->load());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
  EXPECT_EQ(s.execute("jobs.cancel", *base::json::parse(R"({"job":1})")).error().to_string(), "no running job 1");
  auto list = s.execute("jobs.list", Json(nullptr));
  const auto& entry = list->find("jobs")->as_array().at(0);
  EXPECT_EQ(entry.find("state")->as_string(), "cancelled");
  EXPECT_FALSE(entry.find("result"));
  EXPECT_FALSE(entry.find("error"));
  (void)id;
}

TEST(Jobs, CancelCommandParameters) {
  Session s;
  EXPECT_EQ(base::json::to_string(*s.execute("jobs.list", Json(nullptr))), R"({"jobs":[]})");
  EXPECT_EQ(base::json::to_string(*s.execute("jobs.cancel", Json(nullptr))), R"({"cancelled":0})");
  for (const char* bad : {R"({"job":2.0})", R"({"job":-1})", R"({"job":"2"})"})
    EXPECT_EQ(s.execute("jobs.cancel", *base::json::parse(bad)).error().to_string(),
              "invalid parameters for `jobs.cancel`: `job` must be a job id");
  auto block = std::make_shared<std::atomic<bool>>(false);
  auto wait = [block](JobCtx& ctx) -> Result<Answer> {
    while (!block->load() && !ctx.cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Answer{0};
  };
  start(s, "A", false, wait);
  start(s, "B", false, wait);
  auto print = start(s, "Print", false, wait);
  s.jobs.running.back().command = "file.print";
  EXPECT_EQ(base::json::to_string(*s.execute("jobs.cancel", *base::json::parse(R"({"job":null})"))), R"({"cancelled":2})");
  EXPECT_EQ(s.execute("jobs.cancel", *base::json::parse(R"({"job":3})")).error().to_string(),
            "printing cannot be cancelled here; use the system print queue");
  ASSERT_EQ(s.jobs.running.size(), 1u);
  EXPECT_EQ(s.jobs.running[0].id, print);
  block->store(true);
  EXPECT_TRUE(s.wait_job(print));
}

TEST(Jobs, RecentKeepsSixteen) {
  Session s;
  for (int i = 0; i < 17; ++i) {
    auto id = start(s, "J" + std::to_string(i), false, [](JobCtx&) -> Result<Answer> { return Answer{0}; });
    ASSERT_TRUE(s.wait_job(id));
  }
  auto all = s.jobs_with_recent();
  ASSERT_EQ(all.size(), 16u);
  EXPECT_EQ(all.front().label, "J1");
}

TEST(Jobs, BoundJobDiscardedWhenTheDocumentChanged) {
  Session s;
  auto d = doc::Document::new_("d", 8, 8, color::ColorMode::Rgb, color::SampleType::U8);
  s.add_document(std::move(d));
  auto id = start(s, "Filter", true, [](JobCtx&) -> Result<Answer> { return Answer{1}; });
  EXPECT_FALSE(s.undo());  // undo never races a job's result
  // Wait for the result to be ready, then edit before the session applies it.
  for (int i = 0; i < 500; ++i) {
    auto& st = *s.jobs.running[0].rx->state;
    {
      std::lock_guard lock(st.mutex);
      if (st.message) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  auto& st = *s.active_doc();
  st.doc = std::make_shared<const doc::Document>(*st.doc);  // an edit replaced the document object
  EXPECT_EQ(s.wait_job(id).error().to_string(), "`Filter`: the document changed while it ran; the result was discarded");
}

TEST(Jobs, FinishTypeMismatch) {
  Session s;
  auto id = start(s, "Typed", false, [](JobCtx&) -> Result<Answer> { return Answer{1}; });
  // Replace the boxed finish with one expecting another type.
  auto& job = s.jobs.running[0];
  auto unbox = [](Session&, std::unique_ptr<engine::jobs::Box> b) -> Result<Json> {
    if (!b || b->type() != typeid(int)) return std::unexpected(EngineError::message("internal error: job result type mismatch"));
    return Json(nullptr);
  };
  job.finish = std::make_unique<engine::jobs::FinishOf<decltype(unbox)>>(unbox);
  EXPECT_EQ(s.wait_job(id).error().to_string(), "internal error: job result type mismatch");
}

}  // namespace
