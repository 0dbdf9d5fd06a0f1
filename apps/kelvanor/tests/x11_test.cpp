// Tests against a private X server: the real program's window, the GPU relaunch, the display profiles on
// the root window and the screen capture.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "cms/builtin.h"
#include "monitor_profile.h"
#include "screen_color.h"
#include "test_util.h"
#include "ui_state.h"
#include "xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The process id of the first top-level window whose title contains `title`, once one shows.
std::optional<pid_t> wait_for_window(const std::string& display, const std::string& title, std::chrono::seconds limit) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (dpy == nullptr) return std::nullopt;
  Atom net_name = XInternAtom(dpy, "_NET_WM_NAME", False), utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom net_pid = XInternAtom(dpy, "_NET_WM_PID", False);
  std::optional<pid_t> found;
  auto end = std::chrono::steady_clock::now() + limit;
  while (!found && std::chrono::steady_clock::now() < end) {
    Window root_ret, parent;
    Window* children = nullptr;
    unsigned n = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent, &children, &n)) {
      for (unsigned i = 0; i < n && !found; ++i) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, children[i], net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
                Success &&
            data != nullptr) {
          std::string name(reinterpret_cast<char*>(data), count);
          XFree(data);
          if (name.find(title) == std::string::npos) continue;
          data = nullptr;
          if (XGetWindowProperty(dpy, children[i], net_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                                 &data) == Success &&
              data != nullptr && count == 1) {
            found = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
          }
          if (data) XFree(data);
        }
      }
      if (children) XFree(children);
    }
    if (!found) std::this_thread::sleep_for(100ms);
  }
  XCloseDisplay(dpy);
  return found;
}

bool wait_gone(pid_t pid, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (::kill(pid, 0) != 0) return true;
    std::string stat = testing::read_file("/proc/" + std::to_string(pid) + "/stat");
    if (stat.find(") Z ") != std::string::npos) return true;  // exited, not yet reaped by its parent
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

class X11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xvfb_.running()) GTEST_SKIP() << "Xvfb is not installed; the window tests need it";
  }
  testing::Xvfb xvfb_;
  testing::TempDir dir_;
};

TEST_F(X11Test, ProgramShowsAWindowAndQuitsCleanly) {
  // A damaged window state from an earlier run: thrown away, and the window opens at its default size.
  fs::create_directories(dir_ / "data");
  testing::write_file(dir_ / "data" / "ui.json", R"({"window":{"inner_size_points":[10000001.0,900.0],"inner_position_pixels":[0,0]}})");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("DISPLAY", xvfb_.display().c_str(), 1);
    ::setenv("KELVANOR_CONFIG_DIR", (dir_ / "data").c_str(), 1);
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    std::freopen((dir_ / "err.txt").c_str(), "w", stderr);
    ::execl(KELVANOR_EXE, KELVANOR_EXE, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  auto shown = wait_for_window(xvfb_.display(), "Razo Квелмо", 60s);
  ASSERT_TRUE(shown) << testing::read_file(dir_ / "err.txt");
  EXPECT_EQ(*shown, pid);
  // The GPU start-up marker lives only until the first frame.
  for (int i = 0; i < 100 && fs::exists(dir_ / "data" / "gpu-starting.json"); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(fs::exists(dir_ / "data" / "gpu-starting.json"));
  ::kill(pid, SIGTERM);  // a quit request, as the session manager sends it
  int st = 0;
  ::waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st)) << testing::read_file(dir_ / "err.txt");
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_TRUE(fs::exists(dir_ / "data" / "ui.json"));
  auto state = ui_state::read_state(testing::read_file(dir_ / "data" / "ui.json"));
  ASSERT_TRUE(state);
  EXPECT_EQ(state->inner_size_points, (std::array<double, 2>{1440, 900}));
  std::string log = testing::read_file(dir_ / "data" / "logs" / "quelmo-photo.log");
  EXPECT_NE(log.find("GPU startup: Plan"), std::string::npos);
  EXPECT_NE(log.find("ignoring saved window layout " + (dir_ / "data" / "ui.json").string() + ": window: value 10000001"),
            std::string::npos)
      << log;
}

TEST_F(X11Test, GpuFailureRelaunchesOnTheCpu) {
  // Mesa refuses the 4.5 core context for real under this override, while 3.3 still works.
  auto r = testing::run(KELVANOR_EXE, {"a.png", "--control-token-file"},
                        {"DISPLAY=" + xvfb_.display(), "KELVANOR_CONFIG_DIR=" + (dir_ / "data").string(),
                         "MESA_GL_VERSION_OVERRIDE=3.3", "ASAN_OPTIONS=detect_leaks=0"},
                        dir_.path());
  EXPECT_EQ(r.status, 0) << r.err;
  auto child = wait_for_window(xvfb_.display(), "Razo Квелмо", 60s);
  ASSERT_TRUE(child) << r.err;
  std::string cmdline = testing::read_file("/proc/" + std::to_string(*child) + "/cmdline");
  std::string environ = testing::read_file("/proc/" + std::to_string(*child) + "/environ");
  ::kill(*child, SIGTERM);
  EXPECT_NE(cmdline.find(std::string("\0--safe-gpu\0a.png\0--control-token-file\0", 39)), std::string::npos);
  EXPECT_NE(environ.find("KELVANOR_GPU_STARTUP_FAILURE=the OpenGL 4.5 core context could not be created"), std::string::npos);
  EXPECT_TRUE(wait_gone(*child, 30s));
}

TEST_F(X11Test, DisplayProfileReadBackByteForByte) {
  const auto& srgb = cms::builtin::Builtin::profile(cms::builtin::Builtin::Srgb);
  std::vector<std::uint8_t> bytes = *srgb.to_bytes();
  Display* dpy = XOpenDisplay(xvfb_.display().c_str());
  ASSERT_NE(dpy, nullptr);
  Atom icc = XInternAtom(dpy, "_ICC_PROFILE", False);
  XChangeProperty(dpy, DefaultRootWindow(dpy), icc, XA_CARDINAL, 8, PropModeReplace, bytes.data(),
                  static_cast<int>(bytes.size()));
  XSync(dpy, False);
  ::setenv("DISPLAY", xvfb_.display().c_str(), 1);
  auto a = monitor_profile::detect();
  ASSERT_TRUE(a) << a.error();
  ASSERT_FALSE(a->empty());
  ASSERT_TRUE((*a)[0].icc);
  EXPECT_EQ(*(*a)[0].icc, bytes);
  EXPECT_EQ((*a)[0].width, 1280);

  // A hostile property: the right signature but nothing a profile reader accepts.
  std::vector<std::uint8_t> junk(200, 0xee);
  junk[36] = 'a', junk[37] = 'c', junk[38] = 's', junk[39] = 'p';
  XChangeProperty(dpy, DefaultRootWindow(dpy), icc, XA_CARDINAL, 8, PropModeReplace, junk.data(), static_cast<int>(junk.size()));
  XSync(dpy, False);
  auto b = monitor_profile::detect();
  ASSERT_TRUE(b);
  EXPECT_FALSE((*b)[0].icc);
  XCloseDisplay(dpy);
}

TEST_F(X11Test, CaptureOfAMappedWindow) {
  Display* dpy = XOpenDisplay(xvfb_.display().c_str());
  ASSERT_NE(dpy, nullptr);
  unsigned long colour = 0x3366cc;
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 100, 50, 200, 100, 0, 0, colour);
  XSetWindowAttributes attrs;
  attrs.override_redirect = True;
  XChangeWindowAttributes(dpy, w, CWOverrideRedirect, &attrs);
  XMapRaised(dpy, w);
  XSync(dpy, False);
  std::this_thread::sleep_for(200ms);
  ::setenv("DISPLAY", xvfb_.display().c_str(), 1);
  auto service = screen_color::service();
  ui::GuiHandle gui;
  auto run = service(gui);
  std::optional<ui::screen_picker::Answer> answer;
  for (int i = 0; i < 300 && !answer; ++i) {
    if (run.answer.try_recv(answer) != ui::channel::TryRecv::Empty) break;
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(answer);
  ASSERT_TRUE(*answer) << answer->error();
  auto& images = std::get<std::vector<ui::screen_picker::ScreenImage>>(**answer);
  ASSERT_EQ(images.size(), 1u);
  const auto& img = images[0];
  ASSERT_EQ(img.pixel_width, 1280u);
  std::size_t at = (static_cast<std::size_t>(100) * img.pixel_width + 150) * 4;
  EXPECT_EQ(img.pixels[at], 0x33);
  EXPECT_EQ(img.pixels[at + 1], 0x66);
  EXPECT_EQ(img.pixels[at + 2], 0xcc);
  EXPECT_EQ(img.pixels[at + 3], 255);
  EXPECT_GE(gui.requests(), 1u);
  XDestroyWindow(dpy, w);
  XCloseDisplay(dpy);
}

}  // namespace
}  // namespace kelvanor

#include "clipboard.h"
#include "platform/x11_clipboard.h"
#include "services.h"

namespace kelvanor {
namespace {

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command line of the test's own making (paths are quoted) with DISPLAY set.
int sh(const std::string& display, const std::string& cmd) {
  return std::system(("DISPLAY=" + display + " " + cmd).c_str());
}

class ClipboardTest : public X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (IsSkipped()) return;
    if (::access("/usr/bin/xclip", X_OK) != 0) GTEST_SKIP() << "xclip is not installed";
    ::setenv("DISPLAY", xvfb_.display().c_str(), 1);
    platform::fill_clipboard_services(services_);
  }
  ui::Services services_;
};

const std::vector<std::uint8_t> kPixels = {255, 0, 0, 255, 0, 128, 255, 255};

TEST_F(ClipboardTest, PutImageReadByXclip) {
  ASSERT_TRUE(services_.clipboard_put_image(2, 1, kPixels));
  fs::path out = dir_ / "out.png";
  ASSERT_EQ(sh(xvfb_.display(), "timeout 10 xclip -selection clipboard -t image/png -o > " + shell_quote(out.string())), 0);
  std::string png = testing::read_file(out);
  auto img = clipboard::decode_png({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()});
  ASSERT_TRUE(img) << img.error();
  EXPECT_EQ(img->width, 2u);
  EXPECT_EQ(img->rgba, kPixels);
  // Our own copy comes back through the same selection.
  auto back = services_.clipboard_get_image();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->rgba, kPixels);
}

TEST_F(ClipboardTest, GetImageFromXclipPngAndFileList) {
  auto png = services::encode_png(2, 1, kPixels);
  ASSERT_TRUE(png);
  fs::path file = dir_ / "copied image.png";
  testing::write_file(file, std::string(png->begin(), png->end()));
  ASSERT_EQ(sh(xvfb_.display(), "xclip -selection clipboard -t image/png -i " + shell_quote(file.string())), 0);
  auto img = services_.clipboard_get_image();
  ASSERT_TRUE(img);
  EXPECT_EQ(img->rgba, kPixels);

  // A FIFO listed first must neither hang the reader nor stop it from taking the real file.
  fs::path fifo = dir_ / "fifo.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::path list = dir_ / "list.txt";
  testing::write_file(list, "# copied files\r\nfile://" + fifo.string() + "\r\nfile://" +
                                 std::string("/") + (dir_ / "copied%20image.png").string().substr(1) + "\r\n");
  ASSERT_EQ(sh(xvfb_.display(), "xclip -selection clipboard -t text/uri-list -i " + shell_quote(list.string())), 0);
  auto start = std::chrono::steady_clock::now();
  auto from_files = services_.clipboard_get_image();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  ASSERT_TRUE(from_files);
  EXPECT_EQ(from_files->rgba, kPixels);
}

}  // namespace
}  // namespace kelvanor

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace kelvanor {
namespace {

TEST_F(X11Test, ControlPortZeroPrintsThePortBound) {
  fs::path token_file = dir_ / "token";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("DISPLAY", xvfb_.display().c_str(), 1);
    ::setenv("KELVANOR_CONFIG_DIR", (dir_ / "data").c_str(), 1);
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    std::freopen((dir_ / "err.txt").c_str(), "w", stderr);
    ::execl(KELVANOR_EXE, KELVANOR_EXE, "--control", "0", "--control-token-file", token_file.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_TRUE(wait_for_window(xvfb_.display(), "Razo Квелмо", 60s));
  // The window shows before the application is made; the listener's line follows soon after.
  std::string err;
  for (int i = 0; i < 300; ++i) {
    err = testing::read_file(dir_ / "err.txt");
    if (err.find("control server") != std::string::npos) break;
    std::this_thread::sleep_for(100ms);
  }
  ::kill(pid, SIGTERM);
  int st = 0;
  ::waitpid(pid, &st, 0);
  EXPECT_NE(err.find("Razo Квелмо: control token file: " + token_file.string() + "\n"), std::string::npos) << err;
  std::string token = testing::read_file(token_file);
  ASSERT_GE(token.size(), 64u);
  EXPECT_EQ(err.find(token.substr(0, 64)), std::string::npos);  // the token itself is never shown
  std::string marker = "control server listening on 127.0.0.1:";
  auto at = err.find(marker);
  ASSERT_NE(at, std::string::npos) << err;
  int port = std::atoi(err.c_str() + at + marker.size());
  EXPECT_GT(port, 0);
}

}  // namespace
}  // namespace kelvanor

#include "tablet/xinput.h"

namespace kelvanor {
namespace {

TEST_F(X11Test, TabletMonitorInstallsOnAWindowAndPolls) {
  Display* dpy = XOpenDisplay(xvfb_.display().c_str());
  ASSERT_NE(dpy, nullptr);
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 50, 50, 0, 0, 0);
  XMapWindow(dpy, w);
  XSync(dpy, False);
  int samples = 0;
  auto m = tablet::xinput::Monitor::install(xvfb_.display().c_str(), w, [&](std::optional<tablet::Sample>) { ++samples; });
  ASSERT_TRUE(m) << m.error().text();
  (*m)->poll();  // the server's virtual pointer is no pen: nothing to deliver
  EXPECT_EQ(samples, 0);
  m->reset();
  XDestroyWindow(dpy, w);
  XCloseDisplay(dpy);
}

}  // namespace
}  // namespace kelvanor
