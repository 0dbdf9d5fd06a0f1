// The process's logger: every record that passes the filter becomes one line on standard error and in the
// log file "quelmo-photo.log" of the data folder's `logs` folder, rotated at each start and capped per run.
// Lines made before the file opens wait in a bounded buffer.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_form.h"

namespace kelvanor::logging {

// Most severe first; a filter admits a record when its level is at least as verbose as the record's.
enum class Level : std::uint8_t { Off, Error, Warn, Info, Debug, Trace };

// "ERROR", "WARN", ... as written in log lines.
std::string_view upper_name(Level l);

// The log-filter variable.
inline constexpr const char* kFilterVariable = "KELVANOR_LOG";
// The filter used when the variable is unset, not valid UTF-8 or blank.
inline constexpr std::string_view kDefaultFilter = "warn,kelvanor*=info";

struct Filter {
  Level default_level = Level::Error;
  std::vector<std::pair<std::string, Level>> directives;

  bool enabled(Level level, std::string_view target) const;
  // The most verbose level any record can pass with.
  Level max_level() const;
};

// Reads "warn,kelvanor::gpu_startup=trace"-style texts; pieces it cannot read are skipped.
Filter parse_filter(std::string_view text);

// The log file side of the logger.
class Sink {
 public:
  static constexpr std::size_t kMaxPending = 512;
  static constexpr std::uint64_t kCap = 16 * 1024 * 1024;

  explicit Sink(std::uint64_t cap = kCap) : cap_(cap) {}
  ~Sink();
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  // One formatted line: buffered while no file is open, else appended.
  void push(std::string line);
  // Writes a line to the open file within the cap; stops the sink at the cap or on a write failure.
  void append(std::string_view line);
  // Installs an open file descriptor (taking ownership) and flushes the buffered lines into it.
  void install(int fd);

  bool stopped() const { return stopped_; }
  std::uint64_t dropped() const { return dropped_; }
  std::size_t pending() const { return pending_.size(); }

 private:
  std::vector<std::string> pending_;
  std::uint64_t dropped_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t cap_;
  int fd_ = -1;
  bool stopped_ = false;
};

// The logger. One per process in the program; tests make their own.
class AppLogger {
 public:
  AppLogger(Filter filter, bool to_stderr, std::uint64_t cap = Sink::kCap)
      : filter_(std::move(filter)), to_stderr_(to_stderr), sink_(cap) {}

  bool enabled(Level level, std::string_view target) const { return filter_.enabled(level, target); }
  void log(Level level, std::string_view target, std::string_view message);
  void flush() {}
  const Filter& filter() const { return filter_; }

  // Rotates and opens the log file in `folder` and flushes the buffer into it; the failure's text else.
  std::expected<std::filesystem::path, std::string> open_file_in(const std::filesystem::path& folder);

  // For tests: runs f with the sink locked.
  template <class F>
  auto with_sink(F&& f) {
    std::lock_guard lock(mutex_);
    return f(sink_);
  }

 private:
  Filter filter_;
  bool to_stderr_;
  std::mutex mutex_;
  Sink sink_;
};

// "YYYY-MM-DDTHH:MM:SS.mmmZ" in UTC; clocks before 1970 give the epoch.
std::string timestamp(std::chrono::system_clock::time_point t);
// "{time} {LEVEL:<5} [{thread}] {target}: {message}\n", one trailing newline of the message removed.
std::string format_line(std::string_view time, Level level, std::string_view thread, std::string_view target,
                        std::string_view message);

// Names the calling thread for log lines (and for the system, cut to its 15-byte limit).
void set_thread_name(std::string_view name);
// The calling thread's name: its own, "main" for the unnamed main thread, "?" for other unnamed threads.
std::string thread_name();

// "quelmo-photo.{n}.log" in `folder`.
std::filesystem::path numbered(const std::filesystem::path& folder, int n);

// A text in double quotes with backslash escapes, as debug output shows texts.
using base::json::debug_quote;

// Installs the process logger from the filter text; a second call keeps the first logger.
void install(std::string_view filter_text);
// The filter text start-up uses: the variable's value, or the default filter.
std::string filter_text_from_env();
// Opens the log file in the data folder's `logs` folder (logging the outcome).
void open_file(const std::filesystem::path& data_dir);

// The process logger's facade; records are dropped until `install` ran.
bool enabled(Level level, std::string_view target);
void log(Level level, std::string_view target, std::string_view message);
inline void error(std::string_view target, std::string_view m) { log(Level::Error, target, m); }
inline void warn(std::string_view target, std::string_view m) { log(Level::Warn, target, m); }
inline void info(std::string_view target, std::string_view m) { log(Level::Info, target, m); }
inline void debug(std::string_view target, std::string_view m) { log(Level::Debug, target, m); }

}  // namespace kelvanor::logging
