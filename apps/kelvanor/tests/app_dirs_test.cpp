#include "app_dirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_util.h"

namespace kelvanor::app_dirs {
namespace {

namespace fs = std::filesystem;

TEST(DataDir, OverrideWinsAndIsUsedAsWritten) {
  Inputs in;
  in.override_dir = "/some/where ";
  in.home = "/home/u";
  DataDir d = compute(in);
  EXPECT_EQ(d.mode, Mode::Override);
  EXPECT_EQ(d.path, fs::path("/some/where "));
  in.override_dir = "";
  EXPECT_EQ(compute(in).mode, Mode::Platform);
}

TEST(DataDir, PlatformFolderUnderXdgConfigHome) {
  Inputs in;
  in.home = "/home/u";
  EXPECT_EQ(compute(in).path, fs::path("/home/u/.config/QuelmoPhoto"));
  in.xdg_config_home = "/cfg";
  EXPECT_EQ(compute(in).path, fs::path("/cfg/QuelmoPhoto"));
  in.xdg_config_home = "relative";  // not absolute: ignored, as XDG base directories must be absolute
  EXPECT_EQ(compute(in).path, fs::path("/home/u/.config/QuelmoPhoto"));
  EXPECT_EQ(compute(Inputs{}).path, std::nullopt);
}

TEST(DataDir, PortableMarkerUsesFolderBesideExecutable) {
  testing::TempDir dir;
  Inputs in;
  in.exe_dir = dir.path();
  in.pid = 4242;
  in.home = "/home/u";
  fs::create_directory(dir / "portable.txt");  // a folder is no marker
  EXPECT_EQ(compute(in).mode, Mode::Platform);
  fs::remove(dir / "portable.txt");
  testing::write_file(dir / "QuelmoPhoto.portable", "");
  DataDir d = compute(in);
  EXPECT_EQ(d.mode, Mode::Portable);
  EXPECT_EQ(d.path, dir / "QuelmoPhotoData");
  EXPECT_FALSE(fs::exists(dir / "QuelmoPhotoData" / ".write-test-4242"));
}

TEST(DataDir, UnwritablePortableFolderWarnsAndFallsBack) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  testing::TempDir dir;
  testing::write_file(dir / "portable.txt", "");
  testing::write_file(dir / "QuelmoPhoto.portable", "");
  ::chmod(dir.path().c_str(), 0555);
  Inputs in;
  in.exe_dir = dir.path();
  DataDir d = compute(in);
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(d.mode, Mode::Platform);
  EXPECT_EQ(d.path, std::nullopt);
  ASSERT_TRUE(d.warning);
  EXPECT_NE(d.warning->find("portable mode (" + (dir / "portable.txt").string() + " found) but"), std::string::npos);
  EXPECT_TRUE(d.warning->ends_with("settings are kept in nowhere (no user folder found) instead")) << *d.warning;
}

TEST(DataDir, PortableFolderThatCannotBeMadeWarns) {
  // A file where the portable folder should be makes the folder impossible, for root as well.
  testing::TempDir dir;
  testing::write_file(dir / "portable.txt", "");
  testing::write_file(dir / "QuelmoPhotoData", "not a folder");
  Inputs in;
  in.exe_dir = dir.path();
  in.home = "/home/u";
  DataDir d = compute(in);
  EXPECT_EQ(d.mode, Mode::Platform);
  EXPECT_EQ(d.path, fs::path("/home/u/.config/QuelmoPhoto"));
  ASSERT_TRUE(d.warning);
  EXPECT_TRUE(d.warning->ends_with("settings are kept in /home/u/.config/QuelmoPhoto instead")) << *d.warning;
}

TEST(DataDir, ModeNames) {
  EXPECT_EQ(name(Mode::Override), "Override");
  EXPECT_EQ(name(Mode::Portable), "Portable");
  EXPECT_EQ(name(Mode::Platform), "Platform");
}

}  // namespace
}  // namespace kelvanor::app_dirs
