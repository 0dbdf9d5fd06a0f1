#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "doc_fixture.h"
#include "format/load.h"
#include "format/writer.h"
#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using format::store::KelvWriter;
using format::testing::read_text;
using format::testing::sample_document;
using format::testing::TempDir;
using format::testing::write_file;

std::string error_of(const auto& r) { return r.has_value() ? "ok" : r.error().text(); }

std::vector<fs::path> files(const fs::path& dir) {
  std::vector<fs::path> v;
  for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path());
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<std::uint8_t> file_bytes(const fs::path& p) {
  const std::string s = read_text(p);
  return {s.begin(), s.end()};
}

// Damages a stored tile in place and makes the writer's memory of it match again, as a disk that
// silently flipped bits would leave it.
void damage_silently(KelvWriter& w, const fs::path& root, const fs::path& tile) {
  auto raw = *format::store::decompress_bounded(file_bytes(tile), 1 << 24, std::nullopt, "t");
  raw[0] ^= 0xFF;
  const auto z = format::store::compress(raw);
  write_file(tile, std::string(z.begin(), z.end()));
  const std::string name = fs::relative(tile, root).generic_string();
  w.verified->files.at(name).signature = **format::store::path_signature(tile);
}

TEST(BundleSave, SecondSaveWritesOnlyTheManifest) {
  TempDir tmp;
  const doc::Document d = sample_document();
  KelvWriter w;
  const auto first = w.save_dir(d, tmp / "a.kelv", {});
  ASSERT_TRUE(first.has_value()) << error_of(first);
  EXPECT_EQ(first->tiles_written, first->tiles);
  EXPECT_EQ(first->blobs_written, first->blobs);
  for (const char* sub : {"tiles", "blobs", "composite"}) EXPECT_TRUE(fs::is_directory(tmp / "a.kelv" / sub));
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto before = fs::last_write_time(tmp / "a.kelv" / "manifest.json");
  const auto second = w.save_dir(d, tmp / "a.kelv", {});
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->tiles_written, 0u);
  EXPECT_EQ(second->blobs_written, 0u);
  EXPECT_EQ(second->tiles_reused, second->tiles);
  EXPECT_EQ(second->removed, 0u);
  EXPECT_NE(fs::last_write_time(tmp / "a.kelv" / "manifest.json"), before);
  auto back = format::load_path_with(tmp / "a.kelv", {});
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(*back == d);
}

TEST(BundleSave, ChangedAndSilentlyDamagedFilesAreRewritten) {
  TempDir tmp;
  const fs::path root = fs::canonical(tmp.path) / "a.kelv";
  const doc::Document d = sample_document();
  KelvWriter w;
  ASSERT_TRUE(w.save_dir(d, root, {}).has_value());
  const auto tiles = files(root / "tiles");
  ASSERT_GE(tiles.size(), 2u);

  // Changed in place: its status moved, so it is verified, found different and rewritten.
  write_file(tiles[0], "changed");
  auto s = w.save_dir(d, root, {});
  ASSERT_TRUE(s.has_value()) << error_of(s);
  EXPECT_EQ(s->tiles_written, 1u);

  // Silent damage is found only by the rolling recheck.
  w.recheck_budget = 0;
  damage_silently(w, root, tiles[1]);
  s = w.save_dir(d, root, {});
  EXPECT_EQ(s->tiles_written, 0u);
  w.recheck_budget = 16777216;
  s = w.save_dir(d, root, {});
  EXPECT_EQ(s->tiles_written, 1u);
  ASSERT_TRUE(format::load_path_with(root, {}).has_value());

  // A budget smaller than one file rechecks exactly one file per save, the longest unverified first, so
  // every damaged file is found within one round of saves.
  w.recheck_budget = 1;
  damage_silently(w, root, tiles[0]);
  damage_silently(w, root, tiles[1]);
  std::uint64_t fixed = 0;
  const std::size_t objects = w.verified->files.size();
  for (std::size_t i = 0; i < objects && fixed < 2; ++i) {
    s = w.save_dir(d, root, {});
    ASSERT_TRUE(s.has_value());
    EXPECT_LE(s->tiles_written, 1u);
    fixed += s->tiles_written;
  }
  EXPECT_EQ(fixed, 2u);
  ASSERT_TRUE(format::load_path_with(root, {}).has_value());
}

TEST(BundleSave, LinksAndStrangersInTheStore) {
  TempDir tmp;
  const fs::path root = fs::canonical(tmp.path) / "a.kelv";
  const doc::Document d = sample_document();
  KelvWriter w;
  ASSERT_TRUE(w.save_dir(d, root, {}).has_value());
  write_file(root / "tiles" / "notes.txt", "mine");
  const fs::path link = root / "tiles" / (std::string(64, 'b') + ".zst");
  fs::create_symlink("/etc/hostname", link);
  EXPECT_EQ(error_of(w.save_dir(d, root, {})),
            "I/O: refusing directory bundle save: " + link.string() + " is a symlink or not a regular file");
  fs::remove(link);
  ASSERT_TRUE(w.save_dir(d, root, {}).has_value());
  EXPECT_EQ(read_text(root / "tiles" / "notes.txt"), "mine");

  fs::create_directories(tmp / "other");
  fs::rename(root / "blobs", tmp / "other" / "blobs");
  fs::create_directory_symlink(tmp / "other" / "blobs", root / "blobs");
  EXPECT_EQ(error_of(w.save_dir(d, root, {})),
            "I/O: refusing directory bundle save: " + (root / "blobs").string() + " is a symlink or not a directory");
}

TEST(BundleSave, ThroughALinkedFolderAndPreviewRemoval) {
  TempDir tmp;
  fs::create_directories(tmp / "real");
  fs::create_directory_symlink(tmp / "real", tmp / "alias");
  const doc::Document d = sample_document();
  KelvWriter w;
  format::SaveOptions with_thumb;
  with_thumb.thumbnail = format::PreviewImage{1, 1, {1, 2, 3, 4}};
  ASSERT_TRUE(w.save_dir(d, tmp / "alias", with_thumb).has_value());
  EXPECT_TRUE(fs::exists(tmp / "real" / "thumb.png"));
  ASSERT_TRUE(w.save_dir(d, tmp / "alias", {}).has_value());
  EXPECT_FALSE(fs::exists(tmp / "real" / "thumb.png"));
  ASSERT_TRUE(w.save_dir(d, tmp / "alias", {}).has_value());  // already gone: fine
}

TEST(BundleSave, DroppedLayersLoseTheirTilesAfterTheManifest) {
  TempDir tmp;
  doc::Document d = sample_document();
  d.layers.push_back(format::testing::painted("extra", 7));
  KelvWriter w;
  const auto full = w.save_dir(d, tmp / "a.kelv", {});
  ASSERT_TRUE(full.has_value());
  const std::size_t before = files(tmp / "a.kelv" / "tiles").size();
  d.layers.pop_back();
  const auto dropped = w.save_dir(d, tmp / "a.kelv", {});
  ASSERT_TRUE(dropped.has_value());
  EXPECT_EQ(dropped->removed, before - dropped->tiles);
  EXPECT_EQ(files(tmp / "a.kelv" / "tiles").size(), dropped->tiles);
  EXPECT_TRUE(*format::load_path_with(tmp / "a.kelv", {}) == d);
}

}  // namespace
