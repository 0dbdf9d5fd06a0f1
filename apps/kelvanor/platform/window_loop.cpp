#include "platform/window_loop.h"
#include "platform/x11_clipboard.h"
#include "platform/x11_window.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fmt/format.h>
#include <mutex>

#include "app_dirs.h"
#include "app_icon.h"
#include "creator.h"
#include "logging.h"
#include "monitor_profile.h"
#include "screen_color.h"
#include "services.h"
#include "tablet/xinput.h"
#include "ui/gl_readback.h"
#include "ui/sdl_input.h"
#include "ui_state.h"

namespace kelvanor::platform {

namespace fs = std::filesystem;

namespace {

Uint32 g_wake_event = 0;

bool is_software(const std::string& renderer) {
  return renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos ||
         renderer.find("Software") != std::string::npos;
}

// The state file's text for the window as it is now.
void persist(SDL_Window* w, const std::optional<fs::path>& path) {
  if (!path) return;
  ui_state::WindowState s;
  int x = 0, y = 0, wi = 0, he = 0;
  SDL_GetWindowPosition(w, &x, &y);
  SDL_GetWindowSize(w, &wi, &he);
  s.inner_position_pixels = std::array<double, 2>{static_cast<double>(x), static_cast<double>(y)};
  s.inner_size_points = std::array<double, 2>{static_cast<double>(wi), static_cast<double>(he)};
  s.fullscreen = (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0;
  std::string previous = ui_state::read_file(*path).value_or("");
  if (auto old = ui_state::read_state(previous)) s.zoom_factor = old->zoom_factor;
  std::string text = ui_state::write_state(s, previous);
  if (auto r = services::write_atomic(path->string(), std::vector<std::uint8_t>(text.begin(), text.end())); !r)
    logging::warn("kelvanor::ui_state", fmt::format("could not save the window layout {}: {}", path->string(), r.error()));
}

}  // namespace

void install() {
  init_x11_threads();
  set_window_loop(run_window_loop);
  set_display_reader([] { return monitor_profile::detect_async(); });
}

LoopResult run_window_loop(RunOptions run, StartupHandover h) {
  using gpu_startup::LoopOutcome;
  bool cpu = h.plan.backend == engine::prefs::GpuBackend::Cpu;
  // The CPU plan draws through Mesa's software rasteriser, which never touches the graphics driver.
  if (cpu) ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  SDL_SetHint(SDL_HINT_APP_NAME, "Razo Квелмо");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  ::setenv("SDL_VIDEO_X11_WMCLASS", "kelvanor", 0);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    return {LoopOutcome::OtherFailure, fmt::format("no window system: {}", SDL_GetError())};
  struct SdlQuit {
    ~SdlQuit() { SDL_Quit(); }
  } sdl_quit;
  g_wake_event = SDL_RegisterEvents(1);

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, cpu ? 3 : 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, cpu ? 3 : 5);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  ui_state::WindowOptions opts;
  if (run.persistence_path)
    if (auto text = ui_state::read_file(*run.persistence_path))
      if (auto st = ui_state::read_state(*text)) {
        if (st->inner_size_points) opts.inner_size = st->inner_size_points;
        if (st->inner_position_pixels) opts.position = st->inner_position_pixels;
        opts.fullscreen = st->fullscreen;
      }
  opts = ui_state::restored_window(opts);
  int w = static_cast<int>((*opts.inner_size)[0]), hgt = static_cast<int>((*opts.inner_size)[1]);
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  if (!run.centred && opts.position) {
    x = static_cast<int>((*opts.position)[0]);
    y = static_cast<int>((*opts.position)[1]);
  }
  SDL_Window* window = SDL_CreateWindow("Razo Квелмо", x, y, w, hgt,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr) return {LoopOutcome::GpuFailure, fmt::format("the window could not be created: {}", SDL_GetError())};
  struct WindowCloser {
    SDL_Window* w;
    ~WindowCloser() { SDL_DestroyWindow(w); }
  } window_closer{window};
  {
    std::vector<std::uint8_t> icon = app_icon::rgba(256);
    if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), 256, 256, 32, 256 * 4, SDL_PIXELFORMAT_RGBA32)) {
      SDL_SetWindowIcon(window, surface);
      SDL_FreeSurface(surface);
    } else {
      logging::warn("kelvanor::app_icon", fmt::format("app icon: {}", SDL_GetError()));
    }
  }
  SDL_SetWindowMinimumSize(window, static_cast<int>((*opts.min_inner_size)[0]), static_cast<int>((*opts.min_inner_size)[1]));

  SDL_GLContext gl = SDL_GL_CreateContext(window);
  if (gl == nullptr)
    return {LoopOutcome::GpuFailure, fmt::format("the OpenGL {} core context could not be created: {}", cpu ? "3.3" : "4.5", SDL_GetError())};
  struct GlCloser {
    SDL_GLContext c;
    ~GlCloser() { SDL_GL_DeleteContext(c); }
  } gl_closer{gl};
  SDL_GL_MakeCurrent(window, gl);
  SDL_GL_SetSwapInterval(1);

  auto text = [](GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
  };
  CreationContext::Gl info{text(GL_RENDERER), text(GL_VENDOR), text(GL_VERSION), false};
  info.software = is_software(info.renderer);
  {
    // The marker now names the adapter, so a crash inside the driver is reported with it.
    std::lock_guard lock(h.gpu_sentinel->mutex);
    if (h.gpu_sentinel->sentinel) {
      gpu_startup::Marker m = h.gpu_sentinel->sentinel->marker();
      m.adapter = info.renderer;
      m.adapter_backend = "gl";
      m.driver = info.vendor.empty() ? info.version : info.version.empty() ? info.vendor : info.vendor + " " + info.version;
      if (auto r = h.gpu_sentinel->sentinel->write(m); !r)
        logging::warn("kelvanor::gpu_startup", fmt::format("GPU startup marker: {}", r.error()));
    }
  }
  if (cpu && !info.software) {
    std::lock_guard lock(*h.adapter_notice_mutex);
    *h.adapter_notice =
        "CPU image rendering; no software graphics adapter is available, so the window uses hardware graphics";
  }

  IMGUI_CHECKVERSION();
  ImGuiContext* imgui = ImGui::CreateContext();
  std::string ini;
  if (const auto& d = app_dirs::current().path) ini = (*d / "imgui.ini").string();
  ImGui::GetIO().IniFilename = ini.empty() ? nullptr : ini.c_str();
  ImGui_ImplOpenGL3_Init("#version 330 core");

  ui::GuiHandle gui;
  gui.set_waker([] {
    SDL_Event e{};
    e.type = g_wake_event;
    SDL_PushEvent(&e);
  });
  auto terminate = std::make_shared<std::atomic<bool>>(false);
  auto os_events = std::make_shared<std::vector<ui::file_open::OsEvent>>();
  auto tablet_sample = std::make_shared<std::optional<tablet::Sample>>();
  std::unique_ptr<tablet::xinput::Monitor> tablet_monitor;
  unsigned long xid = x11_window_of(window);

  CreationContext cc;
  cc.gui = gui;
  cc.gl = info;
  cc.cursor_position = [window](ImGuiContext*) -> std::optional<std::array<float, 2>> {
    int gx = 0, gy = 0, wx = 0, wy = 0, ww = 0, wh = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(window, &wx, &wy);
    SDL_GetWindowSize(window, &ww, &wh);
    int px = gx - wx, py = gy - wy;
    if (px < 0 || py < 0 || px >= ww || py >= wh) return std::nullopt;
    return std::array<float, 2>{static_cast<float>(px), static_cast<float>(py)};
  };
  cc.caps_lock = [] { return (SDL_GetModState() & KMOD_CAPS) != 0; };
  cc.os_events = [os_events] { return std::exchange(*os_events, {}); };
  cc.terminate_later = [terminate] { terminate->store(true); };
  cc.screen_color = screen_color::service();
  cc.detect_displays = std::make_shared<const std::function<std::optional<ui::channel::Receiver<ui::DisplaysAnswer>>()>>(
      []() -> std::optional<ui::channel::Receiver<ui::DisplaysAnswer>> { return monitor_profile::detect_async(); });
  cc.fill_clipboard = fill_clipboard_services;
  cc.install_tablet = [&]() -> std::optional<std::string> {
    if (xid == 0) return std::string("tablet input unsupported: the window is not an X11 window");
    auto m = tablet::xinput::Monitor::install(nullptr, xid, [tablet_sample](std::optional<tablet::Sample> s) {
      *tablet_sample = s ? std::optional(tablet::normalize(*s)) : std::nullopt;
    });
    if (!m) return m.error().text();
    tablet_monitor = std::move(*m);
    return std::nullopt;
  };

  std::unique_ptr<ui::KelvanorApp> app = create_app(std::move(h), std::move(cc));
  app->upload_fonts = [] {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
  };
  std::optional<ui::FrameHandle> frame;
  if (xid != 0) frame = ui::FrameHandle{fmt::format("x11:{:x}", xid)};

  using clock = std::chrono::steady_clock;
  auto start = clock::now();
  auto last_persist = start;
  bool first_frame_done = false;
  bool done = false;
  ui::input::SdlCollector collector;
  while (!done) {
    double wait_ms = app->repaint_after_ms.value_or(first_frame_done ? 1000.0 : 0.0);
    SDL_Event e;
    bool have = SDL_WaitEventTimeout(&e, static_cast<int>(std::clamp(wait_ms, 0.0, 1000.0))) != 0;
    while (have) {
      // A quit from the session (or a signal) is the system's request, not the window's close button.
      if (e.type == SDL_QUIT)
        os_events->push_back(ui::file_open::Quit{});
      else if (e.type != g_wake_event)
        collector.add(e);
      have = SDL_PollEvent(&e) != 0;
    }
    if (collector.close_requested()) {
      app->window_close_asked = true;
      collector.clear_close_request();
    }
    if (tablet_monitor) tablet_monitor->poll();

    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    collector.set_window_size(static_cast<float>(ww), static_cast<float>(wh));
    ui::input::RawInput raw = collector.take(static_cast<float>(ww), static_cast<float>(wh),
                                             ww > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.0f,
                                             std::chrono::duration<double>(clock::now() - start).count());

    ImGui_ImplOpenGL3_NewFrame();
    app->frame(imgui, std::move(raw), frame);
    glViewport(0, 0, dw, dh);
    auto c = ui::KelvanorApp::clear_color();
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window);

    if (!first_frame_done) {
      first_frame_done = true;
      if (auto task = std::exchange(app->first_frame_task, std::nullopt)) (*task)(*app);
    }
    if (clock::now() - last_persist >= ui::KelvanorApp::auto_save_interval()) {
      persist(window, run.persistence_path);
      last_persist = clock::now();
    }
    done = app->close_window || terminate->load();
  }
  persist(window, run.persistence_path);
  app->on_exit();
  app.reset();
  tablet_monitor.reset();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext(imgui);
  return {LoopOutcome::Success, {}};
}

}  // namespace kelvanor::platform
