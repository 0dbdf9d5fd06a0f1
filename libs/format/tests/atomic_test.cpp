#include "format/atomic.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using format::IoError;
using format::atomic::Result;
using format::testing::names_in;
using format::testing::read_text;
using format::testing::TempDir;
using format::testing::write_file;

std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// The real file system with one step failing on demand.
class FaultFs : public format::atomic::RealFs {
 public:
  enum Step { None, Write, WriteAfterData, Rename, CopyPermissions, SyncDir };
  Step step = None;
  int error = 0;
  int exists_left = 0;  // write_new answers "file exists" this many times first
  std::vector<fs::path> temps;

  Result write_new_progress(const fs::path& p, std::span<const std::uint8_t> b,
                            const format::atomic::Progress& cb) override {
    temps.push_back(p);
    if (exists_left > 0) {
      --exists_left;
      return std::unexpected(IoError::from_errno(EEXIST));
    }
    if (step == Write) return std::unexpected(IoError::from_errno(error));
    auto r = RealFs::write_new_progress(p, b, cb);
    if (r && step == WriteAfterData) return std::unexpected(IoError::from_errno(error));
    return r;
  }
  Result rename(const fs::path& a, const fs::path& b) override {
    if (step == Rename) return std::unexpected(IoError::from_errno(error));
    return RealFs::rename(a, b);
  }
  Result copy_permissions(const fs::path& a, const fs::path& b) override {
    if (step == CopyPermissions) return std::unexpected(IoError::from_errno(error));
    return RealFs::copy_permissions(a, b);
  }
  Result sync_dir(const fs::path& d) override {
    if (step == SyncDir) return std::unexpected(IoError::from_errno(error));
    return RealFs::sync_dir(d);
  }
};

TEST(AtomicWrite, ReplacesTheDestinationAndKeepsItsMode) {
  TempDir dir;
  const auto dest = dir / "doc.kelv";
  write_file(dest, "old content");
  ::chmod(dest.c_str(), 0640);
  ASSERT_TRUE(format::atomic::atomic_write(dest, bytes("new")).has_value());
  EXPECT_EQ(read_text(dest), "new");
  EXPECT_EQ(mode_of(dest), 0640u);
  EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"doc.kelv"});
  ::chmod(dest.c_str(), 0600);
  ASSERT_TRUE(format::atomic::atomic_write(dest, bytes("newer")).has_value());
  EXPECT_EQ(mode_of(dest), 0600u);
}

TEST(AtomicWrite, NewFilesGetTheUsualModeAndFoldersAreCreated) {
  TempDir dir;
  const auto dest = dir / "a" / "b" / "new.txt";
  ASSERT_TRUE(format::atomic::atomic_write(dest, bytes("x")).has_value());
  EXPECT_EQ(read_text(dest), "x");
  EXPECT_EQ(mode_of(dest), format::atomic::new_file_mode());
}

TEST(AtomicWrite, TemporaryFileIsPrivateUntilTheRename) {
  TempDir dir;
  const auto dest = dir / "secret.txt";
  write_file(dest, "old");
  ::chmod(dest.c_str(), 0644);
  struct Spy : format::atomic::RealFs {
    unsigned mode = 0;
    Result rename(const fs::path& a, const fs::path& b) override { return RealFs::rename(a, b); }
    Result copy_permissions(const fs::path& a, const fs::path& b) override {
      struct stat st {};
      ::stat(b.c_str(), &st);
      mode = st.st_mode & 07777;
      return RealFs::copy_permissions(a, b);
    }
  } spy;
  ASSERT_TRUE(format::atomic::atomic_write_with(spy, 0, 0, dest, bytes("new")).has_value());
  EXPECT_EQ(spy.mode, 0600u);
  EXPECT_EQ(mode_of(dest), 0644u);
}

TEST(AtomicWrite, FailuresLeaveTheDestinationAndNoTemporaryFile) {
  struct Case {
    FaultFs::Step step;
    int error;
    std::string message;  // empty: the write succeeds
  } cases[] = {
      {FaultFs::Write, ENOSPC, "the disk is full"},
      {FaultFs::WriteAfterData, ENOSPC, "the disk is full"},
      {FaultFs::Write, EACCES, "is not writable"},
      {FaultFs::Write, EROFS, "is not writable"},
      {FaultFs::Write, EIO, "cannot save "},
      {FaultFs::Rename, EXDEV, "the temporary file is on a different volume than the destination"},
      {FaultFs::Rename, EACCES, "the file is locked or read-only"},
      {FaultFs::Rename, ENOSPC, "cannot save "},
      {FaultFs::CopyPermissions, EACCES, ""},
      {FaultFs::SyncDir, EIO, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.step) + " " + std::to_string(c.error));
    TempDir dir;
    const auto dest = dir / "target.bin";
    write_file(dest, "the old bytes");
    FaultFs ffs;
    ffs.step = c.step;
    ffs.error = c.error;
    auto r = format::atomic::atomic_write_with(ffs, 0, 0, dest, bytes("replacement"));
    if (c.message.empty()) {
      EXPECT_TRUE(r.has_value());
      EXPECT_EQ(read_text(dest), "replacement");
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().code, std::error_code(c.error, std::generic_category()));
      EXPECT_NE(r.error().text().find(c.message), std::string::npos) << r.error().text();
      EXPECT_TRUE(r.error().text().ends_with("; the original file was not changed")) << r.error().text();
      EXPECT_EQ(r.error().text().rfind("cannot save " + dest.string() + ": ", 0), 0u);
      EXPECT_EQ(read_text(dest), "the old bytes");
    }
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"target.bin"});
  }
}

TEST(AtomicWrite, RenameRetriesOnlyWhenAsked) {
  TempDir dir;
  FaultFs ffs;
  ffs.step = FaultFs::Rename;
  ffs.error = EACCES;
  struct Counting : FaultFs {
    int renames = 0;
    Result rename(const fs::path& a, const fs::path& b) override {
      ++renames;
      return FaultFs::rename(a, b);
    }
  } counting;
  counting.step = FaultFs::Rename;
  counting.error = EACCES;
  EXPECT_FALSE(format::atomic::atomic_write_with(counting, 0, 3, dir / "f", bytes("x")).has_value());
  EXPECT_EQ(counting.renames, 4);
  counting.renames = 0;
  EXPECT_FALSE(format::atomic::atomic_write_with(counting, 0, 0, dir / "f", bytes("x")).has_value());
  EXPECT_EQ(counting.renames, 1);
}

TEST(AtomicWrite, EightNameCollisionsGiveUp) {
  TempDir dir;
  FaultFs ffs;
  ffs.exists_left = 8;
  auto r = format::atomic::atomic_write_with(ffs, 0, 0, dir / "f", bytes("x"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), dir.path.string() + ": could not create a temporary file");
  EXPECT_EQ(r.error().code, std::make_error_code(std::errc::file_exists));
  EXPECT_FALSE(fs::exists(dir / "f"));
  // Seven collisions are absorbed.
  ffs.exists_left = 7;
  EXPECT_TRUE(format::atomic::atomic_write_with(ffs, 0, 0, dir / "f", bytes("x")).has_value());
}

TEST(AtomicWrite, SymbolicLinksAreWrittenThrough) {
  TempDir dir;
  write_file(dir / "real.txt", "old");
  fs::create_symlink("real.txt", dir / "link.txt");
  ASSERT_TRUE(format::atomic::atomic_write(dir / "link.txt", bytes("new")).has_value());
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(read_text(dir / "real.txt"), "new");
  // A dangling link is replaced by a file.
  fs::create_symlink("missing.txt", dir / "dangling.txt");
  ASSERT_TRUE(format::atomic::atomic_write(dir / "dangling.txt", bytes("here")).has_value());
  EXPECT_FALSE(fs::is_symlink(dir / "dangling.txt"));
  EXPECT_EQ(read_text(dir / "dangling.txt"), "here");
}

TEST(AtomicWrite, NotAFilePath) {
  TempDir dir;
  const auto p = dir / "sub" / "..";
  auto r = format::atomic::atomic_write(p, bytes("x"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), p.string() + ": not a file path");
  EXPECT_EQ(r.error().code, std::make_error_code(std::errc::invalid_argument));
  EXPECT_FALSE(fs::exists(dir / "sub"));
}

TEST(AtomicWrite, ProgressPerPieceAndNeverForEmptyWrites) {
  TempDir dir;
  std::vector<float> seen;
  format::atomic::RealFs real;
  const std::string big(20 * 1024 * 1024, 'b');
  ASSERT_TRUE(format::atomic::atomic_write_with_progress(real, 0, 0, dir / "big", bytes(big),
                                                         [&](float f) { seen.push_back(f); })
                  .has_value());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FLOAT_EQ(seen[0], 8.0f / 20.0f);
  EXPECT_FLOAT_EQ(seen[2], 1.0f);
  seen.clear();
  ASSERT_TRUE(format::atomic::atomic_write_with_progress(real, 0, 0, dir / "empty", bytes(""),
                                                         [&](float f) { seen.push_back(f); })
                  .has_value());
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(fs::file_size(dir / "empty"), 0u);
}

TEST(AtomicWrite, TemporaryNames) {
  const std::string pid = std::to_string(::getpid());
  const std::string a = format::atomic::temp_name("doc.kelv");
  const std::string b = format::atomic::temp_name("doc.kelv");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(".doc.kelv." + pid + "-", 0), 0u);
  EXPECT_TRUE(a.ends_with(".qvsave.tmp"));
  const std::string long_name(200, 'n');
  const std::string t = format::atomic::temp_name(long_name);
  EXPECT_EQ(t.rfind("." + std::string(64, 'n') + "." + pid + "-", 0), 0u);
  // Characters, not bytes: 64 two-byte letters are kept whole.
  std::string cyr;
  for (int i = 0; i < 70; ++i) cyr += "ж";
  EXPECT_EQ(format::atomic::temp_name(cyr).rfind("." + cyr.substr(0, 128) + ".", 0), 0u);
  EXPECT_EQ(format::atomic::temp_name(std::string("a\xFF")).rfind(".a\xEF\xBF\xBD.", 0), 0u);
}

}  // namespace
