#include "format/zip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using format::FormatError;
using format::zip::ZipReader;
using format::zip::ZipWriter;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes build(std::initializer_list<std::pair<std::string, Bytes>> entries) {
  ZipWriter w;
  for (const auto& [n, d] : entries) EXPECT_TRUE(w.add(n, d).has_value());
  return *std::move(w).finish();
}

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
}

// Offset of the first central-directory header of an archive without comment.
std::size_t central(const Bytes& a) {
  return a[a.size() - 6] | a[a.size() - 5] << 8 | a[a.size() - 4] << 16 | a[a.size() - 3] << 24;
}

Bytes raw_deflate(const Bytes& in) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, in.size()));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// One deflated entry: the writer stores only, so the archive is patched to say method 8 with the true
// uncompressed size and CRC.
Bytes deflated_archive(const Bytes& content, std::uint32_t declared_size) {
  const Bytes packed = raw_deflate(content);
  Bytes a = build({{"d.bin", packed}});
  const std::size_t c = central(a);
  put16(a, c + 10, 8);
  put32(a, c + 16, format::zip::crc32(content));
  put32(a, c + 24, declared_size);
  return a;
}

std::string error_of(const auto& r) { return r.has_value() ? "ok" : r.error().text(); }

TEST(Zip, RoundTripKeepsNamesOrderAndBytes) {
  Bytes big(100000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = std::uint8_t(i * 7);
  const Bytes a = build({{"manifest.json", bytes("{}")}, {"blobs/é.zst", big}, {"empty", {}}});
  auto r = ZipReader::open(a);
  ASSERT_TRUE(r.has_value()) << error_of(r);
  ASSERT_EQ(r->entries().size(), 3u);
  EXPECT_EQ(r->entries()[0].name, "manifest.json");
  EXPECT_EQ(r->entries()[1].name, "blobs/é.zst");
  EXPECT_EQ(r->entries()[2].name, "empty");
  EXPECT_EQ(*r->read_by_name("blobs/é.zst", 1 << 20), big);
  EXPECT_EQ(*r->read_by_name("empty", 0), Bytes{});
  EXPECT_EQ(error_of(r->read_by_name("absent", 10)), "corrupt Razo Квелмо project: missing `absent`");
  // The fixed header fields of a written entry.
  EXPECT_EQ(a[6] | a[7] << 8, 0x0800);
  EXPECT_EQ(a[12] | a[13] << 8, 0x0021);
}

TEST(Zip, ReservedRoomIsExactAndChangesNoByte) {
  Bytes big(100000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = std::uint8_t(i * 7);
  const std::initializer_list<std::pair<std::string, Bytes>> entries = {
      {"manifest.json", bytes("{}")}, {"blobs/é.zst", big}, {"e", {}}};
  ZipWriter w;
  std::uint64_t names = 0, data = 0;
  for (const auto& [n, b] : entries) names += n.size(), data += b.size();
  w.reserve(entries.size(), names, data);
  for (const auto& [n, b] : entries) ASSERT_TRUE(w.add(n, b).has_value());
  const auto out = std::move(w).finish();
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, build(entries));
  EXPECT_EQ(out->capacity(), out->size());
}

TEST(Zip, ShortestArchivesAndTheCommentWindow) {
  EXPECT_EQ(error_of(ZipReader::open(Bytes(21))), "corrupt Razo Квелмо project: not a zip archive (too short)");
  const Bytes empty = build({});
  ASSERT_EQ(empty.size(), 22u);
  auto r = ZipReader::open(empty);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->entries().empty());

  Bytes with_comment = build({{"a", bytes("x")}});
  const std::size_t end = with_comment.size() - 22;
  put16(with_comment, end + 20, 65535);
  with_comment.resize(with_comment.size() + 65535, 'c');
  EXPECT_TRUE(ZipReader::open(with_comment).has_value());
  with_comment.push_back('c');
  EXPECT_EQ(error_of(ZipReader::open(with_comment)),
            "corrupt Razo Квелмо project: zip end-of-central-directory not found");
}

TEST(Zip, DuplicateNamesFindTheFirst) {
  const Bytes a = build({{"x", bytes("first")}, {"x", bytes("second")}});
  auto r = ZipReader::open(a);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->entries().size(), 2u);
  EXPECT_EQ(*r->read_by_name("x", 100), bytes("first"));
  EXPECT_EQ(*r->read(r->entries()[1], 100), bytes("second"));
}

TEST(Zip, DamagedArchivesNameTheBrokenPart) {
  const Bytes good = build({{"a.bin", bytes("hello world")}});
  const std::size_t c = central(good);
  struct Case {
    const char* what;
    void (*damage)(Bytes&, std::size_t);
    std::string text;
  } cases[] = {
      {"encrypted", [](Bytes& a, std::size_t c) { put16(a, c + 8, 1); },
       "unsupported Razo Квелмо project feature: encrypted zip entries"},
      {"central signature", [](Bytes& a, std::size_t c) { a[c] = 0; },
       "corrupt Razo Квелмо project: bad zip central directory entry"},
      {"local signature", [](Bytes& a, std::size_t) { a[0] = 0; }, "corrupt Razo Квелмо project: bad zip local header"},
      {"local offset beyond the end", [](Bytes& a, std::size_t c) { put32(a, c + 42, 0xFFFFFFF0u); },
       "corrupt Razo Квелмо project: truncated zip"},
      {"directory beyond the end record", [](Bytes& a, std::size_t) { put32(a, a.size() - 10, 1000); },
       "corrupt Razo Квелмо project: zip central directory out of range"},
      {"too many entries", [](Bytes& a, std::size_t) { put16(a, a.size() - 12, 2); },
       "corrupt Razo Квелмо project: truncated zip central directory entry"},
      {"name too long", [](Bytes& a, std::size_t c) { put16(a, c + 28, 200); },
       "corrupt Razo Квелмо project: zip entry name out of range"},
      {"comment too long", [](Bytes& a, std::size_t c) { put16(a, c + 32, 200); },
       "corrupt Razo Квелмо project: zip central directory entry out of range"},
      {"data beyond the end", [](Bytes& a, std::size_t c) { put32(a, c + 20, 100000); },
       "corrupt Razo Квелмо project: zip entry `a.bin` out of range"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Bytes a = good;
    k.damage(a, c);
    EXPECT_EQ(error_of(ZipReader::open(a)), k.text);
  }
}

TEST(Zip, ReadChecksSizeAndCrc) {
  Bytes a = build({{"a.bin", bytes("hello world")}});
  const std::size_t c = central(a);
  {
    auto r = ZipReader::open(a);
    EXPECT_EQ(error_of(r->read_by_name("a.bin", 10)),
              "limit exceeded: zip entry `a.bin` is 11 bytes (max 10)");
    EXPECT_TRUE(r->read_by_name("a.bin", 11).has_value());
  }
  Bytes flipped = a;
  flipped[30 + 5 + 3] ^= 1;
  EXPECT_EQ(error_of(ZipReader::open(flipped)->read_by_name("a.bin", 100)),
            "corrupt Razo Квелмо project: zip entry `a.bin` failed its CRC check");
  Bytes sizes = a;
  put32(sizes, c + 24, 12);
  EXPECT_EQ(error_of(ZipReader::open(sizes)->read_by_name("a.bin", 100)),
            "corrupt Razo Квелмо project: zip entry `a.bin` has wrong size");
  Bytes method = a;
  put16(method, c + 10, 12);
  EXPECT_EQ(error_of(ZipReader::open(method)->read_by_name("a.bin", 100)),
            "unsupported Razo Квелмо project feature: zip compression method 12 for `a.bin`");
}

TEST(Zip, DeflatedEntriesStopOneBytePastTheLimit) {
  const Bytes content(5000, 'z');
  {
    const Bytes a = deflated_archive(content, 5000);
    EXPECT_EQ(*ZipReader::open(a)->read_by_name("d.bin", 5000), content);
  }
  {
    // Declares what max allows, inflates to one byte more.
    const Bytes a = deflated_archive(content, 4999);
    EXPECT_EQ(error_of(ZipReader::open(a)->read_by_name("d.bin", 4999)),
              "corrupt Razo Квелмо project: zip entry `d.bin` has wrong size");
  }
  {
    const Bytes a = deflated_archive(content, 5000);
    EXPECT_EQ(error_of(ZipReader::open(a)->read_by_name("d.bin", 4999)),
              "limit exceeded: zip entry `d.bin` is 5000 bytes (max 4999)");
  }
  {
    // A deflate bomb declaring a small size is cut off at max + 1.
    const Bytes bomb(50 << 20, 0);
    const Bytes a = deflated_archive(bomb, 10);
    EXPECT_EQ(error_of(ZipReader::open(a)->read_by_name("d.bin", 1000)),
              "corrupt Razo Квелмо project: zip entry `d.bin` has wrong size");
  }
  {
    Bytes a = deflated_archive(content, 5000);
    a[30 + 5] = 0xFF;  // an invalid block type
    const auto r = ZipReader::open(a)->read_by_name("d.bin", 5000);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text().rfind("corrupt Razo Квелмо project: zip entry `d.bin`: ", 0), 0u) << r.error().text();
  }
}

TEST(Zip, WriterRefusesTheEntryPastTheLimitAndStaysUsable) {
  ZipWriter w;
  for (int i = 0; i < 65535; ++i) ASSERT_TRUE(w.add("e" + std::to_string(i), {}).has_value());
  const auto refused = w.add("one more", bytes("x"));
  EXPECT_EQ(error_of(refused),
            "unsupported Razo Квелмо project feature: more than 65535 zip entries (ZIP64 not supported)");
  const auto a = std::move(w).finish();
  ASSERT_TRUE(a.has_value());
  auto r = ZipReader::open(*a);
  ASSERT_TRUE(r.has_value()) << error_of(r);
  EXPECT_EQ(r->entries().size(), 65535u);
  EXPECT_EQ(r->entries().back().name, "e65534");
  EXPECT_EQ(r->find("one more"), nullptr);
}

TEST(Zip, InvalidUtf8NamesAreReplaced) {
  const Bytes a = build({{std::string("a\xFF" "b"), bytes("x")}});
  auto r = ZipReader::open(a);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->entries()[0].name, "a\xEF\xBF\xBD" "b");
}

TEST(Zip, CrcMatchesZlib) {
  Bytes d(70000);
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = std::uint8_t(i * 31 + (i >> 9));
  EXPECT_EQ(format::zip::crc32(d), ::crc32(0, d.data(), uInt(d.size())));
  EXPECT_EQ(format::zip::crc32({}), 0u);
}

}  // namespace
