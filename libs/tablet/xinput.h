// Tablet input from XInput2: the record read from one device event, the small state machine that turns
// records into samples, and the monitor that watches a window's device events on a connection of its own.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tablet/tablet.h"

typedef struct _XDisplay Display;

namespace tablet::xinput {

// What kind of tool a device is, from its name and valuators.
enum class Tool { Mouse, Pen, Eraser, Cursor };

// The valuator layout of a device, as its XI2 device info describes it.
struct Axis {
  int number = -1;  // valuator number; -1 when the device has none of this kind
  double min = 0, max = 0;
};
struct DeviceInfo {
  int id = 0;
  Tool tool = Tool::Mouse;
  Axis pressure, tilt_x, tilt_y, rotation;
};

// Classifies a device: an eraser or a cursor (puck) by its name, a pen by a pressure valuator.
Tool classify(std::string_view name, bool has_pressure);

// One event as the state machine sees it.
struct Record {
  enum class Type { Motion, Press, Release, ProximityIn, ProximityOut, Other } type = Type::Other;
  // The device is a tablet tool (its events carry tablet-point data).
  bool tablet_point = false;
  Tool tool = Tool::Mouse;
  double tilt_x = 0, tilt_y = 0;  // -1 to 1
  float pressure = 0;             // 0 to 1
  float rotation = 0;             // degrees
};

// Reads a record from valuator values given per number (NaN when the event does not carry that one).
Record read(Record::Type type, const DeviceInfo& device, const double* values, int count);

// What to hand the sink for one record.
struct Nothing {};
using Action = std::variant<Nothing, std::nullopt_t, Sample>;

class State {
 public:
  Action handle(const Record& r);
  bool eraser() const { return eraser_; }

 private:
  bool eraser_ = false;
};

// Watches XInput2 device events of one window on a connection of its own and feeds the sink from
// `poll`, which the window loop calls each frame on the main thread. Removing happens on destruction.
class Monitor {
 public:
  // Fails with "tablet input unsupported: ..." without XInput 2.2, "tablet input failed: ..." otherwise.
  static std::expected<std::unique_ptr<Monitor>, Error> install(const char* display_name, unsigned long window,
                                                                Sink sink);
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // Reads every pending event; never blocks.
  void poll();

 private:
  Monitor() = default;
  void refresh_devices();
  const DeviceInfo* device(int id) const;

  Display* display_ = nullptr;
  int opcode_ = 0;
  unsigned long window_ = 0;
  Sink sink_;
  State state_;
  bool in_handler_ = false;
  int last_source_ = -1;
  std::vector<DeviceInfo> devices_;
};

}  // namespace tablet::xinput
