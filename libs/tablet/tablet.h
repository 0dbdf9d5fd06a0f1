// Pen tablet samples: pressure, tilt, rotation and which end of the pen is in use, always normalised, and
// the sink that receives them (or none when no pen is present).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tablet {

enum class Kind { Pen, Eraser };

struct Sample {
  float pressure = 0;  // 0 to 1
  float tilt_x = 0;    // degrees, -90 to 90
  float tilt_y = 0;    // degrees, -90 to 90
  float rotation = 0;  // degrees, 0 up to but not including 360
  Kind kind = Kind::Pen;
  friend bool operator==(const Sample&, const Sample&) = default;
};

// Clamps every field to its range; a non-finite pressure becomes 1, other non-finite fields 0.
Sample normalize(Sample s);

// Receives each sample, or none when no pen is present; called on the thread that runs the monitor.
using Sink = std::function<void(std::optional<Sample>)>;

// Normalises the sample, if any, and hands it to the sink.
void deliver(const Sink& sink, std::optional<Sample> sample);

struct Error {
  enum class Kind { NotMainThread, Unsupported, Failed } kind = Kind::Failed;
  std::string detail;
  // "tablet input must be started on the main thread", "tablet input unsupported: {}",
  // "tablet input failed: {}".
  std::string text() const;
};

}  // namespace tablet
