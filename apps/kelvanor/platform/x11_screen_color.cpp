// Screen capture for the colour picker on X11: every XRandR monitor of the root window, through shared
// memory when the server offers it and XGetImage otherwise.
#include "logging.h"
#include "monitor_profile.h"
#include "screen_color.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <fmt/format.h>
#include <cstdlib>
#include <mutex>
#include <thread>


namespace kelvanor::screen_color {

namespace {

using ui::screen_picker::Answer;
using ui::screen_picker::ScreenImage;

// The connection and the shared-memory image of the last run, kept for the next one: opening a
// connection and mapping 33 MB of shared memory cost more than the capture itself.
struct Cache {
  std::mutex mutex;
  Display* dpy = nullptr;
  std::string display_name;
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  bool shared = false;

  void drop_image() {
    if (image == nullptr) return;
    if (shared) XShmDetach(dpy, &shm);
    XDestroyImage(image);
    if (shared) shmdt(shm.shmaddr);
    image = nullptr;
    shared = false;
  }
};

Cache& cache() {
  static Cache* c = new Cache();  // never freed: detached capture threads may still use it at exit
  return *c;
}

// Captures the placement into the cache's image (shared memory when the server offers it); false when
// the server gave nothing.
bool capture(Cache& c, Window root, const Placement& p) {
  Display* dpy = c.dpy;
  if (c.image != nullptr && (static_cast<std::uint32_t>(c.image->width) != p.width ||
                             static_cast<std::uint32_t>(c.image->height) != p.height || !c.shared))
    c.drop_image();
  if (c.image == nullptr && XShmQueryExtension(dpy)) {
    Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
    int depth = DefaultDepth(dpy, DefaultScreen(dpy));
    XImage* img = XShmCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &c.shm, p.width, p.height);
    if (img != nullptr) {
      std::size_t size = static_cast<std::size_t>(img->bytes_per_line) * img->height;
      c.shm.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
      void* addr = c.shm.shmid >= 0 ? shmat(c.shm.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
      if (c.shm.shmid >= 0) shmctl(c.shm.shmid, IPC_RMID, nullptr);  // gone once both sides detach
      if (addr != reinterpret_cast<void*>(-1)) {
        c.shm.shmaddr = img->data = static_cast<char*>(addr);
        c.shm.readOnly = False;
        if (XShmAttach(dpy, &c.shm)) {
          c.image = img;
          c.shared = true;
        } else {
          shmdt(addr);
        }
      }
      if (c.image == nullptr) {
        img->data = nullptr;
        XDestroyImage(img);
      }
    }
  }
  if (c.shared && XShmGetImage(dpy, root, c.image, p.x, p.y, AllPlanes)) return true;
  c.drop_image();
  c.image = XGetImage(dpy, root, p.x, p.y, p.width, p.height, AllPlanes, ZPixmap);
  return c.image != nullptr;
}

Answer run(const std::shared_ptr<std::atomic<bool>>& cancel) {
  // Runs in flight at once take turns on the one connection.
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  const char* name = std::getenv("DISPLAY");
  std::string wanted = name ? name : "";
  if (c.dpy != nullptr && wanted != c.display_name) {
    // Another display: the old connection is left alone, its server may be gone.
    c.dpy = nullptr;
    c.image = nullptr;
    c.shared = false;
  }
  if (c.dpy == nullptr) {
    c.dpy = XOpenDisplay(nullptr);
    c.display_name = wanted;
  }
  if (c.dpy == nullptr) return std::unexpected(std::string("Could not enumerate displays"));
  Display* dpy = c.dpy;
  Window root = DefaultRootWindow(dpy);
  std::vector<Placement> placements;
  int n = 0;
  // The configured monitors: asking for the active ones makes the server probe every output first.
  XRRMonitorInfo* info = XRRGetMonitors(dpy, root, False, &n);
  for (int i = 0; i < n; ++i)
    placements.push_back(Placement{static_cast<std::size_t>(i), info[i].x, info[i].y,
                                   static_cast<std::uint32_t>(info[i].width), static_cast<std::uint32_t>(info[i].height)});
  if (info != nullptr) XRRFreeMonitors(info);
  if (placements.empty()) {
    Screen* s = DefaultScreenOfDisplay(dpy);
    placements.push_back(Placement{0, 0, 0, static_cast<std::uint32_t>(WidthOfScreen(s)),
                                   static_cast<std::uint32_t>(HeightOfScreen(s))});
  }
  if (placements.size() > kMaxDisplays) return std::unexpected(std::string("No supported screen is available"));
  std::uint64_t total = 0;
  for (const auto& p : placements) {
    std::uint64_t px = static_cast<std::uint64_t>(p.width) * p.height;
    if (px == 0 || px > kMaxPixels) return std::unexpected(std::string("Screen capture exceeds the 64 MP memory budget"));
    total += px;
    if (total > kMaxPixels) return std::unexpected(std::string("Combined displays exceed the screen picker memory budget"));
  }
  std::vector<ScreenImage> images;
  for (std::size_t i = 0; i < placements.size(); ++i) {
    if (cancel->load()) return ui::screen_picker::Capture{ui::screen_picker::Cancelled{}};
    const Placement& p = placements[i];
    if (!capture(c, root, p)) return std::unexpected(std::string("Screen capture failed"));
    XImage* img = c.image;
    auto layout = layout_of(img->bits_per_pixel, img->red_mask, img->green_mask, img->blue_mask, img->byte_order == MSBFirst);
    if (!layout) return std::unexpected(layout.error());
    auto size = checked_stride(static_cast<std::uint64_t>(img->width), static_cast<std::uint64_t>(img->height),
                               static_cast<std::uint64_t>(img->bytes_per_line));
    if (!size) return std::unexpected(size.error());
    ScreenImage s;
    s.monitor = p.index;
    s.pixels = to_rgba({reinterpret_cast<const std::uint8_t*>(img->data), static_cast<std::size_t>(*size)},
                       static_cast<std::uint32_t>(img->width), static_cast<std::uint32_t>(img->height),
                       static_cast<std::uint64_t>(img->bytes_per_line), *layout);
    s.x = static_cast<float>(p.x);
    s.y = static_cast<float>(p.y);
    s.width = static_cast<float>(p.width);
    s.height = static_cast<float>(p.height);
    s.pixel_width = static_cast<std::uint32_t>(img->width);
    s.pixel_height = static_cast<std::uint32_t>(img->height);
    images.push_back(std::move(s));
  }
  // Profiles: the same root-window properties the display reader uses, within the picker's budget.
  auto displays = monitor_profile::detect_on(dpy);
  if (displays)
    for (std::size_t i = 0; i < images.size() && i < displays->size(); ++i)
      if ((*displays)[i].icc && (*displays)[i].icc->size() <= kMaxProfileBytes) images[i].profile = *(*displays)[i].icc;
  return ui::screen_picker::Capture{std::move(images)};
}

}  // namespace

ui::Boxed<ui::screen_picker::Run(const ui::GuiHandle&)> service() {
  return [](const ui::GuiHandle& gui) {
    auto [tx, rx] = ui::channel::make<Answer>();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    try {
      std::thread([tx, cancel, gui]() {
        logging::set_thread_name("screen-color-picker");
        tx.send(run(cancel));
        gui.request_repaint();
      }).detach();
    } catch (const std::system_error& e) {
      tx.send(std::unexpected(fmt::format("Could not start screen color picker: {}", e.what())));
    }
    return ui::screen_picker::Run{std::move(rx), cancel};
  };
}

}  // namespace kelvanor::screen_color
