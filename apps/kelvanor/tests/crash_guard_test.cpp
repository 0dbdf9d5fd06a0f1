#include "crash_guard.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "logging.h"
#include "test_util.h"

namespace kelvanor::crash_guard {
namespace {

TEST(CrashGuard, GuardedTurnsAnExceptionIntoTheServicesText) {
  auto r = guarded("Save", []() -> std::expected<int, std::string> { throw std::runtime_error("disk on fire"); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Save failed with an internal error (logged); your open documents are unchanged");
  auto ok = guarded("Open", []() -> std::expected<int, std::string> { return 3; });
  EXPECT_EQ(ok, 3);
}

TEST(CrashGuard, UncaughtExceptionIsLoggedBeforeTheProcessEnds) {
  testing::TempDir dir;
  std::string err = (dir / "err.txt").string();
  pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen(err.c_str(), "w", stderr);
    logging::install("warn,kelvanor*=info");
    install_hook();
    // Out of a function that promises not to throw: nothing can catch it, as in a frame of the program.
    [&]() noexcept { throw std::runtime_error("boom in a frame"); }();
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  EXPECT_FALSE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  std::string text = testing::read_file(err);
  EXPECT_NE(text.find("ERROR [main] kelvanor::crash_guard: Razo Квелмо internal error: boom in a frame\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace kelvanor::crash_guard
