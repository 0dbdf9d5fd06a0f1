#include "quennel_settings.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace kelvanor::quennel_settings {
namespace {

namespace fs = std::filesystem;

const std::string kGenuine = "<?xml version=\"1.0\"?><quennel-keyboard-shortcuts/>";

fs::path make_set(const fs::path& prefs, const std::string& folder, const std::string& text) {
  fs::create_directories(prefs / folder);
  fs::path f = prefs / folder / "Keyboard Shortcuts.psp";
  testing::write_file(f, text);
  return f;
}

TEST(QuennelSettings, NewestVersionFirst) {
  testing::TempDir home;
  fs::path prefs = home / "Library/Preferences";
  make_set(prefs, "Ridaz Quennel 2024 Settings", kGenuine);
  fs::path newer = make_set(prefs, "Ridaz Quennel 2025 Settings", kGenuine);
  auto r = find_shortcut_set(home.path().string());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, newer.string());
  EXPECT_EQ(r->second, kGenuine);
}

TEST(QuennelSettings, OrderByTimeThenListing) {
  testing::TempDir home;
  fs::path prefs = home / "Library/Preferences";
  fs::path a = make_set(prefs, "Ridaz Quennel 7 A Settings", kGenuine);
  fs::path b = make_set(prefs, "Ridaz Quennel 7 B Settings", kGenuine);
  fs::last_write_time(a, fs::file_time_type::clock::now() - std::chrono::hours(5));
  auto dirs = settings_dirs(prefs);
  ASSERT_EQ(dirs.size(), 2u);
  EXPECT_EQ(dirs[0], b.parent_path());
  // A digit run too large for 64 bits counts as 0.
  fs::create_directories(prefs / "Ridaz Quennel 99999999999999999999999 Settings");
  EXPECT_EQ(settings_dirs(prefs).back(), prefs / "Ridaz Quennel 99999999999999999999999 Settings");
  testing::write_file(prefs / "Ridaz Quennel 9 Settings", "a file, not a folder");
  EXPECT_EQ(settings_dirs(prefs).size(), 3u);
}

TEST(QuennelSettings, SkipsForeignAndOversizedFiles) {
  testing::TempDir home;
  fs::path prefs = home / "Library/Preferences";
  make_set(prefs, "Ridaz Quennel 2026 Settings", "<other/>");
  make_set(prefs, "Ridaz Quennel 2025 Settings", "\xff" + kGenuine);
  std::string big = kGenuine + std::string(kMaxShortcutFileBytes - kGenuine.size() + 1, ' ');
  make_set(prefs, "Ridaz Quennel 2024 Settings", big);
  EXPECT_FALSE(find_shortcut_set(home.path().string()));
  big.pop_back();
  fs::path exact = make_set(prefs, "Ridaz Quennel 2023 Settings", big);
  auto r = find_shortcut_set(home.path().string());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, exact.string());
  EXPECT_FALSE(find_shortcut_set(std::nullopt));
  EXPECT_FALSE(find_shortcut_set(std::string()));
}

}  // namespace
}  // namespace kelvanor::quennel_settings
