#include "logging.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <memory>
#include <optional>

#include "app_dirs.h"
#include "base/utf8.h"
#include "engine/build_info.h"

namespace kelvanor::logging {

namespace fs = std::filesystem;

namespace {

std::optional<Level> level_named(std::string_view s) {
  static constexpr std::pair<std::string_view, Level> names[] = {
      {"off", Level::Off},   {"error", Level::Error}, {"warn", Level::Warn},
      {"info", Level::Info}, {"debug", Level::Debug}, {"trace", Level::Trace}};
  for (auto [n, l] : names) {
    if (n.size() != s.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < n.size() && same; ++i) {
      char c = s[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == n[i];
    }
    if (same) return l;
  }
  return std::nullopt;
}

std::string_view trim(std::string_view s) { return base::utf8::trim(s); }

bool matches(std::string_view pattern, std::string_view target) {
  if (!pattern.empty() && pattern.back() == '*') return target.starts_with(pattern.substr(0, pattern.size() - 1));
  if (target == pattern) return true;
  return target.size() > pattern.size() + 1 && target.starts_with(pattern) &&
         target.substr(pattern.size(), 2) == "::";
}

// Writes every byte, retrying after interruptions; false on a failure or a write of nothing.
bool write_all(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

thread_local std::string t_name;

// The process logger: made once, never freed, so that threads still running at exit can log.
std::atomic<AppLogger*> g_logger{nullptr};

}  // namespace

std::string_view upper_name(Level l) {
  switch (l) {
    case Level::Off: return "OFF";
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "?";
}

bool Filter::enabled(Level level, std::string_view target) const {
  const std::pair<std::string, Level>* best = nullptr;
  for (const auto& d : directives) {
    if (!matches(d.first, target)) continue;
    if (best == nullptr || d.first.size() >= best->first.size()) best = &d;
  }
  Level allowed = best ? best->second : default_level;
  return level != Level::Off && allowed >= level;
}

Level Filter::max_level() const {
  Level m = default_level;
  for (const auto& d : directives) m = std::max(m, d.second);
  return m;
}

Filter parse_filter(std::string_view text) {
  Filter f;
  while (true) {
    std::size_t comma = text.find(',');
    std::string_view piece = trim(text.substr(0, comma));
    if (!piece.empty()) {
      std::size_t eq = piece.find('=');
      if (eq != std::string_view::npos) {
        std::string_view name = trim(piece.substr(0, eq));
        auto level = level_named(trim(piece.substr(eq + 1)));
        if (!name.empty() && level) f.directives.emplace_back(std::string(name), *level);
      } else if (auto level = level_named(piece)) {
        f.default_level = *level;
      } else {
        f.directives.emplace_back(std::string(piece), Level::Trace);
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return f;
}

Sink::~Sink() {
  if (fd_ >= 0) ::close(fd_);
}

void Sink::push(std::string line) {
  if (fd_ < 0) {
    if (pending_.size() < kMaxPending)
      pending_.push_back(std::move(line));
    else
      dropped_ = sat_add(dropped_, 1);
    return;
  }
  append(line);
}

void Sink::append(std::string_view line) {
  if (stopped_ || fd_ < 0) return;
  std::string notice;
  std::string_view out = line;
  if (sat_add(written_, line.size()) > cap_) {
    stopped_ = true;
    notice = fmt::format("log file reached {} bytes; later records go to standard error only\n", cap_);
    out = notice;
  } else {
    written_ += line.size();
  }
  if (!write_all(fd_, out)) {
    ::close(fd_);
    fd_ = -1;
    stopped_ = true;
  }
}

void Sink::install(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  std::vector<std::string> lines = std::move(pending_);
  pending_.clear();
  for (const auto& l : lines) append(l);
  if (dropped_ != 0) {
    append(fmt::format("{} earlier log lines were dropped before the log file was opened\n", dropped_));
    dropped_ = 0;
  }
}

void AppLogger::log(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level, target)) return;
  std::string line = format_line(timestamp(std::chrono::system_clock::now()), level, thread_name(), target, message);
  if (to_stderr_) (void)write_all(STDERR_FILENO, line);
  std::lock_guard lock(mutex_);
  sink_.push(std::move(line));
}

std::expected<fs::path, std::string> AppLogger::open_file_in(const fs::path& folder) {
  auto fail = [&](const std::string& what) {
    return std::unexpected(fmt::format("{}: {}", folder.string(), what));
  };
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(ec.message());
  fs::path current = folder / "quelmo-photo.log";
  for (auto [from, to] : {std::pair{numbered(folder, 1), numbered(folder, 2)}, std::pair{current, numbered(folder, 1)}}) {
    if (::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) return fail(std::strerror(errno));
  }
  int fd = ::open(current.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(std::strerror(errno));
  std::lock_guard lock(mutex_);
  sink_.install(fd);
  return current;
}

std::string timestamp(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  if (ms < 0) ms = 0;
  auto days = sys_days(floor<std::chrono::days>(sys_time<milliseconds>(milliseconds(ms))));
  year_month_day ymd(days);
  long long rest = ms - duration_cast<milliseconds>(days.time_since_epoch()).count();
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), rest / 3600000,
                     rest / 60000 % 60, rest / 1000 % 60, rest % 1000);
}

std::string format_line(std::string_view time, Level level, std::string_view thread, std::string_view target,
                        std::string_view message) {
  if (message.ends_with('\n')) message.remove_suffix(1);
  return fmt::format("{} {:<5} [{}] {}: {}\n", time, upper_name(level), thread, target, message);
}

void set_thread_name(std::string_view name) {
  t_name = std::string(name);
  std::string cut(name.substr(0, 15));
  pthread_setname_np(pthread_self(), cut.c_str());
}

std::string thread_name() {
  if (!t_name.empty()) return t_name;
  if (static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid()) return "main";
  return "?";
}

fs::path numbered(const fs::path& folder, int n) { return folder / fmt::format("quelmo-photo.{}.log", n); }

void install(std::string_view filter_text) {
  static std::once_flag once;
  std::call_once(once, [&] { g_logger.store(new AppLogger(parse_filter(filter_text), true)); });
}

std::string filter_text_from_env() {
  const char* v = std::getenv(kFilterVariable);
  if (v == nullptr) return std::string(kDefaultFilter);
  std::string_view s(v);
  if (!base::utf8::valid({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}) || trim(s).empty())
    return std::string(kDefaultFilter);
  return std::string(s);
}

bool enabled(Level level, std::string_view target) {
  AppLogger* l = g_logger.load(std::memory_order_acquire);
  return l != nullptr && l->enabled(level, target);
}

void log(Level level, std::string_view target, std::string_view message) {
  if (AppLogger* l = g_logger.load(std::memory_order_acquire)) l->log(level, target, message);
}

void open_file(const fs::path& data_dir) {
  AppLogger* l = g_logger.load(std::memory_order_acquire);
  if (l == nullptr) return;
  auto opened = l->open_file_in(data_dir / "logs");
  if (!opened) {
    warn("kelvanor", fmt::format("no log file: {}", opened.error()));
    return;
  }
  if (l->filter().max_level() >= Level::Info)
    info("kelvanor", fmt::format("Razo Квелмо {}, log file {}", engine::build_info::long_version(), opened->string()));
}

}  // namespace kelvanor::logging
