#include "ui/discard_ui.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/app.h"

namespace ui {
namespace {

class Discard : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    app = std::make_unique<KelvanorApp>(Services{});
  }
  void TearDown() override {
    app.reset();
    ImGui::DestroyContext(ctx);
  }
  // Three documents; `dirty` says which have unsaved changes.
  void docs(std::array<bool, 3> dirty) {
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(app->run("file.new", engine::object({{"width", Json(8)}, {"height", Json(8)}, {"name", Json("d" + std::to_string(i))}})));
      auto& d = app->session.docs.back();
      d.saved_revision = d.revision;
      if (dirty[static_cast<std::size_t>(i)]) d.revision += 1;
    }
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& d : app->session.docs) out.push_back(d.doc->name);
    return out;
  }

  ImGuiContext* ctx = nullptr;
  std::unique_ptr<KelvanorApp> app;
};

TEST_F(Discard, CloseOfACleanDocumentIsNotHeld) {
  docs({false, false, false});
  Json p(nullptr);
  EXPECT_FALSE(discard_ui::intercept(*app, "file.close", p));
  EXPECT_FALSE(discard_ui::intercept(*app, "layer.new.layer", p));
}

TEST_F(Discard, CloseAllAsksAboutEachChangedDocument) {
  docs({true, false, true});
  auto first = names();
  ASSERT_TRUE(app->invoke("file.closeAll", Json(nullptr)));
  ASSERT_TRUE(app->discard_prompt);
  EXPECT_EQ(app->discard_prompt->queue.size(), 2u);
  EXPECT_EQ(app->session.docs[*app->session.active].doc->name, first[0]);
  EXPECT_EQ(base::json::to_string(discard_ui::inspect(*app).find("fields")->find("remaining") ? *discard_ui::inspect(*app).find("fields")->find("remaining") : Json()), "2");
  // Don't Save closes the first at once; the third is asked about next.
  ASSERT_TRUE(discard_ui::answer_control(*app, "dontSave"));
  EXPECT_EQ(names(), (std::vector<std::string>{first[1], first[2]}));
  ASSERT_TRUE(app->discard_prompt);
  ASSERT_TRUE(discard_ui::answer_control(*app, "dontSave"));
  // The held Close All then closes the clean one.
  EXPECT_FALSE(app->discard_prompt);
  EXPECT_TRUE(app->session.docs.empty());
}

// A document that gains unsaved changes while the prompt is open is asked about too, not closed.
TEST_F(Discard, DocumentChangedWhileThePromptIsOpenIsAskedAbout) {
  docs({true, false, false});
  ASSERT_TRUE(app->invoke("file.closeAll", Json(nullptr)));
  ASSERT_TRUE(app->discard_prompt);
  app->session.docs[2].revision += 1;  // e.g. a job or an automation edit finishing
  std::string changed = app->session.docs[2].doc->name;
  ASSERT_TRUE(discard_ui::answer_control(*app, "dontSave"));
  ASSERT_TRUE(app->discard_prompt);
  ASSERT_EQ(app->discard_prompt->queue.size(), 1u);
  EXPECT_EQ(app->session.docs[*app->session.active].doc->name, changed);
  ASSERT_TRUE(discard_ui::answer_control(*app, "cancel"));
  EXPECT_FALSE(app->discard_prompt);
  EXPECT_EQ(app->session.docs.size(), 2u);  // the held Close All never ran
}

TEST_F(Discard, SecondCommandWaitsAndQuitReplaces) {
  docs({true, true, false});
  ASSERT_TRUE(app->invoke("file.close", engine::object({{"document", Json(1)}})));
  ASSERT_TRUE(app->discard_prompt);
  EXPECT_EQ(app->discard_prompt->queue.size(), 1u);
  EXPECT_EQ(app->discard_prompt->queue[0], app->session.docs[1].doc->id);
  ASSERT_TRUE(app->invoke("file.closeAll", Json(nullptr)));
  EXPECT_EQ(app->ui.status, "Answer the unsaved-changes prompt first");
  EXPECT_EQ(app->discard_prompt->command, "file.close");
  ASSERT_TRUE(app->invoke("file.exit", Json(nullptr)));
  EXPECT_EQ(app->discard_prompt->command, "file.exit");
}

TEST_F(Discard, RevertRefusesSave) {
  docs({true, false, false});
  app->session.set_active(0);
  ASSERT_TRUE(app->invoke("file.revert", Json(nullptr)));
  auto r = discard_ui::answer_control(*app, "save");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "unknown choice `save`: dontSave or cancel");
  EXPECT_EQ(discard_ui::answer_control(*app, "maybe").error(), "unknown choice `maybe`: dontSave or cancel");
}

TEST_F(Discard, WindowCloseIsHeldForChangesAndFollowsTheLastAnswer) {
  docs({true, false, false});
  app->window_close_asked = true;
  discard_ui::guard_window_close(*app);
  EXPECT_FALSE(app->close_window);
  ASSERT_TRUE(app->discard_prompt);
  EXPECT_EQ(app->discard_prompt->command, "file.exit");
  ASSERT_TRUE(discard_ui::answer_control(*app, "dontSave"));
  EXPECT_TRUE(app->quit_confirmed);
  discard_ui::guard_window_close(*app);
  EXPECT_TRUE(app->close_window);
}

TEST_F(Discard, NoPromptForAutomation) {
  EXPECT_EQ(discard_ui::answer_control(*app, "save").error(), "no unsaved-changes prompt is open");
  EXPECT_TRUE(discard_ui::inspect(*app).is_null());
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// Save from the prompt opens the save dialog; the prompt moves on only once the dialog's save is done.
TEST_F(Discard, SaveThroughTheDialogMovesOnAfterTheSave) {
  std::optional<file_dialog::FileDialogReply> reply;
  app->services.file_dialog = [&](file_dialog::FileDialogRequest, std::optional<FrameHandle>, file_dialog::FileDialogReply r) {
    reply = std::move(r);
  };
  std::vector<std::string> written;
  app->services.export_bytes = [](const doc::Document&, const std::string&, const ExportSettings&)
      -> std::expected<std::pair<std::vector<std::uint8_t>, std::vector<std::string>>, std::string> {
    return std::make_pair(std::vector<std::uint8_t>{1, 2, 3}, std::vector<std::string>{});
  };
  app->services.write_file = [&](const std::string& path, const std::vector<std::uint8_t>&) -> Outcome {
    written.push_back(path);
    return {};
  };
  docs({true, false, false});
  ASSERT_TRUE(app->invoke("file.closeAll", Json(nullptr)));
  ASSERT_TRUE(discard_ui::answer_control(*app, "save"));
  ASSERT_TRUE(app->pending_dialog);
  EXPECT_TRUE(app->discard_prompt);
  file_dialog::poll_file_dialog(*app, std::nullopt);
  ASSERT_TRUE(reply);
  std::move(*reply).send(file_dialog::SaveTo{"/tmp/kv-discard-test/d0.kelv"});
  file_dialog::poll_file_dialog(*app, std::nullopt);
  EXPECT_EQ(written, (std::vector<std::string>{"/tmp/kv-discard-test/d0.kelv"}));
  EXPECT_FALSE(app->discard_prompt);
  EXPECT_TRUE(app->session.docs.empty());
}

}  // namespace
}  // namespace ui
