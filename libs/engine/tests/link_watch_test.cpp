#include "engine/link_watch.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/session.h"

namespace {

namespace fs = std::filesystem;
using engine::Json;
using engine::Session;

// A folder of its own per test, removed afterwards.
struct TempDir {
  fs::path dir;
  TempDir() {
    dir = fs::temp_directory_path() / ("kv-link-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~TempDir() { fs::remove_all(dir); }
  std::string file(const std::string& name, std::string_view content, long mtime_s = 1'000'000) const {
    auto p = dir / name;
    std::ofstream(p, std::ios::binary) << content;
    set_mtime(p.string(), mtime_s);
    return p.string();
  }
  static void set_mtime(const std::string& p, long s) {
    struct timeval tv[2] = {{s, 0}, {s, 0}};
    ASSERT_EQ(::utimes(p.c_str(), tv), 0);
  }
};

doc::Layer linked(std::string name, std::string path) {
  doc::SmartObject so;
  so.contents_id = doc::SmartContentsId::next();
  so.source = doc::SmartLinked{std::move(path)};
  return doc::Layer::new_(std::move(name), std::move(so));
}

// Stands in for re-rendering: renames the layer so that the step shows; a layer named "broken" cannot
// be read.
engine::Result<bool> fake_refresh(doc::Document& d, doc::LayerId id) {
  doc::Layer* l = d.layer_mut(id);
  if (!l) return std::unexpected(engine::EngineError::no_such_layer(id));
  if (l->name == "broken") return false;
  l->name += "*";
  return true;
}

std::vector<std::uint64_t> updated(const engine::Result<Json>& r) {
  EXPECT_TRUE(r);
  std::vector<std::uint64_t> out;
  if (!r) return out;
  for (const auto& v : r->find("updated")->as_array()) out.push_back(v.as_uint());
  return out;
}

struct Fixture {
  TempDir tmp;
  Session s;
  std::string a, b;
  doc::LayerId la, la2, lb;
  Fixture() {
    a = tmp.file("a.png", "aaaa");
    b = tmp.file("b.png", "bb");
    auto d = doc::Document::new_("doc", 16, 16, color::ColorMode::Rgb, color::SampleType::U8);
    d.layers.push_back(linked("A", a));
    d.layers.push_back(linked("B", b));
    d.layers.push_back(linked("A again", a));
    la = d.layers[0].id;
    lb = d.layers[1].id;
    la2 = d.layers[2].id;
    s.add_document(std::move(d));
    s.smart_refresh = fake_refresh;
  }
  std::size_t steps() const { return s.active_doc()->history.undo_states().size(); }
};

TEST(LinkWatch, StampAndLinkedFiles) {
  Fixture f;
  auto st = engine::link_watch::stamp(f.a);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->length, 4u);
  EXPECT_EQ(st->mtime_ns, static_cast<unsigned __int128>(1'000'000) * 1'000'000'000u);
  EXPECT_FALSE(engine::link_watch::stamp((f.tmp.dir / "missing").string()));
  auto files = engine::link_watch::linked_files(*f.s.active_doc()->doc);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].path, f.a);
  EXPECT_EQ(files[0].layers, (std::vector<std::uint64_t>{f.la.value, f.la2.value}));
  EXPECT_EQ(files[1].layers, (std::vector<std::uint64_t>{f.lb.value}));
}

TEST(LinkWatch, FirstScanRecordsThenAChangedFileIsOneStep) {
  Fixture f;
  EXPECT_TRUE(updated(engine::link_watch::update_changed(f.s)).empty());
  EXPECT_EQ(f.s.link_stamps.size(), 2u);
  TempDir::set_mtime(f.a, 2'000'000);  // only the time changes
  EXPECT_EQ(updated(engine::link_watch::update_changed(f.s)), (std::vector<std::uint64_t>{f.la.value, f.la2.value}));
  ASSERT_EQ(f.steps(), 1u);
  EXPECT_EQ(f.s.active_doc()->history.current_label(), "Update Modified Content");
  EXPECT_EQ(f.s.active_doc()->doc->layer(f.la)->name, "A*");
  // Unchanged since: nothing more.
  EXPECT_TRUE(updated(engine::link_watch::update_changed(f.s)).empty());
  // Two changed files give two steps.
  TempDir::set_mtime(f.a, 3'000'000);
  f.tmp.file("b.png", "bbb", 3'000'000);
  EXPECT_EQ(updated(engine::link_watch::update_changed(f.s)).size(), 3u);
  EXPECT_EQ(f.steps(), 3u);
}

TEST(LinkWatch, DeletedFileKeepsItsStampAndRestoringItIsNoChange) {
  Fixture f;
  (void)engine::link_watch::update_changed(f.s);
  auto before = f.s.link_stamps;
  fs::remove(f.a);
  EXPECT_TRUE(updated(engine::link_watch::update_changed(f.s)).empty());
  EXPECT_EQ(f.s.link_stamps, before);
  f.tmp.file("a.png", "aaaa");
  EXPECT_TRUE(updated(engine::link_watch::update_changed(f.s)).empty());
  EXPECT_EQ(f.steps(), 0u);
}

TEST(LinkWatch, UnreadableChangeIsDroppedUntilTheFileChangesAgain) {
  Fixture f;
  f.s.active_doc()->doc = [&] {
    auto d = std::make_shared<doc::Document>(*f.s.active_doc()->doc);
    d->layer_mut(f.lb)->name = "broken";
    return d;
  }();
  (void)engine::link_watch::update_changed(f.s);
  f.tmp.file("b.png", "changed", 5'000'000);
  auto doc_before = f.s.active_doc()->doc;
  EXPECT_TRUE(updated(engine::link_watch::update_changed(f.s)).empty());
  EXPECT_EQ(f.steps(), 0u);
  EXPECT_EQ(f.s.active_doc()->doc, doc_before);
  f.s.active_doc()->doc = [&] {
    auto d = std::make_shared<doc::Document>(*f.s.active_doc()->doc);
    d->layer_mut(f.lb)->name = "B";
    return d;
  }();
  EXPECT_TRUE(updated(engine::link_watch::update_changed(f.s)).empty());  // not tried again
  f.tmp.file("b.png", "changed again", 6'000'000);
  EXPECT_EQ(updated(engine::link_watch::update_changed(f.s)), (std::vector<std::uint64_t>{f.lb.value}));
}

TEST(LinkWatch, BackgroundScanIsPolledOnTheSessionsThread) {
  Fixture f;
  EXPECT_FALSE(f.s.poll_link_scan());  // nothing pending
  f.s.start_link_scan();
  ASSERT_TRUE(f.s.link_scan);
  auto pending = f.s.link_scan;
  f.s.start_link_scan();  // one at a time
  EXPECT_EQ(f.s.link_scan, pending);
  std::optional<engine::Result<Json>> r;
  for (int i = 0; i < 2000 && !r; ++i) {
    r = f.s.poll_link_scan();
    if (!r) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(r);
  EXPECT_TRUE(updated(*r).empty());
  EXPECT_FALSE(f.s.link_scan);
  EXPECT_EQ(f.s.link_stamps.size(), 2u);
}

TEST(LinkWatch, ScanOfAnotherDocumentIsDiscardedAndClosedDocumentsForgotten) {
  Fixture f;
  auto first = f.s.active_doc()->doc->id.value;
  auto entries = engine::link_watch::stamp_all(engine::link_watch::linked_files(*f.s.active_doc()->doc));
  f.s.add_document(doc::Document::new_("other", 8, 8, color::ColorMode::Rgb, color::SampleType::U8));
  EXPECT_TRUE(updated(f.s.apply_link_stamps(first, entries)).empty());
  EXPECT_TRUE(f.s.link_stamps.empty());
  ASSERT_TRUE(f.s.set_active(0));
  (void)f.s.apply_link_stamps(first, entries);
  EXPECT_EQ(f.s.link_stamps.size(), 2u);
  // Closing the first document: its stamps go when any document's scan is applied next.
  f.s.close(0);
  auto other = f.s.active_doc()->doc->id.value;
  (void)f.s.apply_link_stamps(other, {});
  EXPECT_TRUE(f.s.link_stamps.empty());
}

TEST(LinkWatch, WithoutTheImportFrontDoorARefreshIsRefused) {
  auto d = doc::Document::new_("d", 4, 4, color::ColorMode::Rgb, color::SampleType::U8);
  d.layers.push_back(linked("A", "/nowhere"));
  d.layers.push_back(doc::Layer::raster("R", {color::ColorMode::Rgb, color::SampleType::U8, true}));
  auto r = engine::smart_cmds::refresh(d, d.layers[1].id);
  EXPECT_EQ(r.error(), engine::EngineError::message("the layer is not a smart object"));
  EXPECT_FALSE(engine::smart_cmds::refresh(d, d.layers[0].id));
  EXPECT_EQ(engine::smart_cmds::refresh(d, doc::LayerId(999999999)).error(),
            engine::EngineError::no_such_layer(doc::LayerId(999999999)));
}

}  // namespace
