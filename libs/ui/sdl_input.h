// The window layer's side of the input glue: SDL's events of one frame turned into our own events.
#pragma once

#include <optional>
#include <vector>

#include "ui/input.h"

union SDL_Event;
struct SDL_Window;

namespace ui::input {

class SdlCollector {
 public:
  // Takes one event; events of other windows are still taken (the program has one window).
  void add(const SDL_Event& e);
  // The frame's raw input with the window's size in points and the input clock, and forgets it.
  RawInput take(float width, float height, float pixels_per_point, double time);
  // The user or the system asked to close the window since the last take.
  bool close_requested() const { return close_requested_; }
  void clear_close_request() { close_requested_ = false; }
  // The size in points that touch coordinates (0..1) are scaled to.
  void set_window_size(float width, float height) {
    width_ = width;
    height_ = height;
  }

 private:
  RawInput raw_;
  bool close_requested_ = false;
  float width_ = 0, height_ = 0;
};

// Our key for an SDL key code; None for keys the interface does not use.
Key key_from_sdl(int keycode);

}  // namespace ui::input
