// File dialog requests: at most one dialog waits at a time; the next pass hands it to the platform's
// dialog service, whose answer comes back over a channel, and a later pass runs the stored continuation.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/channel.h"
#include "ui/file_dialog_types.h"
#include "ui/frame_modules.h"

namespace ui {
class KelvanorApp;
}

namespace ui::file_dialog {

using Continuation = std::function<Result(KelvanorApp&, std::optional<FileDialogAnswer>)>;

struct Pending {
  std::optional<channel::Receiver<std::optional<FileDialogAnswer>>> receiver;
  std::optional<FileDialogRequest> request;
  Continuation then;
  // Further steps run with the continuation's result.
  std::vector<std::function<void(KelvanorApp&, Result)>> after;
};

Result ask_file(KelvanorApp& app, FileDialogRequest request, Continuation then);
Result open_dialog_file(KelvanorApp& app);
Result pick_file_bytes_filtered(KelvanorApp& app, std::vector<std::string> extensions,
                                std::function<Result(KelvanorApp&, std::string, std::vector<std::uint8_t>)> then);
Result pick_file_bytes(KelvanorApp& app,
                       std::function<Result(KelvanorApp&, std::string, std::vector<std::uint8_t>)> then);
Result ask_folder(KelvanorApp& app, std::function<Result(KelvanorApp&, std::string)> then);
Result pick_save(KelvanorApp& app, std::string suggested, std::function<Result(KelvanorApp&, std::string)> then);
void after_file_dialog(KelvanorApp& app, std::function<void(KelvanorApp&, Result)> step);
void poll_file_dialog(KelvanorApp& app, std::optional<FrameHandle> frame);

// The picked file's (name, bytes): read from disk for a path answer.
std::expected<NamedBytes, std::string> read_picked(const FileDialogAnswer& answer);
// The folder of the most recent file that still exists.
std::optional<std::string> last_used_dir(const std::vector<std::string>& recent);

}  // namespace ui::file_dialog
