// The window side of the program on X11: the SDL2 window with its OpenGL context, Dear ImGui drawn
// through OpenGL, the frame loop that feeds the application object, and the platform services that need
// the window.
#pragma once

#include "startup.h"

namespace kelvanor::platform {

// Registers the window loop and the display reader with start-up; call first thing in main.
void install();

LoopResult run_window_loop(RunOptions run, StartupHandover h);

}  // namespace kelvanor::platform
