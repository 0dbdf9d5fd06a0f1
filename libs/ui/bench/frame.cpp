// Frame cost of the interface: the three passes around an open document, against a plain toolkit frame
// of six text windows in the same headless harness; and the layer thumbnail cache.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <cstring>

#include "ui/app.h"

namespace {

ImGuiContext* make_context() {
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1440, 900);
  return ctx;
}

void BM_Passes(benchmark::State& state) {
  ImGuiContext* ctx = make_context();
  ui::KelvanorApp app(ui::Services{});
  (void)app.run("file.new", engine::object({{"width", base::json::Value(1440)}, {"height", base::json::Value(900)}}));
  double t = 1;
  auto frame = [&] {
    ui::input::RawInput raw;
    raw.width = 1440;
    raw.height = 900;
    t += 1.0 / 60;
    raw.time = t;
    raw.events.push_back({ui::input::PointerMoved{static_cast<float>(static_cast<int>(t * 60) % 1440), 400}});
    app.frame(ctx, std::move(raw));
  };
  frame();
  frame();
  for (auto _ : state) frame();
  ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_Passes)->Unit(benchmark::kMicrosecond);

// The reference: a plain toolkit frame with six text windows.
void BM_PlainSixTextWindows(benchmark::State& state) {
  ImGuiContext* ctx = make_context();
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  double t = 1;
  for (auto _ : state) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    t += 1.0 / 60;
    io.MousePos = ImVec2(static_cast<float>(static_cast<int>(t * 60) % 1440), 400);
    ImGui::NewFrame();
    for (int i = 0; i < 6; ++i) {
      ImGui::SetNextWindowPos(ImVec2(20.0f + 230.0f * static_cast<float>(i), 40), ImGuiCond_Once);
      char title[32];
      std::snprintf(title, sizeof title, "Text %d", i);
      ImGui::Begin(title);
      for (int line = 0; line < 20; ++line) ImGui::Text("Line %d of window %d", line, i);
      ImGui::End();
    }
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData());
  }
  ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_PlainSixTextWindows)->Unit(benchmark::kMicrosecond);

doc::Document document_with_layers(int count) {
  auto d = doc::Document::new_("bench", 2000, 1500, color::ColorMode::Rgb, color::SampleType::U8);
  auto fmt = color::PixelFormat{color::ColorMode::Rgb, color::SampleType::U8, true};
  for (int i = 0; i < count; ++i) {
    auto layer = doc::Layer::raster("L", fmt);
    auto& s = std::get<raster::Surface>(layer.content);
    auto bytes = s.tile_mut(geom::TileCoord{i % 7, i % 5});
    std::memset(bytes.data(), 0x80 + i % 64, bytes.size());
    d.layers.push_back(std::move(layer));
  }
  return d;
}

void BM_LayerThumbHits500(benchmark::State& state) {
  auto d = document_with_layers(500);
  ui::ViewSync v;
  for (const auto& l : d.layers) v.layer_thumb(d, l);
  for (auto _ : state)
    for (const auto& l : d.layers) benchmark::DoNotOptimize(v.layer_thumb(d, l));
}
BENCHMARK(BM_LayerThumbHits500)->Unit(benchmark::kMicrosecond);

void BM_LayerThumbRender64(benchmark::State& state) {
  auto d = document_with_layers(1);
  const auto& layer = d.layers.front();
  ui::ViewSync v;
  for (auto _ : state) {
    v.thumbs.clear();
    benchmark::DoNotOptimize(v.layer_thumb(d, layer));
  }
}
BENCHMARK(BM_LayerThumbRender64)->Unit(benchmark::kMicrosecond);

// ---- Whole frames drawn by llvmpipe on a 1440 x 900 off-screen surface ----

bool make_gl(int width, int height) {
  static bool made = false, ok = false;
  if (made) return ok;
  made = true;
  auto platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay display = platform_display ? platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                                        : eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return false;
  const EGLint config_attrs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8,
                                 EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
  EGLConfig config;
  EGLint n = 0;
  if (!eglChooseConfig(display, config_attrs, &config, 1, &n) || n < 1) return false;
  const EGLint surface_attrs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, surface_attrs);
  eglBindAPI(EGL_OPENGL_API);
  const EGLint context_attrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                  EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attrs);
  ok = surface != EGL_NO_SURFACE && context != EGL_NO_CONTEXT && eglMakeCurrent(display, surface, surface, context);
  return ok;
}

void present() {
  auto c = ui::KelvanorApp::clear_color();
  glViewport(0, 0, 1440, 900);
  glClearColor(c[0], c[1], c[2], c[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glFinish();
}

void BM_GlFrameApp(benchmark::State& state) {
  if (!make_gl(1440, 900)) {
    state.SkipWithError("no EGL");
    return;
  }
  ImGuiContext* ctx = make_context();
  ImGui_ImplOpenGL3_Init("#version 330 core");
  {
    ui::KelvanorApp app(ui::Services{});
    (void)app.run("file.new", engine::object({{"width", base::json::Value(1440)}, {"height", base::json::Value(900)}}));
    app.ui.status = "Ready";
    double t = 1;
    auto frame = [&] {
      ui::input::RawInput raw;
      raw.width = 1440;
      raw.height = 900;
      raw.time = (t += 1.0 / 60);
      ImGui_ImplOpenGL3_NewFrame();
      app.frame(ctx, std::move(raw));
      present();
    };
    frame();
    frame();
    for (auto _ : state) frame();
  }
  ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_GlFrameApp)->Unit(benchmark::kMillisecond);

void BM_GlFrameSixTextWindows(benchmark::State& state) {
  if (!make_gl(1440, 900)) {
    state.SkipWithError("no EGL");
    return;
  }
  ImGuiContext* ctx = make_context();
  ImGui_ImplOpenGL3_Init("#version 330 core");
  for (auto _ : state) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    for (int i = 0; i < 6; ++i) {
      ImGui::SetNextWindowPos(ImVec2(20.0f + 230.0f * static_cast<float>(i), 40), ImGuiCond_Once);
      char title[32];
      std::snprintf(title, sizeof title, "Text %d", i);
      ImGui::Begin(title);
      for (int line = 0; line < 20; ++line) ImGui::Text("Line %d of window %d", line, i);
      ImGui::End();
    }
    ImGui::Render();
    present();
  }
  ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_GlFrameSixTextWindows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
