#include "format/writer.h"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <cmath>

#include "doc_fixture.h"
#include "format/load.h"
#include "format/zip.h"

namespace {

using format::store::KelvWriter;
using format::testing::sample_document;

std::string error_of(const auto& r) { return r.has_value() ? "ok" : r.error().text(); }

TEST(Writer, ArchiveLayoutWithoutPreviews) {
  const doc::Document d = sample_document();
  KelvWriter w;
  auto r = w.save_zip(d, {});
  ASSERT_TRUE(r.has_value()) << error_of(r);
  auto zip = format::zip::ZipReader::open(r->first);
  ASSERT_TRUE(zip.has_value());
  const auto& e = zip->entries();
  ASSERT_EQ(e.size(), 1 + r->second.blobs + r->second.tiles);
  EXPECT_EQ(e[0].name, "manifest.json");
  for (std::size_t i = 1; i < e.size(); ++i) {
    EXPECT_EQ(e[i].method, 0);
    EXPECT_EQ(e[i].name.rfind(i <= r->second.blobs ? "blobs/" : "tiles/", 0), 0u) << e[i].name;
    if (i > 1) EXPECT_LT(e[i - 1].name, e[i].name);
  }
  const auto m = zip->read_by_name("manifest.json", 1 << 24);
  const std::string text(m->begin(), m->end());
  EXPECT_EQ(text.rfind("{\n  \"format_version\": 1,\n  \"generator\": \"kelvanor-format 0.8.2\"", 0), 0u);
  EXPECT_NE(text.find("\"thumbnail\": null"), std::string::npos);
  EXPECT_NE(text.find("\"composite\": null"), std::string::npos);
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(r->second.manifest_bytes, text.size());
  EXPECT_EQ(r->second.blobs, 1u);
  EXPECT_GE(r->second.tiles, 3u);
  EXPECT_EQ(r->second.tiles_written, r->second.tiles);
  EXPECT_EQ(r->second.removed, 0u);
}

TEST(Writer, PreviewsComeRightAfterTheManifest) {
  format::SaveOptions o;
  o.thumbnail = format::PreviewImage{2, 1, std::vector<std::uint8_t>(8, 200)};
  o.composite = format::PreviewImage{1, 1, std::vector<std::uint8_t>(4, 9)};
  auto bytes = format::save_to_bytes(sample_document(), o);
  ASSERT_TRUE(bytes.has_value());
  auto zip = format::zip::ZipReader::open(*bytes);
  EXPECT_EQ(zip->entries()[1].name, "thumb.png");
  EXPECT_EQ(zip->entries()[2].name, "composite/preview.png");
  const auto m = zip->read_by_name("manifest.json", 1 << 24);
  const std::string text(m->begin(), m->end());
  EXPECT_NE(text.find("\"thumbnail\": \"thumb.png\""), std::string::npos);
  EXPECT_NE(text.find("\"composite\": \"composite/preview.png\""), std::string::npos);

  o.thumbnail->pixels.pop_back();
  EXPECT_EQ(error_of(format::save_to_bytes(sample_document(), o)),
            "unsupported Razo Квелмо project feature: preview: pixel buffer holds 7 bytes, expected 8");
}

TEST(Writer, AKeptWriterReusesEveryUnchangedTile) {
  const doc::Document d = sample_document();
  KelvWriter w;
  const auto first = w.save_zip(d, {});
  const auto second = w.save_zip(d, {});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->second.tiles_reused, second->second.tiles);
  EXPECT_EQ(second->second.tiles_written, 0u);
  EXPECT_EQ(second->second.blobs_written, 0u);
  EXPECT_EQ(first->first, second->first);
  EXPECT_EQ(w.compressed.size(), second->second.tiles + second->second.blobs);
  // A new writer each time compresses everything again.
  KelvWriter other;
  EXPECT_EQ(other.save_zip(d, {})->second.tiles_written, first->second.tiles);
}

TEST(Writer, IdenticalLayersStoreTheirTilesOnce) {
  doc::Document d = sample_document();
  d.layers.push_back(format::testing::painted("twin", 1));
  KelvWriter w;
  auto p = w.prepare(d, {});
  ASSERT_TRUE(p.has_value());
  doc::Document single = sample_document();
  KelvWriter w2;
  EXPECT_EQ(p->stats.tiles, w2.prepare(single, {})->stats.tiles);
  // The memo holds one entry per tile object, both layers' tiles included.
  EXPECT_EQ(w.tile_hashes.size(), 2 * p->stats.tiles);
}

TEST(Writer, MemoForgetsDeadTilesAndNeverLendsAHash) {
  KelvWriter w;
  {
    const doc::Document d = sample_document("A", 1);
    ASSERT_TRUE(w.prepare(d, {}).has_value());
    EXPECT_GT(w.tile_hashes.size(), 0u);
  }
  // The first document's tiles are gone; its memo entries go at the next save, and the new tiles are
  // hashed afresh even where an address was reused.
  const doc::Document d2 = sample_document("B", 2);
  auto p = w.prepare(d2, {});
  KelvWriter fresh;
  auto q = fresh.prepare(d2, {});
  ASSERT_TRUE(p && q);
  EXPECT_EQ(p->manifest, q->manifest);
  EXPECT_EQ(w.tile_hashes.size(), fresh.tile_hashes.size());
}

TEST(Writer, NonFiniteNumbersNameTheirField) {
  doc::Document d = sample_document();
  d.layers[0].opacity = std::nanf("");
  const auto r = format::save_to_bytes(d, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, format::FormatError::NonFinite);
  EXPECT_EQ(r.error().detail, "document.layers[0].opacity");
}

TEST(Writer, RoundTripThroughTheLoader) {
  const doc::Document d = sample_document("Round trip", 3);
  const auto bytes = format::save_to_bytes(d, {});
  ASSERT_TRUE(bytes.has_value());
  EXPECT_TRUE(format::is_kelv(*bytes));
  auto back = format::load_from_bytes_with(*bytes, format::LoadLimits{});
  ASSERT_TRUE(back.has_value()) << error_of(back);
  EXPECT_EQ(back->name, "Round trip");
  EXPECT_TRUE(*back == d);
}

// Many tiles, a flat tile shared by every position of one layer, and a layer whose tiles are other
// objects with the same bytes as another's.
doc::Document many_tiles() {
  doc::Document d = doc::Document::new_("Many", 2048, 1024, color::ColorMode::Rgb, color::SampleType::U8);
  for (int i = 0; i < 5; ++i) d.layers.push_back(format::testing::painted("L" + std::to_string(i), i, 2048, 1024));
  d.layers.push_back(format::testing::painted("twin", 2, 2048, 1024));
  doc::Layer flat = doc::Layer::raster("flat", format::testing::RGBA8);
  auto& s = std::get<raster::Surface>(flat.content);
  const float c[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  const raster::TileRef t = s.solid_tile(c);
  std::vector<raster::TileEntry> tiles;
  for (int ty = 0; ty < 4; ++ty)
    for (int tx = 0; tx < 8; ++tx) tiles.push_back({{tx, ty}, t});
  s.put_tiles(std::move(tiles));
  d.layers.push_back(std::move(flat));
  return d;
}

TEST(Writer, ArchiveBytesDoNotDependOnTheThreadCount) {
  const doc::Document d = many_tiles();
  doc::Document changed = d;
  changed.layers[1] = format::testing::painted("L1", 9, 2048, 1024);
  // A fresh save, and a second save of a changed document by the same writer, which hashes and
  // compresses only the new tiles.
  auto saves = [&](int threads) {
    return tbb::task_arena(threads).execute([&] {
      KelvWriter w;
      auto first = w.save_zip(d, {});
      auto second = w.save_zip(changed, {});
      EXPECT_TRUE(first && second);
      return std::pair(first ? first->first : std::vector<std::uint8_t>{},
                       second ? second->first : std::vector<std::uint8_t>{});
    });
  };
  const auto one = saves(1);
  ASSERT_FALSE(one.first.empty());
  EXPECT_EQ(one.first, saves(8).first);
  EXPECT_EQ(one.second, saves(8).second);
  EXPECT_EQ(one.second, saves(3).second);
  // Equal bytes in separate tile objects are stored once.
  KelvWriter w;
  const auto r = w.save_zip(d, {});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->second.tiles, 5u * 32u + 1u);
  auto back = format::load_from_bytes_with(r->first, format::LoadLimits{});
  ASSERT_TRUE(back.has_value()) << error_of(back);
  EXPECT_TRUE(*back == d);
}

TEST(Writer, BundleSaveHashesOnThePoolToo) {
  const doc::Document d = many_tiles();
  KelvWriter zip_writer;
  const auto p = zip_writer.prepare(d, {});
  ASSERT_TRUE(p.has_value());
  // Every tile object's hash is in the memo after the pre-pass, and the conversion agrees with it.
  KelvWriter w;
  auto fresh = format::store::hash_new_tiles(d, w.tile_hashes, nullptr);
  ASSERT_TRUE(fresh.has_value());
  EXPECT_TRUE(fresh->empty());
  EXPECT_EQ(w.tile_hashes.size(), 6u * 32u + 1u);
  EXPECT_EQ(w.prepare(d, {})->manifest, p->manifest);
}

}  // namespace
