#include "gpu/health.h"

#include <cstdio>

#include "base/utf8.h"
#include "gpu/device.h"

namespace gpu::health {

std::string Fault::to_string() const {
  if (kind == Kind::Error) return "GPU error: " + message;
  return message.empty() ? std::string("GPU device lost") : "GPU device lost: " + message;
}

DeviceHealth::DeviceHealth() : inner_(std::make_shared<Inner>()) {}

DeviceHealth DeviceHealth::watch(device::Context& ctx) {
  DeviceHealth h;
  ctx.on_error([h](device::Context::ErrorKind k, const std::string& text) {
    const ErrorKind kind = k == device::Context::ErrorKind::OutOfMemory ? ErrorKind::OutOfMemory
                           : k == device::Context::ErrorKind::Internal  ? ErrorKind::Internal
                                                                        : ErrorKind::Validation;
    h.on_error(kind, text);
  });
  return h;
}

void DeviceHealth::mark(Fault f) const {
  std::lock_guard g(inner_->lock);
  if (!inner_->fault || (inner_->fault->kind == Fault::Kind::Error && f.kind == Fault::Kind::Lost))
    inner_->fault = std::move(f);
  inner_->failed.store(true, std::memory_order_seq_cst);
}

std::optional<Fault> DeviceHealth::fault() const {
  if (!inner_->failed.load(std::memory_order_acquire)) return std::nullopt;
  std::lock_guard g(inner_->lock);
  return inner_->fault;
}

bool DeviceHealth::failed() const { return inner_->failed.load(std::memory_order_acquire); }

std::uint64_t DeviceHealth::errors() const { return inner_->errors.load(std::memory_order_relaxed); }

void DeviceHealth::on_lost(LostReason reason, std::string_view message) const {
  std::string m(message);
  if (m.empty()) m = reason == LostReason::Destroyed ? "device destroyed" : "lost by the driver";
  std::fprintf(stderr, "error: GPU device lost (%s): %s\n", reason == LostReason::Destroyed ? "Destroyed" : "Unknown",
               m.c_str());
  mark(Fault::lost(std::move(m)));
}

void DeviceHealth::on_error(ErrorKind kind, std::string_view text) const {
  inner_->errors.fetch_add(1, std::memory_order_relaxed);
  const std::string t = kind == ErrorKind::OutOfMemory ? std::string("Out of Memory") : std::string(text);
  std::fprintf(stderr, "error: GPU error: %s\n", t.c_str());
  std::string lower = t;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (lower.find("lost") != std::string::npos || lower.find("destroyed") != std::string::npos)
    mark(Fault::lost(first_line(t)));
  else
    mark(Fault::error(first_line(t)));
}

void DeviceHealth::poll(const device::Context& ctx) const {
  if (failed()) return;
  if (auto reset = ctx.reset_status()) on_lost(LostReason::Unknown, *reset);
}

bool DeviceHealth::wait(const device::Context& ctx, device::Renderer& r, std::uint64_t submission) const {
  if (failed()) return false;
  if (!r.wait(submission)) std::fprintf(stderr, "warning: GPU wait: unknown submission %llu\n", (unsigned long long)submission);
  poll(ctx);
  return !failed();
}

std::string first_line(std::string_view text) {
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = base::utf8::trim(line);
    if (!line.empty()) {
      // Characters, not bytes: walk 200 of them.
      std::size_t i = 0, n = 0;
      while (i < line.size() && n < 200) {
        i += base::utf8::step(line, i).len;
        ++n;
      }
      std::string out(line.substr(0, i));
      if (i < line.size()) out += "\u2026";
      return out;
    }
    if (end >= text.size()) return {};
    start = end + 1;
  }
}

}  // namespace gpu::health
