// The few X11 facts the window loop needs, kept apart so that Xlib's macros never meet the interface's
// headers.
#pragma once

struct SDL_Window;

namespace kelvanor::platform {

// Makes Xlib safe for the threads that open connections of their own (display reader, colour picker).
void init_x11_threads();
// The X11 window id of an SDL window; 0 when it is not an X11 window.
unsigned long x11_window_of(SDL_Window* w);

}  // namespace kelvanor::platform
