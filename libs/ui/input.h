// Our own input events and the glue that feeds them to the GUI toolkit. The window layer turns the
// platform's events into this list; the raw input hook edits it (menu chords, clipboard keys, one step
// of scripted input); the glue then feeds the toolkit. The toolkit version we use has no input queue: a
// button or key that changes twice within one frame would be lost, so the glue holds the second change
// back to the next frame instead of dropping it.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct ImGuiIO;

namespace ui::input {

// Keys the interface distinguishes; the value is also the key's slot in the toolkit's key table.
enum class Key : std::uint16_t {
  None = 0,
  A = 1,  // A..Z are 1..26
  Num0 = 27,  // 0..9 are 27..36
  F1 = 37,    // F1..F12 are 37..48
  Escape = 49, Enter, Tab, Backspace, Delete, Insert, Space, Left, Right, Up, Down, Home, End, PageUp, PageDown,
  Minus, Equals, LeftBracket, RightBracket, Backslash, Semicolon, Apostrophe, Comma, Period, Slash, Grave,
  KeypadEnter, Count
};
inline Key letter(char c) { return static_cast<Key>(1 + (c - 'A')); }
inline Key digit(int d) { return static_cast<Key>(27 + d); }
inline Key function_key(int n) { return static_cast<Key>(37 + n - 1); }
// "A", "7", "F5", "Escape", "Space"... ; None for anything else.
Key key_from_name(std::string_view name);

struct Modifiers {
  bool ctrl = false, shift = false, alt = false, super = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct PointerMoved {
  float x = 0, y = 0;
};
struct PointerButton {
  float x = 0, y = 0;
  int button = 0;  // 0 primary, 1 secondary, 2 middle
  bool pressed = false;
  Modifiers mods;
};
struct KeyEvent {
  Key key = Key::None;
  bool pressed = false;
  Modifiers mods;
};
struct Text {
  std::string text;
};
struct Wheel {
  float dx = 0, dy = 0;  // lines; positive y scrolls up
};
enum class TouchPhase : std::uint8_t { Start, Move, End, Cancel };
struct Touch {
  std::uint64_t id = 0;
  TouchPhase phase = TouchPhase::Start;
  float x = 0, y = 0;
  std::optional<float> force;
};
struct Focus {
  bool focused = true;
};
// Clipboard chords routed to text editing.
struct Copy {};
struct Cut {};
struct Paste {
  std::string text;
};
// A read-back of the window, answering a screenshot request with that id.
struct Screenshot {
  std::uint64_t id = 0;
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

using Kind = std::variant<PointerMoved, PointerButton, KeyEvent, Text, Wheel, Touch, Focus, Copy, Cut, Paste, Screenshot>;

struct Event {
  Kind kind;
  bool synthetic = false;  // fed by automation
};

// A file dropped on the window.
struct DroppedFile {
  std::optional<std::string> path;
  std::string name;
  std::optional<std::vector<std::uint8_t>> bytes;
};

// What the window layer collected for one frame.
struct RawInput {
  std::vector<Event> events;
  std::vector<DroppedFile> dropped_files;
  float width = 0, height = 0;  // window content in points
  float pixels_per_point = 1;
  double time = 0;              // seconds of the input clock
  Modifiers mods;               // modifiers held at the end of the frame
  std::optional<double> cpu_ms;  // processor time of the previous frame, when the window layer measures it
};

bool is_release(const Event& e);
std::size_t count_pointer_moves(const RawInput& raw);

// A wheel event as fed, with the Alt state the toolkit had when it was fed.
struct FedWheel {
  Wheel wheel;
  bool alt = false;
};

// Feeds the toolkit, one state change per button and key per frame; the rest waits for the next frame.
class Glue {
 public:
  // Installs the key table; call once per context.
  static void install_key_map(ImGuiIO& io);
  // Feeds the held-back events first, then the frame's; returns whether any synthetic event was fed.
  bool feed(ImGuiIO& io, const RawInput& raw);
  // Events waiting for a later frame.
  const std::deque<Event>& held() const { return held_; }
  bool holds_synthetic() const;
  // The wheel events the last `feed` gave the toolkit, in order (held-back ones are not among them).
  const std::vector<FedWheel>& fed_wheels() const { return wheels_; }

 private:
  std::deque<Event> held_;
  std::vector<FedWheel> wheels_;
};

}  // namespace ui::input
