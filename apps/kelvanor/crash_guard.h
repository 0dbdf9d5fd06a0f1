// The crash guard: an internal failure that would end the process (an exception nobody caught, a call of
// std::terminate) is logged through the process logger first, so that it reaches the log file, and then
// handed to the handler that was installed before.
#pragma once

#include <exception>
#include <expected>
#include <string>
#include <string_view>

namespace kelvanor::crash_guard {

// Installs the terminate handler; a second call changes nothing.
void install_hook();

// The description of an exception in flight or caught: its type's message, or "unknown exception".
std::string describe(std::exception_ptr e);

// Logs "Razo Квелмо internal error: {}" at error level (what the handler does before handing on).
void report(std::string_view description);

// Runs `f` and turns an exception into "{label} failed with an internal error (logged); your open
// documents are unchanged", after reporting it. `f` returns a std::expected<T, std::string>.
template <class F>
auto guarded(std::string_view label, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    report(describe(std::current_exception()));
    return std::unexpected(std::string(label) + " failed with an internal error (logged); your open documents are unchanged");
  }
}

}  // namespace kelvanor::crash_guard
