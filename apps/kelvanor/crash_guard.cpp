#include "crash_guard.h"

#include <fmt/format.h>
#include <mutex>

#include "logging.h"

namespace kelvanor::crash_guard {

namespace {

std::terminate_handler g_previous = nullptr;

[[noreturn]] void on_terminate() {
  std::exception_ptr e = std::current_exception();
  report(e ? describe(e) : std::string("terminate called without an active exception"));
  if (g_previous != nullptr) g_previous();
  std::abort();
}

}  // namespace

std::string describe(std::exception_ptr e) {
  try {
    if (e) std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
  }
  return "unknown exception";
}

void report(std::string_view description) {
  if (logging::enabled(logging::Level::Error, "kelvanor::crash_guard"))
    logging::error("kelvanor::crash_guard", fmt::format("Razo Квелмо internal error: {}", description));
}

void install_hook() {
  static std::once_flag once;
  std::call_once(once, [] { g_previous = std::set_terminate(on_terminate); });
}

}  // namespace kelvanor::crash_guard
