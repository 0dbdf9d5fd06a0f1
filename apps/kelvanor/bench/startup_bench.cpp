// Start to first drawn frame under Xvfb and llvmpipe, against a minimal SDL2 + GL + ImGui program in the
// same harness; and the capture of a 3840 x 2160 screen to RGBA for the colour picker.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "screen_color.h"
#include "../tests/xvfb.h"

namespace {

namespace fs = std::filesystem;

kelvanor::testing::Xvfb& server() {
  static kelvanor::testing::Xvfb x;
  return x;
}

pid_t spawn(const char* exe, const fs::path& config, int out_fd) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("DISPLAY", server().display().c_str(), 1);
    ::setenv("KELVANOR_CONFIG_DIR", config.c_str(), 1);
    ::setenv("KELVANOR_LOG", "off", 1);
    if (out_fd >= 0) ::dup2(out_fd, STDOUT_FILENO);
    ::execl(exe, exe, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

void stop(pid_t pid) {
  ::kill(pid, SIGKILL);
  int st;
  ::waitpid(pid, &st, 0);
}

void BM_MinimalFirstFrame(benchmark::State& state) {
  if (!server().running()) return state.SkipWithError("Xvfb is not installed");
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) return state.SkipWithError("pipe");
    pid_t pid = spawn(KV_MINIMAL_EXE, "/tmp", fds[1]);
    ::close(fds[1]);
    char buf[16];
    (void)!::read(fds[0], buf, sizeof buf);
    state.PauseTiming();
    ::close(fds[0]);
    stop(pid);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MinimalFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The program removes its GPU start-up marker right after its first frame: that deletion is the clock.
void BM_KelvanorFirstFrame(benchmark::State& state) {
  if (!server().running()) return state.SkipWithError("Xvfb is not installed");
  fs::path config = fs::temp_directory_path() / ("kelvanor-bench-" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(config);
    fs::create_directories(config);
    int in = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(in, config.c_str(), IN_DELETE);
    state.ResumeTiming();
    pid_t pid = spawn(KELVANOR_EXE, config, -1);
    bool seen = false;
    while (!seen) {
      alignas(inotify_event) char buf[4096];
      ssize_t n = ::read(in, buf, sizeof buf);
      if (n <= 0) break;
      for (char* p = buf; p < buf + n;) {
        auto* ev = reinterpret_cast<inotify_event*>(p);
        if (ev->len > 0 && std::string(ev->name) == "gpu-starting.json") seen = true;
        p += sizeof(inotify_event) + ev->len;
      }
    }
    state.PauseTiming();
    ::close(in);
    stop(pid);
    state.ResumeTiming();
  }
  fs::remove_all(config);
}
BENCHMARK(BM_KelvanorFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_Capture3840x2160(benchmark::State& state) {
  static kelvanor::testing::Xvfb big(3840, 2160);
  if (!big.running()) return state.SkipWithError("Xvfb is not installed");
  ::setenv("DISPLAY", big.display().c_str(), 1);
  auto service = kelvanor::screen_color::service();
  ui::GuiHandle gui;
  for (auto _ : state) {
    auto run = service(gui);
    std::optional<ui::screen_picker::Answer> a;
    while (run.answer.try_recv(a) == ui::channel::TryRecv::Empty) std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (!a) return state.SkipWithError("the capture ended without an answer");
    if (!*a) return state.SkipWithError(a->error().c_str());
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_Capture3840x2160)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
