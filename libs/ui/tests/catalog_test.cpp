#include "ui/i18n/catalog.h"

#include <cstdlib>
#include <thread>
#include <libdeflate.h>

#include <gtest/gtest.h>

namespace ui::i18n {
namespace {

std::vector<std::uint8_t> raw_deflate(std::string_view text) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  std::vector<std::uint8_t> out(libdeflate_deflate_compress_bound(c, text.size()));
  out.resize(libdeflate_deflate_compress(c, text.data(), text.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

const std::vector<std::string_view> kKeys = {"\tChannel Color", "\tColor Indicates:", "\tSolidity:", "\tKey 3",
                                             "\tKey 4",         "\tKey 5",            "\tKey 6"};

TEST(Catalog, UnpackResolvesKeyReferences) {
  struct Case {
    std::string packed;
    std::string want;
  };
  const Case cases[] = {
      {"\x01" "A\n\x02" "1\tC", "\tChannel Color\tA\n\tSolidity:\tC"},
      {"\x02" "0\tA", "\tChannel Color\tA"},
      {"\x02+0\tA", "\tChannel Color\tA"},
      {"\x02+5\tA\n\x02-1\tB", "\tKey 5\tA\n\tKey 5\tB"},
      {"# comment\n\n\x03\x01literal", "# comment\n\n\x01literal"},
      {"plain\tline\there", "plain\tline\there"},
      {"", ""},
  };
  for (const auto& c : cases) {
    auto got = unpack(c.packed, kKeys);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, c.want);
  }
}

TEST(Catalog, UnpackRefusesBadKeyReferences) {
  const std::string cases[] = {
      "\x02-3\tA", "\x02 1\tA", "\x02\tA", "\x02+\tA", "\x02-\tA", "\x02" "1A", "\x02" "7\tA",
      "\x02" "99999999999999999999\tA", "\x02-9223372036854775808\tA",
  };
  for (const auto& packed : cases) {
    auto got = unpack("ok\n" + packed, kKeys);
    ASSERT_FALSE(got) << packed;
    EXPECT_EQ(got.error(), "packed line 2: bad key reference");
  }
  // The last key works; one past it does not.
  EXPECT_TRUE(unpack("\x02" "6\tA", kKeys));
  std::string seven(7, '\x01');
  std::string lines;
  for (int i = 0; i < 8; ++i) lines += std::string(i ? "\n" : "") + "\x01x";
  EXPECT_FALSE(unpack(lines, kKeys));
}

TEST(Catalog, InflateChecksLimitsAndText) {
  auto ok = inflate(raw_deflate("héllo"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "héllo");
  EXPECT_FALSE(inflate(std::vector<std::uint8_t>{0xff, 0xff, 0xff}));
  auto bad_utf8 = inflate(raw_deflate("\xff\xfe"));
  EXPECT_FALSE(bad_utf8);
  std::string exact(MAX_TEXT, 'a');
  auto at_limit = inflate(raw_deflate(exact));
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->size(), MAX_TEXT);
  auto over = inflate(raw_deflate(exact + "a"));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "over 16777216 bytes");
}

TEST(Catalog, ParseFilesEntriesByContext) {
  auto c = catalog::Catalog::parse(
      "# a\tcomment\tline\n"
      "\tOpen\tÖffnen\n"
      " \tSpace\tcontext begins with a space\n"
      "\tEmpty\t\n"
      "\t\tno source\n"
      "\tFour\tfields\textra\n"
      "\tTrailing\ttab\t\n"
      "layers\tFill\tFläche\n"
      "@id\tedit.purge.undo\tUndo leeren\n"
      "@plural\t{n} layer|{n} layers\t{n} Ebene|{n} Ebenen|{n} Ebenen3\n"
      "\tEsc\ta\\nb\\tc\\\\d\\qe\\\r\n"
      "\tOpen\tLater wins\n");
  EXPECT_EQ(c.plain("Open"), "Later wins");
  EXPECT_EQ(c.context(" ", "Space"), "context begins with a space");
  EXPECT_EQ(c.plain("Empty"), std::nullopt);
  EXPECT_EQ(c.plain("Four"), std::nullopt);
  EXPECT_EQ(c.plain("Trailing"), std::nullopt);
  EXPECT_EQ(c.plain("# a"), std::nullopt);
  EXPECT_EQ(c.context("layers", "Fill"), "Fläche");
  EXPECT_EQ(c.plain("Fill"), std::nullopt);
  EXPECT_EQ(c.id("edit.purge.undo"), "Undo leeren");
  EXPECT_EQ(c.plural("{n} layer", "{n} layers", 2), "{n} Ebenen3");
  EXPECT_EQ(c.plural("{n} layer", "{n} layers", 9), "{n} Ebenen3");
  EXPECT_EQ(c.plain("Esc"), "a\nb\tc\\d\\qe\\");
  EXPECT_TRUE(catalog::Catalog::parse("").empty());
}

TEST(Catalog, UnescapeKeepsUnknownAndTrailingBackslashes) {
  EXPECT_EQ(catalog::unescape("a\\nb"), "a\nb");
  EXPECT_EQ(catalog::unescape("a\\qb"), "a\\qb");
  EXPECT_EQ(catalog::unescape("a\\"), "a\\");
  EXPECT_EQ(catalog::unescape("\\\\n"), "\\n");
}

TEST(Catalog, EmbeddedStreamsUnpackCleanly) {
  EXPECT_FALSE(languages()[0].text().empty());
  EXPECT_TRUE(take_log().empty());
  for (const auto& row : languages()) (void)row.catalog();
  EXPECT_TRUE(take_log().empty());
}

TEST(Translate, FallsBackToEnglishAndTheSource) {
  set_current(Lang());
  EXPECT_EQ(t("Never translated"), "Never translated");
  EXPECT_EQ(tr_ctx("layers", "Fill"), "Fill");
  EXPECT_EQ(tr_id("edit.purge.undo", "Undo"), "Undo");
  EXPECT_EQ(trn(1, "{n} file", "{n} files"), "1 file");
  EXPECT_EQ(trn(0, "{n} file", "{n} files"), "0 files");
  EXPECT_EQ(trn(3, "{n} layer", "{n} layers"), "3 layers");
  // A language without a catalogue of its own shows the English wording.
  set_current(*lang_from_tag("ja"));
  EXPECT_EQ(trn(1, "{n} layer", "{n} layers"), "1 layer");
  EXPECT_EQ(t("Brush Tool"), "Brush Tool");
  set_current(Lang());
}

TEST(Translate, FmtFillsEveryPlaceholderInPairOrder) {
  EXPECT_EQ(fmt("{n} and {n}", {{"n", "3"}}), "3 and 3");
  EXPECT_EQ(fmt("{a}", {{"a", "{b}"}, {"b", "x"}}), "x");
  EXPECT_EQ(fmt("{a} {missing}", {{"a", "1"}}), "1 {missing}");
  EXPECT_EQ(fmt("{a}", {{"a", "{a}"}}), "{a}");
}

TEST(Translate, CurrentLanguageIsPerThread) {
  set_current(*lang_from_tag("fr"));
  std::string worker;
  std::thread([&] { worker = std::string(current().code()); }).join();
  EXPECT_EQ(worker, "en");
  EXPECT_EQ(current().code(), "fr");
  set_current(Lang());
}

TEST(Plural, Rules) {
  struct Case {
    PluralRule rule;
    std::uint64_t n;
    std::size_t form;
  };
  const Case cases[] = {
      {plural_russian, 1, 0},  {plural_russian, 2, 1},   {plural_russian, 5, 2},   {plural_russian, 11, 2},
      {plural_russian, 21, 0}, {plural_russian, 22, 1},  {plural_russian, 111, 2}, {plural_russian, 112, 2},
      {plural_polish, 1, 0},   {plural_polish, 2, 1},    {plural_polish, 12, 2},   {plural_polish, 22, 1},
      {plural_polish, 21, 2},  {plural_polish, 0, 2},    {plural_cs, 0, 2},        {plural_cs, 1, 0},
      {plural_cs, 4, 1},       {plural_cs, 5, 2},        {plural_fr, 0, 0},        {plural_fr, 1, 0},
      {plural_fr, 2, 1},       {plural_one_other, 0, 1}, {plural_one_other, 1, 0}, {plural_none, 1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rule(c.n), c.form) << c.n;
}

TEST(Languages, TableAndTags) {
  ASSERT_EQ(languages().size(), 21u);
  EXPECT_EQ(languages()[0].code, "en");
  EXPECT_FALSE(languages()[0].translated);
  EXPECT_EQ(languages()[14].native_name, "Português (Brasil)");
  EXPECT_TRUE(is_known_code("zh-hans"));
  EXPECT_FALSE(is_known_code("ZH-HANS"));

  struct Case {
    const char* tag;
    const char* code;  // nullptr: no language
  };
  const Case cases[] = {
      {"zh_TW", "zh-hant"}, {"zh-HK", "zh-hant"}, {"zh-SG", "zh-hans"},    {"zh", "zh-hans"},
      {"zh-Hant-CN", "zh-hant"}, {"pt-PT", "pt-br"}, {"pt", "pt-br"},      {"pt_BR", "pt-br"},
      {"sr-Latn-RS", "sr"},  {"sr@latin", "sr"},    {"de_DE.UTF-8", "de"}, {"C", "en"},
      {"POSIX", "en"},       {"C.UTF-8", "en"},     {"nb-NO", nullptr},    {"@x", nullptr},
      {"---", nullptr},      {"", nullptr},         {"x-klingon", nullptr}, {"fr-CA", "fr"},
  };
  for (const auto& c : cases) {
    auto l = lang_from_tag(c.tag);
    if (!c.code) {
      EXPECT_FALSE(l) << c.tag;
    } else {
      ASSERT_TRUE(l) << c.tag;
      EXPECT_EQ(l->code(), c.code) << c.tag;
    }
  }
}

TEST(Languages, PreferenceChoosesTheLanguage) {
  const std::vector<std::string> fr_first = {"fr-CA", "en-US"};
  const std::vector<std::string> klingon = {"x-klingon"};
  const std::vector<std::string> nb_then_de = {"nb-NO", "de"};
  EXPECT_EQ(Lang::from_pref("auto", fr_first).code(), "fr");
  EXPECT_EQ(Lang::from_pref("AUTO", klingon).code(), "en");
  EXPECT_EQ(Lang::from_pref("", fr_first).code(), "fr");
  EXPECT_EQ(Lang::from_pref("ZH-HANS", klingon).code(), "zh-hans");
  EXPECT_EQ(Lang::from_pref("zh_TW", klingon).code(), "zh-hant");
  EXPECT_EQ(Lang::from_pref("nb-NO", nb_then_de).code(), "de");
}

TEST(Languages, BoundedTags) {
  std::vector<std::string> tags = {" ja ", "", "   ", "ja jp", std::string(129, 'a'), "de_DE.UTF-8", "sr@latin"};
  EXPECT_EQ(system::bounded_tags(tags), (std::vector<std::string>{"ja", "de_DE.UTF-8", "sr@latin"}));
  std::vector<std::string> many(70, "de");
  many.push_back("fr");
  EXPECT_EQ(system::bounded_tags(many).size(), 64u);
}

TEST(Languages, LocaleVariableReplacesTheSystemTags) {
  ::setenv("KELVANOR_LOCALE", "ja", 1);
  EXPECT_EQ(system::detect_system_tags(), (std::vector<std::string>{"ja"}));
  ::setenv("KELVANOR_LOCALE", "ja jp", 1);
  EXPECT_TRUE(system::detect_system_tags().empty());
  ::setenv("KELVANOR_LOCALE", "   ", 1);
  ::setenv("LANGUAGE", "", 1);
  ::setenv("LC_ALL", "it_IT.UTF-8", 1);
  EXPECT_EQ(system::detect_system_tags(), (std::vector<std::string>{"it_IT.UTF-8"}));
  ::unsetenv("KELVANOR_LOCALE");
  ::unsetenv("LC_ALL");
}

TEST(Languages, Direction) {
  EXPECT_EQ(dir_for_code("ar"), Dir::Rtl);
  EXPECT_EQ(dir_for_code("HE-il"), Dir::Rtl);
  EXPECT_EQ(dir_for_code("ckb_IQ"), Dir::Rtl);
  EXPECT_EQ(dir_for_code("fr"), Dir::Ltr);
  for (const auto& row : languages()) EXPECT_EQ(dir_for_code(row.code), Dir::Ltr);
}

TEST(Languages, SyncReportsOnlyChanges) {
  LanguageSync sync;
  EXPECT_TRUE(sync_language(sync, "en"));
  EXPECT_FALSE(sync_language(sync, "en"));
  EXPECT_TRUE(sync_language(sync, "ja"));
  EXPECT_EQ(current().code(), "ja");
  EXPECT_FALSE(sync_language(sync, "JA"));
  set_current(Lang());
}

}  // namespace
}  // namespace ui::i18n
