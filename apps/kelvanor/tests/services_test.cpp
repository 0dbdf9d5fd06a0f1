#include "services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "doc/document.h"
#include "test_util.h"

namespace kelvanor::services {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names(const std::vector<Filter>& fs) {
  std::vector<std::string> out;
  for (const auto& f : fs) out.push_back(f.name);
  return out;
}

TEST(SaveFilters, SuggestedExtensionLeadsTheList) {
  EXPECT_EQ(save_filters(suggested_extension("/a/b.ACO")), (std::vector<Filter>{{"Color Swatches", {"aco"}}}));
  EXPECT_EQ(save_filters("ase"), (std::vector<Filter>{{"Swatch Exchange", {"ase"}}}));
  auto psb = save_filters(suggested_extension("x.psb"));
  ASSERT_EQ(psb.size(), 14u);
  EXPECT_EQ(psb[0], (Filter{"PSD Document", {"psb", "psd"}}));
  EXPECT_EQ(psb[1].name, "Razo Квелмо");
  EXPECT_EQ(psb[2].name, "OpenRaster");
  auto tiff = save_filters("tiff");
  ASSERT_EQ(tiff.size(), 15u);
  EXPECT_EQ(tiff[0], (Filter{"TIFF", {"tiff"}}));
  EXPECT_EQ(tiff[7], (Filter{"TIFF", {"tif"}}));
  auto kelv = save_filters(suggested_extension("x.KELV"));
  ASSERT_EQ(kelv.size(), 15u);
  EXPECT_EQ(kelv[0], (Filter{"Razo Квелмо", {"kelv"}}));
  EXPECT_EQ(kelv[1], (Filter{"Razo Квелмо", {"quelphoto"}}));
  EXPECT_EQ(names(save_filters(suggested_extension("noext"))), names(save_filters("")));
  EXPECT_EQ(suggested_extension(".hidden"), "");
  EXPECT_EQ(suggested_extension("/a/.."), "");
  EXPECT_EQ(suggested_extension("a.tar.GZ"), "gz");
}

TEST(OpenFilters, StandardOrTheRequestsOwn) {
  auto std_filters = open_filters(std::nullopt);
  ASSERT_EQ(std_filters.size(), 6u);
  EXPECT_EQ(std_filters[0].extensions.size(), 58u);
  EXPECT_EQ(names(std_filters),
            (std::vector<std::string>{"All Formats", "Razo Квелмо", "OpenRaster", "Krita", "SVG", "Paint.NET"}));
  EXPECT_EQ(open_filters(std::vector<std::string>{"shc"}), (std::vector<Filter>{{"Supported Files", {"shc"}}}));
}

TEST(UrlOpener, OnlySafeSchemesAndNoOptions) {
  for (const char* ok : {"https://example.org/x", "http://a", "mailto:a@b.c", "file:///tmp/a b", "HTTPS://A"})
    EXPECT_TRUE(check_url(ok)) << ok;
  for (const char* bad : {"-e", "--help", "javascript:alert(1)", "/etc/passwd", "ftp://x", "", "smb://h/s"})
    EXPECT_FALSE(check_url(bad)) << bad;
}

TEST(PrefsFile, WithAndWithoutDataFolder) {
  testing::TempDir dir;
  EXPECT_EQ(prefs_file_in(std::nullopt), std::nullopt);
  EXPECT_EQ(read_prefs(std::nullopt), std::nullopt);
  EXPECT_EQ(write_prefs(std::nullopt, "{}").error(), "no config directory");
  EXPECT_EQ(read_prefs(dir.path()), std::nullopt);
  ASSERT_TRUE(write_prefs(dir.path(), R"({"a":1})"));
  EXPECT_EQ(read_prefs(dir.path()), R"({"a":1})");
  testing::write_file(dir / "preferences.json", "\xff\xfe");
  EXPECT_EQ(read_prefs(dir.path()), std::nullopt);
}

TEST(AppendText, CreatesAndAppends) {
  testing::TempDir dir;
  std::string p = (dir / "log.csv").string();
  ASSERT_TRUE(append_text(p, "a\n"));
  ASSERT_TRUE(append_text(p, "b\n"));
  EXPECT_EQ(testing::read_file(p), "a\nb\n");
  EXPECT_FALSE(append_text((dir / "missing" / "x").string(), "a"));
}

TEST(WriteAtomic, FailureLeavesTheOldFile) {
  testing::TempDir dir;
  std::string p = (dir / "f.bin").string();
  ASSERT_TRUE(write_atomic(p, {1, 2, 3}));
  EXPECT_EQ(testing::read_file(p), std::string("\x01\x02\x03", 3));
  fs::create_directory(dir / "folder");
  EXPECT_FALSE(write_atomic((dir / "folder").string(), {1}));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  fs::create_directory(dir / "ro");
  testing::write_file(dir / "ro" / "f", "old");
  if (::geteuid() != 0) {
    ::chmod((dir / "ro").c_str(), 0555);
    EXPECT_FALSE(write_atomic((dir / "ro" / "f").string(), {1}));
    ::chmod((dir / "ro").c_str(), 0755);
    EXPECT_EQ(testing::read_file(dir / "ro" / "f"), "old");
  }
}

TEST(EncodePng, ChecksTheBufferAndEncodes) {
  auto png = encode_png(2, 1, {255, 0, 0, 255, 0, 255, 0, 255});
  ASSERT_TRUE(png);
  ASSERT_GE(png->size(), 8u);
  EXPECT_EQ((*png)[1], 'P');
  EXPECT_FALSE(encode_png(2, 2, {1, 2, 3}));
}

ui::jobs_ui::SaveCtl new_ctl() { return ui::jobs_ui::SaveCtl{engine::jobs::JobCtx(), std::make_shared<ui::jobs_ui::SaveState>()}; }

TEST(SaveFile, WritesNativeDocumentsAndHonoursCancel) {
  testing::TempDir dir;
  doc::Document d;
  std::string target = (dir / "a.quelphoto").string();

  auto ctl = new_ctl();
  ctl.state->request_cancel();
  EXPECT_EQ(save_file(d, target, {}, ctl).error(), "cancelled");
  EXPECT_FALSE(fs::exists(target));

  auto ok = new_ctl();
  auto r = save_file(d, target, {}, ok);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(ok.ctx.fraction(), 1.0f);
  EXPECT_FALSE(ok.state->request_cancel());  // writing had begun: a late cancel changes nothing

  auto png = new_ctl();
  auto refused = save_file(d, (dir / "a.png").string(), {}, png);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("not available"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "a.png"));
}

}  // namespace
}  // namespace kelvanor::services
