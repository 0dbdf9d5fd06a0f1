// The naming and ordering rules around opening files: the natural order of names, a path's short name,
// a dropped file's name. The open flows themselves are methods of the application object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/input.h"
#include "ui/os_event.h"

namespace ui::file_open {

// Less than zero, zero or greater than zero: digit runs compare by value, letters without case, ties
// broken byte-wise so the order is total.
int natural_cmp(std::string_view a, std::string_view b);
// The last normal component of a path, or the whole path when there is none.
std::string display_name(std::string_view path);
// The last component of a dropped file's path, or "dropped".
std::string dropped_name(const input::DroppedFile& f);
// The lower-cased extension of the path's last normal component, if any.
std::optional<std::string> extension(std::string_view path);

}  // namespace ui::file_open
