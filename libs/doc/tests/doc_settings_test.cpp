#include "doc/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "json_support.h"

namespace {

using base::json::Source;

using dtest::read;
using dtest::read_error;

doc::Locks locks(bool transparency, bool pixels, bool position) {
  doc::Locks l;
  l.transparency = transparency;
  l.pixels = pixels;
  l.position = position;
  return l;
}

struct Case {
  const char* text;
  const char* result;
};

TEST(DocLocks, JsonForms) {
  EXPECT_EQ(read<doc::Locks>(
                R"({"transparency": true, "pixels": false, "position": false, "artboard": false, "all": false, "note": 1})"),
            locks(true, false, false));
  EXPECT_EQ(read<doc::Locks>("[false, false, true, false, false]"), locks(false, false, true));
  const Case cases[] = {
      {R"({"transparency": true, "pixels": false, "position": false, "all": false})", "missing field `artboard`"},
      {R"({"transparency": null, "pixels": false, "position": false, "artboard": false, "all": false})",
       "invalid type: null, expected a boolean"},
      {"[false, false, true, false]", "invalid length 4, expected struct Locks with 5 elements"},
      {"[false, false, true, false, false, false]", "invalid length 6, expected fewer elements in array"},
      {"\"locked\"", "invalid type: string \"locked\", expected struct Locks"},
      {"[0, false, true, false, false]", "invalid type: integer `0`, expected a boolean"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<doc::Locks>(c.text), c.result) << c.text;
}

TEST(DocLocks, WrittenInFieldOrder) {
  EXPECT_EQ(base::json::to_text(locks(false, true, false), false),
            R"({"transparency":false,"pixels":true,"position":false,"artboard":false,"all":false})");
}

TEST(DocLabelColor, FromId) {
  EXPECT_EQ(doc::LabelColor::from_id("seafoam"), doc::LabelColor(doc::LabelColor::Seafoam));
  EXPECT_EQ(doc::LabelColor::from_id("none"), doc::LabelColor(doc::LabelColor::None));
  EXPECT_EQ(doc::LabelColor::from_id("fuchsia"), doc::LabelColor(doc::LabelColor::Fuchsia));
  for (const char* bad : {"Seafoam", "grey", "", " seafoam", "seafoam "})
    EXPECT_EQ(doc::LabelColor::from_id(bad), std::nullopt) << bad;
  for (std::size_t i = 0; i < doc::LabelColor::ids.size(); ++i)
    EXPECT_EQ(doc::LabelColor::from_id(doc::LabelColor::ids[i])->value, i);
}

TEST(DocLabelColor, JsonForms) {
  EXPECT_EQ(read<doc::LabelColor>("\"Seafoam\""), doc::LabelColor::Seafoam);
  EXPECT_EQ(read<doc::LabelColor>(R"({"Indigo": null})"), doc::LabelColor::Indigo);
  EXPECT_EQ(base::json::to_text(doc::LabelColor(doc::LabelColor::Red), false), "\"Red\"");
  EXPECT_EQ(base::json::to_text(doc::LabelColor(), false), "\"None\"");
  const Case cases[] = {
      {"\"seafoam\"",
       "unknown variant `seafoam`, expected one of `None`, `Red`, `Orange`, `Yellow`, `Green`, `Blue`, `Violet`, "
       "`Gray`, `Seafoam`, `Indigo`, `Magenta`, `Fuchsia`"},
      {R"({"Seafoam": 1})", "invalid type: integer `1`, expected unit"},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"Red": null, "Blue": null})", "invalid value: map, expected map with a single key"},
      {"3", "invalid type: integer `3`, expected string or map"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<doc::LabelColor>(c.text), c.result) << c.text;
}

TEST(DocColorIndicates, JsonForms) {
  EXPECT_EQ(read<doc::ColorIndicates>("\"selectedAreas\""), doc::ColorIndicates::selectedAreas);
  EXPECT_EQ(read<doc::ColorIndicates>(R"({"maskedAreas": null})"), doc::ColorIndicates::maskedAreas);
  EXPECT_EQ(base::json::to_text(doc::ColorIndicates::maskedAreas, false), "\"maskedAreas\"");
  EXPECT_EQ(read_error<doc::ColorIndicates>("\"MaskedAreas\""),
            "unknown variant `MaskedAreas`, expected `maskedAreas` or `selectedAreas`");
  EXPECT_EQ(read_error<doc::ColorIndicates>("[]"), "invalid type: sequence, expected string or map");
}

TEST(DocFileEncoding, JsonForms) {
  for (const char* empty : {"{}", "[]", R"({"jpegQuality": null})", "[null, null, null]"}) {
    auto e = read<doc::FileEncoding>(empty);
    EXPECT_EQ(e, doc::FileEncoding{}) << empty;
    EXPECT_EQ(base::json::to_text(e, false), "{}");
  }
  EXPECT_EQ(read<doc::FileEncoding>(R"({"webpQuality": 0})").webpQuality, 0);
  doc::FileEncoding full{87, true, 255};
  EXPECT_EQ(base::json::to_text(full, false), R"({"jpegQuality":87,"webpLossless":true,"webpQuality":255})");
  EXPECT_EQ(read<doc::FileEncoding>("[87, true, 255]"), full);
  EXPECT_EQ(base::json::to_text(doc::FileEncoding{87, std::nullopt, std::nullopt}, false), R"({"jpegQuality":87})");
  const Case cases[] = {
      {R"({"jpegQuality": 300})", "invalid value: integer `300`, expected u8"},
      {R"({"jpegQuality": -1})", "invalid value: integer `-1`, expected u8"},
      {R"({"jpegQuality": 85.5})", "invalid type: floating point `85.5`, expected u8"},
      {R"({"webpLossless": 1})", "invalid type: integer `1`, expected a boolean"},
      {"[1, true, 2, 3]", "invalid length 4, expected fewer elements in array"},
      {"true", "invalid type: boolean `true`, expected struct FileEncoding"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<doc::FileEncoding>(c.text), c.result) << c.text;
}

doc::SharedBytes bytes(std::initializer_list<std::uint8_t> b) {
  return std::make_shared<const std::vector<std::uint8_t>>(b);
}

TEST(DocMetadata, CopySharesBuffersAndEqualityComparesThemByContent) {
  doc::Metadata a;
  a.xmp = "<x/>";
  a.exif = bytes({1, 2, 3});
  a.text = {{"Author", "K"}};
  a.psd_resources.push_back({1036, "thumb", bytes({9, 9})});
  a.psd_global_blocks.push_back({{'8', 'B', 'I', 'M'}, {'L', 'm', 's', 'k'}, bytes({4})});

  doc::Metadata copy = a;
  EXPECT_EQ(copy.exif.get(), a.exif.get());
  EXPECT_EQ(copy.psd_resources[0].data.get(), a.psd_resources[0].data.get());
  EXPECT_EQ(copy, a);

  doc::Metadata other = a;
  other.exif = bytes({1, 2, 3});
  other.psd_global_blocks[0].data = bytes({4});
  EXPECT_EQ(other, a);

  other.exif = bytes({1, 2, 4});
  EXPECT_NE(other, a);
  other = a;
  other.exif = nullptr;
  EXPECT_NE(other, a);
  other = a;
  other.text.emplace_back("Title", "t");
  EXPECT_NE(other, a);
  other = a;
  other.psd_resources[0].id = 1037;
  EXPECT_NE(other, a);
  EXPECT_EQ(doc::Metadata{}, doc::Metadata{});

  // One change per field, in declaration order (and each part of the raw records).
  struct Change {
    const char* field;
    std::function<void(doc::Metadata&)> change;
  };
  const Change changes[] = {
      {"xmp", [](doc::Metadata& m) { m.xmp.reset(); }},
      {"exif", [](doc::Metadata& m) { m.exif = bytes({1, 2}); }},
      {"text value", [](doc::Metadata& m) { m.text[0].second = "L"; }},
      {"psd_resources name", [](doc::Metadata& m) { m.psd_resources[0].name = "thumbnail"; }},
      {"psd_resources data", [](doc::Metadata& m) { m.psd_resources[0].data = nullptr; }},
      {"psd_global_blocks signature", [](doc::Metadata& m) { m.psd_global_blocks[0].signature[3] = '6'; }},
      {"psd_global_blocks key", [](doc::Metadata& m) { m.psd_global_blocks[0].key[0] = 'l'; }},
      {"psd_global_blocks data", [](doc::Metadata& m) { m.psd_global_blocks[0].data = bytes({5}); }},
  };
  for (const auto& c : changes) {
    doc::Metadata m = a;
    c.change(m);
    EXPECT_NE(m, a) << c.field;
    EXPECT_NE(a, m) << c.field;
  }
}

}  // namespace
