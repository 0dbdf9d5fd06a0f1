#include "format/blob_store.h"

#include <gtest/gtest.h>
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <map>

namespace {

using format::store::decompress_bounded;
using Bytes = std::vector<std::uint8_t>;

std::string error_of(const auto& r) { return r.has_value() ? "ok" : r.error().text(); }

Bytes sample(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t((i * 7) ^ (i >> 8));
  return b;
}

// A hand-made frame: no checksum, no content size, the given window descriptor, one empty last block.
Bytes frame_with_window(std::uint8_t descriptor) { return {0x28, 0xB5, 0x2F, 0xFD, 0x00, descriptor, 0x01, 0x00, 0x00}; }

TEST(BlobStore, HashIsBlake3InLowercaseHex) {
  EXPECT_EQ(format::store::hash_bytes({}), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
  const std::string abc = "abc";
  EXPECT_EQ(format::store::hash_bytes(std::span(reinterpret_cast<const std::uint8_t*>(abc.data()), 3)),
            "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
  EXPECT_TRUE(format::store::is_hash(format::store::hash_bytes({})));
  EXPECT_FALSE(format::store::is_hash(std::string(63, 'a')));
  EXPECT_FALSE(format::store::is_hash(std::string(64, 'A')));
  EXPECT_FALSE(format::store::is_hash(std::string(64, 'g')));
}

TEST(BlobStore, StoredFormIsOneChecksummedFrameWithoutContentSize) {
  for (std::size_t n : {0u, 1u, 1000u, 262144u}) {
    SCOPED_TRACE(n);
    const Bytes raw = sample(n);
    const Bytes z = format::store::compress(raw);
    ZSTD_frameHeader h{};
    ASSERT_EQ(ZSTD_getFrameHeader(&h, z.data(), z.size()), 0u);
    EXPECT_EQ(h.checksumFlag, 1u);
    EXPECT_EQ(h.frameContentSize, ZSTD_CONTENTSIZE_UNKNOWN);
    EXPECT_EQ(z[4] & 0x20, 0) << "single-segment flag";
    EXPECT_EQ(ZSTD_findFrameCompressedSize(z.data(), z.size()), z.size());
    EXPECT_EQ(*decompress_bounded(z, n, n, "t"), raw);
    EXPECT_EQ(*decompress_bounded(z, n, std::nullopt, "t"), raw);
    EXPECT_TRUE(format::store::content_matches(raw, z, "t"));
    // A corrupted checksum is caught.
    Bytes bad = z;
    bad.back() ^= 1;
    EXPECT_FALSE(format::store::content_matches(raw, bad, "t"));
  }
}

TEST(BlobStore, DecompressionBounds) {
  const Bytes z = format::store::compress(sample(1001));
  EXPECT_EQ(error_of(decompress_bounded(z, 1000, 1000, "tiles/x.zst")),
            "corrupt Razo Квелмо project: tiles/x.zst: expected 1000 bytes, got 1001");
  EXPECT_EQ(error_of(decompress_bounded(z, 2000, 1002, "tiles/x.zst")),
            "corrupt Razo Квелмо project: tiles/x.zst: expected 1002 bytes, got 1001");
  EXPECT_EQ(error_of(decompress_bounded(z, 1000, std::nullopt, "blobs/y.zst")),
            "limit exceeded: blobs/y.zst exceeds 1000 bytes");
  EXPECT_EQ(error_of(decompress_bounded(z, 1001, std::nullopt, "blobs/y.zst")), "ok");

  // A frame that declares a size beyond the limit is refused before decoding.
  ZSTD_CCtx* c = ZSTD_createCCtx();
  const Bytes big(5 << 20, 0);
  Bytes declared(ZSTD_compressBound(big.size()));
  declared.resize(ZSTD_compressCCtx(c, declared.data(), declared.size(), big.data(), big.size(), 1));
  ZSTD_freeCCtx(c);
  EXPECT_EQ(error_of(decompress_bounded(declared, 1000, std::nullopt, "b")), "limit exceeded: b exceeds 1000 bytes");
  EXPECT_EQ(error_of(decompress_bounded(declared, 1000, 1000, "b")),
            "corrupt Razo Квелмо project: b: expected 1000 bytes, got 5242880");
}

TEST(BlobStore, HostileFramesAreCorrupt) {
  const Bytes z = format::store::compress(sample(5000));
  struct Case {
    const char* what;
    Bytes data;
    std::string starts;
  } cases[] = {
      {"empty", {}, "corrupt Razo Квелмо project: n: zstd: "},
      {"not zstd", {1, 2, 3, 4, 5, 6, 7, 8}, "corrupt Razo Квелмо project: n: zstd: "},
      {"truncated", Bytes(z.begin(), z.end() - 10), "corrupt Razo Квелмо project: n: zstd: "},
      {"two frames", [&] { Bytes b = z; b.insert(b.end(), z.begin(), z.end()); return b; }(),
       "corrupt Razo Квелмо project: n: zstd: data after the frame"},
      {"skippable frame", {0x50, 0x2A, 0x4D, 0x18, 0, 0, 0, 0}, "corrupt Razo Квелмо project: n: zstd: "},
      {"128 MiB window", frame_with_window(17 << 3), "corrupt Razo Квелмо project: n: zstd: Frame requires too much"},
      {"120 MiB window", frame_with_window(16 << 3 | 7), "corrupt Razo Квелмо project: n: zstd: Frame requires too much"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = decompress_bounded(c.data, 1 << 20, std::nullopt, "n");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text().rfind(c.starts, 0), 0u) << r.error().text();
  }
  // 96 MiB is within the window bound.
  EXPECT_EQ(error_of(decompress_bounded(frame_with_window(16 << 3 | 4), 10, std::nullopt, "n")), "ok");
}

TEST(BlobStore, ParallelCompressionGivesEveryObjectOnceInListOrder) {
  std::vector<format::store::Named> objects;
  for (int i = 0; i < 40; ++i) {
    auto b = std::make_shared<const Bytes>(sample(std::size_t(1000 + i * 100)));
    objects.emplace_back("blobs/" + std::to_string(i), format::store::Object::bytes(b));
  }
  raster::TileRef tile(raster::Tile{raster::TileBytes::copy_of(sample(65536))});
  objects.emplace_back("tiles/t", format::store::Object::tile(tile));
  const auto r = format::store::par_compress(objects);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) EXPECT_EQ((*r)[i].first, objects[i].first);
  std::map<std::string, format::store::SharedBytes> by_name(r->begin(), r->end());
  ASSERT_EQ(by_name.size(), objects.size());
  for (const auto& [name, obj] : objects) {
    const auto raw = obj.data();
    EXPECT_TRUE(format::store::content_matches(raw, *by_name.at(name), name)) << name;
  }
}

}  // namespace
