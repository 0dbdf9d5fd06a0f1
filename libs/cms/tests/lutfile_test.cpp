#include "cms/lutfile.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cms::lutfile {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string cube2(std::size_t rows) {
  std::string text = "# a comment line\r\nLUT_3D_SIZE 2 # trailing comment\r\n";
  for (std::size_t r = 0; r < rows; ++r) {
    text += std::to_string(r & 1) + " " + std::to_string((r >> 1) & 1) + " " + std::to_string((r >> 2) & 1) + "\r\n";
  }
  return text;
}

TEST(LutFile, CubeWithCommentsAndCarriageReturns) {
  auto lut = parse_cube(cube2(8));
  ASSERT_TRUE(lut) << lut.error().message;
  EXPECT_EQ(lut->size, 2u);
  EXPECT_EQ(lut->data, LutFile::identity(2).data);
  EXPECT_EQ(lut->domain_min, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(lut->domain_max, (std::array<float, 3>{1, 1, 1}));

  auto short_file = parse_cube(cube2(7));
  ASSERT_FALSE(short_file);
  EXPECT_EQ(short_file.error().message, "expected 8 entries, found 7");
}

TEST(LutFile, CubeErrors) {
  std::string eight = cube2(8).substr(cube2(0).size());
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"LUT_3D_SIZE 130\n", "unsupported LUT size 130"},
      {"LUT_3D_SIZE 1\n0 0 0\n", "unsupported LUT size 1"},
      {"LUT_3D_SIZE -2\n", "bad LUT_3D_SIZE"},
      {"LUT_3D_SIZE\n", "bad LUT_3D_SIZE"},
      {"LUT_3D_SIZE 99999999999999999999999\n", "bad LUT_3D_SIZE"},
      {"LUT_1D_SIZE two\n", "bad LUT_1D_SIZE"},
      {"LUT_3D_SIZE 0\n" + eight, "no LUT_3D_SIZE in .cube file"},
      {eight, "no LUT_3D_SIZE in .cube file"},
      {"LUT_3D_SIZE 2\n0.5   0.25\n", "bad data line `0.5   0.25`"},
      {"LUT_3D_SIZE 2\n0 0 0 0\n", "bad data line `0 0 0 0`"},
      {"LUT_3D_SIZE 2\n-x 0 0\n", "bad number in `-x 0 0`"},
      {"LUT_3D_SIZE 2\n0x1 0 0\n", "bad number in `0x1 0 0`"},
      {"DOMAIN_MIN 0 0\n", "bad line `DOMAIN_MIN 0 0`"},
      {"LUT_3D_SIZE 2\nDOMAIN_MIN 0 0 1\nDOMAIN_MAX 1 1 1\n" + eight,
       "DOMAIN_MIN [0.0, 0.0, 1.0] must lie below DOMAIN_MAX [1.0, 1.0, 1.0]"},
      {"LUT_3D_SIZE 2\nDOMAIN_MIN 0 0.25 0\nDOMAIN_MAX 1 nan 1\n" + eight,
       "DOMAIN_MIN [0.0, 0.25, 0.0] must lie below DOMAIN_MAX [1.0, NaN, 1.0]"},
      {"DOMAIN_MIN 0 0 1\nDOMAIN_MAX 1 1 1\n" + eight, "no LUT_3D_SIZE in .cube file"},
      {"LUT_3D_SIZE 2\n" + eight.substr(0, eight.size() - 7) + "0 inf 1\n", "non-finite LUT value"},
      {"LUT_3D_SIZE 2\n" + eight.substr(0, eight.size() - 7) + "0 1e39 1\n", "non-finite LUT value"},
      {"LUT_1D_SIZE 18446744073709551615\n0 0 0\n", "unsupported 1D LUT size 18446744073709551615"},
      {"LUT_1D_SIZE 3\n0 0 0\n1 1 1\n", "no LUT_3D_SIZE in .cube file"},
      {"LUT_1D_SIZE 1\n0 0 0\n", "no LUT_3D_SIZE in .cube file"},
      // Hostile sizes are refused without the reader ever sizing a table from them.
      {"LUT_3D_SIZE 129\n0 0 0\n", "expected 2146689 entries, found 1"},
      {"LUT_3D_SIZE 18446744073709551615\n0 0 0\n", "unsupported LUT size 18446744073709551615"},
      {"LUT_1D_SIZE 6148914691236517205\n0 0 0\n", "no LUT_3D_SIZE in .cube file"},
  };
  for (const Case& c : cases) {
    auto lut = parse_cube(c.text);
    ASSERT_FALSE(lut) << c.text;
    EXPECT_EQ(lut.error().message, c.message) << c.text;
  }
}

TEST(LutFile, CountsAreCheckedBeforeAnyTableIsMade) {
  // Hostile line counts and sizes give their errors from the count alone: nothing is sized from a size
  // line, and surplus data lines are counted, not kept.
  std::string many = "LUT_3D_SIZE 2\n";
  for (int r = 0; r < 20000; ++r) many += "0 0 0\n";
  std::string one_d = "LUT_1D_SIZE 2\n";
  for (int r = 0; r < 5000; ++r) one_d += "1 1 1\n";
  std::string wide(200000, '0');
  struct Case {
    std::string text;
    std::string message;  // empty: reads as a 3-point table
  } cases[] = {
      {many, "expected 8 entries, found 20000"},
      {one_d, "no LUT_3D_SIZE in .cube file"},
      {"LUT_3D_SIZE 2\n0 0 " + std::string(100000, '7') + " 0 0 0\n", "bad data line `0 0 " +
                                                                         std::string(100000, '7') + " 0 0 0`"},
      // The later size line wins; the earlier one sized nothing.
      {"LUT_3D_SIZE 129\nLUT_3D_SIZE 3\n" + many.substr(14, 6 * 27), ""},
  };
  for (const Case& c : cases) {
    auto lut = parse_cube(c.text);
    if (c.message.empty()) {
      ASSERT_TRUE(lut) << lut.error().message;
      EXPECT_EQ(lut->size, 3u);
      continue;
    }
    ASSERT_FALSE(lut);
    EXPECT_EQ(lut.error().message, c.message);
  }

  struct LookCase {
    std::string text;
    std::string message;
  } looks[] = {
      {"<size>129</size><data>0000803F</data>", "expected 2146689 entries, found 0"},
      {"<size>2</size><data>" + wide + "</data>", "expected 8 entries, found 8333"},
      {"<size>129</size><data>" + wide + "</data>", "expected 2146689 entries, found 8333"},
  };
  for (const LookCase& c : looks) {
    auto lut = parse_look(c.text);
    ASSERT_FALSE(lut);
    EXPECT_EQ(lut.error().message, c.message);
  }
}

TEST(LutFile, CubeLinesAndNumbers) {
  std::string text =
      "LUT_3D_SIZE 2\n"
      "LUT_3D_SIZE +2 ignored tokens\n"
      "Unknown keyword 1 2 3\n"
      "lowercase lines are ignored too\n"
      "0 0 0 red\n"
      "1e0 -0 .0\n"
      "0 +1. 0\n"
      "1 1 0\n"
      "0 0 1\n"
      "1 0 1\n"
      "0 1 1\n"
      "1 1 1\n";
  auto lut = parse_cube(text);
  ASSERT_TRUE(lut) << lut.error().message;
  EXPECT_EQ(lut->data, LutFile::identity(2).data);
  EXPECT_TRUE(std::signbit(lut->data[4]));  // "-0" reads as negative zero
}

TEST(LutFile, CubeTitle) {
  struct Case {
    std::string line;
    std::string title;
  } cases[] = {
      {"TITLE \"Film \"look\" one\"", "Film \"look\" one"},
      {"TITLE   \"\"\"x\"\"  ", "x"},
      {"TITLE \"a#b\"", "a"},
      {"TITLE plain words", "plain words"},
  };
  for (const Case& c : cases) {
    auto lut = parse_cube(c.line + "\n" + cube2(8));
    ASSERT_TRUE(lut) << c.line;
    EXPECT_EQ(lut->title, c.title) << c.line;
  }
}

TEST(LutFile, CubeDomain) {
  auto range = parse_cube("LUT_3D_INPUT_RANGE 0 2\nLUT_3D_INPUT_RANGE 1 2 3\n" + cube2(8));
  ASSERT_TRUE(range);
  EXPECT_EQ(range->domain_min, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(range->domain_max, (std::array<float, 3>{2, 2, 2}));

  auto domain = parse_cube("DOMAIN_MIN -0.5 0 x 0.25\nDOMAIN_MAX 1 2 4\n" + cube2(8));
  ASSERT_TRUE(domain) << domain.error().message;
  EXPECT_EQ(domain->domain_min, (std::array<float, 3>{-0.5f, 0, 0.25f}));
  EXPECT_EQ(domain->domain_max, (std::array<float, 3>{1, 2, 4}));
}

TEST(LutFile, Cube1dIsResampled) {
  auto lut = parse_cube("TITLE \"ramp\"\nLUT_1D_SIZE 2\n0 0 0\n1 1 1\n");
  ASSERT_TRUE(lut) << lut.error().message;
  EXPECT_EQ(lut->size, 33u);
  EXPECT_EQ(lut->title, "ramp");
  EXPECT_EQ(lut->data, LutFile::identity(33).data);

  // Each channel follows its own axis and column through the domain; the result's domain is 0..1.
  auto curves = parse_cube("LUT_1D_SIZE 3\nDOMAIN_MAX 0.5 1 1\n0 1 0\n0.5 0.5 0.5\n1 0 0\n");
  ASSERT_TRUE(curves) << curves.error().message;
  EXPECT_EQ(curves->domain_max, (std::array<float, 3>{1, 1, 1}));
  auto at = [&](std::size_t i, std::size_t j, std::size_t k, int c) { return curves->data[3 * (i + 33 * j + 1089 * k) + c]; };
  EXPECT_FLOAT_EQ(at(8, 0, 0, 0), 0.5f);   // red 0.25 of a 0..0.5 domain: middle of the red column
  EXPECT_FLOAT_EQ(at(32, 0, 0, 0), 1.0f);  // beyond the domain: clamped to its end
  EXPECT_FLOAT_EQ(at(0, 8, 0, 1), 0.75f);  // green 0.25 between 1 and 0.5
  EXPECT_FLOAT_EQ(at(0, 0, 32, 2), 0.0f);
  EXPECT_FLOAT_EQ(at(0, 0, 16, 2), 0.5f);
}

std::string rows_3dl(std::size_t n, std::size_t rows, int top) {
  std::string text = "#Tokens 3dl\n";
  for (std::size_t i = 0; i < n; ++i) text += std::to_string(i * 1023 / (n - 1)) + " ";
  text += "\n";
  for (std::size_t x = 0; x < rows; ++x) {
    std::size_t r = x / (n * n), g = (x / n) % n, b = x % n;
    text += std::to_string(r * top / (n - 1)) + " " + std::to_string(g * top / (n - 1)) + " " +
            std::to_string(b * top / (n - 1)) + "\n";
  }
  return text;
}

TEST(LutFile, ThreeDl) {
  auto lut = parse_3dl(rows_3dl(17, 4913, 4095));
  ASSERT_TRUE(lut) << lut.error().message;
  EXPECT_EQ(lut->size, 17u);
  EXPECT_TRUE(lut->title.empty());
  // Blue runs fastest in the file, red fastest in the table.
  std::size_t i = 3, j = 5, k = 16;
  const float* e = &lut->data[3 * (i + 17 * j + 289 * k)];
  EXPECT_FLOAT_EQ(e[0], static_cast<float>((3 * 4095 / 16) / 4095.0));
  EXPECT_FLOAT_EQ(e[1], static_cast<float>((5 * 4095 / 16) / 4095.0));
  EXPECT_FLOAT_EQ(e[2], 1.0f);

  auto short_file = parse_3dl(rows_3dl(17, 4912, 4095));
  ASSERT_FALSE(short_file);
  EXPECT_EQ(short_file.error().message, "4912 rows is not a cube");

  struct Scale {
    int top;
    float expected;
  } scales[] = {{1, 1.0f}, {1023, 1.0f}, {16383, 1.0f}, {65535, 1.0f}, {70000, 1.0f}};
  for (const Scale& s : scales) {
    auto scaled = parse_3dl(rows_3dl(2, 8, s.top));
    ASSERT_TRUE(scaled);
    EXPECT_FLOAT_EQ(scaled->data.back(), s.expected) << s.top;
  }
  auto mid = parse_3dl("0 0 0\n0 0 2000\n" + std::string("0 0 0\n") + "0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n");
  ASSERT_TRUE(mid);
  EXPECT_FLOAT_EQ(mid->data[3 * 4 + 2], static_cast<float>(2000 / 4095.0));  // between 1023 and 4095

  auto one = parse_3dl("0 0 0\n");
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().message, "1 rows is not a cube");
  auto nan = parse_3dl("0 0 0\n0 0 nan\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n");
  ASSERT_FALSE(nan);
  EXPECT_EQ(nan.error().message, "non-finite LUT value");
}

std::string hex_floats(const std::vector<float>& v) {
  std::string out;
  for (float f : v) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int b = 0; b < 4; ++b) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%02X", (bits >> (8 * b)) & 0xFF);
      out += buf;
    }
    out += ' ';
  }
  return out;
}

TEST(LutFile, Look) {
  std::vector<float> rgba, rgb = LutFile::identity(2).data;
  for (std::size_t e = 0; e < 8; ++e) {
    rgba.insert(rgba.end(), rgb.begin() + 3 * e, rgb.begin() + 3 * e + 3);
    rgba.push_back(0.5f);
  }
  std::string body = "<look><title> \"Night\" </title><size>\"2\"</size><data>\n" + hex_floats(rgba) + "\n</data></look>";
  for (std::string_view name : {"x.look", "X.LOOK", "x.cube", "noext"}) {
    auto lut = parse(name, bytes_of("  \n" + body));
    ASSERT_TRUE(lut) << name << ": " << lut.error().message;
    EXPECT_EQ(lut->title, "Night");
    EXPECT_EQ(lut->size, 2u);
    EXPECT_EQ(lut->data, rgb);
  }
  auto plain = parse_look("<size>2</size><data>" + hex_floats(rgb) + "F</data>");
  ASSERT_TRUE(plain) << plain.error().message;
  EXPECT_EQ(plain->data, rgb);
  EXPECT_TRUE(plain->title.empty());

  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"<data>00</data>", "no <size> in .look"},
      {"<size>2</size >", "no <size> in .look"},
      {"<size>-2</size><data></data>", "no <size> in .look"},
      {"<size>130</size><data></data>", "unsupported LUT size 130"},
      {"<size>2</size>", "no <data> in .look"},
      {"<size>2</size><data>0000803F</data>", "expected 8 entries, found 0"},
      {"<size>2</size><data>" + hex_floats(std::vector<float>(24, NAN)) + "</data>", "non-finite LUT value"},
  };
  for (const Case& c : cases) {
    auto lut = parse_look(c.text);
    ASSERT_FALSE(lut) << c.text;
    EXPECT_EQ(lut.error().message, c.message) << c.text;
  }
}

TEST(LutFile, LookDataDropsPartialBytesAndFloats) {
  std::vector<float> rgb = LutFile::identity(2).data;
  // Non-hex characters are skipped; an odd last digit and one to three trailing bytes are dropped.
  for (std::string tail : {"", "A", "ABCDEF", "AB CD EF 1"}) {
    auto lut = parse_look("<size>2</size><data>" + hex_floats(rgb) + "zz" + tail + "</data>");
    ASSERT_TRUE(lut) << tail << ": " << lut.error().message;
    EXPECT_EQ(lut->data, rgb) << tail;
  }
}

TEST(LutFile, ParseDispatchesOnName) {
  std::string dl = rows_3dl(2, 8, 1023);
  auto a = parse("grade.3DL", bytes_of(dl));
  ASSERT_TRUE(a) << a.error().message;
  EXPECT_EQ(a->size, 2u);
  // The same text under another name is a .cube, whose data lines hold exactly three numbers.
  auto b = parse("grade.txt", bytes_of(dl));
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().message, "bad data line `0 1023`");
}

TEST(LutFile, InvalidUtf8IsReplaced) {
  std::string text = "TITLE \"a\xFF\xC3\" \n" + cube2(8);
  auto lut = parse("x.cube", bytes_of(text));
  ASSERT_TRUE(lut) << lut.error().message;
  EXPECT_EQ(lut->title, "a\xEF\xBF\xBD\xEF\xBF\xBD");
  // A non-breaking space separates tokens like any other white space.
  auto nbsp = parse("x.cube", bytes_of("LUT_3D_SIZE\xC2\xA0" "2\n" + cube2(8).substr(cube2(0).size())));
  ASSERT_TRUE(nbsp) << nbsp.error().message;
}

TEST(LutFile, IllFormedUtf8) {
  struct Case {
    std::string raw;
    std::string title;
  } cases[] = {
      {"a\xFF\xC3", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      // A truncated four-byte sequence is one maximal subpart: one replacement character.
      {"a\xF0\x9F\x98", "a\xEF\xBF\xBD"},
      // Overlong forms and surrogates are ill-formed byte by byte after their lead.
      {"\xC0\xA0", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    auto lut = parse("x.cube", bytes_of("TITLE \"" + c.raw + "\"\n" + cube2(8)));
    ASSERT_TRUE(lut) << lut.error().message;
    EXPECT_EQ(lut->title, c.title);
  }
  // An overlong space is no white space, read as bytes or as replaced text alike.
  std::string text = "LUT_3D_SIZE\xC0\xA0" "2\n" + cube2(8).substr(cube2(0).size());
  for (auto lut : {parse_cube(text), parse("x.cube", bytes_of(text))}) {
    ASSERT_FALSE(lut);
    EXPECT_EQ(lut.error().message, "no LUT_3D_SIZE in .cube file");
  }
}

TEST(LutFile, WriteCube) {
  std::string expected =
      "TITLE \"Identity\"\nLUT_3D_SIZE 2\n"
      "0.000000 0.000000 0.000000\n1.000000 0.000000 0.000000\n0.000000 1.000000 0.000000\n"
      "1.000000 1.000000 0.000000\n0.000000 0.000000 1.000000\n1.000000 0.000000 1.000000\n"
      "0.000000 1.000000 1.000000\n1.000000 1.000000 1.000000\n";
  EXPECT_EQ(write_cube(LutFile::identity(2)), expected);
  auto back = parse_cube(expected);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, LutFile::identity(2));

  LutFile odd{"say \"hi\"", {0.1234564f, -0.5f, 2.0f, 1.0f}, 2, {0, 0, 0}, {1, 1, 1}};
  EXPECT_EQ(write_cube(odd), "TITLE \"say 'hi'\"\nLUT_3D_SIZE 2\n0.123456 -0.500000 2.000000\n");
  EXPECT_EQ(write_cube(LutFile{{}, {}, 3, {0, 0, 0}, {1, 1, 1}}), "LUT_3D_SIZE 3\n");
}

TEST(LutFile, WriteCubeKeepsDomain) {
  auto lut = parse_cube("TITLE \"wide\"\nDOMAIN_MIN -0.125 0 0.1\nDOMAIN_MAX 1 2.5 1e3\n" + cube2(8));
  ASSERT_TRUE(lut) << lut.error().message;
  auto text = write_cube(*lut);
  auto back = parse_cube(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->domain_min, lut->domain_min);
  EXPECT_EQ(back->domain_max, lut->domain_max);
  EXPECT_EQ(*back, *lut);

  auto range = parse_cube("LUT_3D_INPUT_RANGE 0 4\n" + cube2(8));
  ASSERT_TRUE(range);
  auto range_back = parse_cube(write_cube(*range));
  ASSERT_TRUE(range_back);
  EXPECT_EQ(range_back->domain_max, (std::array<float, 3>{4, 4, 4}));
}

TEST(LutFile, WriteCubeTitleCannotInjectLines) {
  // A .look title may span lines; written as is, its second line would read back as a size line.
  auto look = parse_look("<title>a\nLUT_3D_SIZE 3</title><size>2</size><data>" +
                         hex_floats(LutFile::identity(2).data) + "</data>");
  ASSERT_TRUE(look) << look.error().message;
  auto back = parse_cube(write_cube(*look));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->size, 2u);
  EXPECT_EQ(back->title, "a LUT_3D_SIZE 3");
  EXPECT_EQ(back->data, look->data);
}

TEST(LutFile, Identity) {
  EXPECT_TRUE(LutFile::identity(0).data.empty());
  EXPECT_EQ(LutFile::identity(1).data, (std::vector<float>{0, 0, 0}));
  auto id = LutFile::identity(5);
  EXPECT_EQ(id.title, "Identity");
  ASSERT_TRUE(LutFile::check(id));
  EXPECT_EQ(id.data[3 * (1 + 5 * 2 + 25 * 4) + 0], 0.25f);
  EXPECT_EQ(id.data[3 * (1 + 5 * 2 + 25 * 4) + 1], 0.5f);
  EXPECT_EQ(id.data[3 * (1 + 5 * 2 + 25 * 4) + 2], 1.0f);
}

TEST(LutFile, CheckedDataLen) {
  EXPECT_EQ(checked_data_len(129).value(), (std::pair<std::size_t, std::size_t>{2146689, 6440067}));
  EXPECT_EQ(checked_data_len(0).error().message, "unsupported LUT size 0");
  EXPECT_EQ(checked_data_len(130).error().message, "unsupported LUT size 130");
}

TEST(LutFile, BuiltinLooks) {
  EXPECT_FALSE(builtin("Warm"));
  EXPECT_FALSE(builtin(""));
  std::string_view titles[] = {"Warm Filter",   "Cool Filter", "Teal & Orange",     "Bleach Bypass",
                               "Faded Film",    "Day for Night", "Mono High Contrast", "Cross Process"};
  for (std::size_t n = 0; n < BUILTIN_IDS.size(); ++n) {
    auto lut = builtin(BUILTIN_IDS[n]);
    ASSERT_TRUE(lut) << BUILTIN_IDS[n];
    EXPECT_EQ(lut->title, titles[n]);
    ASSERT_TRUE(LutFile::check(*lut)) << BUILTIN_IDS[n];
    EXPECT_EQ(lut->size, 33u);
    for (float v : lut->data) ASSERT_TRUE(v >= 0 && v <= 1) << BUILTIN_IDS[n];
  }
  auto warm = *builtin("warm");
  EXPECT_FLOAT_EQ(warm.data[0], 0.08f);
  EXPECT_FLOAT_EQ(warm.data[1], 0.02f);
  EXPECT_FLOAT_EQ(warm.data[2], 0.0f);
  EXPECT_FLOAT_EQ(warm.data.back(), 0.85f);

  auto mono = *builtin("monoContrast");
  for (std::size_t e = 0; e < mono.data.size(); e += 3) {
    ASSERT_EQ(mono.data[e], mono.data[e + 1]);
    ASSERT_EQ(mono.data[e], mono.data[e + 2]);
  }
  // White: Y = 1, S(S(1)) = 1; a mid grey of 0.5: S(0.5) = 0.5 and again 0.5.
  EXPECT_FLOAT_EQ(mono.data.back(), 1.0f);
  EXPECT_NEAR(mono.data[3 * (16 + 33 * 16 + 1089 * 16)], 0.5f, 1e-6f);

  auto night = *builtin("dayForNight");
  EXPECT_NEAR(night.data.back() - 0, 0.65f + 0.15f, 1e-6f);  // blue of white
  EXPECT_NEAR(night.data[night.data.size() - 3], 0.35f, 1e-6f);
}

}  // namespace
}  // namespace cms::lutfile
