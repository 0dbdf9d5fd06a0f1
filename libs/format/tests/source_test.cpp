#include "format/load.h"

#include <gtest/gtest.h>

#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using format::store::DirSource;
using format::testing::TempDir;
using format::testing::write_file;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string error_of(const auto& r) { return r.has_value() ? "ok" : r.error().text(); }

Bytes archive(std::initializer_list<std::pair<std::string, std::string>> entries) {
  format::zip::ZipWriter w;
  for (const auto& [n, d] : entries) EXPECT_TRUE(w.add(n, bytes(d)).has_value());
  return *std::move(w).finish();
}

TEST(Sniff, NativeArchives) {
  EXPECT_TRUE(format::is_kelv(archive({{"manifest.json", "{}"}})));
  EXPECT_TRUE(format::is_kelv(archive({{"thumb.png", "x"}, {"manifest.json", "{}"}})));
  EXPECT_FALSE(format::is_kelv(archive({{"thumb.png", "x"}})));
  EXPECT_FALSE(format::is_kelv(bytes("PK\x03")));
  EXPECT_FALSE(format::is_kelv(bytes("GIF89a and more bytes")));
  // The fast path looks only at the first local header.
  Bytes head = archive({{"manifest.json", "{}"}});
  head.resize(43);
  EXPECT_TRUE(format::is_kelv(head));
}

TEST(Sniff, Extensions) {
  for (const char* e : {"kelv", "KELV", "Kelv", "quelphoto", "QuelPhoto"}) EXPECT_TRUE(format::is_native_extension(e)) << e;
  for (const char* e : {"", "kelv ", "psd", "kel", ".kelv"}) EXPECT_FALSE(format::is_native_extension(e)) << e;
}

TEST(DirSource, ReadsRegularFilesBelowTheBundleOnly) {
  TempDir dir;
  fs::create_directories(dir / "b" / "tiles");
  fs::create_directories(dir / "b" / "blobs" / "dir.zst");
  write_file(dir / "b" / "tiles" / "t.zst", "tile bytes");
  write_file(dir / "outside", "secret");
  fs::create_symlink(dir / "outside", dir / "b" / "tiles" / "link.zst");
  fs::create_symlink(dir.path, dir / "b" / "up");
  DirSource src(dir / "b");
  EXPECT_EQ(*src.get("tiles/t.zst", 100), bytes("tile bytes"));
  EXPECT_EQ(error_of(src.get("tiles/t.zst", 9)), "limit exceeded: `tiles/t.zst` exceeds 9 bytes");
  EXPECT_EQ(error_of(src.get("tiles/t.zst", 10)), "ok");
  struct Case {
    std::string name, text;
  } cases[] = {
      {"blobs/dir.zst", "corrupt Razo Квелмо project: `blobs/dir.zst` is not a regular file"},
      {"blobs/none.zst", "corrupt Razo Квелмо project: missing `blobs/none.zst`"},
      {"tiles/link.zst", "corrupt Razo Квелмо project: `tiles/link.zst` is not a regular file"},
      {"up/outside", "corrupt Razo Квелмо project: `up/outside` is not a regular file"},
      {"../outside", "corrupt Razo Квелмо project: missing `../outside`"},
      {"tiles/../../outside", "corrupt Razo Квелмо project: missing `tiles/../../outside`"},
      {(dir / "outside").string(), "corrupt Razo Квелмо project: missing `" + (dir / "outside").string() + "`"},
      {"", "corrupt Razo Квелмо project: missing ``"},
      {"tiles//t.zst", "corrupt Razo Квелмо project: missing `tiles//t.zst`"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(src.get(c.name, 100)), c.text) << c.name;
}

TEST(ZipSource, MissingAndCapped) {
  const Bytes a = archive({{"manifest.json", "{\"format_version\": 1}"}});
  format::store::ZipSource src(*format::zip::ZipReader::open(a));
  EXPECT_EQ(error_of(src.get("blobs/x.zst", 10)), "corrupt Razo Квелмо project: missing `blobs/x.zst`");
  EXPECT_EQ(error_of(src.get("manifest.json", 3)), "limit exceeded: zip entry `manifest.json` is 21 bytes (max 3)");
  EXPECT_EQ(error_of(src.get("manifest.json", 21)), "ok");
}

}  // namespace
