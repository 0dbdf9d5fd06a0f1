// The application creator: runs once on the main thread after the window and its GL context exist, and
// turns the start-up hand-over into a running application: the services record, crash recovery, the
// application object with its session, the display profiles, the GPU choice, the control listener, the
// platform integrations and the command-line documents.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "startup.h"
#include "ui/app.h"

namespace kelvanor {

// What the window loop offers the creator.
struct CreationContext {
  ui::GuiHandle gui;
  // The GL context's renderer, vendor and version texts; none without a context.
  struct Gl {
    std::string renderer, vendor, version;
    bool software = false;
  };
  std::optional<Gl> gl;
  // The platform services that need the window.
  ui::Boxed<std::optional<std::array<float, 2>>(ImGuiContext*)> cursor_position;
  ui::Boxed<bool()> caps_lock;
  ui::Boxed<std::vector<ui::file_open::OsEvent>()> os_events;
  ui::Boxed<void()> terminate_later;
  ui::Boxed<ui::screen_picker::Run(const ui::GuiHandle&)> screen_color;
  ui::SharedFn<std::optional<ui::channel::Receiver<ui::DisplaysAnswer>>()> detect_displays;
  // Fills the two clipboard services.
  std::function<void(ui::Services&)> fill_clipboard;
  // Installs the tablet monitor; its failure text otherwise.
  std::function<std::optional<std::string>()> install_tablet;
};

// Fills every service that needs no window (file dialogs, saving, recovery, preferences, ...).
void fill_services(ui::Services& s, const std::optional<std::filesystem::path>& data_dir);

// The importer behind import_bytes: native documents; other formats answer that they are not available.
std::expected<ui::ImportResult, std::string> import_bytes(const std::string& name, const std::vector<std::uint8_t>& bytes);

// The first-frame task: finishes the GPU start-up marker and remembers a backend when asked to.
std::function<void(ui::KelvanorApp&)> confirm_gpu_startup(std::shared_ptr<gpu_startup::SentinelSlot> slot,
                                                          std::optional<engine::prefs::GpuBackend> remember);

// Binds the automation control listener on 127.0.0.1 and prints the port actually bound.
void start_control_listener(const ControlSetup& control);

std::unique_ptr<ui::KelvanorApp> create_app(StartupHandover h, CreationContext ctx);

}  // namespace kelvanor
