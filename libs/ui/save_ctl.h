// What a background save shares with the interface: the phase that decides whether a cancel still stops
// it, and the job context through which it reports progress.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/jobs.h"

namespace ui::jobs_ui {

struct SaveState {
  static constexpr std::uint8_t ENCODING = 0;
  static constexpr std::uint8_t WRITING = 1;
  static constexpr std::uint8_t CANCEL = 2;

  std::atomic<std::uint8_t> phase{ENCODING};
  std::atomic<bool> finished{false};

  // Encoding to writing in one exchange: false when a cancel came first, and nothing may be written.
  bool begin_writing() noexcept {
    std::uint8_t expected = ENCODING;
    return phase.compare_exchange_strong(expected, WRITING, std::memory_order_seq_cst);
  }
  // Encoding to cancelled in one exchange: false once writing has begun.
  bool request_cancel() noexcept {
    std::uint8_t expected = ENCODING;
    return phase.compare_exchange_strong(expected, CANCEL, std::memory_order_seq_cst);
  }
  bool cancel_requested() const noexcept { return phase.load(std::memory_order_acquire) == CANCEL; }
};

// Handed by reference to the save service.
struct SaveCtl {
  engine::jobs::JobCtx ctx;
  std::shared_ptr<SaveState> state;

  // The stop test of the save: the job was cancelled or the interface asked while still encoding.
  bool stop() const noexcept { return ctx.cancelled() || state->cancel_requested(); }
};

}  // namespace ui::jobs_ui
