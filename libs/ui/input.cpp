#include "ui/input.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <string_view>

#include <imgui.h>

namespace ui::input {

namespace {

constexpr std::array<std::pair<std::string_view, Key>, 27> NAMED{{
    {"Escape", Key::Escape},   {"Enter", Key::Enter},       {"Tab", Key::Tab},
    {"Backspace", Key::Backspace}, {"Delete", Key::Delete}, {"Insert", Key::Insert},
    {"Space", Key::Space},     {"Left", Key::Left},         {"Right", Key::Right},
    {"Up", Key::Up},           {"Down", Key::Down},         {"Home", Key::Home},
    {"End", Key::End},         {"PageUp", Key::PageUp},     {"PageDown", Key::PageDown},
    {"-", Key::Minus},         {"=", Key::Equals},          {"[", Key::LeftBracket},
    {"]", Key::RightBracket},  {"\\", Key::Backslash},      {";", Key::Semicolon},
    {"'", Key::Apostrophe},    {",", Key::Comma},           {".", Key::Period},
    {"/", Key::Slash},         {"`", Key::Grave},           {"KeypadEnter", Key::KeypadEnter},
}};

// What one event changes in the toolkit's state; two changes of one slot in a frame collide.
int slot_of(const Event& e) {
  if (const auto* b = std::get_if<PointerButton>(&e.kind)) return 1000 + std::clamp(b->button, 0, 4);
  if (const auto* k = std::get_if<KeyEvent>(&e.kind)) return static_cast<int>(k->key);
  return -1;
}

void apply(ImGuiIO& io, const Event& e) {
  std::visit(
      [&](const auto& ev) {
        using T = std::decay_t<decltype(ev)>;
        if constexpr (std::is_same_v<T, PointerMoved>) {
          io.MousePos = ImVec2(ev.x, ev.y);
        } else if constexpr (std::is_same_v<T, PointerButton>) {
          io.MousePos = ImVec2(ev.x, ev.y);
          io.MouseDown[std::clamp(ev.button, 0, 4)] = ev.pressed;
          io.KeyCtrl = ev.mods.ctrl;
          io.KeyShift = ev.mods.shift;
          io.KeyAlt = ev.mods.alt;
          io.KeySuper = ev.mods.super;
        } else if constexpr (std::is_same_v<T, KeyEvent>) {
          auto index = static_cast<std::size_t>(ev.key);
          if (index > 0 && index < std::size(io.KeysDown)) io.KeysDown[index] = ev.pressed;
          io.KeyCtrl = ev.mods.ctrl;
          io.KeyShift = ev.mods.shift;
          io.KeyAlt = ev.mods.alt;
          io.KeySuper = ev.mods.super;
        } else if constexpr (std::is_same_v<T, Text>) {
          io.AddInputCharactersUTF8(ev.text.c_str());
        } else if constexpr (std::is_same_v<T, Wheel>) {
          io.MouseWheelH += ev.dx;
          io.MouseWheel += ev.dy;
        } else if constexpr (std::is_same_v<T, Touch>) {
          // Touches reach the toolkit as the primary button; the pen bookkeeping reads them separately.
          io.MousePos = ImVec2(ev.x, ev.y);
          if (ev.phase == TouchPhase::Start) io.MouseDown[0] = true;
          if (ev.phase == TouchPhase::End || ev.phase == TouchPhase::Cancel) io.MouseDown[0] = false;
        } else if constexpr (std::is_same_v<T, Focus>) {
          io.AddFocusEvent(ev.focused);
        }
      },
      e.kind);
}

}  // namespace

Key key_from_name(std::string_view name) {
  if (name.size() == 1) {
    char c = name[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return letter(c);
    if (c >= '0' && c <= '9') return digit(c - '0');
  }
  if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'F' || name[0] == 'f')) {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return Key::None;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 12) return function_key(n);
    return Key::None;
  }
  for (const auto& [n, k] : NAMED)
    if (n == name) return k;
  return Key::None;
}

bool is_release(const Event& e) {
  if (const auto* b = std::get_if<PointerButton>(&e.kind)) return !b->pressed;
  if (const auto* k = std::get_if<KeyEvent>(&e.kind)) return !k->pressed;
  return false;
}

std::size_t count_pointer_moves(const RawInput& raw) {
  return static_cast<std::size_t>(std::count_if(raw.events.begin(), raw.events.end(), [](const Event& e) {
    return std::holds_alternative<PointerMoved>(e.kind);
  }));
}

void Glue::install_key_map(ImGuiIO& io) {
  io.KeyMap[ImGuiKey_Tab] = static_cast<int>(Key::Tab);
  io.KeyMap[ImGuiKey_LeftArrow] = static_cast<int>(Key::Left);
  io.KeyMap[ImGuiKey_RightArrow] = static_cast<int>(Key::Right);
  io.KeyMap[ImGuiKey_UpArrow] = static_cast<int>(Key::Up);
  io.KeyMap[ImGuiKey_DownArrow] = static_cast<int>(Key::Down);
  io.KeyMap[ImGuiKey_PageUp] = static_cast<int>(Key::PageUp);
  io.KeyMap[ImGuiKey_PageDown] = static_cast<int>(Key::PageDown);
  io.KeyMap[ImGuiKey_Home] = static_cast<int>(Key::Home);
  io.KeyMap[ImGuiKey_End] = static_cast<int>(Key::End);
  io.KeyMap[ImGuiKey_Insert] = static_cast<int>(Key::Insert);
  io.KeyMap[ImGuiKey_Delete] = static_cast<int>(Key::Delete);
  io.KeyMap[ImGuiKey_Backspace] = static_cast<int>(Key::Backspace);
  io.KeyMap[ImGuiKey_Space] = static_cast<int>(Key::Space);
  io.KeyMap[ImGuiKey_Enter] = static_cast<int>(Key::Enter);
  io.KeyMap[ImGuiKey_Escape] = static_cast<int>(Key::Escape);
  io.KeyMap[ImGuiKey_KeyPadEnter] = static_cast<int>(Key::KeypadEnter);
  io.KeyMap[ImGuiKey_A] = static_cast<int>(letter('A'));
  io.KeyMap[ImGuiKey_C] = static_cast<int>(letter('C'));
  io.KeyMap[ImGuiKey_V] = static_cast<int>(letter('V'));
  io.KeyMap[ImGuiKey_X] = static_cast<int>(letter('X'));
  io.KeyMap[ImGuiKey_Y] = static_cast<int>(letter('Y'));
  io.KeyMap[ImGuiKey_Z] = static_cast<int>(letter('Z'));
}

bool Glue::holds_synthetic() const {
  return std::any_of(held_.begin(), held_.end(), [](const Event& e) { return e.synthetic; });
}

bool Glue::feed(ImGuiIO& io, const RawInput& raw) {
  std::deque<Event> queue = std::move(held_);
  held_.clear();
  wheels_.clear();
  for (const auto& e : raw.events) queue.push_back(e);
  std::bitset<1100> changed;
  bool synthetic = false;
  while (!queue.empty()) {
    const Event& e = queue.front();
    int slot = slot_of(e);
    if (slot >= 0) {
      if (changed.test(static_cast<std::size_t>(slot))) break;  // second change: next frame
      changed.set(static_cast<std::size_t>(slot));
    }
    apply(io, e);
    if (const auto* wheel = std::get_if<Wheel>(&e.kind)) wheels_.push_back({*wheel, io.KeyAlt});
    synthetic = synthetic || e.synthetic;
    queue.pop_front();
  }
  held_ = std::move(queue);
  if (raw.width > 0 && raw.height > 0) io.DisplaySize = ImVec2(raw.width, raw.height);
  return synthetic;
}

}  // namespace ui::input
