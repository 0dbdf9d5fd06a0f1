// The one record of whether the graphics device can still be relied on: the first device loss or
// uncaptured device error is recorded once and ends GPU use; every GPU user checks it before and after
// its work, and waits on the device stop as soon as it is set.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace gpu::device {
class Context;
class Renderer;
}  // namespace gpu::device

namespace gpu::health {

// A recorded fault: the device was lost, or it reported an error nobody captured.
struct Fault {
  enum class Kind : std::uint8_t { Lost, Error };
  Kind kind = Kind::Error;
  std::string message;

  static Fault lost(std::string m) { return {Kind::Lost, std::move(m)}; }
  static Fault error(std::string m) { return {Kind::Error, std::move(m)}; }
  // "GPU device lost", "GPU device lost: {message}" or "GPU error: {message}".
  std::string to_string() const;

  friend bool operator==(const Fault&, const Fault&) = default;
};

// Why the platform says the device went away.
enum class LostReason : std::uint8_t { Unknown, Destroyed };
// What kind of error the device reported.
enum class ErrorKind : std::uint8_t { Validation, Internal, OutOfMemory };

// A shared handle: copies name the same record. Thread-safe.
class DeviceHealth {
 public:
  // A healthy record, not yet fed by any device.
  DeviceHealth();
  // A new record fed by the context's error reports; its reset status is read by `poll` and `wait`.
  static DeviceHealth watch(device::Context& ctx);

  // Records a fault: the first one stays, except that a loss replaces an error.
  void mark(Fault f) const;
  // A copy of the recorded fault; none while healthy (one atomic load, no lock).
  std::optional<Fault> fault() const;
  bool failed() const;
  std::uint64_t errors() const;

  // What the device callbacks do with a report (public so the platform glue and tests feed them alike).
  void on_lost(LostReason reason, std::string_view message) const;
  void on_error(ErrorKind kind, std::string_view text) const;

  // Drives the device's reports without blocking; nothing once a fault is recorded.
  void poll(const device::Context& ctx) const;
  // Waits for a submission unless a fault is recorded; true while the device is healthy.
  bool wait(const device::Context& ctx, device::Renderer& r, std::uint64_t submission) const;

  friend bool operator==(const DeviceHealth& a, const DeviceHealth& b) { return a.inner_ == b.inner_; }

 private:
  struct Inner {
    mutable std::mutex lock;
    std::optional<Fault> fault;
    std::atomic<std::uint64_t> errors{0};
    std::atomic<bool> failed{false};
  };
  std::shared_ptr<Inner> inner_;
};

// The first non-blank line of a driver message, trimmed, at most 200 characters (then "…").
std::string first_line(std::string_view text);

}  // namespace gpu::health
