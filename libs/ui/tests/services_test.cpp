#include "ui/services.h"

#include <gtest/gtest.h>

#include <thread>

#include "ui/native_menu.h"

namespace ui {
namespace {

TEST(Services, StartsWithEveryServiceAbsent) {
  Services s;
  EXPECT_FALSE(s.import_bytes);
  EXPECT_FALSE(s.export_bytes);
  EXPECT_FALSE(s.save_document);
  EXPECT_FALSE(s.file_dialog);
  EXPECT_FALSE(s.clipboard_get_image);
  EXPECT_EQ(s.beep, nullptr);
  EXPECT_FALSE(s.native_menu.has_value());
  EXPECT_FALSE(s.wayland_session);
}

TEST(Channel, DeliversInOrderAndClosesWhenSendersGo) {
  auto [tx, rx] = channel::make<int>();
  std::optional<int> got;
  EXPECT_EQ(rx.try_recv(got), channel::TryRecv::Empty);
  std::thread t([tx = std::move(tx)]() mutable {
    tx.send(1);
    tx.send(2);
  });
  t.join();
  ASSERT_EQ(rx.try_recv(got), channel::TryRecv::Ready);
  EXPECT_EQ(*got, 1);
  ASSERT_EQ(rx.try_recv(got), channel::TryRecv::Ready);
  EXPECT_EQ(*got, 2);
  EXPECT_EQ(rx.try_recv(got), channel::TryRecv::Closed);
}

TEST(Channel, SendToGoneReceiverIsDropped) {
  auto [tx, rx] = channel::make<int>();
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.send(3));
}

TEST(FileDialogReply, SendWakesTheInterface) {
  auto [tx, rx] = channel::make<std::optional<file_dialog::FileDialogAnswer>>();
  GuiHandle gui;
  int woken = 0;
  gui.set_waker([&] { ++woken; });
  file_dialog::FileDialogReply reply{std::move(tx), gui};
  std::move(reply).send(file_dialog::SaveTo{"/tmp/a.kelv"});
  std::optional<std::optional<file_dialog::FileDialogAnswer>> got;
  ASSERT_EQ(rx.try_recv(got), channel::TryRecv::Ready);
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ(std::get<file_dialog::SaveTo>(**got).path, "/tmp/a.kelv");
  EXPECT_EQ(rx.try_recv(got), channel::TryRecv::Closed);
  EXPECT_EQ(woken, 1);
  EXPECT_EQ(gui.requests(), 1u);
}

TEST(SaveState, CancelAndWritingRaceHasOneWinner) {
  jobs_ui::SaveState a;
  EXPECT_TRUE(a.request_cancel());
  EXPECT_FALSE(a.begin_writing());
  jobs_ui::SaveState b;
  EXPECT_TRUE(b.begin_writing());
  EXPECT_FALSE(b.request_cancel());
  EXPECT_FALSE(b.cancel_requested());
}

TEST(Chord, Parse) {
  struct Case {
    const char* text;
    std::optional<native_menu::Chord> want;
  };
  const Case cases[] = {
      {"Cmd+S", native_menu::Chord{"S", true, false, false, false}},
      {"Cmd+Shift+Alt+Ctrl+Z", native_menu::Chord{"Z", true, true, true, true}},
      {"Cmd++", native_menu::Chord{"+", true, false, false, false}},
      {"Cmd", std::nullopt},
      {"A+B", std::nullopt},
      {"F5", native_menu::Chord{"F5", false, false, false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(native_menu::Chord::parse(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace ui
