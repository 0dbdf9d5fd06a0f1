#include "creator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <thread>

#include "app_dirs.h"
#include "file_dialog.h"
#include "io/import.h"
#include "raster/interrupt.h"
#include "engine/json_util.h"
#include "format/source.h"
#include "crash_guard.h"
#include "logging.h"
#include "monitor_profile.h"
#include "quennel_settings.h"
#include "recovery.h"
#include "services.h"
#include "ui/i18n/catalog.h"
#include "ui/widgets_plain.h"

namespace kelvanor {

namespace fs = std::filesystem;

namespace {

// Serves the control port while the automation server is missing from this build: every request line is
// answered with that fact, so a client learns it at once instead of waiting.
void serve_unavailable(int listener) {
  logging::set_thread_name("control");
  while (true) {
    int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EINTR) continue;
      break;
    }
    static constexpr char kReply[] = "{\"error\":\"automation is not available in this build\"}\n";
    char buf[512];
    timeval tv{2, 0};
    ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::recv(c, buf, sizeof buf, 0) > 0) (void)!::send(c, kReply, sizeof kReply - 1, MSG_NOSIGNAL);
    ::close(c);
  }
  ::close(listener);
}

}  // namespace

std::expected<ui::ImportResult, std::string> import_bytes(const std::string& name, const std::vector<std::uint8_t>& bytes,
                                                         std::uint32_t max_svg_group_depth) {
  return crash_guard::guarded("Open", [&]() -> std::expected<ui::ImportResult, std::string> {
    auto r = io::import_with_svg_group_depth_and_interrupt(bytes, name, max_svg_group_depth, raster::interrupt::never,
                                                           raster::interrupt::ignore);
    if (!r) return std::unexpected(r.error().text());
    return ui::ImportResult{std::move(r->document), std::move(r->warnings)};
  });
}

void fill_services(ui::Services& s, const std::optional<fs::path>& data_dir) {
  s.import_bytes = import_bytes;
  s.export_bytes = [](const doc::Document& d, const std::string& path, const ui::ExportSettings&)
      -> std::expected<std::pair<std::vector<std::uint8_t>, std::vector<std::string>>, std::string> {
    auto bytes = crash_guard::guarded("Export", [&] { return services::encode_for_path(d, path); });
    if (!bytes) return std::unexpected(bytes.error());
    return std::pair{std::move(*bytes), std::vector<std::string>{}};
  };
  s.file_dialog = services::show_file_dialog;
  s.write_file = services::write_atomic;
  s.save_document = std::make_shared<const std::function<ui::SaveFn>>(services::save_file);
  s.encode_png = services::encode_png;
  s.open_url = services::open_url;
  s.beep = services::platform_beep;
  s.opened_files = std::make_shared<ui::OpenedFiles>();
  s.read_prefs = [data_dir]() { return services::read_prefs(data_dir); };
  s.write_prefs = [data_dir](const std::string& text) { return services::write_prefs(data_dir, text); };
  s.find_shortcut_set = []() {
    const char* home = std::getenv("HOME");
    return quennel_settings::find_shortcut_set(home ? std::optional<std::string>(home) : std::nullopt);
  };
  s.append_text = services::append_text;
  services::recovery_services(data_dir, s);
}

std::function<void(ui::KelvanorApp&)> confirm_gpu_startup(std::shared_ptr<gpu_startup::SentinelSlot> slot,
                                                          std::optional<engine::prefs::GpuBackend> remember) {
  return [slot, remember](ui::KelvanorApp& app) {
    if (auto s = slot->take()) s->finish();
    if (!remember) return;
    std::string name(engine::prefs::name(*remember));
    auto current = app.pref("performance.gpuBackend");
    if (current && current->is_string() && current->as_string() == name) return;
    auto r = app.run("prefs.set", engine::object({{"path", ui::Json("performance.gpuBackend")}, {"value", ui::Json(name)}}));
    if (!r) logging::warn("kelvanor", fmt::format("couldn't remember GPU backend {}: {}", name, r.error()));
  };
}

void start_control_listener(const ControlSetup& control) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(control.port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    std::string why = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    std::fprintf(stderr, "Razo Квелмо: control server failed to bind 127.0.0.1:%u: %s\n", control.port, why.c_str());
    return;
  }
  // With port 0 the system picks one: the user needs the one it picked.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  std::fprintf(stderr, "Razo Квелмо: control server listening on 127.0.0.1:%u\n", ntohs(addr.sin_port));
  std::fprintf(stderr, "Razo Квелмо: automation is not available in this build; the control port answers every request with that\n");
  try {
    std::thread(serve_unavailable, fd).detach();
  } catch (const std::system_error&) {
    ::close(fd);
  }
}

std::unique_ptr<ui::KelvanorApp> create_app(StartupHandover h, CreationContext ctx) {
  h.creator_started->store(true);
  const app_dirs::DataDir& data = app_dirs::current();

  ui::Services s;
  fill_services(s, data.path);
  if (ctx.fill_clipboard) ctx.fill_clipboard(s);
  auto app = std::make_unique<ui::KelvanorApp>(std::move(s));
  app->gui = ctx.gui;
  app->titlebar_resize = h.titlebar_resize;

  // Display profiles: the reader started before the window; a late answer is only logged.
  auto report_displays = [](const ui::DisplaysAnswer& a) {
    if (!a) {
      logging::warn("kelvanor::monitor_profile", a.error());
      return;
    }
    for (const auto& d : *a)
      logging::info("kelvanor::monitor_profile", fmt::format("display {} ({}): {}", d.screen, d.name,
                                                             d.icc ? fmt::format("{} profile bytes", d.icc->size())
                                                                   : std::string("no profile")));
  };
  if (ctx.detect_displays) app->services.detect_displays = std::move(ctx.detect_displays);
  if (h.display_profiles) {
    auto& rx = *h.display_profiles;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (true) {
      std::optional<ui::DisplaysAnswer> a;
      auto st = rx.try_recv(a);
      if (st == ui::channel::TryRecv::Ready) {
        report_displays(*a);
        break;
      }
      if (st == ui::channel::TryRecv::Closed) {
        report_displays(std::unexpected(std::string("the display profile reader stopped without an answer")));
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // The GPU choice: the canvas is drawn by the CPU for now; the context only shows the interface.
  std::optional<std::string> notice = h.plan.reason;
  {
    std::lock_guard lock(*h.adapter_notice_mutex);
    if (*h.adapter_notice) notice = notice ? *notice + ". " + **h.adapter_notice : **h.adapter_notice;
  }
  if (ctx.gl && ctx.gl->software && h.rendering_mode != engine::prefs::RenderingMode::Cpu)
    notice = "No compatible hardware graphics adapter; using software graphics.";
  if (ctx.gl)
    logging::info("kelvanor", fmt::format("graphics: {} ({}, {}){}", ctx.gl->renderer, ctx.gl->vendor, ctx.gl->version,
                                          notice ? "; " + *notice : std::string()));
  if (const char* failure = std::getenv(gpu_startup::kFailureVariable); failure && *failure) {
    // The failure text comes from the environment: shown as it is, never read as a template.
    ui::notices::Card card;
    card.title = fmt::format("The graphics start failed; running on the CPU renderer: {}", failure);
    card.verbatim = true;
    ui::notices::post(*app, std::move(card));
  }

  std::optional<engine::prefs::GpuBackend> remember;
  if (h.plan.remember && h.plan.backend != engine::prefs::GpuBackend::Cpu) remember = h.plan.backend;
  app->first_frame_task = confirm_gpu_startup(h.gpu_sentinel, remember);

  if (h.control) start_control_listener(*h.control);

  app->services.os_events = std::move(ctx.os_events);
  app->services.terminate_later = std::move(ctx.terminate_later);
  app->services.cursor_position = std::move(ctx.cursor_position);
  app->services.caps_lock = std::move(ctx.caps_lock);
  app->services.screen_color = std::move(ctx.screen_color);
  if (ctx.install_tablet)
    if (auto failure = ctx.install_tablet()) logging::warn("kelvanor::tablet", *failure);

  if (!h.documents.empty()) app->open_paths(std::move(h.documents));
  if (!h.unreadable_arguments.empty()) {
    std::vector<std::string> details;
    for (const auto& a : h.unreadable_arguments)
      details.push_back(ui::i18n::fmt(ui::i18n::t("{path}: the path is not valid Unicode; rename the file and open it again."),
                                      {{"path", a}}));
    ui::notices::Card card;
    card.title = std::string(ui::i18n::t("Could not open"));
    card.lines = std::move(details);
    card.error = true;
    card.verbatim = true;  // the lines hold the user's paths, already filled in
    ui::notices::post(*app, std::move(card));
  }
  if (data.warning) {
    ui::notices::Card card;
    card.title = std::string(ui::i18n::t("Portable mode is off"));
    card.lines = {*data.warning};
    card.verbatim = true;
    ui::notices::post(*app, std::move(card));
  }
  return app;
}

}  // namespace kelvanor
