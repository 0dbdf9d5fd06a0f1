#include "ui/file_open.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>

#include "ui/app.h"
#include "ui/view_sync.h"

namespace ui {
namespace {

TEST(NaturalCmp, Orders) {
  std::vector<std::string> names{"img10.png", "img2.png", "IMG1.png"};
  std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return file_open::natural_cmp(a, b) < 0; });
  EXPECT_EQ(names, (std::vector<std::string>{"IMG1.png", "img2.png", "img10.png"}));
  struct Case {
    const char* a;
    const char* b;
    int want;
  };
  const Case cases[] = {{"a007", "a7", -1}, {"a7", "a007", 1}, {"file", "file1", -1}, {"x", "x", 0}, {"B", "a", 1}};
  for (const auto& c : cases) EXPECT_EQ(file_open::natural_cmp(c.a, c.b), c.want) << c.a << " " << c.b;
}

TEST(DisplayName, LastNormalComponentOrWholePath) {
  struct Case {
    const char* path;
    const char* want;
  };
  const Case cases[] = {{"/a/b/c.png", "c.png"}, {"c.png", "c.png"}, {"/a/..", "/a/.."}, {"/", "/"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(file_open::display_name(c.path), c.want) << c.path;
  EXPECT_EQ(file_open::extension("/x/Report.PSDT"), "psdt");
  EXPECT_EQ(file_open::extension("/x/.hidden"), std::nullopt);
  EXPECT_EQ(file_open::extension("/x/.."), std::nullopt);
  EXPECT_EQ(file_open::dropped_name(input::DroppedFile{std::string("/a/b.png"), "", std::nullopt}), "b.png");
  EXPECT_EQ(file_open::dropped_name(input::DroppedFile{}), "dropped");
}

TEST(OpenName, TemplatesGetTheFirstFreeUntitledName) {
  ImGuiContext* ctx = ImGui::CreateContext();
  KelvanorApp app(Services{});
  EXPECT_EQ(app.open_name("report.PSDT"), "Untitled-1");
  ASSERT_TRUE(app.run("file.new", engine::object({{"width", Json(4)}, {"height", Json(4)}, {"name", Json("Untitled-1")}})));
  EXPECT_EQ(app.open_name("report.psdt"), "Untitled-2");
  EXPECT_EQ(app.open_name("photo.png"), "photo.png");
  ImGui::DestroyContext(ctx);
}

TEST(RecentFiles, FrontMostRecentWithoutDuplicates) {
  ImGuiContext* ctx = ImGui::CreateContext();
  KelvanorApp app(Services{});
  app.push_recent("/a");
  app.push_recent("/b");
  app.push_recent("/a");
  EXPECT_EQ(app.ui.recent_files, (std::vector<std::string>{"/a", "/b"}));
  auto stored = app.pref("fileHandling.recentFiles");
  ASSERT_TRUE(stored);
  EXPECT_EQ(base::json::to_string(*stored), R"(["/a","/b"])");
  EXPECT_TRUE(app.invoke("file.removeRecent", engine::object({{"path", Json("/a")}})));
  EXPECT_EQ(app.invoke("file.removeRecent", Json(nullptr)).error(), "file.removeRecent needs a \"path\"");
  EXPECT_EQ(app.invoke("file.openRecent.7", Json(nullptr)).error(), "no such recent file");
  EXPECT_TRUE(app.invoke("file.clearRecent", Json(nullptr)));
  EXPECT_TRUE(app.ui.recent_files.empty());
  // The count caps the list at 100; 0 keeps it empty; a lower count shortens only the copy.
  app.set_pref("fileHandling.recentFileCount", Json(250u));
  for (int i = 0; i < 120; ++i) app.push_recent("/f" + std::to_string(i));
  EXPECT_EQ(app.ui.recent_files.size(), 100u);
  EXPECT_EQ(app.ui.recent_files.front(), "/f119");
  app.set_pref("fileHandling.recentFileCount", Json(3u));
  app.sync_recent();
  EXPECT_EQ(app.ui.recent_files.size(), 3u);
  EXPECT_EQ(app.pref("fileHandling.recentFiles")->as_array().size(), 100u);
  app.set_pref("fileHandling.recentFileCount", Json(0u));
  app.push_recent("/g");
  EXPECT_TRUE(app.ui.recent_files.empty());
  ImGui::DestroyContext(ctx);
}

TEST(FileDialog, RequestsAnswersAndContinuations) {
  ImGuiContext* ctx = ImGui::CreateContext();
  std::optional<file_dialog::FileDialogReply> reply;
  std::optional<file_dialog::FileDialogRequest> asked;
  Services s;
  s.file_dialog = [&](file_dialog::FileDialogRequest r, std::optional<FrameHandle>, file_dialog::FileDialogReply rep) {
    asked = std::move(r);
    reply = std::move(rep);
  };
  KelvanorApp app(std::move(s));
  std::optional<std::string> chosen;
  auto r = file_dialog::ask_folder(app, [&](KelvanorApp&, std::string folder) -> Result {
    chosen = folder;
    return Json(nullptr);
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(base::json::to_string(*r), R"({"fileDialog":"folder"})");
  auto second = file_dialog::pick_save(app, "x.kelv", [](KelvanorApp&, std::string) -> Result { return Json(nullptr); });
  EXPECT_EQ(second.error(), "a file dialog is already open");
  file_dialog::poll_file_dialog(app, std::nullopt);  // hands the request over
  ASSERT_TRUE(asked && reply);
  EXPECT_TRUE(std::holds_alternative<file_dialog::FolderRequest>(*asked));
  file_dialog::poll_file_dialog(app, std::nullopt);  // nothing yet
  EXPECT_FALSE(chosen);
  auto before = app.gui.requests();
  std::move(*reply).send(file_dialog::ChosenFolder{"/tmp"});
  EXPECT_EQ(app.gui.requests(), before + 1);
  file_dialog::poll_file_dialog(app, std::nullopt);
  EXPECT_EQ(chosen, "/tmp");
  EXPECT_FALSE(app.pending_dialog);

  // A service that ends without answering closes the dialog with no answer: the continuation still runs.
  bool ran = false;
  auto then = [&](KelvanorApp&, std::optional<file_dialog::FileDialogAnswer> a) -> Result {
    ran = !a.has_value();
    return Json(nullptr);
  };
  ASSERT_TRUE(file_dialog::ask_file(app, file_dialog::OpenRequest{}, then));
  file_dialog::poll_file_dialog(app, std::nullopt);
  reply.reset();  // the sender goes away unanswered
  file_dialog::poll_file_dialog(app, std::nullopt);
  EXPECT_TRUE(ran);
  ImGui::DestroyContext(ctx);
}

TEST(FileDialog, WithoutAServiceAnswersCancelled) {
  ImGuiContext* ctx = ImGui::CreateContext();
  KelvanorApp app(Services{});
  EXPECT_EQ(file_dialog::open_dialog_file(app).error(), "cancelled");
  ImGui::DestroyContext(ctx);
}

TEST(Thumbnails, FingerprintSeesBothSidesAndCachesHits) {
  auto fmt = color::PixelFormat{color::ColorMode::Rgb, color::SampleType::U8, true};
  raster::Surface s(fmt);
  EXPECT_NE(thumb_fingerprint(&s, 100, 50), thumb_fingerprint(&s, 100, 60));
  EXPECT_NE(thumb_fingerprint(nullptr, 100, 50), thumb_fingerprint(nullptr, 101, 50));
  ViewSync v;
  auto d = doc::Document::new_("t", 10, 0, color::ColorMode::Rgb, color::SampleType::U8);
  auto layer = doc::Layer::raster("L", fmt);
  TextureId a = v.layer_thumb(d, layer);
  TextureId b = v.layer_thumb(d, layer);
  EXPECT_EQ(a, b);
  auto* mem = static_cast<MemoryTextures*>(v.textures.get());
  EXPECT_EQ(mem->entries.at(a).uploads, 1u);
  EXPECT_EQ(mem->entries.at(a).name, "thumb-" + std::to_string(layer.id.value) + "-0");
  // A height change alone regenerates in place.
  d.height = 20;
  EXPECT_EQ(v.layer_thumb(d, layer), a);
  EXPECT_EQ(mem->entries.at(a).uploads, 2u);
  // An empty surface gives a transparent thumbnail.
  const auto& px = mem->entries.at(a).rgba;
  EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(Thumbnails, BoundsCacheEmptiesPast256) {
  ViewSync v;
  raster::Surface s(color::PixelFormat{color::ColorMode::Grayscale, color::SampleType::U8, false});
  for (std::uint64_t k = 0; k < 257; ++k) v.cached_bounds(k, s);
  EXPECT_EQ(v.bounds.size(), 257u);
  v.cached_bounds(1000, s);
  EXPECT_EQ(v.bounds.size(), 1u);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

TEST(ShortcutOffer, OfferedOnlyForASetThatDiffers) {
  ImGuiContext* ctx = ImGui::CreateContext();
  const std::string differs =
      "<quennel-keyboard-shortcuts filename='/home/u/Mine.kys'><command name='Undo'><shortcut>F7</shortcut></command>"
      "</quennel-keyboard-shortcuts>";
  {
    KelvanorApp app(Services{});
    EXPECT_FALSE(app.ui.kys_offer);
  }
  {
    Services s;
    s.find_shortcut_set = [&]() -> std::optional<std::pair<std::string, std::string>> {
      return std::make_pair(std::string("/home/u/Keyboard Shortcuts.psp"), differs);
    };
    KelvanorApp app(std::move(s));
    ASSERT_TRUE(app.ui.kys_offer);
    EXPECT_EQ(app.ui.kys_offer->name, "Mine.kys");
    EXPECT_EQ(app.ui.kys_offer->differing, 1u);
    kys_import::answer_offer(app, false);
    EXPECT_FALSE(app.ui.kys_offer);
    auto settled = app.pref("dialogs.quennelShortcuts");
    ASSERT_TRUE(settled);
    EXPECT_EQ(base::json::to_string(*settled), R"({"imported":false,"source":"/home/u/Keyboard Shortcuts.psp"})");
  }
  {
    Services s;
    s.find_shortcut_set = []() -> std::optional<std::pair<std::string, std::string>> {
      return std::make_pair(std::string("/x.psp"), std::string("<other/>"));
    };
    KelvanorApp app(std::move(s));
    EXPECT_FALSE(app.ui.kys_offer);
    EXPECT_TRUE(app.ui.status_error);
    EXPECT_TRUE(app.pref("dialogs.quennelShortcuts"));
  }
  ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace ui

#include "ui/clipboard.h"

namespace ui {
namespace {

TEST(Clipboard, DigestSeesEveryByte) {
  std::vector<std::uint8_t> a(4 * 100 * 100, 7), b = a;
  b[998] ^= 1;  // not on a multiple of 997
  EXPECT_NE(clipboard::digest(100, 100, a), clipboard::digest(100, 100, b));
  EXPECT_EQ(clipboard::digest(100, 100, a), clipboard::digest(100, 100, a));
  EXPECT_NE(clipboard::digest(100, 100, a), clipboard::digest(50, 200, a));
}

TEST(Clipboard, ExportBufferIsCappedAndImagesChecked) {
  EXPECT_FALSE(clipboard::export_buffer(16385, 16384));
  auto small = clipboard::export_buffer(3, 2);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->size(), 24u);
  EXPECT_TRUE(clipboard::valid_image(3, 2, 24));
  EXPECT_FALSE(clipboard::valid_image(3, 2, 23));
  EXPECT_FALSE(clipboard::valid_image(0, 2, 0));
}

TEST(NewDocumentFields, RememberedValuesPassTheirChecks) {
  ImGuiContext* ctx = ImGui::CreateContext();
  KelvanorApp app(Services{});
  app.set_pref("dialogs", engine::object({{"file.new", engine::object({{"width", Json(300001)},
                                                                        {"height", Json(600)},
                                                                        {"depth", Json(24)},
                                                                        {"resolution", Json(300.0)},
                                                                        {"mode", Json("")}})}}));
  auto f = Json(app.new_document_fields());
  EXPECT_EQ(base::json::to_string(f),
            R"({"background":"white","depth":8,"height":600,"mode":"rgb","name":"Untitled-1","resolution":300.0,"width":1920})");
  ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace ui
