#include "gpu_startup.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>

#include "test_util.h"

namespace kelvanor::gpu_startup {
namespace {

namespace fs = std::filesystem;

TEST(GpuPrefs, ReadFromThePerformanceSection) {
  struct Case {
    std::optional<std::string> text;
    GpuBackend backend;
    RenderingMode mode;
  } cases[] = {
      {std::nullopt, GpuBackend::Auto, RenderingMode::Auto},
      {"not json", GpuBackend::Auto, RenderingMode::Auto},
      {R"({"performance":3})", GpuBackend::Auto, RenderingMode::Auto},
      {R"({"performance":{"useGpu":false}})", GpuBackend::Auto, RenderingMode::Cpu},
      {R"({"performance":{"useGpu":false,"renderingMode":"gpu"}})", GpuBackend::Auto, RenderingMode::Gpu},
      {R"({"performance":{"gpuBackend":"cpu"}})", GpuBackend::Cpu, RenderingMode::Cpu},
      {R"({"performance":{"gpuBackend":"Vulkan"}})", GpuBackend::Auto, RenderingMode::Auto},
      {R"({"performance":{"gpuBackend":"gl","renderingMode":"odd"}})", GpuBackend::Gl, RenderingMode::Auto},
  };
  for (const auto& c : cases) {
    GpuPrefs p = read_gpu_prefs(c.text);
    EXPECT_EQ(p.preferred, c.backend) << c.text.value_or("(none)");
    EXPECT_EQ(p.mode, c.mode) << c.text.value_or("(none)");
  }
}

TEST(Marker, JsonIsCompactAndSortedAndReadBackLeniently) {
  Marker m{"auto", "llvmpipe", "gl", "Mesa 4.5", "0.8.2"};
  EXPECT_EQ(marker_json(m),
            R"({"adapter":"llvmpipe","adapterBackend":"gl","backend":"auto","driver":"Mesa 4.5","version":"0.8.2"})");
  EXPECT_EQ(read_marker(marker_json(m)), m);
  EXPECT_EQ(read_marker("x"), Marker{});
  Marker partial = read_marker(R"({"backend":5,"adapter":")" + std::string(300, 'a') + "\"}");
  EXPECT_EQ(partial.backend, "");
  EXPECT_EQ(partial.adapter.size(), 256u);
}

TEST(Plan, Rules) {
  GpuPrefs prefs;
  auto plan = [&](bool safe, std::optional<std::string> env, std::optional<Marker> prev) {
    return make_plan(prefs, safe, env, prev);
  };
  EXPECT_EQ(plan(false, {}, {}), Plan{});
  EXPECT_EQ(plan(true, {}, {}), (Plan{GpuBackend::Cpu, {}, "--safe-gpu: CPU renderer for this launch", false}));
  EXPECT_EQ(plan(false, "  ", {}), Plan{});
  EXPECT_EQ(plan(false, " zink ", {}), (Plan{GpuBackend::Auto, "zink", "GALLIUM_DRIVER=zink overrides the backend", false}));

  Marker metal{"metal", "X", "metal", "", ""};
  EXPECT_EQ(plan(false, {}, metal),
            (Plan{GpuBackend::Cpu, {}, "the previous start didn't finish on metal (X); using cpu", true}));
  Marker env_run{"env:zink", "", "", "", ""};
  EXPECT_EQ(plan(false, {}, env_run), Plan{});
  EXPECT_EQ(plan(false, {}, Marker{}),
            (Plan{GpuBackend::Cpu, {}, "the previous start didn't finish on auto; using cpu", true}));
  Marker auto_gl{"auto", "llvmpipe", "gl", "", ""};
  EXPECT_EQ(plan(false, {}, auto_gl).reason, "the previous start didn't finish on gl (llvmpipe); using cpu");

  prefs.mode = RenderingMode::Cpu;
  EXPECT_EQ(plan(false, {}, metal), (Plan{GpuBackend::Cpu, {}, {}, false}));
  prefs.mode = RenderingMode::Auto;
  prefs.preferred = GpuBackend::Vulkan;
  EXPECT_EQ(plan(false, {}, {}).backend, GpuBackend::Auto);
  prefs.preferred = GpuBackend::Gl;
  EXPECT_EQ(plan(false, {}, {}).backend, GpuBackend::Gl);
}

TEST(Plan, DebugText) {
  EXPECT_EQ(debug_text(Plan{GpuBackend::Cpu, {}, "r \"q\"", true}),
            "Plan { backend: Cpu, env: None, reason: Some(\"r \\\"q\\\"\"), remember: true }");
  EXPECT_EQ(start_marker(Plan{GpuBackend::Auto, "zink", {}, false}, "v").backend, "env:zink");
  EXPECT_EQ(start_marker(Plan{GpuBackend::Cpu, {}, {}, false}, "v").backend, "cpu");
}

TEST(Guard, MarkerLifecycle) {
  testing::TempDir dir;
  Guard g = open_guard(dir.path());
  ASSERT_TRUE(g.sentinel);
  EXPECT_FALSE(g.previous);  // an empty file is no previous marker
  Marker m{"auto", "", "", "", "v"};
  ASSERT_TRUE(g.sentinel->write(m));
  EXPECT_EQ(testing::read_file(dir / "gpu-starting.json"), marker_json(m));

  // A second instance finds the file locked and runs without a guard.
  Guard second = open_guard(dir.path());
  EXPECT_FALSE(second.sentinel);
  EXPECT_FALSE(second.previous);

  g.sentinel.reset();  // dropped without finishing: the marker stays
  Guard next = open_guard(dir.path());
  ASSERT_TRUE(next.previous);
  EXPECT_EQ(*next.previous, m);
  next.sentinel->finish();
  EXPECT_FALSE(fs::exists(dir / "gpu-starting.json"));
  EXPECT_FALSE(next.sentinel->write(m));
  EXPECT_EQ(next.sentinel->write(m).error(), "marker closed");
  EXPECT_FALSE(open_guard(std::nullopt).sentinel);
}

TEST(Guard, SettleAfterTheLoop) {
  testing::TempDir dir;
  Marker prev{"auto", "A", "gl", "", ""};
  Plan cpu{GpuBackend::Cpu, {}, "r", true};
  struct Case {
    LoopOutcome outcome;
    bool with_previous;
    bool marker_remains;
  } cases[] = {{LoopOutcome::Success, true, false},
               {LoopOutcome::GpuFailure, true, false},
               {LoopOutcome::OtherFailure, false, false},
               {LoopOutcome::OtherFailure, true, true}};
  for (const auto& c : cases) {
    SentinelSlot slot;
    slot.sentinel = open_guard(dir.path()).sentinel;
    ASSERT_TRUE(slot.sentinel);
    ASSERT_TRUE(slot.sentinel->write(start_marker(cpu, "v")));
    settle(slot, cpu, c.outcome, c.with_previous ? std::optional(prev) : std::nullopt);
    EXPECT_FALSE(slot.sentinel);
    EXPECT_EQ(fs::exists(dir / "gpu-starting.json"), c.marker_remains);
    if (c.marker_remains) EXPECT_EQ(read_marker(testing::read_file(dir / "gpu-starting.json")), prev);
    std::error_code ec;
    fs::remove(dir / "gpu-starting.json", ec);
  }
  // A GPU plan that failed in the GPU keeps its marker for the relaunch decision.
  SentinelSlot slot;
  slot.sentinel = open_guard(dir.path()).sentinel;
  settle(slot, Plan{}, LoopOutcome::GpuFailure, std::nullopt);
  EXPECT_TRUE(slot.sentinel);
}

TEST(Relaunch, DecisionAndArguments) {
  Plan gpu{}, cpu{GpuBackend::Cpu, {}, {}, false};
  EXPECT_TRUE(should_relaunch(false, gpu, false, LoopOutcome::GpuFailure));
  EXPECT_FALSE(should_relaunch(true, gpu, false, LoopOutcome::GpuFailure));
  EXPECT_FALSE(should_relaunch(false, cpu, false, LoopOutcome::GpuFailure));
  EXPECT_FALSE(should_relaunch(false, gpu, true, LoopOutcome::GpuFailure));
  EXPECT_FALSE(should_relaunch(false, gpu, false, LoopOutcome::OtherFailure));
  // --safe-gpu goes right after the program name, so an option whose value is optional cannot take it.
  std::vector<std::string> argv{"kelvanor", "a.png", "--control-token-file"};
  EXPECT_EQ(relaunch_arguments(argv),
            (std::vector<std::string>{"kelvanor", "--safe-gpu", "a.png", "--control-token-file"}));
}

TEST(Relaunch, ChildGetsTheFailureAndNotTheOverride) {
  testing::TempDir dir;
  ::setenv(kOverrideVariable, "zink", 1);
  fs::path out = dir / "env.txt";
  auto pid = spawn_relaunch("/bin/sh", std::vector<std::string>{"sh", "-c", "env > " + out.string()}, "no GL 4.5");
  ::unsetenv(kOverrideVariable);
  ASSERT_TRUE(pid);
  int st = 0;
  ::waitpid(*pid, &st, 0);
  std::string env = testing::read_file(out);
  EXPECT_NE(env.find("KELVANOR_GPU_STARTUP_FAILURE=no GL 4.5\n"), std::string::npos);
  EXPECT_EQ(env.find("GALLIUM_DRIVER="), std::string::npos);
  EXPECT_FALSE(spawn_relaunch("/nonexistent/kelvanor", std::vector<std::string>{"k"}, "x"));
}

}  // namespace
}  // namespace kelvanor::gpu_startup
