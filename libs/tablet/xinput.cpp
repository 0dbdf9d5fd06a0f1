#include "xinput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tablet::xinput {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

double scaled(const Axis& a, const double* values, int count, double otherwise) {
  if (a.number < 0 || a.number >= count || std::isnan(values[a.number]) || !(a.max > a.min)) return otherwise;
  return (values[a.number] - a.min) / (a.max - a.min);
}

bool mouse_type(Record::Type t) {
  return t == Record::Type::Motion || t == Record::Type::Press || t == Record::Type::Release;
}

Sample sample_of(const Record& r, bool eraser) {
  auto tilt = [](double v) { return std::isfinite(v) ? static_cast<float>(std::clamp(v, -1.0, 1.0)) : 0.0f; };
  Sample s;
  s.pressure = r.pressure;
  s.tilt_x = tilt(r.tilt_x) * 60.0f;
  s.tilt_y = tilt(r.tilt_y) * -60.0f;
  s.rotation = r.rotation;
  s.kind = eraser ? Kind::Eraser : Kind::Pen;
  return normalize(s);
}

// X errors of our own connection end up here instead of ending the process.
int g_last_error = 0;
int record_error(Display*, XErrorEvent* e) {
  g_last_error = e->error_code;
  return 0;
}

}  // namespace

Tool classify(std::string_view name, bool has_pressure) {
  std::string n = lower(name);
  if (n.find("eraser") != std::string::npos) return Tool::Eraser;
  if (n.find("cursor") != std::string::npos || n.find("puck") != std::string::npos) return Tool::Cursor;
  if (has_pressure) return Tool::Pen;
  return Tool::Mouse;
}

Record read(Record::Type type, const DeviceInfo& device, const double* values, int count) {
  Record r;
  r.type = type;
  r.tool = device.tool;
  r.tablet_point = device.tool != Tool::Mouse && mouse_type(type);
  if (!r.tablet_point) return r;
  r.pressure = static_cast<float>(scaled(device.pressure, values, count, 1.0));
  r.tilt_x = scaled(device.tilt_x, values, count, 0.5) * 2 - 1;
  r.tilt_y = scaled(device.tilt_y, values, count, 0.5) * 2 - 1;
  r.rotation = static_cast<float>(scaled(device.rotation, values, count, 0.0) * 360.0);
  return r;
}

Action State::handle(const Record& r) {
  switch (r.type) {
    case Record::Type::ProximityIn:
      if (r.tool == Tool::Cursor) {
        eraser_ = false;
        return std::nullopt;
      }
      eraser_ = r.tool == Tool::Eraser;
      return normalize(Sample{0, 0, 0, 0, eraser_ ? Kind::Eraser : Kind::Pen});
    case Record::Type::ProximityOut:
      eraser_ = false;
      return std::nullopt;
    case Record::Type::Motion:
    case Record::Type::Press:
    case Record::Type::Release:
      if (!r.tablet_point) return std::nullopt;
      if (r.type == Record::Type::Release) return Nothing{};
      return sample_of(r, eraser_);
    case Record::Type::Other:
      break;
  }
  return Nothing{};
}

std::expected<std::unique_ptr<Monitor>, Error> Monitor::install(const char* display_name, unsigned long window,
                                                                Sink sink) {
  std::unique_ptr<Monitor> m(new Monitor());
  m->display_ = XOpenDisplay(display_name);
  if (m->display_ == nullptr) return std::unexpected(Error{Error::Kind::Failed, "cannot open the X display"});
  int event = 0, error = 0;
  if (!XQueryExtension(m->display_, "XInputExtension", &m->opcode_, &event, &error))
    return std::unexpected(Error{Error::Kind::Unsupported, "the X server has no XInput extension"});
  int major = 2, minor = 2;
  if (XIQueryVersion(m->display_, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2))
    return std::unexpected(Error{Error::Kind::Unsupported, "the X server has no XInput 2.2"});
  m->window_ = window;
  m->sink_ = std::move(sink);
  m->refresh_devices();

  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_Motion);
  XISetMask(bits, XI_ButtonPress);
  XISetMask(bits, XI_ButtonRelease);
  XIEventMask mask{XIAllDevices, static_cast<int>(sizeof bits), bits};
  auto* previous = XSetErrorHandler(record_error);
  g_last_error = 0;
  XISelectEvents(m->display_, window, &mask, 1);
  XSync(m->display_, False);
  if (g_last_error != 0) {
    // Another client holds the window's button events: pen motion still gives pressure and tilt.
    std::fill(std::begin(bits), std::end(bits), 0);
    XISetMask(bits, XI_Motion);
    g_last_error = 0;
    XISelectEvents(m->display_, window, &mask, 1);
    XSync(m->display_, False);
  }
  int failed = g_last_error;
  // Device changes (a tablet plugged in) refresh the device list.
  unsigned char root_bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(root_bits, XI_HierarchyChanged);
  XIEventMask root_mask{XIAllDevices, static_cast<int>(sizeof root_bits), root_bits};
  XISelectEvents(m->display_, DefaultRootWindow(m->display_), &root_mask, 1);
  XSync(m->display_, False);
  XSetErrorHandler(previous);
  if (failed != 0) return std::unexpected(Error{Error::Kind::Failed, "the X server refused the event selection"});
  return m;
}

Monitor::~Monitor() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

void Monitor::refresh_devices() {
  devices_.clear();
  int n = 0;
  XIDeviceInfo* info = XIQueryDevice(display_, XIAllDevices, &n);
  for (int i = 0; i < n; ++i) {
    const XIDeviceInfo& d = info[i];
    if (d.use != XISlavePointer && d.use != XIFloatingSlave) continue;
    DeviceInfo dev;
    dev.id = d.deviceid;
    for (int c = 0; c < d.num_classes; ++c) {
      if (d.classes[c]->type != XIValuatorClass) continue;
      auto* v = reinterpret_cast<XIValuatorClassInfo*>(d.classes[c]);
      if (v->label == None) continue;
      char* name = XGetAtomName(display_, v->label);
      if (name == nullptr) continue;
      std::string label(name);
      XFree(name);
      Axis a{v->number, v->min, v->max};
      if (label == "Abs Pressure")
        dev.pressure = a;
      else if (label == "Abs Tilt X")
        dev.tilt_x = a;
      else if (label == "Abs Tilt Y")
        dev.tilt_y = a;
      else if (label == "Abs Wheel" || label == "Abs Z")
        dev.rotation = a;
    }
    dev.tool = classify(d.name ? d.name : "", dev.pressure.number >= 0);
    devices_.push_back(dev);
  }
  if (info != nullptr) XIFreeDeviceInfo(info);
}

const DeviceInfo* Monitor::device(int id) const {
  for (const auto& d : devices_)
    if (d.id == id) return &d;
  return nullptr;
}

void Monitor::poll() {
  while (XPending(display_) > 0) {
    XEvent ev;
    XNextEvent(display_, &ev);
    XGenericEventCookie* cookie = &ev.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != opcode_ || !XGetEventData(display_, cookie)) continue;
    if (cookie->evtype == XI_HierarchyChanged) {
      refresh_devices();
    } else if (cookie->evtype == XI_Motion || cookie->evtype == XI_ButtonPress || cookie->evtype == XI_ButtonRelease) {
      auto* e = static_cast<XIDeviceEvent*>(cookie->data);
      DeviceInfo fallback;
      const DeviceInfo* dev = device(e->sourceid);
      if (dev == nullptr) dev = &fallback;
      // Packed valuator values, spread out by number; absent ones are NaN.
      std::vector<double> values(static_cast<std::size_t>(e->valuators.mask_len) * 8,
                                 std::numeric_limits<double>::quiet_NaN());
      int k = 0;
      for (int bit = 0; bit < e->valuators.mask_len * 8; ++bit)
        if (XIMaskIsSet(e->valuators.mask, bit)) values[static_cast<std::size_t>(bit)] = e->valuators.values[k++];
      Record::Type type = cookie->evtype == XI_Motion        ? Record::Type::Motion
                          : cookie->evtype == XI_ButtonPress ? Record::Type::Press
                                                             : Record::Type::Release;
      if (!in_handler_) {
        in_handler_ = true;
        // XInput2 has no proximity events: a change of the source device stands for the pen arriving or
        // leaving.
        if (e->sourceid != last_source_) {
          const DeviceInfo* before = device(last_source_);
          if (dev->tool != Tool::Mouse) {
            Record in;
            in.type = Record::Type::ProximityIn;
            in.tool = dev->tool;
            if (auto a = state_.handle(in); !std::holds_alternative<Nothing>(a))
              deliver(sink_, std::holds_alternative<Sample>(a) ? std::optional(std::get<Sample>(a)) : std::nullopt);
          } else if (before != nullptr && before->tool != Tool::Mouse) {
            Record out;
            out.type = Record::Type::ProximityOut;
            (void)state_.handle(out);
          }
          last_source_ = e->sourceid;
        }
        Record r = read(type, *dev, values.data(), static_cast<int>(values.size()));
        Action a = state_.handle(r);
        if (auto* s = std::get_if<Sample>(&a))
          deliver(sink_, *s);
        else if (std::holds_alternative<std::nullopt_t>(a))
          deliver(sink_, std::nullopt);
        in_handler_ = false;
      }
    }
    XFreeEventData(display_, cookie);
  }
}

}  // namespace tablet::xinput
