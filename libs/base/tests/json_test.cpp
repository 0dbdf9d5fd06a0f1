#include "base/json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using base::json::parse;
using base::json::ParseOptions;
using base::json::Type;
using base::json::Value;

TEST(JsonParse, NumbersKeepTheirKind) {
  struct Case {
    const char* text;
    Type type;
    double value;
  };
  const Case cases[] = {
      {"0", Type::UInt, 0},
      {"18446744073709551615", Type::UInt, 18446744073709551615.0},
      {"18446744073709551616", Type::Double, 18446744073709551616.0},
      {"-5", Type::Int, -5},
      {"-0", Type::Double, -0.0},
      {"-9223372036854775808", Type::Int, -9223372036854775808.0},
      {"1.0", Type::Double, 1.0},
      {"1e2", Type::Double, 100.0},
      {"2.5E-3", Type::Double, 0.0025},
      {"1e-400", Type::Double, 0.0},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error().to_string();
    EXPECT_EQ(v->type(), c.type) << c.text;
    EXPECT_EQ(v->as_double(), c.value) << c.text;
  }
}

TEST(JsonParse, ErrorsCarryTheReadersTextAndPosition) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[1, 2", "EOF while parsing a list at line 1 column 5"},
      {"{\"a\": 1", "EOF while parsing an object at line 1 column 7"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\": 1 \"b\": 2}", "expected `,` or `}` at line 1 column 9"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {"{1: 2}", "key must be a string at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e999", "number out of range at line 1 column 5"},
      {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"[\n  1,\n  x]", "expected value at line 3 column 3"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error().to_string(), c.error) << c.text;
  }
}

TEST(JsonParse, RecursionLimit) {
  std::string deep(127, '[');
  deep += std::string(127, ']');
  EXPECT_TRUE(parse(deep));
  std::string deeper(128, '[');
  deeper += std::string(128, ']');
  auto v = parse(deeper);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().to_string(), "recursion limit exceeded at line 1 column 128");
  // A hostile nesting far beyond the limit fails the same way without exhausting the stack.
  EXPECT_FALSE(parse(std::string(1'000'000, '[')));
}

TEST(JsonParse, TreeSortsKeysAndKeepsTheLastRepeat) {
  auto v = parse(R"({"b": 1, "a": 2, "b": 3})");
  ASSERT_TRUE(v);
  const auto& o = v->as_object();
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o[0].key, "a");
  EXPECT_EQ(o[1].key, "b");
  EXPECT_EQ(o[1].value.as_uint(), 3u);

  auto raw = parse(R"({"b": 1, "a": 2, "b": 3})", ParseOptions{.raw = true});
  ASSERT_TRUE(raw);
  ASSERT_EQ(raw->as_object().size(), 3u);
  EXPECT_EQ(raw->as_object()[0].key, "b");
  EXPECT_EQ(raw->find("b")->as_uint(), 3u);

  // Enough repeats that the sort cannot get by on small-range insertion: every key keeps its last value.
  std::string text = "{";
  std::vector<std::uint64_t> last(10);
  for (std::uint64_t i = 0; i < 60; ++i) {
    const std::uint64_t k = (i * 7) % 10;
    text += (i ? ", \"k" : "\"k") + std::to_string(k) + "\": " + std::to_string(i);
    last[k] = i;
  }
  auto many = parse(text + "}");
  ASSERT_TRUE(many);
  ASSERT_EQ(many->as_object().size(), 10u);
  for (std::size_t k = 0; k < 10; ++k) {
    std::string key = "k";
    key += std::to_string(k);
    EXPECT_EQ(many->as_object()[k].key, key);
    EXPECT_EQ(many->as_object()[k].value.as_uint(), last[k]) << k;
  }
}

TEST(JsonParse, StringsDecodeEscapesAndRefuseBadUtf8) {
  auto v = parse(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->as_string(), "a\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_FALSE(parse("\"\xff\""));
  EXPECT_FALSE(parse("\"\xc0\x80\""));
  EXPECT_TRUE(parse("\"\xe2\x82\xac\""));
}

TEST(JsonWrite, CompactAndPrettyForms) {
  Value v = Value::object();
  v["name"] = "x\n\x01";
  v["list"] = Value(base::json::Array{Value(1), Value(-2), Value(0.5), Value(0.1f), Value(nullptr)});
  v["empty"] = Value::array();
  v["nested"] = Value::object();
  EXPECT_EQ(base::json::to_string(v), R"({"name":"x\n\u0001","list":[1,-2,0.5,0.1,null],"empty":[],"nested":{}})");
  EXPECT_EQ(base::json::to_pretty_string(v),
            "{\n  \"name\": \"x\\n\\u0001\",\n  \"list\": [\n    1,\n    -2,\n    0.5,\n    0.1,\n    null\n  ],\n"
            "  \"empty\": [],\n  \"nested\": {}\n}");
  // A non-finite float has no JSON number: it is written as null.
  EXPECT_EQ(base::json::to_string(Value(1.0 / 0.0)), "null");
  EXPECT_EQ(base::json::to_string(Value(1.0)), "1.0");
}

TEST(JsonWrite, TextRoundTrips) {
  const char* texts[] = {R"({"a":[1,2.5,-3,true,false,null],"b":{"c":"d"}})", "[]", "{}", "\"\"", "-0.0", "1e-7"};
  for (const char* t : texts) {
    auto v = parse(t);
    ASSERT_TRUE(v) << t;
    EXPECT_EQ(base::json::to_string(*v), t);
  }
}

}  // namespace
