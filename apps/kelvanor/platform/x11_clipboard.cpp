#include "platform/x11_clipboard.h"

#include "clipboard.h"
#include "logging.h"
#include "services.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace kelvanor::platform {

namespace {

using clock = std::chrono::steady_clock;

// Waits for an event of `type` on `win` until the deadline; false on timeout.
bool wait_event(Display* dpy, Window win, int type, XEvent& ev, clock::time_point deadline) {
  while (true) {
    if (XCheckTypedWindowEvent(dpy, win, type, &ev)) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
  }
}

// The clipboard as one X client: a window that owns the selection and a thread that answers requests.
class Handle {
 public:
  static std::shared_ptr<Handle> open() {
    auto h = std::shared_ptr<Handle>(new Handle());
    h->dpy_ = XOpenDisplay(nullptr);
    if (h->dpy_ == nullptr) return nullptr;
    h->win_ = XCreateSimpleWindow(h->dpy_, DefaultRootWindow(h->dpy_), 0, 0, 1, 1, 0, 0, 0);
    h->clipboard_ = XInternAtom(h->dpy_, "CLIPBOARD", False);
    h->targets_ = XInternAtom(h->dpy_, "TARGETS", False);
    h->png_ = XInternAtom(h->dpy_, "image/png", False);
    h->uri_list_ = XInternAtom(h->dpy_, "text/uri-list", False);
    h->incr_ = XInternAtom(h->dpy_, "INCR", False);
    h->prop_ = XInternAtom(h->dpy_, "KELVANOR_CLIPBOARD", False);
    long units = XExtendedMaxRequestSize(h->dpy_);
    if (units == 0) units = XMaxRequestSize(h->dpy_);
    h->max_bytes_ = static_cast<std::size_t>(units) * 4 - 1024;
    if (::pipe2(h->wake_, O_CLOEXEC) != 0) return nullptr;
    XFlush(h->dpy_);
    h->thread_ = std::thread([raw = h.get()] { raw->serve(); });
    return h;
  }

  ~Handle() {
    if (thread_.joinable()) {
      (void)!::write(wake_[1], "x", 1);
      thread_.join();
    }
    if (wake_[0] >= 0) ::close(wake_[0]);
    if (wake_[1] >= 0) ::close(wake_[1]);
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
  }

  ui::Outcome put_png(std::vector<std::uint8_t> png) {
    if (png.size() > max_bytes_)
      return std::unexpected(std::string("the image is too large for the clipboard"));
    {
      std::lock_guard lock(mutex_);
      data_ = std::move(png);
    }
    XSetSelectionOwner(dpy_, clipboard_, win_, CurrentTime);
    bool ours = XGetSelectionOwner(dpy_, clipboard_) == win_;
    XFlush(dpy_);
    if (!ours) return std::unexpected(std::string("could not take the clipboard"));
    return {};
  }

  std::optional<ui::RgbaImage> get_image() {
    // A connection of its own, so the answering thread can answer our own requests meanwhile.
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) return std::nullopt;
    Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(dpy, win, PropertyChangeMask);
    auto deadline = clock::now() + std::chrono::milliseconds(1500);
    std::optional<ui::RgbaImage> out;
    std::vector<Atom> offered;
    if (auto t = fetch(dpy, win, targets_, deadline); t && t->size() % sizeof(Atom) == 0) {
      offered.resize(t->size() / sizeof(Atom));
      std::memcpy(offered.data(), t->data(), t->size());
    }
    auto has = [&](Atom a) { return std::find(offered.begin(), offered.end(), a) != offered.end(); };
    if (has(uri_list_))
      if (auto list = fetch(dpy, win, uri_list_, deadline))
        out = clipboard::image_from_files(
            clipboard::paths_of_uri_list(std::string_view(reinterpret_cast<const char*>(list->data()), list->size())));
    if (!out && has(png_))
      if (auto png = fetch(dpy, win, png_, deadline))
        if (auto img = clipboard::decode_png(*png)) out = std::move(*img);
    XDestroyWindow(dpy, win);
    XCloseDisplay(dpy);
    return out;
  }

 private:
  Handle() = default;

  // The selection converted to `target`, with incremental transfers, within the size limit. Atom lists
  // come back as arrays of Atom (format 32 is delivered as longs).
  std::optional<std::vector<std::uint8_t>> fetch(Display* dpy, Window win, Atom target, clock::time_point deadline) {
    XDeleteProperty(dpy, win, prop_);
    XConvertSelection(dpy, clipboard_, target, prop_, win, CurrentTime);
    XFlush(dpy);
    XEvent ev;
    if (!wait_event(dpy, win, SelectionNotify, ev, deadline) || ev.xselection.property == None) return std::nullopt;
    auto read = [&](bool remove, Atom& type, std::vector<std::uint8_t>& into) -> bool {
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(dpy, win, prop_, 0, 0, False, AnyPropertyType, &type, &format, &count, &after, &data) != Success)
        return false;
      if (data) XFree(data);
      if (after > clipboard::kMaxDataBytes || into.size() + after > clipboard::kMaxDataBytes) return false;
      data = nullptr;
      if (XGetWindowProperty(dpy, win, prop_, 0, static_cast<long>((after + 3) / 4), remove, AnyPropertyType, &type,
                             &format, &count, &after, &data) != Success)
        return false;
      std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
      if (data) {
        into.insert(into.end(), data, data + count * unit);
        XFree(data);
      }
      return true;
    };
    Atom type = None;
    std::vector<std::uint8_t> bytes;
    if (!read(true, type, bytes)) return std::nullopt;
    if (type != incr_) return bytes;
    bytes.clear();
    while (true) {
      if (!wait_event(dpy, win, PropertyNotify, ev, deadline)) return std::nullopt;
      if (ev.xproperty.atom != prop_ || ev.xproperty.state != PropertyNewValue) continue;
      std::size_t before = bytes.size();
      if (!read(true, type, bytes)) return std::nullopt;
      if (bytes.size() == before) return bytes;
    }
  }

  void serve() {
    logging::set_thread_name("clipboard");
    while (true) {
      pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (XPending(dpy_) == 0) {
        ::poll(fds, 2, -1);
        if (fds[1].revents != 0) return;
      }
      while (XPending(dpy_) > 0) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        if (ev.type == SelectionClear) {
          std::lock_guard lock(mutex_);
          data_.clear();
        } else if (ev.type == SelectionRequest) {
          answer(ev.xselectionrequest);
        }
      }
    }
  }

  void answer(const XSelectionRequestEvent& req) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = req.display;
    reply.requestor = req.requestor;
    reply.selection = req.selection;
    reply.target = req.target;
    reply.time = req.time;
    reply.property = None;
    Atom prop = req.property == None ? req.target : req.property;
    std::lock_guard lock(mutex_);
    if (req.target == targets_) {
      Atom list[] = {targets_, png_};
      XChangeProperty(dpy_, req.requestor, prop, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(list), 2);
      reply.property = prop;
    } else if (req.target == png_ && !data_.empty()) {
      XChangeProperty(dpy_, req.requestor, prop, png_, 8, PropModeReplace, data_.data(), static_cast<int>(data_.size()));
      reply.property = prop;
    }
    XEvent out;
    out.xselection = reply;
    XSendEvent(dpy_, req.requestor, False, 0, &out);
    XFlush(dpy_);
  }

  Display* dpy_ = nullptr;
  Window win_ = 0;
  Atom clipboard_ = 0, targets_ = 0, png_ = 0, uri_list_ = 0, incr_ = 0, prop_ = 0;
  std::size_t max_bytes_ = 0;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::uint8_t> data_;
};

// The one handle, made on first use; the busy flag is the exclusive borrow of each call.
struct Cell {
  std::shared_ptr<Handle> handle;
  bool tried = false;
  bool busy = false;
};

}  // namespace

void fill_clipboard_services(ui::Services& s) {
  auto cell = std::make_shared<Cell>();
  auto borrow = [cell]() -> Handle* {
    if (!cell->tried) {
      cell->tried = true;
      cell->handle = Handle::open();
    }
    return cell->handle.get();
  };
  s.clipboard_put_image = [cell, borrow](std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& rgba) -> ui::Outcome {
    if (cell->busy) return std::unexpected(std::string("clipboard is busy"));
    cell->busy = true;
    struct Release {
      Cell& c;
      ~Release() { c.busy = false; }
    } release{*cell};
    Handle* handle = borrow();
    if (handle == nullptr) return std::unexpected(std::string("the clipboard is not supported without an X display"));
    auto png = services::encode_png(w, h, rgba);
    if (!png) return std::unexpected(png.error());
    return handle->put_png(std::move(*png));
  };
  s.clipboard_get_image = [cell, borrow]() -> std::optional<ui::RgbaImage> {
    if (cell->busy) return std::nullopt;
    cell->busy = true;
    struct Release {
      Cell& c;
      ~Release() { c.busy = false; }
    } release{*cell};
    Handle* handle = borrow();
    if (handle == nullptr) return std::nullopt;
    return handle->get_image();
  };
}

}  // namespace kelvanor::platform
