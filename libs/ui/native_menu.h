// The platform menu bar as the interface drives it: the menu tree handed to a backend and the choices
// that come back. The menus themselves (layout, syncing, running choices) come with the menus module.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ui::native_menu {

// A parsed shortcut such as "Cmd+Shift+S".
struct Chord {
  std::string key;
  bool command = false, control = false, alt = false, shift = false;
  static std::optional<Chord> parse(std::string_view text);
  friend bool operator==(const Chord&, const Chord&) = default;
};

enum class Check : std::uint8_t { Plain, Unchecked, Checked };
struct Item {
  std::string id;
  std::string label;
  std::optional<std::string> shortcut;
  bool enabled = true;
  Check check = Check::Plain;
  std::optional<std::uint8_t> tag;
};
struct Separator {};
enum class Standard : std::uint8_t { Services, HideOthers, ShowAll, Minimize, Zoom, BringAllToFront, CloseWindow };
struct Submenu;
using Node = std::variant<Item, Separator, std::shared_ptr<Submenu>, Standard>;
struct Submenu {
  std::string label;
  std::vector<Node> children;
  std::optional<std::uint8_t> tag;
};
enum class MenuRole : std::uint8_t { Ordinary, Application, Window, Help };
struct Menu {
  std::string title;
  std::vector<Node> nodes;
  MenuRole role = MenuRole::Ordinary;
};
struct MenuBar {
  std::vector<Menu> menus;
};

// A choice made in the platform's menu bar: a command, or a key chord to feed into the input.
struct CommandEvent {
  std::string id;
};
struct KeyEvent {
  std::string key;
  bool command = false, control = false, alt = false, shift = false;
};
using Event = std::variant<CommandEvent, KeyEvent>;

// A platform menu-bar backend.
class Backend {
 public:
  virtual ~Backend() = default;
  // Brings the platform's menu bar in line with the tree.
  virtual void sync(const MenuBar& bar) = 0;
  // The choices made since the last call, in order, without waiting.
  virtual std::vector<Event> drain() = 0;
};

struct NativeMenu {
  std::unique_ptr<Backend> backend;
  std::optional<std::uint64_t> state_hash;
  std::vector<Event> pending;
};

}  // namespace ui::native_menu
