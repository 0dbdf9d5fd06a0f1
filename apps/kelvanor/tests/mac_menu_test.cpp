#include "mac_menu.h"

#include <gtest/gtest.h>

#include <map>

namespace kelvanor::mac_menu {
namespace {

using namespace ui::native_menu;

// A menu library that records what the backend built.
class TestLibrary : public MenuLibrary {
 public:
  struct Obj {
    std::string kind, key, title;
    bool enabled = true, checked = false;
    std::optional<KeyEquivalent> accel;
    std::vector<Handle> children;
  };
  std::map<Handle, Obj> objs;
  Handle next = 1;
  int title_sets = 0, enabled_sets = 0, check_sets = 0, hides = 0;
  std::optional<Handle> main, windows, help;

  Handle add(Obj o) {
    objs[next] = std::move(o);
    return next++;
  }
  Handle new_menu() override { return add({"menu"}); }
  Handle new_submenu(const std::string& t, bool en) override { return add({"submenu", "", t, en}); }
  Handle new_item(const std::string& k, const std::string& t, bool en, const std::optional<KeyEquivalent>& a) override {
    return add({"item", k, t, en, false, a});
  }
  Handle new_check_item(const std::string& k, const std::string& t, bool en, bool c,
                        const std::optional<KeyEquivalent>& a) override {
    return add({"check", k, t, en, c, a});
  }
  Handle new_standard(Standard, const std::string& t) override { return add({"standard", "", t}); }
  Handle new_separator() override { return add({"separator"}); }
  void append(Handle p, Handle c) override { objs[p].children.push_back(c); }
  bool insert(Handle p, Handle c, std::size_t pos) override {
    auto& ch = objs[p].children;
    if (pos > ch.size()) return false;
    ch.insert(ch.begin() + static_cast<std::ptrdiff_t>(pos), c);
    return true;
  }
  bool remove(Handle p, Handle c) override {
    auto& ch = objs[p].children;
    auto it = std::find(ch.begin(), ch.end(), c);
    if (it == ch.end()) return false;
    ch.erase(it);
    return true;
  }
  void set_title(Handle h, const std::string& t) override {
    objs[h].title = t;
    ++title_sets;
  }
  void set_enabled(Handle h, bool e) override {
    objs[h].enabled = e;
    ++enabled_sets;
  }
  bool checked(Handle h) override { return objs[h].checked; }
  void set_checked(Handle h, bool c) override {
    objs[h].checked = c;
    ++check_sets;
  }
  void install_main(Handle m) override { main = m; }
  void remove_main(Handle) override { main.reset(); }
  void set_windows_menu(Handle s) override { windows = s; }
  void set_help_menu(Handle s) override { help = s; }
  void hide_application() override { ++hides; }

  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const auto& [h, o] : objs)
      if ((o.kind == "item" || o.kind == "check") && reachable(h)) out.push_back(o.key);
    return out;
  }
  bool reachable(Handle target) const {
    if (!main) return false;
    std::vector<Handle> stack{*main};
    while (!stack.empty()) {
      Handle h = stack.back();
      stack.pop_back();
      if (h == target) return true;
      for (Handle c : objs.at(h).children) stack.push_back(c);
    }
    return false;
  }
};

Item item(std::string id, std::string label, std::optional<std::string> shortcut = {}) {
  Item i;
  i.id = std::move(id);
  i.label = std::move(label);
  i.shortcut = std::move(shortcut);
  return i;
}

MenuBar sample_bar() {
  MenuBar bar;
  Menu edit{"Edit", {item("edit.copy", "Copy", "Cmd+C"), item("edit.copy", "Copy Merged"), Separator{},
                     item("edit.copy", "Copy Again"), item("image.bw", "Black & White", "Cmd+Z")},
            MenuRole::Ordinary};
  auto empty = std::make_shared<Submenu>();
  empty->label = "Recent";
  edit.nodes.push_back(empty);
  Menu window{"Window", {Standard::Minimize, item("window.minimize", "Minimize", "Cmd+M"),
                         item("window.document.1", "a.png")},
              MenuRole::Window};
  Menu help{"Help", {}, MenuRole::Help};
  bar.menus = {edit, window, help};
  return bar;
}

struct Fixture {
  std::shared_ptr<TestLibrary> lib = std::make_shared<TestLibrary>();
  ui::channel::Sender<Chosen> tx;
  std::unique_ptr<MacMenu> menu;
  explicit Fixture(const MenuBar& bar) {
    auto [s, r] = ui::channel::make<Chosen>();
    tx = std::move(s);
    menu = std::make_unique<MacMenu>(lib, std::move(r), bar);
  }
};

TEST(KeyEquivalents, Table) {
  struct Case {
    const char* shortcut;
    std::optional<KeyEquivalent> want;
  } cases[] = {
      {"Cmd+Z", KeyEquivalent{"Z", true}},
      {"Cmd+=", KeyEquivalent{"Equal", true}},
      {"Cmd+Enter", KeyEquivalent{"Return", true}},
      {"Cmd+Backspace", KeyEquivalent{"Backspace", true}},
      {"Shift+F5", KeyEquivalent{"F5", false, false, false, true}},
      {"Alt+F9", KeyEquivalent{"F9", false, false, true}},
      {"Shift+Backspace", std::nullopt},
      {"Alt+Backspace", std::nullopt},
      {"Cmd+Left", std::nullopt},
      {"Ctrl+Shift+7", KeyEquivalent{"7", false, true, false, true}},
      {"F25", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(key_equivalent(std::string(c.shortcut)), c.want) << c.shortcut;
  EXPECT_EQ(escape("Black & White && more"), "Black && White &&&& more");
}

TEST(MacMenu, BuildsWithUniqueKeysEscapedLabelsAndRoles) {
  Fixture f(sample_bar());
  auto keys = f.lib->keys();
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"edit.copy", "edit.copy#2", "edit.copy#3", "image.bw",
                                            "window.document.1", "window.minimize"}));
  bool found_bw = false, empty_disabled = false;
  for (const auto& [h, o] : f.lib->objs) {
    if (o.key == "image.bw") found_bw = o.title == "Black && White";
    if (o.kind == "submenu" && o.title == "Recent") empty_disabled = !o.enabled;
    if (o.kind == "submenu" && o.title == "Help") EXPECT_TRUE(o.enabled);
  }
  EXPECT_TRUE(found_bw);
  EXPECT_TRUE(empty_disabled);
  EXPECT_TRUE(f.lib->windows && f.lib->help);
  f.tx.send({"edit.copy#3"});
  f.tx.send({"edit.copy#2"});
  f.tx.send({"unknown"});
  auto events = f.menu->drain();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<CommandEvent>(events[0]).id, "edit.copy");
}

TEST(MacMenu, SyncCostsFollowWhatChanged) {
  MenuBar bar = sample_bar();
  Fixture f(bar);
  EXPECT_EQ(f.menu->builds(), 1);
  // Repeated ids take the label of the last one once; afterwards an unchanged tree sets nothing.
  f.menu->sync(bar);
  f.lib->title_sets = 0;
  f.menu->sync(bar);
  EXPECT_EQ(f.lib->title_sets, 0);
  std::get<Item>(bar.menus[0].nodes[4]).label = "Black & White…";
  std::get<Item>(bar.menus[0].nodes[4]).enabled = false;
  f.menu->sync(bar);
  EXPECT_EQ(f.menu->builds(), 1);
  EXPECT_EQ(f.lib->title_sets, 1);
  EXPECT_EQ(f.lib->enabled_sets, 1);

  bar.menus[1].nodes.push_back(item("window.document.2", "b.png"));
  f.menu->sync(bar);
  EXPECT_EQ(f.menu->builds(), 1);
  auto keys = f.lib->keys();
  EXPECT_NE(std::find(keys.begin(), keys.end(), "window.document.2"), keys.end());

  std::get<Item>(bar.menus[0].nodes[0]).shortcut = "Cmd+Shift+C";
  f.menu->sync(bar);
  EXPECT_EQ(f.menu->builds(), 2);
}

TEST(MacMenu, KeyOrCommandEvents) {
  Fixture f(sample_bar());
  struct Case {
    Chosen c;
    bool key;
  } cases[] = {
      {{"image.bw", true, false, false, false, true}, true},    // Cmd-Z pressed
      {{"image.bw", false, false, false, false, false}, false}, // chosen with the mouse
      {{"image.bw", false, false, false, false, true}, false},  // Return inside the open menu
      {{"window.minimize", true, false, false, false, true}, false},
  };
  for (const auto& c : cases) {
    f.tx.send(c.c);
    auto ev = f.menu->drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(std::holds_alternative<KeyEvent>(ev[0]), c.key) << c.c.id;
  }
  f.tx.send({"image.bw", true, false, false, false, true});
  auto ev = f.menu->drain();
  EXPECT_EQ(std::get<KeyEvent>(ev[0]).key, "Z");
  EXPECT_TRUE(std::get<KeyEvent>(ev[0]).command);
}

}  // namespace
}  // namespace kelvanor::mac_menu
