#include "tablet.h"

#include <cmath>

namespace tablet {

namespace {

float clamp_or(float v, float lo, float hi, float otherwise) {
  if (!std::isfinite(v)) return otherwise;
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

Sample normalize(Sample s) {
  s.pressure = clamp_or(s.pressure, 0.0f, 1.0f, 1.0f);
  s.tilt_x = clamp_or(s.tilt_x, -90.0f, 90.0f, 0.0f);
  s.tilt_y = clamp_or(s.tilt_y, -90.0f, 90.0f, 0.0f);
  if (!std::isfinite(s.rotation)) {
    s.rotation = 0;
  } else {
    float r = std::fmod(s.rotation, 360.0f);
    if (r < 0) r += 360.0f;
    if (r >= 360.0f) r = 0;
    s.rotation = r;
  }
  return s;
}

void deliver(const Sink& sink, std::optional<Sample> sample) {
  if (!sink) return;
  if (sample) sample = normalize(*sample);
  sink(sample);
}

std::string Error::text() const {
  switch (kind) {
    case Kind::NotMainThread: return "tablet input must be started on the main thread";
    case Kind::Unsupported: return "tablet input unsupported: " + detail;
    case Kind::Failed: return "tablet input failed: " + detail;
  }
  return "tablet input failed: " + detail;
}

}  // namespace tablet
