#include "file_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "test_util.h"

namespace kelvanor::services {
namespace {

using namespace ui::file_dialog;

std::optional<std::optional<FileDialogAnswer>> wait_answer(ui::channel::Receiver<std::optional<FileDialogAnswer>>& rx) {
  for (int i = 0; i < 500; ++i) {
    std::optional<std::optional<FileDialogAnswer>> v;
    auto st = rx.try_recv(v);
    if (st == ui::channel::TryRecv::Ready) return v;
    if (st == ui::channel::TryRecv::Closed) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

TEST(FileDialog, PlanOfASaveRequest) {
  testing::TempDir dir;
  PickPlan s = pick_plan(SaveRequest{(dir / "pic.PSB").string()}, ui::FrameHandle{"x11:0x1a"});
  EXPECT_EQ(s.kind, PickPlan::Kind::Save);
  EXPECT_EQ(s.default_name, "pic.PSB");
  EXPECT_EQ(s.start_folder, dir.path().string());
  EXPECT_EQ(s.parent_window, "x11:0x1a");
  ASSERT_FALSE(s.filters.empty());
  EXPECT_EQ(s.filters[0].name, "PSD Document");
  PickPlan missing_parent = pick_plan(SaveRequest{"/nonexistent/kv/a.png"}, std::nullopt);
  EXPECT_EQ(missing_parent.start_folder, std::nullopt);
  PickPlan open = pick_plan(OpenRequest{"/tmp", std::vector<std::string>{"shc"}, true}, std::nullopt);
  EXPECT_EQ(open.kind, PickPlan::Kind::OpenMultiple);
  EXPECT_EQ(open.filters, (std::vector<Filter>{{"Supported Files", {"shc"}}}));
}

TEST(FileDialog, AnswersByRequestKind) {
  std::vector<std::string> two{"/a", "/b\xff"};
  auto single = answer_for(OpenRequest{}, std::optional(two));
  ASSERT_TRUE(single);
  EXPECT_EQ(std::get<Paths>(*single).paths, std::vector<std::string>{"/a"});
  auto multi = answer_for(OpenRequest{{}, {}, true}, std::optional(two));
  EXPECT_EQ(std::get<Paths>(*multi).paths, (std::vector<std::string>{"/a", "/b\xEF\xBF\xBD"}));
  EXPECT_EQ(std::get<ChosenFolder>(*answer_for(FolderRequest{}, std::optional(two))).path, "/a");
  EXPECT_EQ(std::get<SaveTo>(*answer_for(SaveRequest{"x"}, std::optional(two))).path, "/a");
  EXPECT_FALSE(answer_for(OpenRequest{}, std::optional<std::vector<std::string>>{}));
  auto failed = answer_for(OpenRequest{}, std::unexpected(std::string("no chooser")));
  EXPECT_EQ(std::get<Failed>(*failed).error, "no chooser");
}

TEST(FileDialog, ServiceAnswersFromItsOwnThread) {
  struct Case {
    PickResult result;
    bool cancelled;
  } cases[] = {{std::optional(std::vector<std::string>{"/x.png"}), false},
               {std::optional<std::vector<std::string>>{}, true}};
  for (auto& c : cases) {
    auto [tx, rx] = ui::channel::make<std::optional<FileDialogAnswer>>();
    ui::GuiHandle gui;
    std::thread::id picker_thread;
    Picker picker = [&](const PickPlan&) {
      picker_thread = std::this_thread::get_id();
      return c.result;
    };
    show_file_dialog_with(picker, OpenRequest{}, std::nullopt, FileDialogReply{std::move(tx), gui});
    auto got = wait_answer(rx);
    ASSERT_TRUE(got) << "the channel closed without an answer";
    EXPECT_EQ(!got->has_value(), c.cancelled);
    EXPECT_NE(picker_thread, std::this_thread::get_id());
    EXPECT_GE(gui.requests(), 1u);
  }
}

TEST(FileDialog, FileUris) {
  EXPECT_EQ(path_from_file_uri("file:///home/u/a%20b%0A.png"), "/home/u/a b\n.png");
  EXPECT_EQ(path_from_file_uri("file://localhost/x"), "/x");
  EXPECT_EQ(path_from_file_uri("file://other/x"), std::nullopt);
  EXPECT_EQ(path_from_file_uri("https://x/y"), std::nullopt);
  EXPECT_EQ(path_from_file_uri("file:///a%2"), std::nullopt);
  EXPECT_EQ(path_from_file_uri("file:///a%00b"), std::nullopt);
}

TEST(FileDialog, DesktopWithoutChooserFails) {
  // Neither a session bus nor zenity here: the answer must say so rather than look like a cancel.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kv-bus", 1);
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "/nonexistent", 1);
  PickResult r = pick_with_desktop(PickPlan{});
  ::setenv("PATH", old_path.c_str(), 1);
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "no file chooser is available; install xdg-desktop-portal or zenity");
}

}  // namespace
}  // namespace kelvanor::services

namespace kelvanor::services {
namespace {

namespace fs = std::filesystem;
using namespace ui::file_dialog;

// A stand-in zenity on PATH that records its arguments and answers as told.
class FakeZenity {
 public:
  FakeZenity(const std::string& answer, int status) {
    fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    testing::write_file(dir_ / "answer", answer);
    testing::write_file(bin / "zenity", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                            (dir_ / "args").string() + "'\ncat '" + (dir_ / "answer").string() +
                                            "'\nexit " + std::to_string(status) + "\n");
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  }
  ~FakeZenity() { ::setenv("PATH", old_path_.c_str(), 1); }
  std::string args() const { return testing::read_file(dir_ / "args"); }
  const testing::TempDir& dir() const { return dir_; }

 private:
  testing::TempDir dir_;
  std::string old_path_;
};

TEST(Zenity, OpenSaveAndCancel) {
  testing::TempDir files;
  testing::write_file(files / "a b.png", "x");
  {
    FakeZenity z((files / "a b.png").string() + "\n", 0);
    PickPlan open = pick_plan(OpenRequest{files.path().string(), std::vector<std::string>{"png"}, false}, std::nullopt);
    auto r = pick_with_zenity(open);
    ASSERT_TRUE(r && *r) << (r ? "cancelled" : r.error());
    EXPECT_EQ(**r, std::vector<std::string>{(files / "a b.png").string()});
    EXPECT_NE(z.args().find("--file-filter=Supported Files | *.png\n"), std::string::npos) << z.args();
    EXPECT_NE(z.args().find("--filename=" + files.path().string() + "/\n"), std::string::npos) << z.args();
  }
  {
    FakeZenity z((files / "new.psd").string() + "\n", 0);
    PickPlan save = pick_plan(SaveRequest{(files / "pic.psd").string()}, std::nullopt);
    auto r = pick_with_zenity(save);
    ASSERT_TRUE(r && *r);
    EXPECT_EQ(**r, std::vector<std::string>{(files / "new.psd").string()});
    EXPECT_NE(z.args().find("--save\n--confirm-overwrite\n--filename=" + (files / "pic.psd").string() + "\n"),
              std::string::npos)
        << z.args();
  }
  {
    FakeZenity z("", 1);
    auto r = pick_with_zenity(PickPlan{});
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);  // cancelled
  }
  {
    // A name zenity split at a line end does not exist as read: refused rather than misread.
    FakeZenity z((files / "a").string() + "\n" + (files / "b.png").string() + "\n", 0);
    PickPlan open = pick_plan(OpenRequest{std::nullopt, std::nullopt, true}, std::nullopt);
    EXPECT_FALSE(pick_with_zenity(open));
  }
}

}  // namespace
}  // namespace kelvanor::services
