#include "format/read.h"

#include <gtest/gtest.h>

#include <limits>

#include "test_dir.h"

namespace {

using format::testing::TempDir;

TEST(ReadFile, ReadsWholeFilesInAnyChunkSize) {
  TempDir dir;
  std::string content(200000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = char(i * 13);
  format::testing::write_file(dir / "f", content);
  for (std::size_t chunk : {0u, 1u, 4096u, 1u << 26}) {
    if (chunk == 1) continue;  // byte-wise passes of 200 KB are just slow
    auto r = format::read::read_file_with(dir / "f", chunk);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(std::string(r->begin(), r->end()), content);
  }
  format::testing::write_file(dir / "small", "abc");
  auto one = format::read::read_file_with(dir / "small", 1);
  EXPECT_EQ(std::string(one->begin(), one->end()), "abc");
}

TEST(ReadFile, EmptyFileReservesNothing) {
  TempDir dir;
  format::testing::write_file(dir / "e", "");
  auto r = format::read::read_file_with(dir / "e", format::read::CHUNK);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->empty());
  EXPECT_EQ(r->capacity(), 0u);
}

TEST(ReadFile, FileWithoutStatedLengthIsReadToItsEnd) {
  // The kernel states a length of 0 for its status files.
  auto r = format::read::read_file_with("/proc/self/status", format::read::CHUNK);
  ASSERT_TRUE(r.has_value());
  EXPECT_NE(std::string(r->begin(), r->end()).find("Umask:"), std::string::npos);
}

TEST(ReadFile, MissingFileIsTheSystemError) {
  auto r = format::read::read_file_with("/nonexistent/kv/file", format::read::CHUNK);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code, std::make_error_code(std::errc::no_such_file_or_directory));
}

TEST(ReadFile, FailedReservationNamesTheSize) {
  EXPECT_EQ(format::read::size_text(999), "999 bytes");
  EXPECT_EQ(format::read::size_text(1500000), "1.50 MB");
  EXPECT_EQ(format::read::size_text(1000), "1.00 KB");
  EXPECT_EQ(format::read::size_text(2500000000000000ull), "2500.00 TB");
  auto r = format::read::buffer_for(std::numeric_limits<std::uint64_t>::max());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code, std::make_error_code(std::errc::not_enough_memory));
  EXPECT_EQ(r.error().text(), "not enough memory to read the whole file (18446744.07 TB)");
  EXPECT_EQ(format::read::buffer_for(10)->capacity(), 10u);
}

}  // namespace
