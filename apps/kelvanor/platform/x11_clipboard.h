// The X11 CLIPBOARD selection: images go out as "image/png"; images come in from copied image files
// ("text/uri-list") or from "image/png" data.
#pragma once

#include <memory>

#include "ui/services.h"

namespace kelvanor::platform {

// The two clipboard services of the services record over one lazily opened clipboard handle.
void fill_clipboard_services(ui::Services& s);

}  // namespace kelvanor::platform
