#include "doc/blend_if.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using base::json::from_value;
using base::json::Source;
using doc::blend_if::BlendIf;
using doc::blend_if::BlendRange;
using doc::blend_if::ChannelPair;

std::expected<BlendIf, base::json::Error> read(const std::string& text, Source source = Source::Tree) {
  auto v = base::json::parse(text);
  EXPECT_TRUE(v) << text;
  return from_value<BlendIf>(v ? *v : base::json::Value(), source);
}

std::string error_of(const std::string& text, Source source) {
  auto r = read(text, source);
  return r ? "ok" : r.error().to_string();
}

const ChannelPair kDefault{};
const ChannelPair kP{BlendRange{{10, 40}, {255, 255}}, BlendRange{}};
const ChannelPair kQ{BlendRange{}, BlendRange{{0, 0}, {200, 230}}};

TEST(BlendIf, IsDefaultLooksAtEveryPair) {
  EXPECT_TRUE(BlendIf{}.is_default());
  EXPECT_TRUE((BlendIf{{kDefault, kDefault}}.is_default()));
  EXPECT_FALSE((BlendIf{{kDefault, kQ}}.is_default()));
  // Trailing default pairs make a different record, though one that blends the same.
  EXPECT_NE((BlendIf{{kDefault}}), BlendIf{});
  EXPECT_NE((BlendIf{{kP}}), (BlendIf{{kQ}}));
  EXPECT_EQ((BlendIf{{kP, kQ}}), (BlendIf{{kP, kQ}}));
}

TEST(BlendIf, SetGrowsAndKeepsTheListInNormalForm) {
  struct Case {
    std::vector<ChannelPair> start;
    std::size_t channel;
    ChannelPair pair;
    bool stored;
    std::vector<ChannelPair> want;
  };
  const std::size_t huge = std::numeric_limits<std::size_t>::max();
  const Case cases[] = {
      {{}, 3, kP, true, {kDefault, kDefault, kDefault, kP}},
      {{}, 3, kDefault, true, {}},
      {{kP, kQ}, 1, kDefault, true, {kP}},
      {{kP, kQ}, 0, kDefault, true, {kDefault, kQ}},
      {{kP, kDefault, kDefault}, 0, kP, true, {kP}},
      {{kDefault, kDefault, kQ}, 2, kDefault, true, {}},
      {{kP}, 1, kQ, true, {kP, kQ}},
      // The black channel of a CMYK document is the highest a document has.
      {{}, 4, kQ, true, {kDefault, kDefault, kDefault, kDefault, kQ}},
      // Beyond it a channel is refused, whatever the pair, and the list (even one read from a file,
      // longer and not in normal form) is left exactly as it was.
      {{kP}, 5, kQ, false, {kP}},
      {{kP}, 7, kDefault, false, {kP}},
      {{kP, kDefault}, 9, kDefault, false, {kP, kDefault}},
      {{kP, kQ, kP, kQ, kP, kQ, kDefault}, 5, kDefault, false, {kP, kQ, kP, kQ, kP, kQ, kDefault}},
      {{}, huge, kP, false, {}},
  };
  for (const auto& c : cases) {
    BlendIf b{c.start};
    EXPECT_EQ(b.set(c.channel, c.pair), c.stored) << "channel " << c.channel << " of " << c.start.size();
    EXPECT_EQ(b.ranges, c.want) << "channel " << c.channel << " of " << c.start.size();
  }
}

TEST(BlendIf, ReadsObjectAndArrayForms) {
  auto a = read(R"({"ranges": [[{"black": [10, 40], "white": [255, 255]}, [[0, 0], [255, 255]]]], "x": 1})");
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, (BlendIf{{kP}}));
  auto b =
      read(R"([[[{"white": [255, 255], "black": [0, 0]}, {"black": [0, 0], "white": [200, 230]}]]])", Source::Buffered);
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, (BlendIf{{kQ}}));
  auto e = read(R"({"ranges": []})");
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, BlendIf{});
  EXPECT_TRUE(e->is_default());
  auto d = read(R"({"ranges": [[{"black": [0, 0], "white": [255, 255]}, {"black": [0, 0], "white": [255, 255]}]]})");
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->is_default());
  EXPECT_EQ(d->ranges.size(), 1u);
  // Out-of-order levels are kept.
  auto o = read(R"({"ranges": [[{"black": [200, 10], "white": [5, 0]}, [[0, 0], [255, 255]]]]})");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->ranges[0][0], (BlendRange{{200, 10}, {5, 0}}));
}

TEST(BlendIf, RefusesWithTheReadersTexts) {
  const std::string range = R"({"black": [0, 0], "white": [255, 255]})";
  const std::string pair = "[" + range + ", " + range + "]";
  struct Case {
    std::string text;
    Source source;
    const char* error;
  };
  const Case cases[] = {
      {"5", Source::Tree, "invalid type: integer `5`, expected struct BlendIf"},
      {"null", Source::Tree, "invalid type: null, expected struct BlendIf"},
      {"{}", Source::Tree, "missing field `ranges`"},
      {"[]", Source::Tree, "invalid length 0, expected struct BlendIf with 1 element"},
      {"[[], []]", Source::Tree, "invalid length 2, expected fewer elements in array"},
      {"[[], []]", Source::Buffered, "invalid length 2, expected 1 element in sequence"},
      {R"({"ranges": {}})", Source::Tree, "invalid type: map, expected a sequence"},
      {R"({"ranges": [5]})", Source::Tree, "invalid type: integer `5`, expected an array of length 2"},
      {R"({"ranges": [[]]})", Source::Tree, "invalid length 0, expected an array of length 2"},
      {R"({"ranges": [[)" + range + "]]}", Source::Tree, "invalid length 1, expected an array of length 2"},
      {R"({"ranges": [[)" + range + "," + range + "," + range + "]]}", Source::Tree,
       "invalid length 3, expected fewer elements in array"},
      {R"({"ranges": [[)" + range + "," + range + "," + range + "]]}", Source::Buffered,
       "invalid length 3, expected 2 elements in sequence"},
      {R"({"ranges": [[7, 7]]})", Source::Tree, "invalid type: integer `7`, expected struct BlendRange"},
      {R"({"ranges": [[{"black": [0, 0]}, {}]]})", Source::Tree, "missing field `white`"},
      {R"({"ranges": [[{}, {}]]})", Source::Tree, "missing field `black`"},
      {R"({"ranges": [[[[0, 0]], {}]]})", Source::Tree, "invalid length 1, expected struct BlendRange with 2 elements"},
      {R"({"ranges": [[[[0, 0], [1, 1], [2, 2]], {}]]})", Source::Buffered,
       "invalid length 3, expected 2 elements in sequence"},
      {R"({"ranges": [[{"black": [0, 256], "white": [255, 255]}, {}]]})", Source::Tree,
       "invalid value: integer `256`, expected u8"},
      {R"({"ranges": [[{"black": [-1, 0], "white": [255, 255]}, {}]]})", Source::Tree,
       "invalid value: integer `-1`, expected u8"},
      {R"({"ranges": [[{"black": [1.5, 0], "white": [255, 255]}, {}]]})", Source::Tree,
       "invalid type: floating point `1.5`, expected u8"},
      {R"({"ranges": [[{"black": [0], "white": [255, 255]}, {}]]})", Source::Tree,
       "invalid length 1, expected an array of length 2"},
      {R"({"ranges": [[{"black": "0", "white": [255, 255]}, {}]]})", Source::Tree,
       "invalid type: string \"0\", expected an array of length 2"},
      {R"({"ranges": [[{"black": [0, 0, 0], "white": [255, 255]}, {}]]})", Source::Tree,
       "invalid length 3, expected fewer elements in array"},
      // Members in key order: "black" is read, and fails, before "white" is looked at.
      {R"({"ranges": [[{"white": 1, "black": 2}, {}]]})", Source::Tree,
       "invalid type: integer `2`, expected an array of length 2"},
      {R"({"ranges": [)" + pair + R"(, [{"black": [0, 0], "white": [255, 999]}, {}]]})", Source::Tree,
       "invalid value: integer `999`, expected u8"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text, c.source), c.error) << c.text;
}

TEST(BlendIf, WritesEveryPairAndReadsBack) {
  EXPECT_EQ(base::json::to_text(BlendIf{{kP}}, false),
            R"({"ranges":[[{"black":[10,40],"white":[255,255]},{"black":[0,0],"white":[255,255]}]]})");
  const BlendIf lists[] = {BlendIf{}, BlendIf{{kP}}, BlendIf{{kP, kDefault, kDefault}}, BlendIf{{kDefault, kQ}}};
  for (const auto& b : lists) {
    for (bool tree : {false, true}) {
      auto text = base::json::to_string(tree ? base::json::to_value(b) : base::json::to_text_value(b));
      auto back = read(text);
      ASSERT_TRUE(back) << text;
      EXPECT_EQ(*back, b) << text;
    }
  }
  EXPECT_EQ(base::json::first_non_finite(BlendIf{{kP}}), std::nullopt);
}

}  // namespace
