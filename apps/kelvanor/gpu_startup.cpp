#include "gpu_startup.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <system_error>
#include <utility>

#include "base/json.h"
#include "base/utf8.h"
#include "logging.h"

extern char** environ;

namespace kelvanor::gpu_startup {

namespace fs = std::filesystem;
using base::json::Value;

namespace {

std::string_view debug_name(GpuBackend b) {
  switch (b) {
    case GpuBackend::Auto: return "Auto";
    case GpuBackend::Vulkan: return "Vulkan";
    case GpuBackend::Dx12: return "Dx12";
    case GpuBackend::Metal: return "Metal";
    case GpuBackend::Gl: return "Gl";
    case GpuBackend::Cpu: return "Cpu";
  }
  return "Auto";
}

std::string opt_debug(const std::optional<std::string>& s) {
  return s ? fmt::format("Some({})", logging::debug_quote(*s)) : std::string("None");
}

// The first n characters (code points) of a UTF-8 text.
std::string first_chars(const std::string& s, std::size_t n) {
  std::size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    auto st = base::utf8::step(s, i);
    i += st.len;
    ++count;
  }
  return s.substr(0, i);
}

const char* kTarget = "kelvanor::gpu_startup";

}  // namespace

std::string debug_text(const Plan& p) {
  return fmt::format("Plan {{ backend: {}, env: {}, reason: {}, remember: {} }}", debug_name(p.backend),
                     opt_debug(p.env), opt_debug(p.reason), p.remember);
}

std::string marker_json(const Marker& m) {
  Value o = Value::object();
  o["adapter"] = m.adapter;
  o["adapterBackend"] = m.adapter_backend;
  o["backend"] = m.backend;
  o["driver"] = m.driver;
  o["version"] = m.version;
  return base::json::to_string(o);
}

Marker read_marker(std::string_view text) {
  Marker m;
  auto v = base::json::parse(text);
  if (!v || !v->is_object()) return m;
  auto take = [&](const char* key, std::string& out) {
    if (const Value* f = v->find(key); f && f->is_string()) out = first_chars(f->as_string(), 256);
  };
  take("adapter", m.adapter);
  take("adapterBackend", m.adapter_backend);
  take("backend", m.backend);
  take("driver", m.driver);
  take("version", m.version);
  return m;
}

GpuPrefs read_gpu_prefs(const std::optional<std::string>& text) {
  GpuPrefs p;
  if (!text) return p;
  auto v = base::json::parse(*text);
  if (!v || !v->is_object()) return p;
  const Value* perf = v->find("performance");
  if (perf == nullptr || !perf->is_object()) return p;
  if (const Value* b = perf->find("gpuBackend"); b && b->is_string())
    p.preferred = engine::prefs::parse_gpu_backend(b->as_string()).value_or(GpuBackend::Auto);
  bool use_gpu = true;
  if (const Value* u = perf->find("useGpu"); u && u->is_bool()) use_gpu = u->as_bool();
  const Value* mode = perf->find("renderingMode");
  std::string m = mode && mode->is_string() ? mode->as_string() : std::string();
  if (m == "auto")
    p.mode = RenderingMode::Auto;
  else if (m == "gpu")
    p.mode = RenderingMode::Gpu;
  else if (m == "cpu")
    p.mode = RenderingMode::Cpu;
  else
    p.mode = p.preferred == GpuBackend::Cpu || !use_gpu ? RenderingMode::Cpu : RenderingMode::Auto;
  return p;
}

Sentinel::Sentinel(Sentinel&& o) noexcept
    : path_(std::move(o.path_)), fd_(std::exchange(o.fd_, -1)), marker_(std::move(o.marker_)) {}

Sentinel& Sentinel::operator=(Sentinel&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(o.path_);
    fd_ = std::exchange(o.fd_, -1);
    marker_ = std::move(o.marker_);
  }
  return *this;
}

Sentinel::~Sentinel() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::string> Sentinel::write(const Marker& m) {
  if (fd_ < 0) return std::unexpected(std::string("marker closed"));
  int r;
  while ((r = ::ftruncate(fd_, 0)) != 0 && errno == EINTR) {
  }
  if (r != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return std::unexpected(std::string(std::strerror(errno)));
  std::string text = marker_json(m);
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
    if (n == 0) return std::unexpected(std::string("failed to write whole buffer"));
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  marker_ = m;
  return {};
}

void Sentinel::finish() {
  if (fd_ < 0) return;
  (void)::ftruncate(fd_, 0);
  ::close(fd_);
  fd_ = -1;
  std::error_code ec;
  fs::remove(path_, ec);
}

Guard open_guard(const std::optional<fs::path>& data_dir) {
  Guard g;
  if (!data_dir) return g;
  std::error_code ec;
  fs::create_directories(*data_dir, ec);
  if (ec) {
    logging::warn(kTarget, fmt::format("GPU startup marker: {}", ec.message()));
    return g;
  }
  fs::path path = *data_dir / kMarkerName;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    logging::warn(kTarget, fmt::format("GPU startup marker {}: {}", path.string(), std::strerror(errno)));
    return g;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    ::close(fd);
    if (e != EWOULDBLOCK) logging::warn(kTarget, fmt::format("GPU startup marker lock: {}", std::strerror(e)));
    return g;
  }
  std::string text;
  char buf[4096];
  while (text.size() < kMarkerReadLimit) {
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, kMarkerReadLimit - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  if (!base::utf8::valid({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})) text.clear();
  if (!base::utf8::trim(text).empty()) g.previous = read_marker(text);
  g.sentinel.emplace(path, fd);
  return g;
}

Plan make_plan(const GpuPrefs& prefs, bool safe_gpu, const std::optional<std::string>& override_env,
               const std::optional<Marker>& previous) {
  Plan p;
  if (prefs.mode == RenderingMode::Cpu || safe_gpu) {
    p.backend = GpuBackend::Cpu;
    if (safe_gpu) p.reason = "--safe-gpu: CPU renderer for this launch";
    return p;
  }
  if (override_env) {
    std::string v(base::utf8::trim(*override_env));
    if (!v.empty()) {
      p.backend = GpuBackend::Auto;
      p.env = v;
      p.reason = fmt::format("{}={} overrides the backend", kOverrideVariable, v);
      return p;
    }
  }
  // GL is this platform's own graphics API; a preference for another one means "the usual one".
  GpuBackend preferred = prefs.preferred;
  if (preferred == GpuBackend::Cpu || preferred == GpuBackend::Vulkan || preferred == GpuBackend::Dx12 ||
      preferred == GpuBackend::Metal)
    preferred = GpuBackend::Auto;
  p.backend = preferred;
  if (!previous) return p;
  auto marker_backend = engine::prefs::parse_gpu_backend(previous->backend);
  if (!previous->backend.empty() && !marker_backend) return p;
  GpuBackend failed = marker_backend.value_or(GpuBackend::Auto);
  if (auto ab = engine::prefs::parse_gpu_backend(previous->adapter_backend);
      ab && (previous->backend.empty() || failed == GpuBackend::Auto))
    failed = *ab;
  p.backend = GpuBackend::Cpu;
  p.remember = true;
  p.reason = fmt::format("the previous start didn't finish on {}{}; using cpu", engine::prefs::name(failed),
                         previous->adapter.empty() ? std::string() : fmt::format(" ({})", previous->adapter));
  return p;
}

Marker start_marker(const Plan& p, std::string_view version) {
  Marker m;
  m.backend = p.env ? fmt::format("env:{}", *p.env) : std::string(engine::prefs::name(p.backend));
  m.version = std::string(version);
  return m;
}

void settle(SentinelSlot& slot, const Plan& plan, LoopOutcome outcome, const std::optional<Marker>& previous) {
  if (!(plan.env || plan.backend == GpuBackend::Cpu || outcome != LoopOutcome::GpuFailure)) return;
  std::optional<Sentinel> s = slot.take();
  if (!s) return;
  if (outcome != LoopOutcome::OtherFailure || !previous) {
    s->finish();
    return;
  }
  // The run failed for another reason: the earlier unfinished start still deserves its fallback.
  if (auto w = s->write(*previous); !w)
    logging::warn("kelvanor", fmt::format("couldn't restore previous GPU startup marker: {}", w.error()));
}

bool should_relaunch(bool safe_gpu, const Plan& plan, bool creator_started, LoopOutcome outcome) {
  return !safe_gpu && plan.backend != GpuBackend::Cpu && !creator_started && outcome == LoopOutcome::GpuFailure;
}

std::vector<std::string> relaunch_arguments(std::span<const std::string> argv) {
  std::vector<std::string> out;
  out.push_back(argv.empty() ? std::string("kelvanor") : argv[0]);
  out.push_back("--safe-gpu");
  for (std::size_t i = 1; i < argv.size(); ++i) out.push_back(argv[i]);
  return out;
}

std::expected<int, std::string> spawn_relaunch(const fs::path& exe, std::span<const std::string> args,
                                               std::string_view failure) {
  std::vector<std::string> env_store;
  std::string override_prefix = std::string(kOverrideVariable) + "=";
  std::string failure_prefix = std::string(kFailureVariable) + "=";
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view kv(*e);
    if (kv.starts_with(override_prefix) || kv.starts_with(failure_prefix)) continue;
    env_store.emplace_back(kv);
  }
  env_store.push_back(failure_prefix + std::string(failure));
  std::vector<char*> envp, argp;
  for (auto& s : env_store) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_store(args.begin(), args.end());
  for (auto& s : arg_store) argp.push_back(s.data());
  argp.push_back(nullptr);
  pid_t pid = 0;
  int r = ::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argp.data(), envp.data());
  if (r != 0) return std::unexpected(std::string(std::strerror(r)));
  return static_cast<int>(pid);
}

}  // namespace kelvanor::gpu_startup
