// The native menu-bar backend: turns the interface's platform-neutral menu tree into a desktop menu bar
// through a native menu library, keeps it in step with later trees at the lowest cost (items updated in
// place, the Window menu replaced alone, or a full rebuild), and hands the user's choices back as events.
// X11 desktops have no global menu bar, so this program builds no library for it and the menus live in
// the window; the backend stays platform-free and is exercised with a test library.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/channel.h"
#include "ui/native_menu.h"

namespace kelvanor::mac_menu {

// A native key equivalent: a key name ("A", "7", "F5", "Minus", "Return", "Backspace" ...) and modifiers.
struct KeyEquivalent {
  std::string key;
  bool command = false, control = false, option = false, shift = false;
  friend bool operator==(const KeyEquivalent&, const KeyEquivalent&) = default;
};

// The key equivalent of a shortcut text, if it has one.
std::optional<KeyEquivalent> key_equivalent(const std::optional<std::string>& shortcut);

// Every "&" doubled: the native library reads a single one as a mnemonic mark.
std::string escape(std::string_view text);

// One choice of the user, posted by the native library's menu-event handler.
struct Chosen {
  std::string id;  // the unique item key
  bool command = false, control = false, option = false, shift = false;
  bool from_key = false;
};

// The operations of a native menu library that the backend uses. Handles are the library's objects.
class MenuLibrary {
 public:
  using Handle = std::uint64_t;
  virtual ~MenuLibrary() = default;
  virtual Handle new_menu() = 0;
  virtual Handle new_submenu(const std::string& title, bool enabled) = 0;
  virtual Handle new_item(const std::string& key, const std::string& title, bool enabled,
                          const std::optional<KeyEquivalent>& accel) = 0;
  virtual Handle new_check_item(const std::string& key, const std::string& title, bool enabled, bool checked,
                                const std::optional<KeyEquivalent>& accel) = 0;
  virtual Handle new_standard(ui::native_menu::Standard kind, const std::string& title) = 0;
  virtual Handle new_separator() = 0;
  virtual void append(Handle parent, Handle child) = 0;
  virtual bool insert(Handle parent, Handle child, std::size_t position) = 0;
  virtual bool remove(Handle parent, Handle child) = 0;
  virtual void set_title(Handle item, const std::string& title) = 0;
  virtual void set_enabled(Handle item, bool enabled) = 0;
  virtual bool checked(Handle item) = 0;
  virtual void set_checked(Handle item, bool checked) = 0;
  virtual void install_main(Handle menu) = 0;
  virtual void remove_main(Handle menu) = 0;
  virtual void set_windows_menu(Handle submenu) = 0;
  virtual void set_help_menu(Handle submenu) = 0;
  virtual void hide_application() = 0;
};

// Hashes of the parts of a tree that decide between a rebuild, a new Window menu and in-place updates.
std::uint64_t structure_key(const ui::native_menu::MenuBar& bar);
std::uint64_t window_key(const ui::native_menu::MenuBar& bar);

class MacMenu : public ui::native_menu::Backend {
 public:
  // Builds the menu bar from the tree. `chosen` is the receiving end of the handler's channel.
  MacMenu(std::shared_ptr<MenuLibrary> library, ui::channel::Receiver<Chosen> chosen,
          const ui::native_menu::MenuBar& bar);

  void sync(const ui::native_menu::MenuBar& bar) override;
  std::vector<ui::native_menu::Event> drain() override;

  // How many full builds happened (the cost the sync keys avoid).
  int builds() const { return builds_; }

 private:
  struct Entry {
    MenuLibrary::Handle handle = 0;
    bool check = false;
    std::string id;
    std::string label;
    std::optional<ui::native_menu::Chord> chord;
    bool enabled = true;
  };

  void build(const ui::native_menu::MenuBar& bar);
  std::pair<MenuLibrary::Handle, std::vector<std::string>> submenu(const ui::native_menu::Menu& menu);
  void append(MenuLibrary::Handle parent, const std::vector<ui::native_menu::Node>& nodes);
  std::string unique_key(const std::string& id) const;

  std::shared_ptr<MenuLibrary> lib_;
  ui::channel::Receiver<Chosen> receiver_;
  std::unordered_map<std::string, Entry> entries_;
  std::optional<std::pair<std::vector<std::string>, MenuLibrary::Handle>> window_menu_;
  std::uint64_t last_window_key_ = 0;
  std::optional<MenuLibrary::Handle> menu_;
  std::uint64_t last_structure_key_ = 0;
  int builds_ = 0;
};

}  // namespace kelvanor::mac_menu
