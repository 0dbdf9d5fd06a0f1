#include "format/load.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <map>
#include <mutex>
#include <regex>

#include "doc_fixture.h"
#include "format/writer.h"
#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using format::testing::read_text;
using format::testing::sample_document;
using format::testing::TempDir;
using format::testing::write_file;
using Bytes = std::vector<std::uint8_t>;

std::string error_of(const auto& r) { return r.has_value() ? "ok" : r.error().text(); }

// A saved bundle of the sample document.
struct SavedBundle {
  TempDir tmp;
  fs::path root;
  doc::Document doc = sample_document("Bundle", 4);
  SavedBundle() {
    root = tmp / "doc.kelv";
    format::store::KelvWriter w;
    EXPECT_TRUE(w.save_dir(doc, root, {}).has_value());
  }
  std::vector<fs::path> files(const char* sub) const {
    std::vector<fs::path> v;
    for (const auto& e : fs::directory_iterator(root / sub)) v.push_back(e.path());
    std::sort(v.begin(), v.end());
    return v;
  }
};

Bytes bytes_of(const fs::path& p) {
  const std::string s = read_text(p);
  return Bytes(s.begin(), s.end());
}
void write_bytes(const fs::path& p, const Bytes& b) { write_file(p, std::string(b.begin(), b.end())); }

TEST(Load, PathsOfEveryKind) {
  SavedBundle b;
  auto dir = format::load_path_with(b.root, {});
  ASSERT_TRUE(dir.has_value()) << error_of(dir);
  EXPECT_TRUE(*dir == b.doc);
  fs::create_directory_symlink(b.root, b.tmp / "link.kelv");
  EXPECT_TRUE(format::load_path_with(b.tmp / "link.kelv", {}).has_value());
  // A file loads as an archive whatever its name.
  const auto zip = format::save_to_bytes(b.doc, {});
  write_bytes(b.tmp / "archive.bin", *zip);
  auto file = format::load_path_with(b.tmp / "archive.bin", {});
  ASSERT_TRUE(file.has_value()) << error_of(file);
  EXPECT_TRUE(*file == b.doc);
  EXPECT_EQ(format::load_path_with(b.tmp / "none", {}).error().kind, format::FormatError::Io);
  EXPECT_EQ(error_of(format::load_path_with(b.tmp / "doc.kelv" / "manifest.json", {})),
            "corrupt Razo Квелмо project: zip end-of-central-directory not found");
}

TEST(Load, DamagedStoredObjects) {
  struct Case {
    const char* what;
    void (*damage)(SavedBundle&);
    std::string pattern;  // regular expression of the whole text
  } cases[] = {
      {"tile one byte long",
       [](SavedBundle& b) {
         const auto t = b.files("tiles")[0];
         auto raw = *format::store::decompress_bounded(bytes_of(t), 1 << 24, std::nullopt, "t");
         raw.push_back(0);
         write_bytes(t, format::store::compress(raw));
       },
       "corrupt Razo Квелмо project: tiles/[0-9a-f]{64}\\.zst: expected 262144 bytes, got 262145"},
      {"blob of other content",
       [](SavedBundle& b) { write_bytes(b.files("blobs")[0], format::store::compress(Bytes(10, 1))); },
       "corrupt Razo Квелмо project: blobs/[0-9a-f]{64}\\.zst: content does not match its hash"},
      {"blob that is a folder",
       [](SavedBundle& b) {
         const auto p = b.files("blobs")[0];
         fs::remove(p);
         fs::create_directory(p);
       },
       "corrupt Razo Квелмо project: `blobs/[0-9a-f]{64}\\.zst` is not a regular file"},
      {"missing tile", [](SavedBundle& b) { fs::remove(b.files("tiles")[0]); },
       "corrupt Razo Квелмо project: missing `tiles/[0-9a-f]{64}\\.zst`"},
      {"tile that is not a frame", [](SavedBundle& b) { write_file(b.files("tiles")[0], "garbage"); },
       "corrupt Razo Квелмо project: tiles/[0-9a-f]{64}\\.zst: zstd: .*"},
      {"upper-case blob hash",
       [](SavedBundle& b) {
         std::string m = read_text(b.root / "manifest.json");
         const std::string h = b.files("blobs")[0].stem().string();
         std::string up = h;
         for (auto& c : up) c = char(std::toupper(c));
         m.replace(m.find(h), h.size(), up);
         write_file(b.root / "manifest.json", m);
       },
       "corrupt Razo Квелмо project: invalid blob hash `[0-9A-F]{64}`"},
      {"63-digit blob hash",
       [](SavedBundle& b) {
         std::string m = read_text(b.root / "manifest.json");
         const std::string h = b.files("blobs")[0].stem().string();
         m.replace(m.find(h), h.size(), h.substr(1));
         write_file(b.root / "manifest.json", m);
       },
       "corrupt Razo Квелмо project: invalid blob hash `[0-9a-f]{63}`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SavedBundle b;
    c.damage(b);
    const std::string text = error_of(format::load_path_with(b.root, {}));
    EXPECT_TRUE(std::regex_match(text, std::regex(c.pattern))) << text;
  }
}

TEST(Load, TotalExpandedSizeIsBounded) {
  SavedBundle b;
  format::LoadLimits small;
  small.max_total_bytes = 300000;
  EXPECT_EQ(error_of(format::load_path_with(b.root, small)), "limit exceeded: bundle expands beyond 300000 bytes");
  format::LoadLimits blob_cap;
  blob_cap.max_blob_bytes = 100;
  const std::string text = error_of(format::load_path_with(b.root, blob_cap));
  EXPECT_TRUE(std::regex_match(text, std::regex("limit exceeded: `?blobs/[0-9a-f]{64}\\.zst`? exceeds 100 bytes"))) << text;
}

// Counts the entries a load asks for.
struct Counting : format::store::ByteSource {
  format::store::ByteSource& inner;
  std::mutex lock;
  std::map<std::string, int> gets;
  explicit Counting(format::store::ByteSource& s) : inner(s) {}
  std::expected<std::vector<std::uint8_t>, format::FormatError> get(std::string_view name, std::uint64_t limit) override {
    {
      std::lock_guard hold(lock);
      ++gets[std::string(name)];
    }
    return inner.get(name, limit);
  }
};

TEST(Load, SharedBlobsAreReadOnceAndShared) {
  doc::Document d = sample_document();
  doc::Layer second = format::testing::painted("other", 9);
  second.psd_blocks.push_back({{'a', 'b', 'c', 'd'}, d.icc_profile});
  d.layers[0].psd_blocks.push_back({{'a', 'b', 'c', 'd'}, d.icc_profile});
  d.layers.push_back(std::move(second));
  const auto zip = format::save_to_bytes(d, {});
  ASSERT_TRUE(zip.has_value());
  format::store::ZipSource src(*format::zip::ZipReader::open(*zip));
  Counting counting(src);
  auto back = format::store::load(counting, {});
  ASSERT_TRUE(back.has_value()) << error_of(back);
  for (const auto& [name, n] : counting.gets) EXPECT_EQ(n, 1) << name;
  EXPECT_EQ(back->layers[0].psd_blocks[0].second.get(), back->layers[1].psd_blocks[0].second.get());
  EXPECT_EQ(back->icc_profile.get(), back->layers[0].psd_blocks[0].second.get());
}

// A bundle of several layers, each many tiles, for the tiles that a load reads ahead on the pool.
struct WideBundle {
  TempDir tmp;
  fs::path root;
  doc::Document doc = doc::Document::new_("Wide", 2048, 1024, color::ColorMode::Rgb, color::SampleType::U8);
  WideBundle() {
    for (int i = 0; i < 4; ++i) doc.layers.push_back(format::testing::painted("L" + std::to_string(i), i, 2048, 1024));
    root = tmp / "wide.kelv";
    format::store::KelvWriter w;
    EXPECT_TRUE(w.save_dir(doc, root, {}).has_value());
  }
  // The entry of a layer's n-th tile in manifest order.
  std::string tile(std::size_t layer, std::size_t n) const {
    format::store::DirSource src(root);
    auto m = format::store::read_manifest(src, 1 << 24);
    EXPECT_TRUE(m.has_value());
    const auto& raster = std::get<format::manifest::RasterM>(m->document.layers.at(layer).content);
    return "tiles/" + raster.surface.tiles.at(n).hash + ".zst";
  }
};

std::string load_on(int threads, const fs::path& root, const format::LoadLimits& limits = {}) {
  return tbb::task_arena(threads).execute([&] { return error_of(format::load_path_with(root, limits)); });
}

TEST(Load, ReadingAheadGivesTheSameDocumentOnAnyThreadCount) {
  WideBundle b;
  for (int threads : {1, 3, 8}) {
    auto back = tbb::task_arena(threads).execute([&] { return format::load_path_with(b.root, {}); });
    ASSERT_TRUE(back.has_value()) << error_of(back);
    EXPECT_TRUE(*back == b.doc) << threads;
  }
  // A bound that stops the load part way leaves the same error whatever was read ahead.
  format::LoadLimits tight;
  tight.max_total_bytes = 40 * 262144 + 100;
  for (int threads : {1, 8}) EXPECT_EQ(load_on(threads, b.root, tight), "limit exceeded: bundle expands beyond " +
                                                                           std::to_string(tight.max_total_bytes) + " bytes");
}

TEST(Load, TheFirstBadTileInDocumentOrderIsReported) {
  WideBundle b;
  const std::string early = b.tile(1, 5), late = b.tile(3, 20);
  // The late tile is damaged beyond decoding, the early one decodes to other bytes.
  Bytes damaged = bytes_of(b.root / late);
  damaged.resize(damaged.size() / 2);
  write_bytes(b.root / late, damaged);
  const std::string late_error = load_on(1, b.root);
  EXPECT_EQ(late_error.rfind("corrupt Razo Квелмо project: " + late + ": zstd: ", 0), 0u) << late_error;
  EXPECT_EQ(load_on(8, b.root), late_error);
  const auto other = format::store::compress(Bytes(262144, 7));
  write_bytes(b.root / early, other);
  for (int threads : {1, 2, 8})
    EXPECT_EQ(load_on(threads, b.root), "corrupt Razo Квелмо project: " + early + ": content does not match its hash") << threads;
}

}  // namespace
