#include "mac_menu.h"

#include <fmt/format.h>

#include "ui/i18n/catalog.h"

namespace kelvanor::mac_menu {

using namespace ui::native_menu;

namespace {

// FNV-1a over the fields a key covers, with a separator after each so that fields cannot run together.
struct Hasher {
  std::uint64_t h = 1469598103934665603ull;
  void bytes(std::string_view s) {
    for (unsigned char c : s) {
      h ^= c;
      h *= 1099511628211ull;
    }
    h ^= 0xff;
    h *= 1099511628211ull;
  }
  void num(std::uint64_t v) { bytes(std::string_view(reinterpret_cast<const char*>(&v), sizeof v)); }
};

void hash_structure(Hasher& h, const std::vector<Node>& nodes, bool in_window_menu) {
  for (const Node& n : nodes) {
    auto* doc_item = std::get_if<Item>(&n);
    if (doc_item && in_window_menu && doc_item->id.starts_with("window.document.")) continue;
    h.num(n.index());
    if (auto* item = std::get_if<Item>(&n)) {
      h.bytes(item->id);
      h.num(item->check != Check::Plain);
      h.bytes(item->shortcut.value_or("\x01"));
      h.num(item->tag ? *item->tag + 1u : 0u);
    } else if (auto* sub = std::get_if<std::shared_ptr<Submenu>>(&n)) {
      h.bytes((*sub)->label);
      h.num((*sub)->tag ? *(*sub)->tag + 1u : 0u);
      hash_structure(h, (*sub)->children, in_window_menu);
      h.num(0xfe);
    } else if (auto* st = std::get_if<Standard>(&n)) {
      h.num(static_cast<std::uint64_t>(*st));
    }
  }
}

void hash_all(Hasher& h, const std::vector<Node>& nodes) {
  for (const Node& n : nodes) {
    h.num(n.index());
    if (auto* item = std::get_if<Item>(&n)) {
      h.bytes(item->id);
      h.bytes(item->label);
      h.bytes(item->shortcut.value_or("\x01"));
      h.num(item->enabled);
      h.num(static_cast<std::uint64_t>(item->check));
    } else if (auto* sub = std::get_if<std::shared_ptr<Submenu>>(&n)) {
      h.bytes((*sub)->label);
      hash_all(h, (*sub)->children);
      h.num(0xfe);
    } else if (auto* st = std::get_if<Standard>(&n)) {
      h.num(static_cast<std::uint64_t>(*st));
    }
  }
}

void collect_items(const std::vector<Node>& nodes, std::unordered_map<std::string, const Item*>& out) {
  for (const Node& n : nodes) {
    if (auto* item = std::get_if<Item>(&n))
      out[item->id] = item;
    else if (auto* sub = std::get_if<std::shared_ptr<Submenu>>(&n))
      collect_items((*sub)->children, out);
  }
}

std::string_view standard_label(Standard s) {
  switch (s) {
    case Standard::Services: return "Services";
    case Standard::HideOthers: return "Hide Others";
    case Standard::ShowAll: return "Show All";
    case Standard::Minimize: return "Minimize";
    case Standard::Zoom: return "Zoom";
    case Standard::BringAllToFront: return "Bring All to Front";
    case Standard::CloseWindow: return "Close Window";
  }
  return "";
}

bool function_key(std::string_view k) {
  if (k.size() < 2 || k.size() > 3 || k[0] != 'F') return false;
  int n = 0;
  for (char c : k.substr(1)) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return k[1] != '0' && n >= 1 && n <= 24;
}

}  // namespace

std::optional<KeyEquivalent> key_equivalent(const std::optional<std::string>& shortcut) {
  if (!shortcut) return std::nullopt;
  auto chord = Chord::parse(*shortcut);
  if (!chord) return std::nullopt;
  const std::string& k = chord->key;
  if (!chord->command && !chord->control && !function_key(k)) return std::nullopt;
  std::string key;
  if (k.size() == 1 && ((k[0] >= 'A' && k[0] <= 'Z') || (k[0] >= 'a' && k[0] <= 'z')))
    key = std::string(1, static_cast<char>(k[0] >= 'a' ? k[0] - 'a' + 'A' : k[0]));
  else if (k.size() == 1 && k[0] >= '0' && k[0] <= '9')
    key = k;
  else if (function_key(k))
    key = k;
  else if (k.size() == 1) {
    static constexpr std::pair<char, std::string_view> punct[] = {
        {'`', "Backquote"},     {'-', "Minus"},        {'=', "Equal"},     {'[', "BracketLeft"},
        {']', "BracketRight"},  {'\\', "Backslash"},   {';', "Semicolon"}, {'\'', "Quote"},
        {',', "Comma"},         {'.', "Period"},       {'/', "Slash"}};
    for (auto [c, name] : punct)
      if (k[0] == c) key = name;
  } else if (k == "Tab") {
    key = "Tab";
  } else if (k == "Enter") {
    key = "Return";
  } else if (k == "Space") {
    key = "Space";
  } else if (k == "Delete" || k == "Backspace") {
    key = "Backspace";
  }
  if (key.empty()) return std::nullopt;
  return KeyEquivalent{key, chord->command, chord->control, chord->alt, chord->shift};
}

std::string escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

std::uint64_t structure_key(const MenuBar& bar) {
  Hasher h;
  for (const Menu& m : bar.menus) {
    h.bytes(m.title);
    h.num(static_cast<std::uint64_t>(m.role));
    hash_structure(h, m.nodes, m.role == MenuRole::Window);
    h.num(0xfd);
  }
  return h.h;
}

std::uint64_t window_key(const MenuBar& bar) {
  Hasher h;
  for (const Menu& m : bar.menus)
    if (m.role == MenuRole::Window) {
      hash_all(h, m.nodes);
      break;
    }
  return h.h;
}

MacMenu::MacMenu(std::shared_ptr<MenuLibrary> library, ui::channel::Receiver<Chosen> chosen, const MenuBar& bar)
    : lib_(std::move(library)), receiver_(std::move(chosen)) {
  sync(bar);
}

std::string MacMenu::unique_key(const std::string& id) const {
  if (!entries_.contains(id)) return id;
  for (int n = 2;; ++n) {
    std::string k = fmt::format("{}#{}", id, n);
    if (!entries_.contains(k)) return k;
  }
}

void MacMenu::append(MenuLibrary::Handle parent, const std::vector<Node>& nodes) {
  for (const Node& n : nodes) {
    if (std::holds_alternative<Separator>(n)) {
      lib_->append(parent, lib_->new_separator());
    } else if (auto* st = std::get_if<Standard>(&n)) {
      lib_->append(parent, lib_->new_standard(*st, std::string(ui::i18n::t(standard_label(*st)))));
    } else if (auto* sub = std::get_if<std::shared_ptr<Submenu>>(&n)) {
      auto handle = lib_->new_submenu(escape((*sub)->label), !(*sub)->children.empty());
      append(handle, (*sub)->children);
      lib_->append(parent, handle);
    } else {
      const Item& item = std::get<Item>(n);
      std::string key = unique_key(item.id);
      auto accel = key_equivalent(item.shortcut);
      bool check = item.check != Check::Plain;
      auto handle = check ? lib_->new_check_item(key, escape(item.label), item.enabled, item.check == Check::Checked, accel)
                          : lib_->new_item(key, escape(item.label), item.enabled, accel);
      lib_->append(parent, handle);
      entries_[key] = Entry{handle, check, item.id, item.label,
                            item.shortcut ? Chord::parse(*item.shortcut) : std::nullopt, item.enabled};
    }
  }
}

std::pair<MenuLibrary::Handle, std::vector<std::string>> MacMenu::submenu(const Menu& menu) {
  std::unordered_map<std::string, bool> before;
  for (const auto& [k, e] : entries_) before[k] = true;
  auto handle = lib_->new_submenu(escape(menu.title), true);
  append(handle, menu.nodes);
  std::vector<std::string> added;
  for (const auto& [k, e] : entries_)
    if (!before.contains(k)) added.push_back(k);
  return {handle, added};
}

void MacMenu::build(const MenuBar& bar) {
  ++builds_;
  if (menu_) {
    lib_->remove_main(*menu_);
    menu_.reset();
  }
  entries_.clear();
  window_menu_.reset();
  auto main = lib_->new_menu();
  std::vector<std::pair<MenuRole, MenuLibrary::Handle>> roles;
  for (const Menu& m : bar.menus) {
    auto [handle, keys] = submenu(m);
    lib_->append(main, handle);
    if (m.role == MenuRole::Window) {
      window_menu_ = std::pair{std::move(keys), handle};
      last_window_key_ = window_key(bar);
      roles.emplace_back(MenuRole::Window, handle);
    } else if (m.role == MenuRole::Help) {
      roles.emplace_back(MenuRole::Help, handle);
    }
  }
  lib_->install_main(main);
  for (auto [role, handle] : roles) {
    if (role == MenuRole::Window)
      lib_->set_windows_menu(handle);
    else
      lib_->set_help_menu(handle);
  }
  menu_ = main;
  last_structure_key_ = structure_key(bar);
}

void MacMenu::sync(const MenuBar& bar) {
  if (!menu_ || structure_key(bar) != last_structure_key_) {
    build(bar);
    return;
  }
  if (!window_menu_ || window_key(bar) != last_window_key_) {
    auto replace = [&]() -> bool {
      if (!window_menu_) return false;
      std::size_t i = 0;
      for (; i < bar.menus.size(); ++i)
        if (bar.menus[i].role == MenuRole::Window) break;
      if (i == bar.menus.size()) return false;
      if (!lib_->remove(*menu_, window_menu_->second)) return false;
      for (const auto& k : window_menu_->first) entries_.erase(k);
      auto [handle, keys] = submenu(bar.menus[i]);
      if (!lib_->insert(*menu_, handle, i)) return false;
      lib_->set_windows_menu(handle);
      window_menu_ = std::pair{std::move(keys), handle};
      last_window_key_ = window_key(bar);
      return true;
    };
    if (!replace()) build(bar);
  }
  std::unordered_map<std::string, const Item*> items;
  for (const Menu& m : bar.menus) collect_items(m.nodes, items);
  for (auto& [key, e] : entries_) {
    auto it = items.find(e.id);
    if (it == items.end()) continue;
    const Item& item = *it->second;
    if (item.label != e.label) {
      lib_->set_title(e.handle, escape(item.label));
      e.label = item.label;
    }
    if (item.enabled != e.enabled) {
      lib_->set_enabled(e.handle, item.enabled);
      e.enabled = item.enabled;
    }
    if (item.check != Check::Plain && e.check) {
      bool want = item.check == Check::Checked;
      if (lib_->checked(e.handle) != want) lib_->set_checked(e.handle, want);
    }
  }
}

std::vector<Event> MacMenu::drain() {
  std::vector<Event> out;
  std::optional<Chosen> c;
  while (receiver_.try_recv(c) == ui::channel::TryRecv::Ready) {
    auto it = entries_.find(c->id);
    if (it == entries_.end()) continue;
    const Entry& e = it->second;
    if (e.id == "app.hide") {
      lib_->hide_application();
      continue;
    }
    bool key_event = false;
    if (e.chord && c->from_key) {
      if (c->command || c->control)
        key_event = true;
      else if (e.chord->command || e.chord->control)
        key_event = false;
      else
        key_event = true;
    }
    if (key_event && e.id == "window.minimize") key_event = false;
    if (key_event)
      out.push_back(KeyEvent{e.chord->key, c->command, c->control, c->option, c->shift});
    else
      out.push_back(CommandEvent{e.id});
  }
  return out;
}

}  // namespace kelvanor::mac_menu
