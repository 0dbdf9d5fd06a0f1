// One request of the operating system to the running program: documents to open, or quit.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace ui::file_open {

struct OpenPaths {
  std::vector<std::string> paths;
};
struct Quit {};
using OsEvent = std::variant<OpenPaths, Quit>;

}  // namespace ui::file_open
