#include "creator.h"

#include <gtest/gtest.h>

#include "services.h"
#include "test_util.h"

namespace kelvanor {
namespace {

TEST(Creator, ImporterOpensNativeDocumentsWithFreshIdsAndRefusesOthers) {
  doc::Document d = doc::Document::new_("a", 4, 3, color::ColorMode::Rgb, color::SampleType::U8);
  auto ctl = ui::jobs_ui::SaveCtl{engine::jobs::JobCtx(), std::make_shared<ui::jobs_ui::SaveState>()};
  testing::TempDir dir;
  std::string path = (dir / "a.quelphoto").string();
  ASSERT_TRUE(services::save_file(d, path, {}, ctl));
  std::string text = testing::read_file(path);
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  auto opened = import_bytes("a.quelphoto", bytes, 0);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->document.width, 4u);
  auto again = import_bytes("a.quelphoto", bytes, 0);
  ASSERT_TRUE(again);
  EXPECT_NE(again->document.id, opened->document.id);  // one file opened twice is two documents
  auto png = import_bytes("b.png", {0x89, 'P', 'N', 'G'}, 0);
  EXPECT_FALSE(png);
}

TEST(Creator, ServicesWithoutDataFolder) {
  ui::Services s;
  fill_services(s, std::nullopt);
  ASSERT_TRUE(s.read_prefs && s.write_prefs && s.save_document && s.write_file && s.file_dialog && s.autosave);
  EXPECT_FALSE(s.read_prefs());
  EXPECT_EQ(s.write_prefs("{}").error(), "no config directory");
  EXPECT_EQ(s.autosave(std::make_shared<const doc::Document>(), 1, std::nullopt).error(), "no config directory");
  EXPECT_FALSE(s.native_menu);  // no global menu bar on these desktops
  EXPECT_FALSE(s.automation_read);
}

}  // namespace
}  // namespace kelvanor
