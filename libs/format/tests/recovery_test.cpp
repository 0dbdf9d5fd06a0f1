#include "format/recovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "doc_fixture.h"
#include "format/load.h"
#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using format::autosave::RecoveryInfo;
using format::testing::TempDir;
using format::testing::write_file;

constexpr auto DAY = std::chrono::nanoseconds(86400s);

void make_old(const fs::path& p, std::chrono::seconds ago = 2 * 86400s) {
  const auto t = std::chrono::system_clock::now() - ago;
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  timespec ts[2] = {{s, 0}, {s, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// The smallest manifest that reads.
std::string manifest(const std::string& doc_name) {
  return R"({"format_version": 1, "generator": "g", "document": {"id": 7, "name": ")" + doc_name +
         R"(", "size": {"width": 4, "height": 3}, "resolution_dpi": 72, "mode": "Rgb", "depth": "U8", "layers": [],
         "channels": [], "guides": {"horizontal": [], "vertical": []},
         "metadata": {"psd_resources": [], "psd_global_blocks": []}, "global_light": {"angle": 120, "altitude": 30}}})";
}

void bundle(const fs::path& dir, const std::string& key, const std::string& doc_name = "Doc") {
  fs::create_directories(dir / (key + ".kelv") / "tiles");
  fs::create_directories(dir / (key + ".kelv") / "blobs");
  write_file(dir / (key + ".kelv") / "manifest.json", manifest(doc_name));
}

void sidecar(const fs::path& dir, const std::string& file_stem, const RecoveryInfo& info) {
  write_file(dir / (file_stem + ".json"), format::autosave::to_sidecar(info));
}

std::uint32_t dead_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return std::uint32_t(child);
}

std::vector<std::string> keys(const std::vector<format::autosave::RecoveryEntry>& v) {
  std::vector<std::string> k;
  for (const auto& e : v) k.push_back(e.info.key);
  return k;
}

TEST(Recovery, ListingOrderAndWhatIsOffered) {
  TempDir dir;
  EXPECT_TRUE(format::autosave::list_recovery(dir / "absent").empty());
  EXPECT_TRUE(format::autosave::list_recovery(dir.path).empty());

  bundle(dir.path, "b");
  sidecar(dir.path, "b", {"b", "B", "/x/b.kelv", 100, 3});
  bundle(dir.path, "a");
  sidecar(dir.path, "a", {"a", "A", std::nullopt, 100, 1});
  bundle(dir.path, "ab");
  sidecar(dir.path, "ab", {"ab", "AB", std::nullopt, 200, 1});
  // A key that differs from its file's stem: neither the sidecar nor the bundle of that stem is listed.
  bundle(dir.path, "stem");
  sidecar(dir.path, "stem", {"other", "O", std::nullopt, 300, 1});
  // A key sanitize would change.
  bundle(dir.path, "bad key");
  sidecar(dir.path, "bad key", {"bad key", "X", std::nullopt, 300, 1});
  // A sidecar whose bundle lacks its manifest.
  fs::create_directories(dir / "nomanifest.kelv");
  sidecar(dir.path, "nomanifest", {"nomanifest", "N", std::nullopt, 300, 1});
  // A sidecar with an extra key is listed; one missing saved_at is not.
  bundle(dir.path, "extra");
  write_file(dir / "extra.json",
             R"({"key": "extra", "document_name": "E", "saved_at": 50, "revision": 2, "more": true})");
  bundle(dir.path, "nosaved");
  write_file(dir / "nosaved.json", R"({"key": "nosaved", "document_name": "E", "revision": 2})");
  // A bundle without sidecar but with a readable manifest.
  bundle(dir.path, "lone", "Lonely");
  make_old(dir / "lone.kelv" / "manifest.json", 1000s);

  const auto entries = format::autosave::list_recovery(dir.path);
  // The lone bundle's time is its manifest's, far later than the sidecars' small times.
  EXPECT_EQ(keys(entries), (std::vector<std::string>{"lone", "ab", "a", "b", "extra"}));
  const auto& lone = entries.front();
  EXPECT_EQ(lone.info.document_name, "Lonely");
  EXPECT_EQ(lone.info.revision, 0u);
  EXPECT_EQ(lone.info.original_path, std::nullopt);
  EXPECT_EQ(lone.bundle, dir / "lone.kelv");
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_NEAR(double(lone.info.saved_at), double(now - 1000), 5.0);
  EXPECT_EQ(entries[3].info.original_path, std::optional<std::string>("/x/b.kelv"));
}

TEST(Recovery, SweepRemovesOnlyOldUnreadableBundles) {
  TempDir dir;
  // Unreadable, old: removed (missing subfolders count as old).
  fs::create_directories(dir / "old.kelv" / "tiles");
  make_old(dir / "old.kelv" / "tiles");
  make_old(dir / "old.kelv");
  // Unreadable but a subfolder changed recently: kept.
  fs::create_directories(dir / "recent.kelv" / "tiles");
  fs::create_directories(dir / "recent.kelv" / "blobs");
  make_old(dir / "recent.kelv");
  make_old(dir / "recent.kelv" / "tiles");
  // Readable manifest, no sidecar, old: kept (it can be offered).
  bundle(dir.path, "readable");
  make_old(dir / "readable.kelv");
  // Sidecar present, no manifest, old: kept, and the sidecar too.
  fs::create_directories(dir / "side.kelv");
  make_old(dir / "side.kelv");
  sidecar(dir.path, "side", {"side", "S", std::nullopt, 1, 1});
  // Not an entry name: left alone.
  fs::create_directories(dir / "not an entry.kelv");
  make_old(dir / "not an entry.kelv");

  format::autosave::sweep_orphans(dir.path, DAY);
  EXPECT_FALSE(fs::exists(dir / "old.kelv"));
  EXPECT_TRUE(fs::exists(dir / "recent.kelv"));
  EXPECT_TRUE(fs::exists(dir / "readable.kelv"));
  EXPECT_TRUE(fs::exists(dir / "side.kelv"));
  EXPECT_TRUE(fs::exists(dir / "side.json"));
  EXPECT_TRUE(fs::exists(dir / "not an entry.kelv"));
  format::autosave::sweep_orphans(dir / "absent", DAY);  // nothing to do, no failure
}

TEST(Recovery, SweepOfTemporaryFiles) {
  TempDir dir;
  bundle(dir.path, "k");
  const std::string mine = std::to_string(::getpid());
  const std::string dead = std::to_string(dead_pid());
  struct Case {
    fs::path path;
    bool old;
    bool swept;
  } cases[] = {
      {dir / (".k.json." + dead + "-0.qvsave.tmp"), true, true},
      {dir / "k.kelv" / "tiles" / (".ab.zst." + dead + "-3.qvsave.tmp"), true, true},
      {dir / "k.kelv" / (".manifest.json.+" + dead + "-3.qvsave.tmp"), true, true},
      {dir / (".k.json." + dead + "-1.qvsave.tmp"), false, false},
      {dir / (".k.json." + mine + "-0.qvsave.tmp"), true, false},
      // A process that is running keeps its files, whatever their age.
      {dir / ".k.json.1-0.qvsave.tmp", true, false},
      {dir / ".k.json.x-0.qvsave.tmp", true, false},
      {dir / "k.json", true, false},
  };
  for (const auto& c : cases) {
    write_file(c.path, "partial");
    if (c.old) make_old(c.path);
  }
  format::autosave::sweep_orphans(dir.path, DAY);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(c.path), !c.swept) << c.path;
}

TEST(Recovery, TemporaryFileOwners) {
  struct Case {
    std::string name;
    std::optional<std::uint32_t> pid;
  } cases[] = {
      {".doc.kelv.1234-0.qvsave.tmp", 1234},
      {".doc.kelv.+1234-0.qvsave.tmp", 1234},
      {".a.b.c.99-7.qvsave.tmp", 99},
      {".x.4294967295-1.qvsave.tmp", 4294967295u},
      {".x.4294967296-1.qvsave.tmp", std::nullopt},
      {".x.12.qvsave.tmp", std::nullopt},
      {".x.-1.qvsave.tmp", std::nullopt},
      {"x.1-1.qvsave.tmp", std::nullopt},
      {".qvsave.tmp", std::nullopt},
      {".1-1.qvsave.tmp", std::nullopt},
      {".x.1-1.qvsave.tmpx", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(format::autosave::temp_file_owner(c.name), c.pid) << c.name;
}

TEST(Recovery, AgeTest) {
  TempDir dir;
  write_file(dir / "f", "x");
  EXPECT_FALSE(format::autosave::untouched_for(dir / "f", DAY, true));
  EXPECT_TRUE(format::autosave::untouched_for(dir / "f", 0s, true));
  make_old(dir / "f");
  EXPECT_TRUE(format::autosave::untouched_for(dir / "f", DAY, false));
  make_old(dir / "f", -3600s);  // in the future
  EXPECT_FALSE(format::autosave::untouched_for(dir / "f", 0s, false));
  EXPECT_TRUE(format::autosave::untouched_for(dir / "none", DAY, true));
  EXPECT_FALSE(format::autosave::untouched_for(dir / "none", DAY, false));
}

// A saver that writes just a manifest, enough for the entry to be listed.
format::autosave::Autosaver::MakeSaver manifest_saver() {
  return [] {
    return [](const doc::Document& d, const fs::path& b, const format::SaveOptions&)
               -> std::expected<format::store::SaveStats, format::FormatError> {
      write_file(b / "manifest.json", manifest(d.name));
      return format::store::SaveStats{};
    };
  };
}

std::shared_ptr<const doc::Document> document(std::uint64_t id, std::string name) {
  auto d = std::make_shared<doc::Document>();
  d->id = id;
  d->name = std::move(name);
  return d;
}

TEST(Recovery, StoreWritesDiscardsAndAdopts) {
  TempDir dir;
  format::autosave::RecoveryStore store(dir.path, "run1", manifest_saver());
  EXPECT_EQ(store.default_name(7), "doc-run1-7");
  ASSERT_TRUE(store.autosave_checked(document(7, "Seven"), 3, std::nullopt).has_value());
  // A recovered entry adopted by document 8 is rewritten by its autosaves.
  bundle(dir.path, "doc-old-2");
  sidecar(dir.path, "doc-old-2", {"doc-old-2", "Two", std::nullopt, 1, 1});
  EXPECT_TRUE(store.adopt(8, "doc-old-2"));
  // No second document may take the same entry.
  EXPECT_FALSE(store.adopt(9, "doc-old-2"));
  EXPECT_FALSE(store.adopt(9, "doc-run1-7"));
  ASSERT_TRUE(store.autosave_checked(document(8, "Two again"), 5, "/p/two.kelv").has_value());
  // Adopting after the worker exists changes nothing for it.
  EXPECT_TRUE(store.adopt(7, "elsewhere"));
  ASSERT_TRUE(store.autosave_checked(document(7, "Seven"), 4, std::nullopt).has_value());

  for (int i = 0; i < 3000; ++i) {  // the workers write in the background: up to 30 s on a busy machine
    if (format::autosave::list_recovery(dir.path).size() == 2 &&
        format::autosave::parse_sidecar(format::testing::read_text(dir / "doc-old-2.json"))->revision == 5)
      break;
    std::this_thread::sleep_for(10ms);
  }
  const auto entries = format::autosave::list_recovery(dir.path);
  std::vector<std::string> k = keys(entries);
  std::sort(k.begin(), k.end());
  EXPECT_EQ(k, (std::vector<std::string>{"doc-old-2", "doc-run1-7"}));
  EXPECT_FALSE(fs::exists(dir / "elsewhere.kelv"));

  ASSERT_TRUE(store.discard(8).has_value());
  EXPECT_FALSE(fs::exists(dir / "doc-old-2.kelv"));
  EXPECT_FALSE(fs::exists(dir / "doc-old-2.json"));
  EXPECT_TRUE(store.adopt(9, "doc-old-2"));  // free again
  ASSERT_TRUE(store.discard(7).has_value());
  EXPECT_FALSE(fs::exists(dir / "doc-run1-7.kelv"));
  EXPECT_FALSE(fs::exists(dir / "elsewhere.kelv"));
  // Neither worker nor adopted name: nothing to remove.
  EXPECT_TRUE(store.discard(12345).has_value());
  auto done = store.take_completed();
  EXPECT_TRUE(done.empty());  // discarded workers take their reports with them
}

TEST(Recovery, RemoveEntryOfMissingFilesSucceeds) {
  TempDir dir;
  EXPECT_TRUE(format::autosave::remove_entry(dir.path, "nothing").has_value());
  bundle(dir.path, "k");
  sidecar(dir.path, "k", {"k", "K", std::nullopt, 1, 1});
  EXPECT_TRUE(format::autosave::remove_entry(dir.path, "k").has_value());
  EXPECT_TRUE(format::testing::names_in(dir.path).empty());
}

}  // namespace

namespace {

TEST(Recovery, AutosavedBundlesLoadAsTheirDocument) {
  TempDir dir;
  auto d = std::make_shared<doc::Document>(format::testing::sample_document("Autosaved", 6));
  {
    format::autosave::RecoveryStore store(dir / "Recovery", "t1");
    ASSERT_TRUE(store.autosave_checked(d, 11, "/home/u/pic.kelv").has_value());
  }  // the store finishes its writes before it goes
  const auto entries = format::autosave::list_recovery(dir / "Recovery");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].info.key, "doc-t1-" + std::to_string(d->id.value));
  EXPECT_EQ(entries[0].info.revision, 11u);
  EXPECT_EQ(entries[0].info.original_path, std::optional<std::string>("/home/u/pic.kelv"));
  auto back = format::load_path_with(entries[0].bundle, {});
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_TRUE(*back == *d);
  EXPECT_FALSE(fs::exists(entries[0].bundle / "thumb.png"));
}

}  // namespace
