// The handle through which threads other than the interface's ask for a new frame: the window loop
// installs its wake-up (an event posted to the loop) and every platform answer calls it after sending.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace ui {

class GuiHandle {
 public:
  GuiHandle() : wake_(std::make_shared<Wake>()) {}

  // Asks the interface to draw the next frame soon; safe from any thread.
  void request_repaint() const {
    wake_->requests.fetch_add(1, std::memory_order_relaxed);
    std::function<void()> fn;
    {
      std::lock_guard lock(wake_->mutex);
      fn = wake_->fn;
    }
    if (fn) fn();
  }
  // Installs what a repaint request does (the window loop posts an event that ends its idle wait).
  void set_waker(std::function<void()> fn) const {
    std::lock_guard lock(wake_->mutex);
    wake_->fn = std::move(fn);
  }
  // How many repaints were asked for so far.
  std::uint64_t requests() const noexcept { return wake_->requests.load(std::memory_order_relaxed); }

 private:
  struct Wake {
    std::atomic<std::uint64_t> requests{0};
    std::mutex mutex;
    std::function<void()> fn;
  };
  std::shared_ptr<Wake> wake_;
};

// The window a native dialog attaches to: on X11 the portal's parent-window text "x11:{xid in hex}".
struct FrameHandle {
  std::string parent_window;
};

}  // namespace ui
