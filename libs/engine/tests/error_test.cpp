#include "engine/error.h"

#include <gtest/gtest.h>

#include "engine/allocation.h"
#include "engine/build_info.h"

namespace {

using engine::EngineError;

TEST(EngineError, DisplayTexts) {
  struct Case {
    EngineError e;
    const char* text;
  } cases[] = {
      {EngineError::unknown_command("x.y"), "unknown command `x.y`"},
      {EngineError::unavailable("edit.fill", "no selection"),
       "command `edit.fill` is not available right now: no selection"},
      {EngineError::invalid_params("select.rect", "missing `x`"), "invalid parameters for `select.rect`: missing `x`"},
      {EngineError::no_document(), "no active document"},
      {EngineError::no_such_layer(doc::LayerId(7)), "no such layer LayerId(7)"},
      {EngineError::message("free text"), "free text"},
      {EngineError::cancelled(), "cancelled"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.e.to_string(), c.text);
}

TEST(Allocation, CapacityAndFilled) {
  auto empty = engine::allocation::capacity<float>(0, "filling pixels");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(empty->capacity(), 0u);
  auto three = engine::allocation::filled<float>(3, "filling pixels", 0.5f);
  ASSERT_TRUE(three);
  EXPECT_EQ(*three, (std::vector<float>{0.5f, 0.5f, 0.5f}));
  auto room = engine::allocation::capacity<geom::TileCoord>(1000, "x");
  ASSERT_TRUE(room);
  EXPECT_EQ(room->size(), 0u);
  EXPECT_GE(room->capacity(), 1000u);
}

TEST(Allocation, RefusesImpossibleSizes) {
  const std::string overflow =
      "not enough memory for filling pixels (requested size overflowed); the document was not changed";
  auto a = engine::allocation::capacity<float>(std::uint64_t{1} << 62, "filling pixels");
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().to_string(), overflow);
  auto b = engine::allocation::capacity<float>(std::uint64_t{1} << 61, "filling pixels");
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().to_string(),
            "not enough memory for filling pixels (not enough memory for 9223372036854775808 bytes); the document "
            "was not changed");
  auto c = engine::allocation::capacity<geom::TileCoord>(std::uint64_t{1} << 61, "filling pixels");
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().to_string(), overflow);
  // Far beyond this machine but below the largest allocation: refused, never an abort.
  auto d = engine::allocation::filled<float>(std::uint64_t{1} << 58, "blending pixels", 0.0f);
  ASSERT_FALSE(d);
  EXPECT_NE(d.error().to_string().find("not enough memory for blending pixels (not enough memory for "),
            std::string::npos);
}

TEST(Allocation, ReadRegion) {
  raster::Surface s(color::PixelFormat{color::ColorMode::Rgb, color::SampleType::U8, true});
  auto empty = engine::allocation::read_region(s, {5, 5, 2, 9}, "x");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  const float red[4] = {1, 0, 0, 1};
  s.fill_rect({0, 0, 2, 1}, red);
  auto two = engine::allocation::read_region(s, {0, 0, 2, 1}, "x");
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, (std::vector<float>{1, 0, 0, 1, 1, 0, 0, 1}));
}

TEST(BuildInfo, LongVersionForms) {
  using engine::build_info::long_version_of;
  EXPECT_EQ(long_version_of("0.8.2", "0123456789abcdef", "2026-10-16"), "0.8.2 (012345678, 2026-10-16)");
  EXPECT_EQ(long_version_of("0.8.2", "", " 2026-10-16 "), "0.8.2 (2026-10-16)");
  EXPECT_EQ(long_version_of("0.8.2", "abc", ""), "0.8.2 (abc)");
  EXPECT_EQ(long_version_of(" 0.8.2", " ", ""), "0.8.2 (dev build)");
  EXPECT_EQ(engine::build_info::long_version().rfind("0.8.2 (", 0), 0u);
}

}  // namespace
