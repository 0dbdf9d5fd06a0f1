#include "clipboard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "services.h"
#include "test_util.h"

namespace kelvanor::clipboard {
namespace {

TEST(Clipboard, UriListPaths) {
  EXPECT_EQ(paths_of_uri_list("# comment\r\nfile:///a%20b.png\r\nhttps://x/y\nfile:///c\n"),
            (std::vector<std::string>{"/a b.png", "/c"}));
  EXPECT_TRUE(paths_of_uri_list("").empty());
}

TEST(Clipboard, FilesAreReadOnlyWhenRegularAndPng) {
  testing::TempDir dir;
  auto png = services::encode_png(1, 1, {1, 2, 3, 4});
  ASSERT_TRUE(png);
  testing::write_file(dir / "a.png", std::string(png->begin(), png->end()));
  testing::write_file(dir / "fake.png", "GIF89a not a png at all");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.png");
  auto img = image_from_files({(dir / "fifo").string(), (dir / "folder.png").string(), (dir / "fake.png").string(),
                               (dir / "missing.png").string(), (dir / "a.png").string()});
  ASSERT_TRUE(img);
  EXPECT_EQ(img->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_FALSE(image_from_files({(dir / "fifo").string()}));
}

TEST(Clipboard, DecodeRefusesDamagedAndHugeImages) {
  auto png = services::encode_png(2, 2, std::vector<std::uint8_t>(16, 7));
  ASSERT_TRUE(png);
  std::vector<std::uint8_t> cut(png->begin(), png->begin() + static_cast<std::ptrdiff_t>(png->size() / 2));
  EXPECT_FALSE(decode_png(cut));
  // A header claiming 100000 x 100000 pixels is refused before pixel memory is taken.
  std::vector<std::uint8_t> huge = *png;
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    huge[at] = static_cast<std::uint8_t>(v >> 24), huge[at + 1] = static_cast<std::uint8_t>(v >> 16);
    huge[at + 2] = static_cast<std::uint8_t>(v >> 8), huge[at + 3] = static_cast<std::uint8_t>(v);
  };
  put32(16, 100000);
  put32(20, 100000);
  EXPECT_FALSE(decode_png(huge));
}

}  // namespace
}  // namespace kelvanor::clipboard
