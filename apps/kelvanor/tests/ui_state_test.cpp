#include "ui_state.h"

#include <gtest/gtest.h>

#include "logging.h"
#include "test_util.h"

namespace kelvanor::ui_state {
namespace {

namespace fs = std::filesystem;

std::string nested(int levels) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += "[";
  s += "1.0";
  for (int i = 0; i < levels; ++i) s += "]";
  return s;
}

TEST(WindowState, NumberChecksOfTheWholeFile) {
  struct Case {
    std::string text;
    std::optional<std::string> reason;
  } cases[] = {
      {R"({"window":{"inner_size_points":[1440.0,900.0],"inner_position_pixels":[10,20]}})", std::nullopt},
      {R"({"window":{"inner_size_points":[10000001.0,900.0]}})", "window: value 10000001"},
      {R"({"other":{"x":[-1000001]}})", "other: value -1000001"},
      // JSON has no NaN or infinity: such a file does not parse, and the reader ignores it as well.
      {R"({"window":{"inner_size_points":[1e999,1]}})", std::nullopt},
      {R"({"window":{"inner_size_points":[NaN,1]}})", std::nullopt},
      {R"({"memory":{"options":{"zoom_factor":0.1}}})", std::nullopt},
      {R"({"memory":{"options":{"zoom_factor":10}}})", std::nullopt},
      {R"({"memory":{"options":{"zoom_factor":0.09}}})", "memory: zoom factor 0.09"},
      {R"({"memory":{"options":{"zoom_factor":10.5}}})", "memory: zoom factor 10.5"},
      {R"({"memory":{"options":{"zoom_factor":"big"}}})", std::nullopt},
      {"{\"deep\":" + nested(63) + "}", std::nullopt},
      {"{\"deep\":" + nested(64) + "}", "deep: nested too deeply"},
      {"not json", std::nullopt},
      {"[1e999]", std::nullopt},  // not an object: not ours, left alone
  };
  for (const auto& c : cases) EXPECT_EQ(check_text(c.text), c.reason) << c.text;
}

TEST(WindowState, ValidateDeletesOnlyAbsurdFiles) {
  testing::TempDir dir;
  fs::path p = dir / "ui.json";
  testing::write_file(p, R"({"window":{"inner_size_points":[800.0,600.0]}})");
  validate(p);
  EXPECT_TRUE(fs::exists(p));
  testing::write_file(p, R"({"window":{"inner_size_points":[10000001.0,600.0]}})");
  validate(p);
  EXPECT_FALSE(fs::exists(p));
  validate(p);  // missing: nothing to do
}

TEST(WindowState, UnreadableNumbersGiveTheDefaults) {
  EXPECT_FALSE(read_state(R"({"window":{"inner_size_points":[1e999,1]}})"));
  EXPECT_FALSE(read_state(R"({"window":{"inner_size_points":[NaN,1]}})"));
}

TEST(WindowState, CentredUnlessAPositionIsStored) {
  testing::TempDir dir;
  fs::path p = dir / "ui.json";
  EXPECT_TRUE(centred(std::nullopt));
  EXPECT_TRUE(centred(p));
  testing::write_file(p, R"({"window":{"inner_size_points":[800.0,600.0]}})");
  EXPECT_TRUE(centred(p));
  testing::write_file(p, R"({"window":{"inner_position_pixels":null}})");
  EXPECT_TRUE(centred(p));
  testing::write_file(p, R"({"window":{"inner_position_pixels":[5,6]}})");
  EXPECT_FALSE(centred(p));
}

TEST(WindowState, WriteKeepsOtherEntriesAndReadsBack) {
  WindowState s;
  s.inner_position_pixels = std::array<double, 2>{-30, 10};
  s.inner_size_points = std::array<double, 2>{760, 480};
  s.zoom_factor = 1.25;
  std::string text = write_state(s, R"({"app":{"recent":["a"]},"memory":{"options":{"zoom_factor":2,"x":1}}})");
  auto back = read_state(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->inner_position_pixels, s.inner_position_pixels);
  EXPECT_EQ(back->inner_size_points, s.inner_size_points);
  EXPECT_EQ(back->zoom_factor, 1.25);
  EXPECT_NE(text.find("recent"), std::string::npos);
  EXPECT_NE(text.find("\"x\""), std::string::npos);
  EXPECT_FALSE(check_text(text));
}

TEST(RestoredWindow, GrowsToTheMinimumAboutItsCentre) {
  WindowOptions o;
  o.inner_size = std::array<double, 2>{500, 300};
  o.position = std::array<double, 2>{100, 100};
  o.fullscreen = true;
  WindowOptions r = restored_window(o);
  EXPECT_EQ(r.inner_size, (std::array<double, 2>{760, 480}));
  EXPECT_EQ(r.position, (std::array<double, 2>{-30, 10}));
  EXPECT_FALSE(r.fullscreen);

  o.inner_size = std::array<double, 2>{800, 400};
  o.position = std::array<double, 2>{0, 0};
  r = restored_window(o);
  EXPECT_EQ(r.inner_size, (std::array<double, 2>{800, 480}));
  EXPECT_EQ(r.position, (std::array<double, 2>{0, -40}));

  o.inner_size = std::array<double, 2>{std::nan(""), 900};
  r = restored_window(o);
  EXPECT_EQ((*r.inner_size)[0], 760);
}

}  // namespace
}  // namespace kelvanor::ui_state
