// A save killed at any moment leaves a document that loads as the old or the new version: the archive
// is replaced by one rename, and a bundle's manifest is written only after everything it names.
#include <gtest/gtest.h>
#include <tbb/task_arena.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "doc_fixture.h"
#include "format/atomic.h"
#include "format/load.h"
#include "format/recovery.h"
#include "format/writer.h"
#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using format::testing::TempDir;

// The normal suite runs 30 kills per container kind; KV_KILL_ITERATIONS asks for more (a
// thousand takes a few minutes under the sanitizers).
int iterations() {
  const char* env = std::getenv("KV_KILL_ITERATIONS");
  return env ? std::max(1, std::atoi(env)) : 30;
}

[[noreturn]] void save_forever(const fs::path& target, bool bundle, const doc::Document& a, const doc::Document& b) {
  format::store::KelvWriter w;
  for (std::uint64_t i = 0;; ++i) {
    const doc::Document& d = i % 2 ? a : b;
    if (bundle) {
      (void)w.save_dir(d, target, {});
    } else {
      const auto bytes = format::save_to_bytes(d, {});
      if (bytes) (void)format::atomic::atomic_write(target, *bytes);
    }
  }
}

void kill_while_saving() {
  TempDir tmp;
  doc::Document a = format::testing::sample_document("A", 1);
  doc::Document b = format::testing::sample_document("B", 2);
  b.layers.push_back(format::testing::painted("more", 5));
  std::mt19937 rng(7);
  const int n = iterations();
  for (bool bundle : {false, true}) {
    SCOPED_TRACE(bundle ? "bundle" : "archive");
    const fs::path target = tmp / (bundle ? "doc.kelv" : "doc.bin");
    format::store::KelvWriter first;
    if (bundle)
      ASSERT_TRUE(first.save_dir(a, target, {}).has_value());
    else
      ASSERT_TRUE(format::atomic::atomic_write(target, *format::save_to_bytes(a, {})).has_value());
    // Kills land anywhere within a few saves' time, however slow the machine is today.
    const auto t0 = std::chrono::steady_clock::now();
    format::store::KelvWriter timing;
    if (bundle)
      ASSERT_TRUE(timing.save_dir(b, tmp / "timing.kelv", {}).has_value());
    else
      ASSERT_TRUE(format::atomic::atomic_write(tmp / "timing.bin", *format::save_to_bytes(b, {})).has_value());
    const auto save_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    std::uniform_int_distribution<long> delay(0, 2 * std::max<long>(save_us, 1000));
    int seen_b = 0;
    for (int i = 0; i < n; ++i) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) save_forever(target, bundle, a, b);
      std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
      ::kill(child, SIGKILL);
      int status = 0;
      ::waitpid(child, &status, 0);
      auto loaded = format::load_path_with(target, {});
      ASSERT_TRUE(loaded.has_value()) << "kill " << i << ": " << loaded.error().text();
      ASSERT_TRUE(*loaded == a || *loaded == b) << "kill " << i << " left a mixture";
      seen_b += loaded->name == "B";
    }
    // Killed writers leave temporary files; the recovery sweep removes them once their owner is gone
    // (unless another process has taken its id since).
    if (bundle) {
      format::autosave::sweep_orphans(tmp.path, std::chrono::nanoseconds(0));
      for (const auto& e : fs::recursive_directory_iterator(target)) {
        const auto owner = format::autosave::temp_file_owner(e.path().filename().string());
        if (owner) EXPECT_EQ(::kill(pid_t(*owner), 0), 0) << e.path();
      }
    }
    EXPECT_GT(seen_b, 0);
  }
}

// Everything runs in a pool arena of one thread, so that no pool worker exists when a child is forked
// (a worker caught holding a pool lock would leave the child stuck), and so that the timing save runs
// as the children's saves do.
TEST(KillWhileSaving, EveryKillLeavesALoadableVersion) { tbb::task_arena(1).execute(kill_while_saving); }

}  // namespace
