#include "ui/file_dialog_types.h"

namespace ui::file_dialog {

std::string_view kind_name(const FileDialogRequest& r) {
  switch (r.index()) {
    case 0: return "open";
    case 1: return "folder";
    default: return "save";
  }
}

}  // namespace ui::file_dialog
