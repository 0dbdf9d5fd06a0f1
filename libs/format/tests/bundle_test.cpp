#include "format/bundle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using format::testing::names_in;
using format::testing::read_text;
using format::testing::TempDir;
using format::testing::write_file;

std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
std::string error_of(const auto& r) { return r.has_value() ? "ok" : r.error().text(); }

const std::string HASH = std::string(64, 'a') + ".zst";

struct Bundle {
  TempDir tmp;
  fs::path root;
  Bundle() {
    root = fs::canonical(tmp.path) / "b.kelv";
    for (const char* s : {"tiles", "blobs", "composite"}) fs::create_directories(root / s);
  }
};

std::string refusal_file(const fs::path& p) {
  return "I/O: refusing directory bundle save: " + p.string() + " is a symlink or not a regular file";
}
std::string refusal_dir(const fs::path& p) {
  return "I/O: refusing directory bundle save: " + p.string() + " is a symlink or not a directory";
}

TEST(Bundle, StoreFileNames) {
  EXPECT_TRUE(format::store::is_store_file_name(HASH));
  EXPECT_FALSE(format::store::is_store_file_name(std::string(64, 'A') + ".zst"));
  EXPECT_FALSE(format::store::is_store_file_name(std::string(63, 'a') + ".zst"));
  EXPECT_FALSE(format::store::is_store_file_name(std::string(64, 'a') + ".zsx"));
  EXPECT_FALSE(format::store::is_store_file_name("notes.txt"));
}

TEST(Bundle, ValidationAcceptsOnlyFilesInTheFourPlaces) {
  Bundle b;
  fs::create_directories(b.root / "other");
  fs::create_directories(b.tmp / "elsewhere");
  write_file(b.tmp / "elsewhere" / "x", "x");
  fs::create_symlink(b.tmp / "elsewhere" / "x", b.root / "tiles" / HASH);
  fs::create_directories(b.root / "manifest.json.d");
  struct Case {
    fs::path target;
    std::string result;
  } cases[] = {
      {b.root / "manifest.json", "ok"},
      {b.root / "tiles" / "new.zst", "ok"},
      {b.root / "composite" / "preview.png", "ok"},
      {b.root / "other" / "x", refusal_file(b.root / "other" / "x")},
      {b.root / "tiles" / HASH, refusal_file(b.root / "tiles" / HASH)},
      {b.root / "manifest.json.d", refusal_file(b.root / "manifest.json.d")},
      {b.root / "tiles" / "..", refusal_file(b.root / "tiles" / "..")},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(format::store::validate_bundle_file(b.root, c.target)), c.result) << c.target;

  // "blobs" replaced by a link to another folder.
  fs::remove(b.root / "blobs");
  fs::create_directory_symlink(b.tmp / "elsewhere", b.root / "blobs");
  EXPECT_EQ(error_of(format::store::validate_bundle_file(b.root, b.root / "blobs" / HASH)), refusal_dir(b.root / "blobs"));
  // A root reached through a link is refused as a folder; one below a linked folder as not canonical.
  fs::create_directory_symlink(b.root, b.tmp / "alias");
  EXPECT_EQ(error_of(format::store::validate_bundle_file(b.tmp / "alias", b.tmp / "alias" / "manifest.json")),
            refusal_dir(b.tmp / "alias"));
  fs::create_directory_symlink(b.tmp.path, b.tmp / "up");
  const fs::path indirect = b.tmp / "up" / "b.kelv";
  EXPECT_EQ(error_of(format::store::validate_bundle_file(indirect, indirect / "manifest.json")), refusal_file(indirect));
}

TEST(Bundle, WriteReplacesAtomicallyAndKeepsTheMode) {
  Bundle b;
  const fs::path m = b.root / "manifest.json";
  ASSERT_TRUE(format::store::write_bundle_file(b.root, m, bytes("one")).has_value());
  EXPECT_EQ(read_text(m), "one");
  ::chmod(m.c_str(), 0640);
  ASSERT_TRUE(format::store::write_bundle_file(b.root, m, bytes("two")).has_value());
  EXPECT_EQ(read_text(m), "two");
  struct stat st {};
  ::stat(m.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(names_in(b.root), (std::vector<std::string>{"blobs", "composite", "manifest.json", "tiles"}));

  // Through a link: refused, the link's target untouched, no temporary file left.
  write_file(b.tmp / "victim", "keep");
  fs::create_symlink(b.tmp / "victim", b.root / "thumb.png");
  EXPECT_EQ(error_of(format::store::write_bundle_file(b.root, b.root / "thumb.png", bytes("evil"))),
            refusal_file(b.root / "thumb.png"));
  EXPECT_EQ(read_text(b.tmp / "victim"), "keep");
  EXPECT_EQ(names_in(b.root), (std::vector<std::string>{"blobs", "composite", "manifest.json", "thumb.png", "tiles"}));
}

TEST(Bundle, SignaturesSeeChanges) {
  Bundle b;
  const fs::path t = b.root / "tiles" / HASH;
  EXPECT_EQ(*format::store::path_signature(t), std::nullopt);
  EXPECT_EQ(error_of(format::store::path_signature(b.root / "tiles")), refusal_file(b.root / "tiles"));
  write_file(t, "abc");
  const auto s1 = *format::store::path_signature(t);
  ASSERT_TRUE(s1.has_value());
  EXPECT_EQ(s1->size, 3u);
  EXPECT_EQ(*format::store::path_signature(t), s1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  write_file(t, "abd");
  EXPECT_NE(*format::store::path_signature(t), s1);
}

TEST(Bundle, RemovalThroughHandlesOfKnownNamesOnly) {
  Bundle b;
  write_file(b.root / "thumb.png", "p");
  write_file(b.root / "composite" / "preview.png", "p");
  write_file(b.root / "tiles" / HASH, "t");
  write_file(b.root / "blobs" / HASH, "t");
  write_file(b.root / "tiles" / "notes.txt", "n");
  auto gc = format::store::BundleGc::open(b.root);
  ASSERT_TRUE(gc.has_value());
  for (const fs::path& p : {b.root / "thumb.png", b.root / "composite" / "preview.png", b.root / "tiles" / HASH,
                            b.root / "blobs" / HASH}) {
    EXPECT_TRUE(format::store::remove_bundle_file(b.root, p, *gc).has_value()) << p;
    EXPECT_FALSE(fs::exists(p)) << p;
  }
  EXPECT_EQ(error_of(format::store::remove_bundle_file(b.root, b.root / "tiles" / "notes.txt", *gc)),
            "unsupported Razo Квелмо project feature: invalid bundle cleanup target: tiles/notes.txt");
  EXPECT_EQ(error_of(format::store::remove_bundle_file(b.root, b.root / "manifest.json", *gc)),
            "unsupported Razo Квелмо project feature: invalid bundle cleanup target: manifest.json");
  const auto gone = format::store::remove_bundle_file(b.root, b.root / "thumb.png", *gc);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().io, std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_TRUE(fs::exists(b.root / "tiles" / "notes.txt"));

  fs::remove_all(b.root / "composite");
  EXPECT_FALSE(format::store::BundleGc::open(b.root).has_value());
}

}  // namespace
