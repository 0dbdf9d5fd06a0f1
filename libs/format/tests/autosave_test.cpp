#include "format/autosave.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using format::autosave::Autosaver;
using format::autosave::RecoveryInfo;
using format::testing::read_text;
using format::testing::TempDir;

std::shared_ptr<const doc::Document> document(std::string name) {
  auto d = std::make_shared<doc::Document>();
  d->name = std::move(name);
  return d;
}

TEST(Autosave, SanitizedKeys) {
  struct Case {
    std::string name, key;
  } cases[] = {{"", "untitled"},       {" é.", "___"},          {"a_b", "a_b"},       {"a-b", "a-b"},
               {"Photo 01.kelv", "Photo_01_kelv"}, {"日本", "__"}, {"x\xFFy", "x_y"}, {"../..", "_____"}};
  for (const auto& c : cases) EXPECT_EQ(format::autosave::sanitize(c.name), c.key) << c.name;
}

TEST(Autosave, SidecarText) {
  RecoveryInfo info{"doc-run-7", "Ünïcode \"q\" \\ \x01", std::nullopt, 1700000000, 42};
  EXPECT_EQ(format::autosave::to_sidecar(info),
            "{\n  \"key\": \"doc-run-7\",\n  \"document_name\": \"Ünïcode \\\"q\\\" \\\\ \\u0001\",\n"
            "  \"original_path\": null,\n  \"saved_at\": 1700000000,\n  \"revision\": 42\n}");
  info.original_path = "/home/u/a.kelv";
  auto back = format::autosave::parse_sidecar(format::autosave::to_sidecar(info));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, info);
}

TEST(Autosave, SidecarParsing) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {R"({"revision": 1, "saved_at": 2, "document_name": "d", "key": "k"})", true},
      {R"({"key": "k", "document_name": "d", "original_path": null, "saved_at": 2, "revision": 1, "extra": [1]})", true},
      {R"(["k", "d", "/p", 2, 1])", true},
      {R"(["k", "d", null, 2, 1])", true},
      {R"({"key": "k", "document_name": "d", "revision": 1})", false},
      {R"({"key": "k", "key": "k", "document_name": "d", "saved_at": 2, "revision": 1})", false},
      {R"({"key": "k", "document_name": "d", "saved_at": -2, "revision": 1})", false},
      {R"({"key": "k", "document_name": "d", "saved_at": 2.5, "revision": 1})", false},
      {R"({"key": 5, "document_name": "d", "saved_at": 2, "revision": 1})", false},
      {R"({"key": "k", "document_name": "d", "saved_at": 2, "revision": 1} x)", false},
      {R"({"key": "k", "document_name": "d", "saved_at": 2, "revision": 1} )", true},
      {R"(["k", "d", null, 2])", false},
      {"7", false},
  };
  for (const auto& c : cases) EXPECT_EQ(format::autosave::parse_sidecar(c.text).has_value(), c.ok) << c.text;
}

// A saver whose writes wait until the test opens the gate, recording what it wrote.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  int open = 0;      // writes allowed to finish
  int started = 0;   // writes begun
  std::vector<std::string> written;
  bool fail = false;

  Autosaver::MakeSaver make() {
    return [this] {
      return [this](const doc::Document& d, const fs::path&, const format::SaveOptions&)
                 -> std::expected<format::store::SaveStats, format::FormatError> {
        std::unique_lock lock(m);
        ++started;
        cv.notify_all();
        cv.wait(lock, [&] { return open > 0; });
        --open;
        written.push_back(d.name);
        if (fail) return std::unexpected(format::FormatError::corrupt("no"));
        return format::store::SaveStats{.tiles = 3};
      };
    };
  }
  void wait_started(int n) {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return started >= n; });
  }
  void release(int n) {
    std::lock_guard lock(m);
    open += n;
    cv.notify_all();
  }
};

TEST(Autosave, RequestsDuringAWriteCollapseToTheNewest) {
  TempDir dir;
  Gate gate;
  Autosaver a(dir.path, "My Doc", gate.make());
  EXPECT_EQ(a.key(), "My_Doc");
  ASSERT_TRUE(a.request_checked(document("one"), 1, std::nullopt, {}).has_value());
  gate.wait_started(1);
  for (int r = 2; r <= 4; ++r) ASSERT_TRUE(a.request_checked(document("v" + std::to_string(r)), r, "/p", {}).has_value());
  gate.release(2);
  a.shutdown();
  EXPECT_EQ(gate.written, (std::vector<std::string>{"one", "v4"}));
  const auto done = a.take_completed();
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].first, 1u);
  EXPECT_EQ(done[1].first, 4u);
  EXPECT_TRUE(done[0].second.has_value() && done[1].second.has_value());
  EXPECT_TRUE(a.take_completed().empty());
  const auto last = a.last_result();
  ASSERT_TRUE(last && last->has_value());
  EXPECT_EQ((*last)->tiles, 3u);
  // The sidecar of the newest write.
  auto info = format::autosave::parse_sidecar(read_text(dir / "My_Doc.json"));
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->revision, 4u);
  EXPECT_EQ(info->document_name, "v4");
  EXPECT_EQ(info->original_path, std::optional<std::string>("/p"));
  EXPECT_TRUE(fs::is_directory(dir / "My_Doc.kelv"));
  EXPECT_EQ(a.request_checked(document("late"), 9, std::nullopt, {}).error(), "autosave worker is stopped");
}

TEST(Autosave, ShutdownWritesTheNewerOfTwoQueued) {
  TempDir dir;
  Gate gate;
  Autosaver a(dir.path, "", gate.make());
  EXPECT_EQ(a.sidecar_path(), dir / "untitled.json");
  ASSERT_TRUE(a.request_checked(document("busy"), 1, std::nullopt, {}).has_value());
  gate.wait_started(1);
  ASSERT_TRUE(a.request_checked(document("older"), 2, std::nullopt, {}).has_value());
  ASSERT_TRUE(a.request_checked(document("newer"), 3, std::nullopt, {}).has_value());
  gate.release(5);
  a.shutdown();
  EXPECT_EQ(gate.written, (std::vector<std::string>{"busy", "newer"}));
  a.shutdown();  // a second call does nothing
}

TEST(Autosave, FailedWritesAreReportedAndLeaveTheSidecar) {
  TempDir dir;
  Gate gate;
  gate.fail = true;
  gate.release(10);
  Autosaver a(dir.path, "k", gate.make());
  ASSERT_TRUE(a.request_checked(document("d"), 5, std::nullopt, {}).has_value());
  a.shutdown();
  const auto done = a.take_completed();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].second.error(), "corrupt Razo Квелмо project: no");
  EXPECT_FALSE(fs::exists(dir / "k.json"));
}

TEST(Autosave, BundleFolderThatCannotBeCreated) {
  TempDir dir;
  format::testing::write_file(dir / "file", "x");
  Gate gate;
  gate.release(10);
  Autosaver a(dir / "file" / "Recovery", "k", gate.make());
  ASSERT_TRUE(a.request_checked(document("d"), 7, std::nullopt, {}).has_value());
  a.shutdown();
  const auto done = a.take_completed();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].first, 7u);
  EXPECT_EQ(done[0].second.error().rfind("I/O: ", 0), 0u);
  EXPECT_TRUE(gate.written.empty());
  const auto last = a.last_result();
  ASSERT_TRUE(last && !last->has_value());
}

TEST(Autosave, ThreadThatCannotStart) {
  TempDir dir;
  Gate gate;
  Autosaver a(dir.path, "k", gate.make(), [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  const std::string text = "I/O: the autosave thread could not start: " +
                           std::make_error_code(std::errc::resource_unavailable_try_again).message();
  EXPECT_EQ(a.request_checked(document("d"), 1, std::nullopt, {}).error(), text);
  EXPECT_EQ(a.request_checked(document("d"), 2, std::nullopt, {}).error(), text);
  a.shutdown();
  EXPECT_EQ(a.request_checked(document("d"), 3, std::nullopt, {}).error(), "autosave worker is stopped");
}

}  // namespace
