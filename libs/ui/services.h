// The platform services record: the optional callables through which the interface reaches the
// operating system, the file system and the automation sandbox. The executable fills it once when the
// application is created; an absent callable switches its feature off or makes its operation answer
// with its own message.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/json.h"
#include "doc/document.h"
#include "engine/display_color.h"
#include "engine/session.h"
#include "ui/channel.h"
#include "ui/export_settings.h"
#include "ui/file_dialog_types.h"
#include "ui/gui.h"
#include "ui/native_menu.h"
#include "ui/os_event.h"
#include "ui/save_ctl.h"
#include "ui/screen_picker.h"

struct ImGuiContext;

namespace ui {

template <class F>
using Boxed = std::move_only_function<F>;
template <class F>
using SharedFn = std::shared_ptr<const std::function<F>>;

// Nothing, or a finished, user-readable error text.
using Outcome = std::expected<void, std::string>;

// A document read from bytes, with the warnings of the import.
struct ImportResult {
  doc::Document document;
  std::vector<std::string> warnings;
};

// An 8-bit RGBA image as the clipboard carries it: rows top to bottom, width x height x 4 bytes.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// One finished autosave: the document key, the revision written and its outcome.
struct AutosaveResult {
  std::uint64_t key = 0;
  std::uint64_t revision = 0;
  Outcome outcome;
};

// One restorable autosave offered at start-up.
struct Recoverable {
  std::string key;
  std::string document_name;
  std::optional<std::string> original_path;
  Boxed<std::expected<doc::Document, std::string>()> restore;
};

// Files handed over by the platform (a drop, an "open with") waiting for the logic pass.
struct OpenedFiles {
  std::mutex mutex;
  std::vector<file_dialog::NamedBytes> files;
};

// A background save: (document, path, settings, control) gives the warnings or an error text.
using SaveFn = std::expected<std::vector<std::string>, std::string>(const doc::Document&, const std::string&,
                                                                    const ExportSettings&, const jobs_ui::SaveCtl&);
using DisplaysAnswer = std::expected<std::vector<engine::display_color::Display>, std::string>;

struct Services {
  Boxed<screen_picker::Run(const GuiHandle&)> screen_color;
  Boxed<std::expected<ImportResult, std::string>(const std::string& name, const std::vector<std::uint8_t>& bytes,
                                                 std::uint32_t max_svg_group_depth)>
      import_bytes;
  Boxed<std::expected<std::pair<std::vector<std::uint8_t>, std::vector<std::string>>, std::string>(
      const doc::Document&, const std::string& path, const ExportSettings&)>
      export_bytes;
  SharedFn<SaveFn> automation_save;
  Boxed<void(file_dialog::FileDialogRequest, std::optional<FrameHandle>, file_dialog::FileDialogReply)> file_dialog;
  Boxed<Outcome(const std::string& path, const std::vector<std::uint8_t>& bytes)> write_file;
  SharedFn<SaveFn> save_document;
  Boxed<std::expected<std::pair<std::string, std::vector<std::uint8_t>>, std::string>(const std::string& path)>
      automation_read;
  Boxed<Outcome(const std::string& path, const std::vector<std::uint8_t>& bytes)> automation_write;
  Boxed<std::expected<std::pair<std::string, doc::Document>, std::string>(const std::string& path)> automation_open;
  Boxed<Outcome(const std::string& id, const base::json::Value& params)> automation_command_check;
  engine::Session::Hook automation_step_check = nullptr;
  Boxed<std::expected<std::vector<std::uint8_t>, std::string>(std::uint32_t width, std::uint32_t height,
                                                              const std::vector<std::uint8_t>& rgba)>
      encode_png;
  Boxed<Outcome(const std::string& url)> open_url;
  void (*beep)() = nullptr;
  std::shared_ptr<OpenedFiles> opened_files;
  Boxed<Outcome(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba)>
      clipboard_put_image;
  Boxed<std::optional<RgbaImage>()> clipboard_get_image;
  Boxed<std::optional<std::string>()> read_prefs;
  Boxed<Outcome(const std::string& text)> write_prefs;
  // (path, file text) of the other editor's shortcut set, when one is found.
  Boxed<std::optional<std::pair<std::string, std::string>>()> find_shortcut_set;
  Boxed<std::optional<bool>(ImGuiContext*)> system_dark_mode;
  std::optional<std::string> xwayland_command;
  Boxed<Outcome(std::shared_ptr<const doc::Document>, std::uint64_t key, std::optional<std::string> name)> autosave;
  Boxed<std::vector<AutosaveResult>()> autosave_results;
  Boxed<void(std::uint64_t key)> discard_recovery;
  Boxed<std::vector<Recoverable>()> list_recovery;
  Boxed<void(std::uint64_t key, const std::string& name)> adopt_recovery;
  Boxed<Outcome(const std::string& path, const std::string& text)> append_text;
  Boxed<std::vector<file_open::OsEvent>()> os_events;
  // The pointer position in points, relative to the window's content.
  Boxed<std::optional<std::array<float, 2>>(ImGuiContext*)> cursor_position;
  Boxed<bool()> caps_lock;
  Boxed<void()> before_input;
  // Order and style of the drawn title bar's window buttons; the title bar's own layout when absent.
  Boxed<std::vector<std::string>()> window_controls;
  // The receiver of the preset folder's loading, as start-up made it; its owner reads it by type.
  std::shared_ptr<void> preset_store;
  SharedFn<std::optional<channel::Receiver<DisplaysAnswer>>()> detect_displays;
  std::optional<native_menu::NativeMenu> native_menu;
  Boxed<void()> terminate_later;
  bool wayland_session = false;
};

}  // namespace ui
