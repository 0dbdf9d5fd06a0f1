// The display-profile reader on X11: XRandR monitors and the root window's ICC profile properties.
#include "logging.h"
#include "monitor_profile.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <fmt/format.h>
#include <thread>


namespace kelvanor::monitor_profile {

namespace {

// The whole property when it is 8-bit data within the size limit; none otherwise.
std::optional<std::vector<std::uint8_t>> read_property(Display* dpy, Window root, const std::string& name) {
  Atom atom = XInternAtom(dpy, name.c_str(), True);
  if (atom == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // A first request of no data gives the size, so nothing is fetched beyond the limit.
  if (XGetWindowProperty(dpy, root, atom, 0, 0, False, AnyPropertyType, &type, &format, &count, &after, &data) != Success)
    return std::nullopt;
  if (data != nullptr) XFree(data);
  if (type == None || format != 8 || after == 0 || after > kMaxProfileBytes) return std::nullopt;
  data = nullptr;
  long words = static_cast<long>((after + 3) / 4);
  if (XGetWindowProperty(dpy, root, atom, 0, words, False, AnyPropertyType, &type, &format, &count, &after, &data) !=
          Success ||
      data == nullptr)
    return std::nullopt;
  std::optional<std::vector<std::uint8_t>> out;
  if (format == 8 && after == 0) out.emplace(data, data + count);
  XFree(data);
  return out;
}

}  // namespace

ui::DisplaysAnswer detect() {
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return std::unexpected(std::string("couldn't run the display profile reader: no X display"));
  ui::DisplaysAnswer a = detect_on(dpy);
  XCloseDisplay(dpy);
  return a;
}

ui::DisplaysAnswer detect_on(Display* dpy) {
  Window root = DefaultRootWindow(dpy);
  std::vector<Monitor> monitors;
  int event_base = 0, error_base = 0;
  if (XRRQueryExtension(dpy, &event_base, &error_base)) {
    int n = 0;
    XRRMonitorInfo* info = XRRGetMonitors(dpy, root, False, &n);
    for (int i = 0; i < n; ++i) {
      Monitor m;
      if (info[i].name != None) {
        if (char* name = XGetAtomName(dpy, info[i].name)) {
          m.name = name;
          XFree(name);
        }
      }
      m.x = info[i].x;
      m.y = info[i].y;
      m.width = static_cast<unsigned>(info[i].width);
      m.height = static_cast<unsigned>(info[i].height);
      // The primary monitor is the one the first profile describes.
      if (info[i].primary)
        monitors.insert(monitors.begin(), m);
      else
        monitors.push_back(m);
    }
    if (info != nullptr) XRRFreeMonitors(info);
  }
  if (monitors.empty()) {
    Screen* s = DefaultScreenOfDisplay(dpy);
    monitors.push_back(Monitor{"", 0, 0, static_cast<unsigned>(WidthOfScreen(s)), static_cast<unsigned>(HeightOfScreen(s))});
  }
  std::vector<std::optional<std::vector<std::uint8_t>>> profiles;
  for (std::size_t i = 0; i < monitors.size(); ++i) profiles.push_back(read_property(dpy, root, property_name(i)));
  return displays_of(monitors, std::move(profiles));
}

ui::channel::Receiver<ui::DisplaysAnswer> detect_async() {
  auto [tx, rx] = ui::channel::make<ui::DisplaysAnswer>();
  try {
    std::thread([tx = std::move(tx)]() mutable { tx.send(detect()); }).detach();
  } catch (const std::system_error& e) {
    logging::warn("kelvanor::monitor_profile", fmt::format("couldn't start the display profile reader: {}", e.what()));
  }
  return std::move(rx);
}

}  // namespace kelvanor::monitor_profile
