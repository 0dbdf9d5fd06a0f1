#include "doc/pattern.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

using doc::pattern::display_name;
using doc::pattern::find;
using doc::pattern::Pattern;

const color::PixelFormat RGB8{color::ColorMode::Rgb, color::SampleType::U8, false};
const color::PixelFormat RGBA8{color::ColorMode::Rgb, color::SampleType::U8, true};

Pattern make(std::string_view name, raster::Surface s, std::uint32_t w, std::uint32_t h) {
  auto p = Pattern::new_(name, std::move(s), w, h);
  EXPECT_TRUE(p) << p.error();
  return p.value_or(Pattern{});
}

Pattern named(std::string name, std::string id) {
  Pattern p;
  p.name = std::move(name);
  p.id = std::move(id);
  return p;
}

bool is_uuid_shaped(const std::string& id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? id[i] != '-' : !(std::isdigit(static_cast<unsigned char>(id[i])) || (id[i] >= 'a' && id[i] <= 'f')))
      return false;
  }
  return true;
}

TEST(Pattern, ContentIdsKnownValues) {
  // Values worked out independently from the hashing rules.
  EXPECT_EQ(make("Dots", raster::Surface::new_(RGB8), 2, 2).id, "083088c1-2274-d269-4eb5-813fac6aa605");
  raster::Surface red = raster::Surface::new_(RGBA8);
  const float px[] = {1, 0, 0, 1};
  red.write_pixel(1, 0, px);
  EXPECT_EQ(make("Red", red, 2, 1).id, "21efb9c8-ae22-e25f-ec9c-fbb2a1b76f76");
  EXPECT_EQ(make("", raster::Surface::new_({color::ColorMode::Grayscale, color::SampleType::F32, false}), 1, 1).id,
            "7e1ef442-cd31-7605-705c-c82bfcd62df3");
}

TEST(Pattern, ContentIdsFollowTheirInputs) {
  raster::Surface s = raster::Surface::new_(RGBA8);
  const float px[] = {0.2f, 0.4f, 0.6f, 1};
  s.write_pixel(3, 3, px);
  Pattern a = make("Tile", s, 8, 8);
  EXPECT_TRUE(is_uuid_shaped(a.id)) << a.id;
  EXPECT_EQ(a.width, 8u);
  EXPECT_EQ(a.name, "Tile");
  EXPECT_EQ(make("Tile", s, 8, 8).id, a.id);
  EXPECT_EQ(make("Tile", s, 8, 8), a);

  raster::Surface changed = s;
  const float other[] = {0.2f, 0.4f, 0.6f, 0.5f};
  changed.write_pixel(3, 3, other);
  EXPECT_NE(make("Tile", changed, 8, 8).id, a.id);
  EXPECT_NE(make("Tile", s, 8, 9).id, a.id);
  EXPECT_NE(make("Tile", s, 9, 8).id, a.id);
  EXPECT_NE(make("tile", s, 8, 8).id, a.id);

  // Only the pixel format differs: the same (all default) pixels with and without alpha.
  EXPECT_NE(make("Blank", raster::Surface::new_(RGB8), 4, 4).id, make("Blank", raster::Surface::new_(RGBA8), 4, 4).id);

  // Pixels outside the tile do not count.
  raster::Surface outside = s;
  outside.write_pixel(8, 0, other);
  outside.write_pixel(0, 8, other);
  outside.write_pixel(-1, -1, other);
  EXPECT_EQ(make("Tile", outside, 8, 8).id, a.id);
  // But they make a different surface, so a different pattern.
  EXPECT_NE(make("Tile", outside, 8, 8), a);

  for (const char* name : {"", "x", "\xE2\x9C\x93 check"})
    EXPECT_TRUE(is_uuid_shaped(make(name, raster::Surface::new_(RGB8), 1, 1).id)) << name;
}

TEST(Pattern, SizesAreCheckedFirst) {
  EXPECT_EQ(Pattern::new_("Dots", raster::Surface::new_(RGB8), 0, 8).error(), "pattern `Dots` is 0×8 px");
  EXPECT_EQ(Pattern::new_("Dots", raster::Surface::new_(RGB8), 8, 0).error(), "pattern `Dots` is 8×0 px");
  EXPECT_EQ(Pattern::new_("Dots", raster::Surface::new_(RGB8), 30001, 8).error(),
            "pattern `Dots` is 30001×8 px (max 30000 per side)");
  // Hostile sizes are refused without reading (or allocating for) the tile.
  EXPECT_FALSE(Pattern::new_("Big", raster::Surface::new_(RGB8), 4294967295u, 4294967295u));
  auto wide = Pattern::new_("Wide", raster::Surface::new_(RGB8), 30000, 1);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->width, 30000u);
}

TEST(Pattern, DisplayName) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"Dots\0\0"sv, "Dots"sv},
      {"\0\0\0"sv, ""sv},
      {"$$$/Presets/Patterns/Bubbles=Bubbles"sv, "Bubbles"sv},
      {"$$$/Key=A=B"sv, "A=B"sv},
      {"$$$/Key="sv, ""sv},
      {"$$$/NoEquals"sv, "$$$/NoEquals"sv},
      {"$$$/Key=Shown\0\0"sv, "Shown"sv},
      {"$$$/NoEquals\0"sv, "$$$/NoEquals"sv},
      {"$$$/=x"sv, "x"sv},
      {"$$$="sv, "$$$="sv},  // the prefix is four characters with a slash
      {"My $$$/Key=Text"sv, "My $$$/Key=Text"sv},
      {"In\0side"sv, "In\0side"sv},
  };
  for (const auto& c : cases) EXPECT_EQ(display_name(c.in), c.out) << c.in;
  std::string_view base = "Dots\0"sv;
  EXPECT_EQ(display_name(base).data(), base.data());
}

TEST(Pattern, Find) {
  std::vector<Pattern> list{named("Dots", "id-1"), named("$$$/Key=Stripes", "id-2"), named("Grid", "id-3"),
                            named("grid", "id-4"), named("Dots", "id-5"), named("\xC3\x89toile", "id-6")};
  EXPECT_EQ(find(list, "id-3", "Dots"), &list[2]);          // the id first
  EXPECT_EQ(find(list, "missing", "Dots"), &list[0]);       // then the name, first match
  EXPECT_EQ(find(list, "", "Grid"), &list[2]);
  EXPECT_EQ(find(list, "", "grid"), &list[3]);              // exact name wins over a case match
  EXPECT_EQ(find(list, "", "GRID"), &list[2]);              // then ASCII case-insensitively, first match
  EXPECT_EQ(find(list, "", "stripes"), &list[1]);           // by the shown name
  EXPECT_EQ(find(list, "", "$$$/Other=STRIPES\0"), &list[1]);
  EXPECT_EQ(find(list, "", "\xC3\xA9toile"), nullptr);      // non-ASCII case differs
  EXPECT_EQ(find(list, "", "\xC3\x89TOILE"), &list[5]);
  EXPECT_EQ(find(list, "id-6", ""), &list[5]);
  EXPECT_EQ(find(list, "", ""), nullptr);
  EXPECT_EQ(find(list, "nothing", ""), nullptr);
  EXPECT_EQ(find({}, "id-1", "Dots"), nullptr);
  // A query that is both an id and a name.
  EXPECT_EQ(find(list, "id-4", "id-4"), &list[3]);
  EXPECT_EQ(find(list, "Grid", "Grid"), &list[2]);
}

TEST(Pattern, Equality) {
  raster::Surface s = raster::Surface::new_(RGBA8);
  Pattern a = make("A", s, 2, 2);
  Pattern b = a;
  EXPECT_EQ(a, b);
  b.width = 3;
  EXPECT_NE(a, b);
  b = a;
  b.id = "x";
  EXPECT_NE(a, b);
  b = a;
  const float px[] = {1, 1, 1, 1};
  b.surface.write_pixel(0, 0, px);
  EXPECT_NE(a, b);
  std::vector<Pattern> l1{a}, l2{a, a};
  EXPECT_NE(l1, l2);
}

}  // namespace
