// A whole frame drawn by the toolkit's OpenGL backend into an off-screen EGL surface and read back.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include "ui/app.h"
#include "ui/gl_readback.h"

// The graphics driver and fontconfig (its parsed configuration) keep allocations for the life of the
// process; the suppressions serve the whole test binary.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libEGL_mesa\nleak:swrast_dri\nleak:libgallium\nleak:libLLVM\nleak:libglapi\nleak:libGLdispatch\nleak:libEGL.so\n";
}

namespace ui {
namespace {

// A GL 3.3 core context on a 1440 x 900 pbuffer, without a window; empty when the machine has none.
struct Egl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
  std::string error;

  Egl(int width, int height) {
    auto platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (platform_display) display = platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
      error = "no EGL display";
      return;
    }
    const EGLint config_attrs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                   EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
    EGLConfig config;
    EGLint n = 0;
    if (!eglChooseConfig(display, config_attrs, &config, 1, &n) || n < 1) {
      error = "no pbuffer config";
      return;
    }
    const EGLint surface_attrs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, surface_attrs);
    eglBindAPI(EGL_OPENGL_API);
    const EGLint context_attrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                    EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attrs);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context)) {
      error = "no GL context";
      return;
    }
  }
  ~Egl() {
    if (display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    // The display stays initialised: the driver keeps its allocations for the life of the process.
  }
  bool ok() const { return error.empty(); }
};

TEST(GlFrame, DrawsAndReadsBackTheWindow) {
  constexpr int W = 1440, H = 900;
  Egl egl(W, H);
  if (!egl.ok()) GTEST_SKIP() << egl.error;
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  {
    KelvanorApp app(Services{});
    app.ui.status = "Ready";
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
    double t = 1;
    auto frame = [&] {
      input::RawInput raw;
      raw.width = W;
      raw.height = H;
      raw.time = (t += 1.0 / 60);
      ImGui_ImplOpenGL3_NewFrame();
      app.frame(ctx, std::move(raw));
      auto c = KelvanorApp::clear_color();
      glViewport(0, 0, W, H);
      glClearColor(c[0], c[1], c[2], c[3]);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    };
    frame();
    frame();
    auto shot = read_back(7, W, H);
    ASSERT_EQ(shot.rgba.size(), static_cast<std::size_t>(W) * H * 4);
    EXPECT_EQ(shot.id, 7u);
    // The top rows hold only the clear colour; the status bar at the bottom is drawn over it.
    auto px = [&](int x, int y) { return &shot.rgba[(static_cast<std::size_t>(y) * W + x) * 4]; };
    EXPECT_EQ(px(W / 2, 10)[0], 8);
    bool drawn = false;
    for (int x = 0; x < W && !drawn; ++x)
      for (int y = H - 18; y < H && !drawn; ++y) drawn = px(x, y)[0] != 8;
    EXPECT_TRUE(drawn);
    ImGui_ImplOpenGL3_Shutdown();
  }
  ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace ui
