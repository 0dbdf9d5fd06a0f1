#include "doc/video.h"

#include <gtest/gtest.h>

#include <cmath>

#include "json_support.h"

namespace {

using base::json::from_value;
using base::json::Source;
using namespace doc::video;

using dtest::read_error;

raster::Surface frame(float red) {
  raster::Surface s = raster::Surface::new_(color::PixelFormat{color::ColorMode::Rgb, color::SampleType::U8, true});
  const float px[] = {red, 0, 0, 1};
  s.write_pixel(1, 1, px);
  return s;
}

TEST(Timeline, Reading) {
  auto t = from_value<std::optional<Timeline>>(
      *base::json::parse(R"({"fps": 24, "duration": 48, "current": 0, "work_end": 48})"));
  ASSERT_TRUE(t && *t);
  EXPECT_EQ(**t, (Timeline{24, 48, 0, 0, 48}));
  EXPECT_EQ(base::json::to_text(**t, false), R"({"fps":24.0,"duration":48,"current":0,"work_start":0,"work_end":48})");
  EXPECT_EQ(*from_value<std::optional<Timeline>>(*base::json::parse("null")), std::nullopt);
  EXPECT_EQ(base::json::to_text(std::optional<Timeline>{}, false), "null");
  auto arr = from_value<Timeline>(*base::json::parse("[12.5, 10, 3, 2, 8]"));
  ASSERT_TRUE(arr);
  EXPECT_EQ(*arr, (Timeline{12.5f, 10, 3, 2, 8}));
  // Out of bounds values read and write back unchanged.
  auto odd = from_value<Timeline>(*base::json::parse(R"({"fps": 0.1, "duration": 5, "current": 9, "work_end": 2})"));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->fps, 0.1f);
  EXPECT_EQ(odd->current, 9u);
  EXPECT_EQ(*from_value<Timeline>(*base::json::parse(base::json::to_text(*odd))), *odd);

  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"({"fps": 24, "duration": 48, "work_end": 48})", "missing field `current`"},
      {R"({"duration": 48, "current": 0, "work_end": 48})", "missing field `fps`"},
      {R"({"fps": 24, "duration": 48, "current": 0})", "missing field `work_end`"},
      {"[24, 48, 0, 48]", "invalid length 4, expected struct Timeline with 5 elements"},
      {"[24, 48, 0, 0, 48, 1]", "invalid length 6, expected fewer elements in array"},
      {R"({"fps": 24, "duration": 30.0, "current": 0, "work_end": 48})",
       "invalid type: floating point `30.0`, expected u64"},
      {R"({"fps": 24, "duration": -1, "current": 0, "work_end": 48})", "invalid value: integer `-1`, expected u64"},
      {R"({"fps": "24", "duration": 1, "current": 0, "work_end": 48})", "invalid type: string \"24\", expected f32"},
      {"true", "invalid type: boolean `true`, expected struct Timeline"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<std::optional<Timeline>>(c.text), c.error) << c.text;
  auto dup = base::json::from_text<Timeline>(R"({"fps": 1, "fps": 2, "duration": 1, "current": 0, "work_end": 1})");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message, "duplicate field `fps`");

  Timeline nan{std::nanf(""), 1, 0, 0, 1};
  EXPECT_NE(nan, nan);
  EXPECT_EQ(base::json::first_non_finite(nan, "timeline"), "timeline.fps");
}

TEST(Timeline, CheckedPositions) {
  EXPECT_EQ((Timeline{30, 30, 4, 0, 30}.current_frame()), 4u);
  EXPECT_EQ((Timeline{30, 30, 99, 0, 30}.current_frame()), 29u);
  EXPECT_EQ((Timeline{30, 0, 0, 0, 0}.current_frame()), std::nullopt);
  using Area = std::pair<std::size_t, std::size_t>;
  EXPECT_EQ((Timeline{30, 30, 0, 5, 20}.work_area()), (Area{5, 20}));
  EXPECT_EQ((Timeline{30, 30, 0, 5, 90}.work_area()), (Area{5, 30}));
  EXPECT_EQ((Timeline{30, 30, 0, 40, 90}.work_area()), (Area{30, 30}));
  EXPECT_EQ((Timeline{30, 30, 0, 10, 5}.work_area()), (Area{5, 5}));
}

TEST(VideoSource, Reading) {
  struct Case {
    const char* text;
    Source source;
    const char* error;
  };
  const Case cases[] = {
      {R"("Blank")", Source::Tree, "ok"},
      {R"({"Blank": null})", Source::Tree, "ok"},
      {R"({"Blank": 0})", Source::Tree, "invalid type: integer `0`, expected unit"},
      {R"("File")", Source::Tree, "invalid type: unit variant, expected struct variant"},
      {R"({"File": "a.mov"})", Source::Tree, "invalid type: string \"a.mov\", expected struct variant"},
      {R"({"File": ["a.mov"]})", Source::Tree, "invalid type: sequence, expected struct variant"},
      {R"({"File": ["a.mov"]})", Source::Buffered, "ok"},
      {R"({"File": []})", Source::Buffered, "invalid length 0, expected struct variant VideoSource::File with 1 element"},
      {R"({"File": {}})", Source::Tree, "missing field `path`"},
      {R"({"File": {"path": 3}})", Source::Tree, "invalid type: integer `3`, expected a string"},
      {R"({"file": {"path": "a"}})", Source::Tree, "unknown variant `file`, expected `Blank` or `File`"},
      {R"({"Blank": null, "File": {"path": "a"}})", Source::Tree, "invalid value: map, expected map with a single key"},
      {R"({})", Source::Tree, "invalid value: map, expected map with a single key"},
      {"1", Source::Tree, "invalid type: integer `1`, expected string or map"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<VideoSource>(c.text, c.source), c.error) << c.text;

  auto f = from_value<VideoSource>(*base::json::parse(R"({"File": {"path": "clip.mov", "size": 10}})"));
  ASSERT_TRUE(f);
  EXPECT_EQ(*f, VideoSource(VideoSource::File{"clip.mov"}));
  EXPECT_EQ(base::json::to_text(*f, false), R"({"File":{"path":"clip.mov"}})");
  EXPECT_EQ(base::json::to_text(VideoSource{}, false), R"("Blank")");
  auto dup = base::json::from_text<VideoSource>(R"({"File": {"path": "a", "path": "b"}})");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message, "duplicate field `path`");
}

TEST(VideoData, EqualityComparesFrames) {
  VideoData a{{frame(1), frame(0.5f), frame(0)}, std::nullopt, VideoSource::File{"a.mov"}, 24, true};
  VideoData b = a;
  EXPECT_EQ(a, b);
  // A painted frame is a change.
  const float px[] = {0, 1, 0, 1};
  b.frames[1].write_pixel(0, 0, px);
  EXPECT_NE(a, b);
  // Equal pixels held in different tiles are still equal.
  b = a;
  b.frames[0] = frame(1);
  EXPECT_EQ(a, b);

  b = a;
  b.frames.pop_back();
  EXPECT_NE(a, b);
  b = a;
  b.original_frames = a.frames;
  EXPECT_NE(a, b);
  b = a;
  b.source = VideoSource::File{"b.mov"};
  EXPECT_NE(a, b);
  b = a;
  b.source = VideoSource::Blank{};
  EXPECT_NE(a, b);
  b = a;
  b.show_altered = false;
  EXPECT_NE(a, b);
  b = a;
  b.fps = std::nanf("");
  EXPECT_NE(b, b);
}

TEST(VideoData, ShownFrames) {
  VideoData v{{frame(1), frame(0.5f)}, std::nullopt, VideoSource::Blank{}, 30, false};
  EXPECT_EQ(&v.shown_frames(), &v.frames);
  EXPECT_EQ(v.frame_at(0), &v.frames[0]);
  EXPECT_EQ(v.frame_at(1), &v.frames[1]);
  EXPECT_EQ(v.frame_at(57), &v.frames[1]);
  v.original_frames = std::vector<raster::Surface>{frame(0)};
  EXPECT_EQ(&v.shown_frames(), &*v.original_frames);
  EXPECT_EQ(v.frame_at(5), &(*v.original_frames)[0]);
  v.show_altered = true;
  EXPECT_EQ(&v.shown_frames(), &v.frames);
  v.frames.clear();
  EXPECT_EQ(v.frame_at(0), nullptr);
}

}  // namespace
