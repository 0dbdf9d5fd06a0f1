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
#include <thread>


namespace kelvanor::screen_color {

namespace {

using ui::screen_picker::Answer;
using ui::screen_picker::ScreenImage;

// One captured image, freed with the right call.
struct Captured {
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  bool shared = false;
  Display* dpy = nullptr;
  ~Captured() {
    if (shared) XShmDetach(dpy, &shm);
    if (image != nullptr) XDestroyImage(image);
    if (shared) {
      shmdt(shm.shmaddr);
    }
  }
};

bool capture(Display* dpy, Window root, const Placement& p, Captured& c) {
  c.dpy = dpy;
  Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
  int depth = DefaultDepth(dpy, DefaultScreen(dpy));
  if (XShmQueryExtension(dpy)) {
    c.image = XShmCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &c.shm, p.width, p.height);
    if (c.image != nullptr) {
      std::size_t size = static_cast<std::size_t>(c.image->bytes_per_line) * c.image->height;
      c.shm.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
      if (c.shm.shmid >= 0) {
        c.shm.shmaddr = c.image->data = static_cast<char*>(shmat(c.shm.shmid, nullptr, 0));
        shmctl(c.shm.shmid, IPC_RMID, nullptr);  // gone once both sides detach
        c.shm.readOnly = False;
        if (c.shm.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(dpy, &c.shm)) {
          c.shared = true;
          if (XShmGetImage(dpy, root, c.image, p.x, p.y, AllPlanes)) return true;
        }
      }
      if (!c.shared && c.shm.shmaddr != nullptr && c.shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(c.shm.shmaddr);
      if (c.shared) XShmDetach(dpy, &c.shm);
      c.shared = false;
      c.image->data = nullptr;
      XDestroyImage(c.image);
      c.image = nullptr;
    }
  }
  c.image = XGetImage(dpy, root, p.x, p.y, p.width, p.height, AllPlanes, ZPixmap);
  return c.image != nullptr;
}

Answer run(const std::shared_ptr<std::atomic<bool>>& cancel) {
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return std::unexpected(std::string("Could not enumerate displays"));
  struct Closer {
    Display* d;
    ~Closer() { XCloseDisplay(d); }
  } closer{dpy};
  Window root = DefaultRootWindow(dpy);
  std::vector<Placement> placements;
  int n = 0;
  XRRMonitorInfo* info = XRRGetMonitors(dpy, root, True, &n);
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
    Captured c;
    if (!capture(dpy, root, p, c)) return std::unexpected(std::string("Screen capture failed"));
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
  auto displays = monitor_profile::detect();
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
