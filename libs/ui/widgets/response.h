// What one interactive widget reports for a frame. The toolkit version we use answers hover and click
// through separate queries; the widgets gather them, with the drag flags that turn one gesture into one
// undo step, into this record.
#pragma once

namespace ui::widgets {

// Left, top, right, bottom in points.
struct Rect {
  float left = 0, top = 0, right = 0, bottom = 0;
  float width() const { return right - left; }
  float height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

struct Response {
  unsigned id = 0;
  Rect rect;
  bool enabled = true;
  bool hovered = false;
  bool pressed = false;  // the primary button is held down on the widget
  bool clicked = false;  // released over the widget without dragging, or activated from the keyboard
  bool has_focus = false;
  bool keyboard_activated = false;  // a click made from the keyboard (the toolkit's synthetic click)
  bool secondary_clicked = false;   // pressed and released over the widget with the context button
  bool contains_pointer = false;    // the pointer lies inside, hovered or not
  bool long_touched = false;        // never set: the toolkit version we use reports no long touch
  bool changed = false;
  bool drag_started = false, dragged = false, drag_stopped = false;
};

// Registers the rectangle (in the current window) as an interactive widget with that id, sensing clicks
// and, with `drags`, drags, and reports its state. A drag begins once the pointer has moved past the
// toolkit's drag threshold while pressed; the press alone is not a drag, and a release that ends a drag
// is not a click. Without `drags` every release over the widget is a click.
Response interact(const Rect& rect, unsigned id, bool drags = true);

}  // namespace ui::widgets
