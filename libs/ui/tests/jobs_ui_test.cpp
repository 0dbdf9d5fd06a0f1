#include "ui/app.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "format/atomic.h"
#include "format/writer.h"

namespace ui {
namespace {

namespace fs = std::filesystem;

// A save service that writes the native format and can be held at either phase.
struct Saver {
  using SaveService = std::shared_ptr<const std::function<SaveFn>>;
  std::mutex mutex;
  std::condition_variable cv;
  bool hold_encoding = false;
  bool hold_writing = false;
  bool in_encoding = false;
  bool in_writing = false;
  std::atomic<int> calls{0};

  void release() {
    std::lock_guard l(mutex);
    hold_encoding = hold_writing = false;
    cv.notify_all();
  }
  void wait_for(bool Saver::*flag) {
    std::unique_lock l(mutex);
    cv.wait_for(l, std::chrono::seconds(10), [&] { return this->*flag; });
  }

  SaveService service() {
    return std::make_shared<const std::function<SaveFn>>(
        [this](const doc::Document& d, const std::string& path, const ExportSettings&,
               const jobs_ui::SaveCtl& ctl) -> std::expected<std::vector<std::string>, std::string> {
          calls += 1;
          {
            std::unique_lock l(mutex);
            in_encoding = true;
            cv.notify_all();
            cv.wait(l, [&] { return !hold_encoding || ctl.stop(); });
          }
          if (ctl.stop()) return std::unexpected(std::string("cancelled"));
          auto bytes = format::save_to_bytes(d, format::SaveOptions{});
          if (!bytes) return std::unexpected(bytes.error().text());
          ctl.ctx.progress(0.5f);
          if (!ctl.state->begin_writing()) return std::unexpected(std::string("cancelled"));
          {
            std::unique_lock l(mutex);
            in_writing = true;
            cv.notify_all();
            cv.wait(l, [&] { return !hold_writing; });
          }
          if (auto w = format::atomic::atomic_write(path, *bytes); !w) return std::unexpected(w.error().text());
          return std::vector<std::string>{};
        });
  }
};

class Jobs : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    Services s;
    s.save_document = saver.service();
    app = std::make_unique<KelvanorApp>(std::move(s));
    dir = fs::temp_directory_path() / ("kv-jobs-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    frame();
    frame();
  }
  void TearDown() override {
    saver.release();
    // Let detached workers end before the app goes.
    for (int i = 0; i < 500 && !app->jobs.saves.empty(); ++i) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    app.reset();
    ImGui::DestroyContext(ctx);
    fs::remove_all(dir);
  }
  void frame() {
    input::RawInput raw;
    raw.width = 800;
    raw.height = 600;
    clock += 1.0 / 60;
    raw.time = clock;
    app->frame(ctx, std::move(raw));
  }
  // Frames until `done` holds (or a few seconds pass).
  template <class F>
  bool frames_until(F done) {
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  void new_doc() {
    ASSERT_TRUE(app->run("file.new", engine::object({{"width", Json(16)}, {"height", Json(8)}})));
    ASSERT_TRUE(app->run("layer.new.layer", Json(nullptr)));
  }

  Saver saver;
  ImGuiContext* ctx = nullptr;
  std::unique_ptr<KelvanorApp> app;
  fs::path dir;
  double clock = 1;
};

TEST_F(Jobs, BackgroundSaveThenReopen) {
  new_doc();
  ASSERT_TRUE(app->session.docs[0].dirty());
  std::string path = (dir / "picture.kelv").string();
  auto r = app->invoke("file.saveAs", engine::object({{"path", Json(path)}}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->find("pending"));
  EXPECT_EQ(app->jobs.saves.size(), 1u);
  ASSERT_TRUE(frames_until([&] { return app->jobs.saves.empty(); }));
  EXPECT_FALSE(app->session.docs[0].dirty());
  EXPECT_EQ(app->session.docs[0].path, path);
  EXPECT_EQ(app->session.docs[0].doc->name, "picture.kelv");
  ASSERT_FALSE(app->ui.recent_files.empty());
  EXPECT_EQ(app->ui.recent_files.front(), path);

  EXPECT_EQ(app->open_paths({path}), 1u);
  EXPECT_EQ(app->jobs.pending_opens.size(), 1u);
  ASSERT_TRUE(frames_until([&] { return app->jobs.pending_opens.empty(); }));
  ASSERT_EQ(app->session.docs.size(), 2u) << app->ui.status;
  EXPECT_EQ(*app->session.active, 1u);
  EXPECT_EQ(app->session.docs[1].doc->layers.size(), app->session.docs[0].doc->layers.size());
  EXPECT_EQ(app->ui.status, "Opened picture.kelv");
  EXPECT_EQ(app->ui.views.size(), 2u);
}

TEST_F(Jobs, FilesDroppedOnTheTabStripKeepTheirOrderAtTheDropPlace) {
  new_doc();
  new_doc();
  app->session.set_active(0);
  std::string first = (dir / "first.kelv").string();
  ASSERT_TRUE(app->invoke("file.saveAs", engine::object({{"path", Json(first)}})));
  ASSERT_TRUE(frames_until([&] { return app->jobs.saves.empty(); }));
  for (const char* n : {"a.kelv", "b.kelv", "c.kelv"}) fs::copy_file(first, dir / n);
  app->drop_layout.tab_strip = std::array<float, 4>{0, 0, 800, 30};
  app->drop_layout.tabs = {{0, 0, 100}, {1, 100, 200}};
  EXPECT_EQ(app->drop_target(nullptr, std::array<float, 2>{90, 10}), (DropPlace{DropPlace::Kind::TabStrip, 1}));
  EXPECT_EQ(app->drop_target(nullptr, std::array<float, 2>{500, 10}), (DropPlace{DropPlace::Kind::TabStrip, 2}));
  EXPECT_EQ(app->drop_target(nullptr, std::nullopt), DropPlace{});
  EXPECT_EQ(app->drop_target(nullptr, std::array<float, 2>{500, 300}), DropPlace{});
  std::vector<input::DroppedFile> drop;
  for (const char* n : {"a.kelv", "b.kelv", "c.kelv"}) drop.push_back({(dir / n).string(), n, std::nullopt});
  app->open_dropped(nullptr, std::move(drop), std::array<float, 2>{90, 10});
  ASSERT_TRUE(frames_until([&] { return app->jobs.pending_opens.empty(); }));
  std::vector<std::string> names;
  for (const auto& d : app->session.docs) names.push_back(d.doc->name);
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[1], "a.kelv");
  EXPECT_EQ(names[2], "b.kelv");
  EXPECT_EQ(names[3], "c.kelv");
}

TEST_F(Jobs, ABatchTakesTheTabsOfItsSortedOrder) {
  new_doc();
  new_doc();
  std::string first = (dir / "first.kelv").string();
  ASSERT_TRUE(app->invoke("file.saveAs", engine::object({{"path", Json(first)}})));
  ASSERT_TRUE(frames_until([&] { return app->jobs.saves.empty(); }));
  for (const char* n : {"img10.kelv", "img2.kelv", "IMG1.kelv"}) fs::copy_file(first, dir / n);
  EXPECT_EQ(app->open_paths({(dir / "img10.kelv").string(), (dir / "img2.kelv").string(), (dir / "IMG1.kelv").string()}), 3u);
  ASSERT_EQ(app->jobs.batches.size(), 1u);
  EXPECT_EQ(app->jobs.batches[0].base, 2u);
  ASSERT_TRUE(frames_until([&] { return app->jobs.pending_opens.empty(); }));
  EXPECT_TRUE(app->jobs.batches.empty());
  ASSERT_EQ(app->session.docs.size(), 5u);
  EXPECT_EQ(app->session.docs[2].doc->name, "IMG1.kelv");
  EXPECT_EQ(app->session.docs[3].doc->name, "img2.kelv");
  EXPECT_EQ(app->session.docs[4].doc->name, "img10.kelv");
}

TEST_F(Jobs, OpenFailureIsReported) {
  std::string path = (dir / "missing.kelv").string();
  EXPECT_EQ(app->open_paths({path}), 1u);  // the job started; it fails later
  ASSERT_TRUE(frames_until([&] { return app->jobs.pending_opens.empty(); }));
  EXPECT_TRUE(app->ui.status_error);
  EXPECT_TRUE(app->ui.status.starts_with("Couldn't open missing.kelv: ")) << app->ui.status;
  EXPECT_FALSE(app->notices.cards.empty());
}

TEST_F(Jobs, CancelWhileEncodingEndsAsCancelled) {
  new_doc();
  saver.hold_encoding = true;
  std::string path = (dir / "a.kelv").string();
  ASSERT_TRUE(app->invoke("file.saveAs", engine::object({{"path", Json(path)}})));
  saver.wait_for(&Saver::in_encoding);
  jobs_ui::JobId job = app->jobs.saves.front().job;
  EXPECT_TRUE(jobs_ui::cancel(*app, job));
  EXPECT_EQ(app->ui.status, "Cancelled Saving a.kelv");
  {
    std::lock_guard l(saver.mutex);
    saver.cv.notify_all();
  }
  ASSERT_TRUE(frames_until([&] { return app->jobs.saves.empty(); }));
  EXPECT_TRUE(app->session.docs[0].dirty());
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(Jobs, CancelWhileWritingIsRefusedAndTheSaveCompletes) {
  new_doc();
  saver.hold_writing = true;
  std::string path = (dir / "b.kelv").string();
  ASSERT_TRUE(app->invoke("file.saveAs", engine::object({{"path", Json(path)}})));
  saver.wait_for(&Saver::in_writing);
  jobs_ui::JobId job = app->jobs.saves.front().job;
  EXPECT_FALSE(jobs_ui::cancel(*app, job));
  EXPECT_EQ(app->ui.status, "Saving b.kelv is writing the file and can no longer be cancelled");
  saver.release();
  ASSERT_TRUE(frames_until([&] { return app->jobs.saves.empty(); }));
  EXPECT_FALSE(app->session.docs[0].dirty());
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(Jobs, EscapeCancelsTheJobInViewOnce) {
  new_doc();
  saver.hold_encoding = true;
  ASSERT_TRUE(app->invoke("file.saveAs", engine::object({{"path", Json((dir / "e.kelv").string())}})));
  saver.wait_for(&Saver::in_encoding);
  input::RawInput raw;
  raw.time = (clock += 0.02);
  raw.events = {{input::KeyEvent{input::Key::Escape, true}}};
  app->frame(ctx, std::move(raw));
  EXPECT_EQ(app->ui.status, "Cancelled Saving e.kelv");
  {
    std::lock_guard l(saver.mutex);
    saver.cv.notify_all();
  }
  ASSERT_TRUE(frames_until([&] { return app->jobs.saves.empty(); }));
  EXPECT_TRUE(app->session.docs[0].dirty());
}

TEST_F(Jobs, SecondSaveToTheSamePathIsRefused) {
  new_doc();
  saver.hold_encoding = true;
  std::string path = (dir / "c.kelv").string();
  ASSERT_TRUE(app->invoke("file.saveAs", engine::object({{"path", Json(path)}})));
  auto again = app->invoke("file.saveAs", engine::object({{"path", Json(path)}}));
  ASSERT_FALSE(again);
  // The document's own job is named first.
  EXPECT_EQ(again.error(), "\u201cSaving c.kelv\u201d is still running on this document; wait for it to finish or cancel it (Esc)");
}

TEST_F(Jobs, StripAndModalFollowTheJobInView) {
  new_doc();
  saver.hold_encoding = true;
  ASSERT_TRUE(app->invoke("file.saveAs", engine::object({{"path", Json((dir / "d.kelv").string())}})));
  saver.wait_for(&Saver::in_encoding);
  frame();
  auto strip = jobs_ui::status_strip(*app);
  ASSERT_TRUE(strip);
  EXPECT_EQ(*strip, "Saving 0%");
  const double t0 = now_ms();
  EXPECT_FALSE(jobs_ui::modal_due(*app, t0));
  EXPECT_FALSE(jobs_ui::modal_due(*app, t0 + 249));
  EXPECT_TRUE(jobs_ui::modal_due(*app, t0 + 250));
  Json inspected = jobs_ui::inspect(*app);
  EXPECT_EQ(inspected.find("saving")->as_array().size(), 1u);
  EXPECT_EQ(inspected.find("running")->as_array().size(), 1u);
}

TEST(SavingPercent, RoundsDown) {
  struct Case {
    float progress;
    const char* want;
  };
  const Case cases[] = {{0.456f, "Saving 45%"}, {0.999f, "Saving 99%"}, {1.0f, "Saving 100%"}, {-1.0f, "Saving 0%"}};
  for (const auto& c : cases) {
    engine::jobs::JobInfo info;
    info.progress = c.progress;
    EXPECT_EQ(jobs_ui::saving_percent(info), c.want);
  }
}

TEST_F(Jobs, InspectWithNoJobs) {
  EXPECT_EQ(base::json::to_string(jobs_ui::inspect(*app)),
            R"({"background":true,"focus":null,"opening":[],"running":[],"saving":[]})");
}

}  // namespace
}  // namespace ui
