#include "logging.h"

#include <gtest/gtest.h>

#include <thread>

#include "test_util.h"

namespace kelvanor::logging {
namespace {

namespace fs = std::filesystem;

TEST(Filter, ParsesLevelsAndDirectives) {
  Filter a = parse_filter("debug");
  EXPECT_EQ(a.default_level, Level::Debug);
  EXPECT_TRUE(a.directives.empty());
  Filter b = parse_filter("kelvanor::gpu_startup=trace,warn");
  EXPECT_EQ(b.default_level, Level::Warn);
  ASSERT_EQ(b.directives.size(), 1u);
  EXPECT_EQ(b.directives[0], (std::pair<std::string, Level>{"kelvanor::gpu_startup", Level::Trace}));
  Filter c = parse_filter(" =info , x=loud, kelvanor ,INFO");
  EXPECT_EQ(c.default_level, Level::Info);
  ASSERT_EQ(c.directives.size(), 1u);
  EXPECT_EQ(c.directives[0], (std::pair<std::string, Level>{"kelvanor", Level::Trace}));
}

TEST(Filter, DefaultFilterAdmitsOwnInfoAndOthersFromWarn) {
  Filter f = parse_filter(kDefaultFilter);
  for (const char* t : {"kelvanor", "kelvanor::ui_state", "kelvanor::gpu_startup", "kelvanor_engine"})
    EXPECT_TRUE(f.enabled(Level::Info, t)) << t;
  EXPECT_FALSE(f.enabled(Level::Debug, "kelvanor"));
  EXPECT_FALSE(f.enabled(Level::Info, "mesa"));
  EXPECT_TRUE(f.enabled(Level::Warn, "mesa"));
}

TEST(Filter, LongestMatchingPatternDecides) {
  Filter f = parse_filter("a=info,a::b=debug");
  EXPECT_TRUE(f.enabled(Level::Debug, "a::b::c"));
  EXPECT_FALSE(f.enabled(Level::Debug, "a::bc"));
  EXPECT_TRUE(f.enabled(Level::Info, "a::bc"));
  Filter g = parse_filter("a=info,a=error");  // equally long: the later one
  EXPECT_FALSE(g.enabled(Level::Info, "a"));
}

TEST(LogLine, FormatAndTimestamp) {
  EXPECT_EQ(format_line("T", Level::Info, "main", "kelvanor", "hello\n"), "T INFO  [main] kelvanor: hello\n");
  EXPECT_EQ(format_line("T", Level::Error, "?", "x", "m"), "T ERROR [?] x: m\n");
  using namespace std::chrono;
  EXPECT_EQ(timestamp(system_clock::time_point(milliseconds(1'700'000'000'123))), "2023-11-14T22:13:20.123Z");
  EXPECT_EQ(timestamp(system_clock::time_point(milliseconds(-5))), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(timestamp(system_clock::time_point(milliseconds(951'782'400'000))), "2000-02-29T00:00:00.000Z");
}

TEST(LogLine, ThreadNames) {
  EXPECT_EQ(thread_name(), "main");
  std::string unnamed, named;
  std::thread([&] { unnamed = thread_name(); }).join();
  std::thread([&] {
    set_thread_name("file dialog");
    named = thread_name();
  }).join();
  EXPECT_EQ(unnamed, "?");
  EXPECT_EQ(named, "file dialog");
}

TEST(Sink, BuffersAtMost512LinesThenCountsTheRest) {
  testing::TempDir dir;
  AppLogger logger(parse_filter("info"), false);
  for (int i = 0; i < 600; ++i) logger.log(Level::Info, "t", "line " + std::to_string(i));
  ASSERT_TRUE(logger.open_file_in(dir.path()));
  std::string text = testing::read_file(dir / "quelmo-photo.log");
  EXPECT_NE(text.find("line 0\n"), std::string::npos);
  EXPECT_NE(text.find("line 511\n"), std::string::npos);
  EXPECT_EQ(text.find("line 512\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("88 earlier log lines were dropped before the log file was opened\n"));
}

TEST(Sink, CapStopsTheFileWithOneNotice) {
  testing::TempDir dir;
  AppLogger logger(parse_filter("info"), false, 200);
  ASSERT_TRUE(logger.open_file_in(dir.path()));
  for (int i = 0; i < 10; ++i) logger.log(Level::Info, "t", std::string(40, 'x'));
  std::string text = testing::read_file(dir / "quelmo-photo.log");
  EXPECT_TRUE(text.ends_with("log file reached 200 bytes; later records go to standard error only\n")) << text;
  EXPECT_EQ(text.find("reached"), text.rfind("reached"));
  EXPECT_LE(text.size(), 200u + 80u);
  EXPECT_TRUE(logger.with_sink([](Sink& s) { return s.stopped(); }));
}

TEST(Sink, RotationKeepsTwoGenerations) {
  testing::TempDir dir;
  for (int run = 1; run <= 4; ++run) {
    AppLogger logger(parse_filter("info"), false);
    ASSERT_TRUE(logger.open_file_in(dir.path()));
    logger.log(Level::Info, "t", "run " + std::to_string(run));
  }
  EXPECT_NE(testing::read_file(dir / "quelmo-photo.log").find("run 4"), std::string::npos);
  EXPECT_NE(testing::read_file(numbered(dir.path(), 1)).find("run 3"), std::string::npos);
  EXPECT_NE(testing::read_file(numbered(dir.path(), 2)).find("run 2"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "quelmo-photo.3.log"));
}

TEST(Sink, UnusableFolderIsReported) {
  testing::TempDir dir;
  testing::write_file(dir / "logs", "a file");
  AppLogger logger(parse_filter("info"), false);
  auto r = logger.open_file_in(dir / "logs");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with((dir / "logs").string() + ": ")) << r.error();
}

TEST(DebugQuote, EscapesLikeDebugOutput) {
  EXPECT_EQ(debug_quote("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
  EXPECT_EQ(debug_quote("Квелмо"), "\"Квелмо\"");
}

}  // namespace
}  // namespace kelvanor::logging
