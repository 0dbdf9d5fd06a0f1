#include "io/linked.h"

#include <gtest/gtest.h>

#include "doc/settings.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void be(Bytes& out, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One linked-layer record: kind, version, unique id, file name (UTF-16), then a few trailing bytes.
Bytes record(std::string_view id, std::u16string_view name) {
  Bytes body;
  for (char c : std::string_view("liFD")) body.push_back(static_cast<std::uint8_t>(c));
  be(body, 7, 4);
  body.push_back(static_cast<std::uint8_t>(id.size()));
  body.insert(body.end(), id.begin(), id.end());
  be(body, name.size(), 4);
  for (char16_t u : name) be(body, u, 2);
  body.insert(body.end(), {'p', 'n', 'g', ' '});
  Bytes out;
  be(out, body.size(), 8);
  out.insert(out.end(), body.begin(), body.end());
  while (out.size() % 4) out.push_back(0);
  return out;
}

TEST(LinkedBlocks, FindsTheRecordByItsUniqueId) {
  Bytes block = record("a-1", u"first.png");
  Bytes second = record("b-22", u"caf\u00e9 \U0001F600.psb");
  block.insert(block.end(), second.begin(), second.end());
  EXPECT_EQ(io::linked::find_in_block(block, "a-1"), "first.png");
  EXPECT_EQ(io::linked::find_in_block(block, "b-22"), "caf\u00e9 \U0001F600.psb");
  EXPECT_EQ(io::linked::find_in_block(block, "c"), std::nullopt);

  doc::Metadata kept;
  kept.psd_global_blocks.push_back({{'8', 'B', 'I', 'M'}, {'l', 'n', 'k', 'X'}, std::make_shared<Bytes>(block)});
  EXPECT_EQ(io::linked::embedded_file_name(kept, "a-1"), std::nullopt);
  kept.psd_global_blocks.push_back({{'8', 'B', 'I', 'M'}, {'l', 'n', 'k', '2'}, std::make_shared<Bytes>(block)});
  EXPECT_EQ(io::linked::embedded_file_name(kept, "a-1"), "first.png");
}

TEST(LinkedBlocks, TruncatedAndHostileBlocksFindNothing) {
  Bytes block = record("a-1", u"first.png");
  for (std::size_t cut = 0; cut < block.size(); ++cut) {
    Bytes part(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(cut));
    auto found = io::linked::find_in_block(part, "a-1");
    // Only a cut inside the record's trailing bytes or padding can still answer, and then correctly.
    if (found) EXPECT_EQ(*found, "first.png") << cut;
  }
  Bytes huge;
  be(huge, 0xffffffffffffffffull, 8);
  huge.resize(64, 0xff);
  EXPECT_EQ(io::linked::find_in_block(huge, "a-1"), std::nullopt);
  Bytes long_name = record("x", u"n");
  // A name count far past the record's end.
  long_name[8 + 8 + 2 + 0] = 0x7f;
  EXPECT_EQ(io::linked::find_in_block(long_name, "x"), std::nullopt);
}

}  // namespace
