#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unordered_set>

#include "engine/jobs_run.h"
#include "engine/session.h"
#include "format/load.h"
#include "format/writer.h"

namespace {

namespace fs = std::filesystem;
using engine::Dispatched;
using engine::Json;
using engine::Session;
using engine::jobs::JobOutcome;

constexpr color::PixelFormat RGBA{color::ColorMode::Rgb, color::SampleType::U8, true};

// A document whose comps, slices and variables name its layers: a background, a painted layer and a
// group with one child.
doc::Document sample() {
  auto d = *doc::Document::with_background("Sample", 300, 200, color::ColorMode::Rgb, color::SampleType::U8,
                                           color::Color::rgb(1, 1, 1));
  auto paint = doc::Layer::raster("Paint", RGBA);
  const float red[4] = {1, 0, 0, 1};
  std::get<raster::Surface>(paint.content).fill_rect({10, 10, 270, 120}, red);
  d.layers.push_back(std::move(paint));
  auto group = doc::Layer::new_("Group", doc::LayerContent(doc::Group{}));
  std::get<doc::Group>(group.content).children.push_back(doc::Layer::raster("Inner", RGBA));
  d.layers.push_back(std::move(group));

  doc::comps::LayerComp comp;
  comp.name = "Comp";
  comp.id = 1;
  doc::comps::CompLayerState state;
  state.layer = d.layers[1].id;
  state.visible = false;
  comp.states.push_back(state);
  d.layer_comps.push_back(comp);
  doc::slices::Slice slice;
  slice.id = 1;
  slice.origin = doc::slices::SliceOrigin::layer;
  slice.layer = d.layers[2].content.group()->children[0].id;
  d.slices.list.push_back(slice);
  d.variables.defs.push_back(doc::variables::VariableDef{"shown", d.layers[1].id, doc::variables::VarVisibility{}});
  return d;
}

std::vector<std::uint8_t> zip_of(const doc::Document& d) {
  format::store::KelvWriter w;
  auto z = w.save_zip(d, {});
  EXPECT_TRUE(z) << z.error().text();
  return z ? z->first : std::vector<std::uint8_t>{};
}

struct TempFile {
  fs::path path;
  explicit TempFile(const std::vector<std::uint8_t>& bytes, std::string name = "doc.kelv") {
    path = fs::temp_directory_path() / ("kv_open_" + std::to_string(::getpid()) + "_" + name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  ~TempFile() {
    std::error_code ec;
    fs::remove(path, ec);
  }
};

// Polls until the job's event arrives.
engine::jobs::JobEvent event_of(Session& s, engine::jobs::JobId id) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    for (auto& e : s.poll_jobs())
      if (e.id == id) return e;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ADD_FAILURE() << "job " << id << " never ended";
  return {};
}

std::vector<doc::LayerId> ids_of(const doc::Document& d) {
  std::vector<doc::LayerId> out;
  for (const auto& e : d.walk()) out.push_back(e.layer->id);
  return out;
}

const doc::Layer* named(const doc::Document& d, std::string_view name) {
  for (const auto& e : d.walk())
    if (e.layer->name == name) return e.layer;
  return nullptr;
}

TEST(OpenJob, SameFileOpenedTwiceGetsDisjointLayerIdsAndRoundTrips) {
  doc::Document original = sample();
  TempFile file(zip_of(original));
  Session s;
  std::vector<std::size_t> indexes;
  for (int i = 0; i < 2; ++i) {
    auto started = s.start_open("doc.kelv", engine::OpenSource{file.path});
    ASSERT_TRUE(started) << started.error().to_string();
    ASSERT_EQ(started->kind, Dispatched::Kind::Job);
    auto info = s.job_infos();
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].command, "file.open");
    EXPECT_EQ(info[0].label, "Opening doc.kelv");
    EXPECT_FALSE(info[0].document);
    auto r = s.wait_job(started->job);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->find("name")->as_string(), "doc.kelv");
    EXPECT_TRUE(r->find("warnings")->as_array().empty());
    EXPECT_TRUE(r->find("color")->is_null());
    indexes.push_back(static_cast<std::size_t>(r->find("document")->as_uint()));
  }
  ASSERT_EQ(s.docs.size(), 2u);
  EXPECT_EQ(indexes, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(s.active, 1u);
  const auto& a = *s.docs[0].doc;
  const auto& b = *s.docs[1].doc;
  EXPECT_NE(a.id, b.id);
  std::unordered_set<std::uint64_t> seen;
  for (const auto* d : {&a, &b})
    for (auto id : ids_of(*d)) EXPECT_TRUE(seen.insert(id.value).second) << "layer id " << id.value << " twice";
  EXPECT_EQ(seen.size(), 8u);
  for (const auto* d : {&a, &b}) {
    EXPECT_EQ(d->layer_comps[0].states[0].layer, named(*d, "Paint")->id);
    EXPECT_EQ(d->slices.list[0].layer, named(*d, "Inner")->id);
    EXPECT_EQ(d->variables.defs[0].layer, named(*d, "Paint")->id);
    // Saving either one and reading it back gives the same document.
    auto bytes = zip_of(*d);
    auto back = format::load_from_bytes_with(bytes, {});
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, *d);
  }
  EXPECT_FALSE(s.docs[0].path);
  EXPECT_EQ(s.docs[1].history.current_label(), "Open");
}

TEST(AddDocument, LayerIdsTakenByAnotherOpenDocumentAreRenumbered) {
  // A document built twice from the same ids, as a file read with its stored ids would be.
  doc::Document original = sample();
  Session s;
  s.add_document(original);
  s.add_document(original);
  const auto& a = *s.docs[0].doc;
  const auto& b = *s.docs[1].doc;
  EXPECT_EQ(a, original);
  std::unordered_set<std::uint64_t> seen;
  for (const auto* d : {&a, &b})
    for (auto id : ids_of(*d)) EXPECT_TRUE(seen.insert(id.value).second) << "layer id " << id.value << " twice";
  EXPECT_EQ(b.layer_comps[0].states[0].layer, named(b, "Paint")->id);
  EXPECT_EQ(b.slices.list[0].layer, named(b, "Inner")->id);
  EXPECT_EQ(b.variables.defs[0].layer, named(b, "Paint")->id);
  EXPECT_EQ(b.layers.size(), 3u);
}

TEST(OpenJob, BytesInMemoryOpenToo) {
  Session s;
  auto started = s.start_open("memory.kelv", engine::OpenSource{zip_of(sample())});
  ASSERT_TRUE(started);
  auto e = event_of(s, started->job);
  ASSERT_EQ(e.outcome.kind, JobOutcome::Kind::Done) << e.outcome.error;
  EXPECT_EQ(e.command, "file.open");
  ASSERT_EQ(s.docs.size(), 1u);
  EXPECT_EQ(s.docs[0].doc->layers.size(), 3u);
  // The open is not a recorded command.
  EXPECT_TRUE(s.journal.empty());
}

TEST(OpenJob, FailuresLeaveTheSessionWithoutADocument) {
  Session s;
  const fs::path missing = fs::temp_directory_path() / "kv_open_no_such_file.kelv";
  auto garbage = std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0};
  auto truncated = zip_of(sample());
  truncated.resize(truncated.size() / 2);
  struct Case {
    engine::OpenSource source;
    std::string name;
    std::string starts;
  } cases[] = {
      {{missing}, "a.kelv", missing.string() + ": "},
      {{garbage}, "b.gif", "`b.gif`: only native documents can be opened in this build"},
      {{truncated}, "c.kelv", ""},
  };
  for (auto& c : cases) {
    auto started = s.start_open(c.name, c.source);
    ASSERT_TRUE(started);
    auto e = event_of(s, started->job);
    EXPECT_EQ(e.outcome.kind, JobOutcome::Kind::Failed) << c.name;
    EXPECT_TRUE(e.outcome.error.starts_with(c.starts)) << e.outcome.error;
    EXPECT_FALSE(e.outcome.error.empty());
    auto r = s.wait_job(started->job);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), e.outcome.error);
  }
  EXPECT_TRUE(s.docs.empty());
}

TEST(OpenJob, CancelledOpenAddsNothing) {
  Session s;
  auto started = s.start_open("doc.kelv", engine::OpenSource{zip_of(sample())});
  ASSERT_TRUE(started);
  EXPECT_TRUE(s.cancel_job(started->job));
  EXPECT_EQ(s.jobs_with_recent().back().state, "cancelled");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  s.poll_jobs();
  EXPECT_TRUE(s.docs.empty());
}

TEST(OpenJob, ASecondJobInOneCommandIsRefused) {
  Session s;
  s.jobs.background = true;
  auto first = engine::jobs::run(
      s, "First", false, [](engine::jobs::JobCtx&) -> engine::Result<int> { return 1; },
      [](Session&, int) -> engine::Result<Json> { return Json(nullptr); });
  ASSERT_TRUE(first);
  auto second = s.start_open("doc.kelv", engine::OpenSource{std::vector<std::uint8_t>{}});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().to_string(), "`Opening doc.kelv` started a second background job in one command");
  EXPECT_TRUE(s.jobs.background);
  s.jobs.pending.reset();
  s.jobs.background = false;
}

}  // namespace
