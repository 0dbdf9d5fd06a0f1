#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/jobs_run.h"
#include "engine/session.h"

namespace {

using engine::EngineError;
using engine::Json;
using engine::Result;
using engine::Session;
using engine::jobs::JobCtx;

constexpr color::PixelFormat RGBA{color::ColorMode::Rgb, color::SampleType::U8, true};

void open_doc(Session& s) {
  auto d = doc::Document::new_("doc", 512, 256, color::ColorMode::Rgb, color::SampleType::U8);
  d.layers.push_back(doc::Layer::raster("Bottom", RGBA));
  d.layers.push_back(doc::Layer::raster("Top", RGBA));
  s.add_document(std::move(d));
}

// Paints the first tile of the named layer red and answers the layer's name.
auto paint(std::string name) {
  return [name](doc::Document& d, JobCtx& ctx) -> Result<std::string> {
    ctx.progress(0.5f, "Painting");
    for (auto& l : d.layers)
      if (l.name == name) {
        const float red[4] = {1, 0, 0, 1};
        std::get<raster::Surface>(l.content).fill_rect({0, 0, 10, 10}, red);
      }
    return name;
  };
}
auto answer_name = [](std::string n) -> Result<Json> { return engine::object({{"layer", Json(n)}}); };

// Starts an edit job in the background as dispatch would, and answers its id.
engine::jobs::JobId start(Session& s, std::string label, auto edit) {
  s.jobs.background = true;
  auto r = engine::jobs::edit_job(s, std::move(label), std::move(edit), answer_name);
  s.jobs.background = false;
  EXPECT_TRUE(r) << r.error().to_string();
  EXPECT_TRUE(s.jobs.pending);
  auto job = std::move(*s.jobs.pending);
  s.jobs.pending.reset();
  job.command = "test.edit";
  engine::jobs::JobId id = job.id;
  s.jobs.running.push_back(std::move(job));
  return id;
}

TEST(EditJob, WithoutADocumentNothingStarts) {
  Session s;
  s.jobs.background = true;
  bool ran = false;
  auto r = engine::jobs::edit_job(
      s, "Paint", [&](doc::Document&, JobCtx&) -> Result<int> { ran = true; return 1; },
      [](int) -> Result<Json> { return Json(nullptr); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "no active document");
  EXPECT_FALSE(ran);
  EXPECT_EQ(s.jobs.counter, 0u);
  EXPECT_FALSE(s.jobs.pending);
}

TEST(EditJob, InlineEditCommitsOneStepBeforeItReturns) {
  Session s;
  open_doc(s);
  auto before = s.active_doc()->doc;
  auto r = engine::jobs::edit_job(s, "Paint", paint("Top"), answer_name);
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(*r, engine::object({{"layer", Json("Top")}}));
  const auto& st = *s.active_doc();
  EXPECT_NE(st.doc, before);
  EXPECT_EQ(st.history.entries(), (std::vector<std::string>{"Open", "Paint"}));
  EXPECT_EQ(st.revision, 2u);
  EXPECT_EQ(s.jobs.counter, 0u);
  EXPECT_TRUE(st.doc->layers[1].content != before->layers[1].content);
  // Undo brings back the document object the edit started from.
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.active_doc()->doc, before);
}

TEST(EditJob, AFailingEditLeavesEverythingAsItWas) {
  auto fail = [](doc::Document& d, JobCtx&) -> Result<void> {
    const float red[4] = {1, 0, 0, 1};
    std::get<raster::Surface>(d.layers[1].content).fill_rect({0, 0, 300, 100}, red);
    d.layers.pop_back();
    return std::unexpected(EngineError::message("half-way failure"));
  };
  for (bool background : {false, true}) {
    Session s;
    open_doc(s);
    auto& st = *s.active_doc();
    auto doc = st.doc;
    auto active = st.active;
    auto rev = st.revision;
    Result<Json> r;
    if (background) {
      s.jobs.background = true;
      r = engine::jobs::edit_job(s, "Broken", fail, [] { return Result<Json>(Json(nullptr)); });
      s.jobs.background = false;
      ASSERT_TRUE(r);
      auto job = std::move(*s.jobs.pending);
      s.jobs.pending.reset();
      auto id = job.id;
      s.jobs.running.push_back(std::move(job));
      r = s.wait_job(id);
    } else {
      r = engine::jobs::edit_job(s, "Broken", fail, [] { return Result<Json>(Json(nullptr)); });
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "half-way failure");
    EXPECT_EQ(st.doc, doc);
    EXPECT_EQ(st.active, active);
    EXPECT_EQ(st.revision, rev);
    EXPECT_EQ(st.history.entries(), (std::vector<std::string>{"Open"}));
  }
}

TEST(EditJob, BackgroundEditRestoresTheLayerItStartedOn) {
  Session s;
  open_doc(s);
  auto& st = *s.active_doc();
  doc::LayerId top = st.doc->layers[1].id, bottom = st.doc->layers[0].id;
  auto id = start(s, "Paint", paint("Top"));
  auto info = s.job_infos();
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].document, st.doc->id);
  // Selecting a layer does not change the document, so the job's result still applies.
  ASSERT_TRUE(s.select_layer(bottom));
  auto r = s.wait_job(id);
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(*r, engine::object({{"layer", Json("Top")}}));
  EXPECT_EQ(st.active, top);
  EXPECT_EQ(st.history.entries(), (std::vector<std::string>{"Open", "Paint"}));
  EXPECT_EQ(s.jobs.recent.back().state, "done");
}

TEST(EditJob, ConsecutiveJobsRecordTwoStepsUnlessTheyCoalesce) {
  for (bool coalesce : {false, true}) {
    Session s;
    open_doc(s);
    // Each command that starts a job sets the key for its own run, as dispatch does.
    if (coalesce) s.coalesce = "scrub";
    auto a = start(s, "First", paint("Top"));
    ASSERT_TRUE(s.wait_job(a));
    if (coalesce) s.coalesce = "scrub";
    auto b = start(s, "Second", paint("Bottom"));
    ASSERT_TRUE(s.wait_job(b));
    s.coalesce.reset();
    auto want = coalesce ? std::vector<std::string>{"Open", "First"} : std::vector<std::string>{"Open", "First", "Second"};
    EXPECT_EQ(s.active_doc()->history.entries(), want);
  }
}

TEST(EditJob, AnEditMadeMeanwhileDiscardsTheJobsResult) {
  Session s;
  open_doc(s);
  auto id = start(s, "Slow", [](doc::Document& d, JobCtx&) -> Result<std::string> {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    d.name = "changed by the job";
    return std::string("x");
  });
  // The interface thread edits the document while the job runs.
  auto r = s.edit("Rename", [](doc::Document& d, std::optional<doc::LayerId>&) -> Result<int> {
    d.name = "renamed";
    return 0;
  });
  ASSERT_TRUE(r);
  auto w = s.wait_job(id);
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().to_string(), "`Slow`: the document changed while it ran; the result was discarded");
  EXPECT_EQ(s.active_doc()->doc->name, "renamed");
  EXPECT_EQ(s.active_doc()->history.entries(), (std::vector<std::string>{"Open", "Rename"}));
}

}  // namespace
