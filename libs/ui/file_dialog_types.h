// The file dialog to show, what it gave back, and the reply end through which the platform's dialog
// service answers from its own thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ui/channel.h"
#include "ui/gui.h"

namespace ui::file_dialog {

struct OpenRequest {
  std::optional<std::string> dir;
  std::optional<std::vector<std::string>> extensions;  // without the dot; absent: every openable file
  bool multiple = false;
};
struct FolderRequest {
  std::optional<std::string> dir;
};
struct SaveRequest {
  std::string path;  // suggested path, already joined with its start folder
};
using FileDialogRequest = std::variant<OpenRequest, FolderRequest, SaveRequest>;
// "open", "folder" or "save".
std::string_view kind_name(const FileDialogRequest& r);

struct NamedBytes {
  std::string name;
  std::vector<std::uint8_t> bytes;
};
struct Paths {
  std::vector<std::string> paths;
};
struct File {
  NamedBytes file;
};
struct Files {
  std::vector<NamedBytes> files;
};
struct SaveTo {
  std::string path;
};
struct ChosenFolder {
  std::string path;
};
struct Failed {
  std::string error;
};
using FileDialogAnswer = std::variant<Paths, File, Files, SaveTo, ChosenFolder, Failed>;

// Moved to the service's thread and consumed by one send.
struct FileDialogReply {
  channel::Sender<std::optional<FileDialogAnswer>> sender;
  GuiHandle context;

  // Sends the answer (dropped when nobody waits any more), then wakes the interface.
  void send(std::optional<FileDialogAnswer> answer) && {
    sender.send(std::move(answer));
    context.request_repaint();
    sender.reset();
  }
};

}  // namespace ui::file_dialog
