#include "doc/slices.h"

#include "doc/document.h"

#include <gtest/gtest.h>

#include "json_support.h"

namespace {

using base::json::from_value;
using base::json::Source;
using doc::slices::auto_slices;
using doc::slices::base_name;
using doc::slices::resolve;
using doc::slices::ResolvedSlice;
using doc::slices::Slice;
using doc::slices::SliceKind;
using doc::slices::SliceOrigin;
using doc::slices::Slices;
using geom::Rect;

using dtest::read_error;

Slice stored(std::uint32_t id, Rect r, std::string name = {}) {
  Slice s;
  s.id = id;
  s.rect = r;
  s.name = std::move(name);
  return s;
}

TEST(Slices, BaseName) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"photo.final.jpg", "photo_final"},
      {"my photo", "my_photo"},
      {".png", "Untitled"},
      {"", "Untitled"},
      {"a-b c", "a-b_c"},
      {"Привет мир.psd", "Привет_мир"},
      {"写真２.png", "写真２"},
      {"x½Ⅻ", "x½Ⅻ"},            // No and Nl digits stay
      {"a+b=c(1)", "a_b_c_1_"},
      {"tab\there", "tab_here"},
      {"e\xCC\x81", "e_"},          // a combining accent is neither letter nor digit
      {"bad\xFF" "byte", "bad_byte"},
      {"a\xE2\x82", "a__"},        // a cut-off sequence: one mark per byte
      {"€$", "__"},
      {"\u0661\u0662", "\u0661\u0662"},      // Arabic-Indic digits (Nd)
      {"\U00010400x", "\U00010400x"},          // a letter beyond the basic plane
      {"\u0399\u0345", "\u0399\u0345"},      // a combining mark with the Alphabetic property stays
      {"a\U0001F600b", "a_b"},                 // an emoji is no letter
  };
  for (const auto& c : cases) EXPECT_EQ(base_name(c.in), c.out) << c.in;
}

TEST(Slices, AutoSlices) {
  Rect canvas{0, 0, 100, 100};
  EXPECT_EQ(auto_slices(canvas, {}), std::vector<Rect>{canvas});
  EXPECT_TRUE(auto_slices(Rect{0, 0, 0, 100}, {}).empty());

  // One slice in the middle: the band above, the pieces beside it, the band below.
  Rect mid{30, 40, 60, 70};
  std::vector<Rect> one = auto_slices(canvas, std::span(&mid, 1));
  EXPECT_EQ(one, (std::vector<Rect>{{0, 0, 100, 40}, {0, 40, 30, 70}, {60, 40, 100, 70}, {0, 70, 100, 100}}));

  // Two slices side by side with the same top and bottom: nothing between them.
  std::vector<Rect> pair{{10, 10, 50, 20}, {50, 10, 90, 20}};
  EXPECT_EQ(auto_slices(canvas, pair),
            (std::vector<Rect>{{0, 0, 100, 10}, {0, 10, 10, 20}, {90, 10, 100, 20}, {0, 20, 100, 100}}));

  // Pieces with equal edges in consecutive bands merge; others stay apart.
  std::vector<Rect> stairs{{50, 0, 100, 30}, {50, 30, 80, 60}};
  EXPECT_EQ(auto_slices(canvas, stairs),
            (std::vector<Rect>{{0, 0, 50, 60}, {80, 30, 100, 60}, {0, 60, 100, 100}}));

  // A slice sticking out is clipped for its edges; one wholly outside plays no part.
  std::vector<Rect> out{{-20, -20, 10, 10}, {200, 200, 300, 300}};
  EXPECT_EQ(auto_slices(canvas, out), (std::vector<Rect>{{10, 0, 100, 10}, {0, 10, 100, 100}}));

  // Overlapping slices: the automatic rectangles never overlap any of them and tile the rest.
  std::vector<Rect> many{{5, 5, 40, 40}, {20, 20, 70, 50}, {60, 0, 65, 100}, {0, 90, 100, 95}};
  auto rects = auto_slices(canvas, many);
  std::int64_t area = 0;
  for (const Rect& a : rects) {
    area += a.area();
    for (const Rect& s : many) EXPECT_TRUE(Rect::intersect(a, s).is_empty());
  }
  std::int64_t covered = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      for (const Rect& s : many)
        if (s.contains(x, y)) {
          ++covered;
          break;
        }
  EXPECT_EQ(area + covered, 100 * 100);
}

TEST(Slices, ResolveWithoutStoredSlices) {
  auto r = resolve("photo.jpg", 200, 100, Slices{});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], (ResolvedSlice{"photo", std::nullopt, 1, Rect{0, 0, 200, 100}, SliceOrigin::auto_, SliceKind::image}));
  EXPECT_TRUE(resolve("x", 0, 100, Slices{}).empty());
  Slices s;
  s.list = {stored(1, Rect{0, 0, 10, 10})};
  EXPECT_TRUE(resolve("x", 0, 100, s).empty());
}

TEST(Slices, ResolveNumbersInReadingOrder) {
  Slices s;
  Slice mid = stored(4, Rect{30, 40, 60, 70});
  mid.kind = SliceKind::table;
  mid.origin = SliceOrigin::layer;
  s.list = {mid};
  auto r = resolve("", 100, 100, s);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].rect, (Rect{0, 0, 100, 40}));
  EXPECT_EQ(r[1].rect, (Rect{0, 40, 30, 70}));
  EXPECT_EQ(r[2].rect, (Rect{30, 40, 60, 70}));
  EXPECT_EQ(r[3].rect, (Rect{60, 40, 100, 70}));
  EXPECT_EQ(r[4].rect, (Rect{0, 70, 100, 100}));
  for (std::size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i].number, i + 1);
    EXPECT_EQ(r[i].name, "Untitled_0" + std::to_string(i + 1));
  }
  EXPECT_EQ(r[2].id, 4u);
  EXPECT_EQ(r[2].kind, SliceKind::table);
  EXPECT_EQ(r[2].origin, SliceOrigin::layer);
  EXPECT_EQ(r[1].id, std::nullopt);
  EXPECT_EQ(r[1].origin, SliceOrigin::auto_);
}

TEST(Slices, ResolveNamesAndClipping) {
  Slices s;
  s.list = {stored(1, Rect{0, 0, 100, 100})};
  auto whole = resolve("a.b", 100, 100, s);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].name, "a");

  // A named slice keeps its name whatever its number; the rest get base and their number.
  s.list = {stored(7, Rect{-50, -50, 50, 100}, "hero"), stored(8, Rect{500, 500, 600, 600}),
            stored(9, Rect{50, 0, 100, 50})};
  auto r = resolve("page", 100, 100, s);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].name, "hero");
  EXPECT_EQ(r[0].rect, (Rect{0, 0, 50, 100}));  // clipped in the result
  EXPECT_EQ(s.list[0].rect, (Rect{-50, -50, 50, 100}));
  EXPECT_EQ(r[1].name, "page_02");
  EXPECT_EQ(r[1].id, 9u);
  EXPECT_EQ(r[2].name, "page_03");
  EXPECT_EQ(r[2].rect, (Rect{50, 50, 100, 100}));

  // Numbers of three digits.
  Slices many;
  for (std::uint32_t i = 0; i < 120; ++i) many.list.push_back(stored(i + 1, Rect{std::int32_t(i), 0, std::int32_t(i) + 1, 1}));
  auto big = resolve("n", 120, 1, many);
  ASSERT_EQ(big.size(), 120u);
  EXPECT_EQ(big[4].name, "n_05");
  EXPECT_EQ(big[101].name, "n_102");
}

TEST(Slices, ReadingDefaultsAndErrors) {
  auto s = from_value<Slices>(*base::json::parse(R"({"list": [{"id": 7}]})"));
  ASSERT_TRUE(s);
  ASSERT_EQ(s->list.size(), 1u);
  Slice expect;
  expect.id = 7;
  EXPECT_EQ(s->list[0], expect);
  EXPECT_EQ(s->list[0].origin, SliceOrigin::user);
  EXPECT_EQ(s->list[0].kind, SliceKind::image);
  EXPECT_EQ(s->groupName, "");
  EXPECT_EQ(*from_value<Slices>(*base::json::parse("{}")), Slices{});
  auto arr = from_value<Slices>(*base::json::parse(R"(["g", [[3, 1, "layer", 99]]])"));
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->groupName, "g");
  EXPECT_EQ(arr->list[0].layer, 99u);
  EXPECT_EQ(arr->list[0].origin, SliceOrigin::layer);
  auto obj = from_value<Slices>(*base::json::parse(
      R"({"list": [{"origin": {"auto": null}, "kind": "noImage", "layer": null, "background": [255, 1, 2, 3],
                    "rect": {"x0": 1, "y0": 2, "x1": 3, "y1": 4}, "outsets": [-1, 0, 1, 2]}]})"));
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->list[0].origin, SliceOrigin::auto_);
  EXPECT_EQ(obj->list[0].kind, SliceKind::noImage);
  EXPECT_EQ(obj->list[0].background, (std::array<std::uint8_t, 4>{255, 1, 2, 3}));
  EXPECT_EQ(obj->list[0].outsets, (std::array<std::int32_t, 4>{-1, 0, 1, 2}));

  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"({"list": [{"origin": "User"}]})", "unknown variant `User`, expected one of `auto`, `layer`, `user`"},
      {R"({"list": [{"kind": "noimage"}]})", "unknown variant `noimage`, expected one of `image`, `noImage`, `table`"},
      {R"({"list": [{"kind": {}}]})", "invalid value: map, expected map with a single key"},
      {R"({"list": [{"name": null}]})", "invalid type: null, expected a string"},
      {R"({"list": [{"url": 5}]})", "invalid type: integer `5`, expected a string"},
      {R"({"list": [{"cellTextIsHtml": "true"}]})", "invalid type: string \"true\", expected a boolean"},
      {R"({"list": [{"id": 4294967296}]})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"list": [{"verticalAlign": -1}]})", "invalid value: integer `-1`, expected u32"},
      {R"({"list": [{"layer": -1}]})", "invalid value: integer `-1`, expected u64"},
      {R"({"list": [{"background": [255, 0, 0, 256]}]})", "invalid value: integer `256`, expected u8"},
      {R"({"list": [{"background": [255, 0, 0]}]})", "invalid length 3, expected an array of length 4"},
      {R"({"list": [{"outsets": null}]})", "invalid type: null, expected an array of length 4"},
      {R"({"list": [{"rect": {"x0": 0, "y0": 0, "x1": 1}}]})", "missing field `y1`"},
      {R"({"list": [7]})", "invalid type: integer `7`, expected struct Slice"},
      {R"({"list": {}})", "invalid type: map, expected a sequence"},
      {R"("slices")", "invalid type: string \"slices\", expected struct Slices"},
      {R"(["g", [], 1])", "invalid length 3, expected fewer elements in array"},
      {R"([1])", "invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<Slices>(c.text), c.error) << c.text;
  std::string long_slice = "{\"list\": [[";
  for (int i = 0; i < 18; ++i) long_slice += i ? ", null" : "0";
  long_slice += "]]}";
  EXPECT_EQ(read_error<Slices>(long_slice.c_str()), "invalid type: null, expected u32");

  auto dup = base::json::from_text<Slices>(R"({"list": [{"id": 1, "id": 2}]})");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message, "duplicate field `id`");
}

TEST(Slices, WritingAndEquality) {
  Slices s;
  s.groupName = "set";
  Slice a = stored(3, Rect{1, 2, 3, 4}, "a");
  a.layer = 12;
  a.background = std::array<std::uint8_t, 4>{255, 10, 20, 30};
  a.outsets = {1, -2, 3, -4};
  a.origin = SliceOrigin::auto_;
  s.list = {a, stored(4, Rect{})};
  EXPECT_EQ(base::json::to_text(Slices{"", {stored(1, Rect{})}}, false),
            R"({"groupName":"","list":[{"id":1,"groupId":0,"origin":"user","layer":null,"name":"",)"
            R"("rect":{"x0":0,"y0":0,"x1":0,"y1":0},"kind":"image","url":"","target":"","message":"","alt":"",)"
            R"("cellTextIsHtml":false,"cellText":"","horizontalAlign":0,"verticalAlign":0,"background":null,)"
            R"("outsets":[0,0,0,0]}]})");
  for (bool text : {true, false}) {
    auto v = text ? base::json::to_text_value(s) : base::json::to_value(s);
    EXPECT_EQ(*from_value<Slices>(*base::json::parse(base::json::to_string(v))), s);
  }
  Slices t = s;
  EXPECT_EQ(s, t);
  t.list[1].alt = "x";
  EXPECT_NE(s, t);
  t = s;
  t.list[0].background.reset();
  EXPECT_NE(s, t);
  t = s;
  t.list.pop_back();
  EXPECT_NE(s, t);
}

TEST(Slices, ResolveADocument) {
  doc::Document d = doc::Document::new_("banner.v2.png", 300, 100, color::ColorMode::Rgb, color::SampleType::U8);
  EXPECT_EQ(base_name(d), "banner_v2");
  d.slices.list = {stored(1, Rect{0, 0, 100, 100}, "logo")};
  auto r = resolve(d);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].name, "logo");
  EXPECT_EQ(r[1], (ResolvedSlice{"banner_v2_02", std::nullopt, 2, Rect{100, 0, 300, 100}, SliceOrigin::auto_,
                                 SliceKind::image}));
}

}  // namespace
