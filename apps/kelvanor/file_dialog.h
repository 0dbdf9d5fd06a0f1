// The file dialog service: shows the desktop's open, folder or save panel on a thread of its own and
// answers through the reply, so the interface never waits for the user. The desktop portal's file
// chooser is asked first (over D-Bus); without it, zenity; without either, the answer is a failure the
// status bar shows.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services.h"
#include "ui/file_dialog_types.h"

namespace kelvanor::services {

// One panel to show, as the pickers take it.
struct PickPlan {
  enum class Kind { Open, OpenMultiple, Folder, Save } kind = Kind::Open;
  std::vector<Filter> filters;
  std::optional<std::string> start_folder;
  std::optional<std::string> default_name;
  std::optional<std::string> parent_window;  // "x11:{xid}" when attached to the window
};

// The picked paths; none when the user cancelled; the failure's text when no panel could be shown.
using PickResult = std::expected<std::optional<std::vector<std::string>>, std::string>;
using Picker = std::function<PickResult(const PickPlan&)>;

// The panel for a request (filters, start folder, default name).
PickPlan pick_plan(const ui::file_dialog::FileDialogRequest& request, const std::optional<ui::FrameHandle>& frame);

// The answer for a request from what the panel gave.
std::optional<ui::file_dialog::FileDialogAnswer> answer_for(const ui::file_dialog::FileDialogRequest& request,
                                                            const PickResult& result);

// The portal's file chooser; "unavailable: ..." when there is no session bus or no portal.
PickResult pick_with_portal(const PickPlan& plan);
// zenity as a child process.
PickResult pick_with_zenity(const PickPlan& plan);
// The portal, then zenity.
PickResult pick_with_desktop(const PickPlan& plan);

// "file:///a%20b" to "/a b"; none for other URIs.
std::optional<std::string> path_from_file_uri(std::string_view uri);

// The file_dialog service: starts the thread "file dialog" that picks with `picker` and replies.
void show_file_dialog_with(const Picker& picker, ui::file_dialog::FileDialogRequest request,
                           std::optional<ui::FrameHandle> frame, ui::file_dialog::FileDialogReply reply);
void show_file_dialog(ui::file_dialog::FileDialogRequest request, std::optional<ui::FrameHandle> frame,
                      ui::file_dialog::FileDialogReply reply);

}  // namespace kelvanor::services
