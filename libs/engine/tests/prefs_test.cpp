#include "engine/prefs.h"

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "engine/prefs_cmds.h"

namespace {

using engine::prefs::normalize_shortcut;

TEST(NormalizeShortcut, Cases) {
  struct Case {
    const char* in;
    const char* out;  // null: refused
  } cases[] = {
      {"", nullptr},
      {"   ", nullptr},
      {"cmd+shift+n", "Cmd+Shift+N"},
      {"Shift+Command+N", "Cmd+Shift+N"},
      {"shift+alt+ctrl+meta+k", "Cmd+Ctrl+Alt+Shift+K"},
      {"+", "+"},
      {"Cmd++", "Cmd++"},
      {"Cmd+++", "Cmd++"},
      {"K++", nullptr},
      {"Cmd+K+", "Cmd+K"},
      {"Shift+", nullptr},
      {"Cmd+K+L", nullptr},
      {"Cmd", nullptr},
      {"Cmd + K", nullptr},
      {"Cmd+Cmd+K", "Cmd+K"},
      {"\u2318+\u21E7+s", "Cmd+Shift+S"},
      {"\u2318\u21E7s", "\u2318\u21E7s"},
      {"f7", "F7"},
      {"f12", "F12"},
      {"space", "Space"},
      {"PAGEUP", "Pageup"},
      {"pageDown", "Pagedown"},
      {"f1a", "F1a"},
      {"10", "10"},
      {"`", "`"},
      {"opt+option+\u2325+x", "Alt+X"},
      {"  ctrl+k  ", "Ctrl+K"},
      // Keys with white space at an edge could not survive their own canonical text.
      {"K +Cmd", nullptr},
      {"Cmd+ +", nullptr},
      {"\xff", nullptr},
  };
  for (const auto& c : cases) {
    auto r = normalize_shortcut(c.in);
    if (c.out) {
      ASSERT_TRUE(r) << c.in;
      EXPECT_EQ(*r, c.out) << c.in;
    } else {
      EXPECT_FALSE(r) << c.in << " gave " << r.value_or("");
    }
  }
}

// Keys whose full upper-case form is longer than one character keep one character, so that the
// canonical text reads back as the same key.
TEST(NormalizeShortcut, IdempotentForKeysWhoseUpperCaseChangesLength) {
  const char* keys[] = {"\u00DF", "\u0149", "\u01F0", "\u0390", "\u0587", "\uFB00", "\uFB01", "\uFB02",
                        "\uFB03", "\uFB05", "\uFB06", "\uFB13", "\u1E96", "\u1E97", "\u1E98", "\u1E9A",
                        "\u1F80", "\u1FB3", "\u0130", "\u023A"};
  for (const char* k : keys) {
    for (std::string prefix : {"", "Cmd+", "Alt+Shift+"}) {
      auto once = normalize_shortcut(prefix + k);
      ASSERT_TRUE(once) << k;
      auto twice = normalize_shortcut(*once);
      ASSERT_TRUE(twice) << *once;
      EXPECT_EQ(*twice, *once) << k;
    }
  }
  EXPECT_EQ(*normalize_shortcut("\u00DF"), "\u00DF");
  EXPECT_EQ(*normalize_shortcut("Cmd+\u00E9"), "Cmd+\u00C9");
}

TEST(NormalizeShortcut, IdempotentForEverySingleCharacterKey) {
  for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string text = "Cmd+";
    base::utf8::append(text, cp);
    auto once = normalize_shortcut(text);
    if (!once) continue;
    auto twice = normalize_shortcut(*once);
    ASSERT_TRUE(twice) << "U+" << std::hex << static_cast<std::uint32_t>(cp);
    ASSERT_EQ(*twice, *once) << "U+" << std::hex << static_cast<std::uint32_t>(cp);
  }
}

}  // namespace

#include "engine/session.h"

namespace {

using engine::Json;

Json parse(std::string_view text) { return *base::json::parse(text); }

std::string pref(const engine::Session& s, std::string_view path) { return base::json::to_string(*s.prefs.get(path)); }

TEST(SessionPrefs, LoadMigratesTheTheme) {
  struct Case {
    const char* file;
    const char* appearance;
    const char* slot;
    const char* slot_value;
  } cases[] = {
      {R"({"interface":{"theme":"studio"}})", "\"dark\"", "interface.darkTheme", "\"studio\""},
      {R"({"interface":{"theme":"classic"}})", "\"light\"", "interface.lightTheme", "\"classic\""},
      {R"({"interface":{"theme":"studio","darkTheme":"softDark"}})", "\"dark\"", "interface.darkTheme", "\"softDark\""},
      {R"({"interface":{"theme":"nope"}})", "\"auto\"", "interface.darkTheme", "\"pro\""},
  };
  for (const auto& c : cases) {
    engine::Session s;
    auto e = s.load_prefs_json(c.file);
    if (std::string_view(c.file).find("nope") != std::string_view::npos) {
      // An unknown theme is not migrated, and the record refuses it.
      ASSERT_TRUE(e);
      EXPECT_EQ(pref(s, "interface.appearanceMode"), c.appearance);
      continue;
    }
    ASSERT_FALSE(e) << *e;
    EXPECT_EQ(pref(s, "interface.appearanceMode"), c.appearance) << c.file;
    EXPECT_EQ(pref(s, c.slot), c.slot_value) << c.file;
    EXPECT_EQ(s.prefs_revision, 1u);
  }
  engine::Session s;
  auto bad = s.load_prefs_json("{");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->rfind("preferences: ", 0), 0u);
  EXPECT_EQ(s.prefs_revision, 0u);
}

TEST(SessionPrefs, ApplySetsEveryHistory) {
  engine::Session s;
  auto d = doc::Document::new_("d", 8, 8, color::ColorMode::Rgb, color::SampleType::U8);
  s.add_document(std::move(d));
  ASSERT_FALSE(s.load_prefs_json(R"({"performance":{"historyStates":0,"memoryUsageMb":3}})"));
  EXPECT_EQ(s.active_doc()->history.limit(), 1u);
  EXPECT_EQ(s.active_doc()->history.budget(), 3u * 1048576u);
}

TEST(SessionPrefs, SetPrefPathsAndSections) {
  engine::Session s;
  EXPECT_EQ(s.set_pref("performance", Json(5)).error(), "`performance` needs an object");
  EXPECT_EQ(s.set_pref("", Json(5)).error(), "`` needs an object");
  ASSERT_TRUE(s.set_pref("interface", parse(R"({"darkTheme":"pro","theme":"studio"})")));
  EXPECT_EQ(pref(s, "interface.darkTheme"), "\"studio\"");
  EXPECT_EQ(pref(s, "interface.appearanceMode"), "\"dark\"");
  ASSERT_TRUE(s.set_pref("interface.appearanceMode", Json("auto")));
  ASSERT_TRUE(s.set_pref("interface.theme", Json("studio")));
  EXPECT_EQ(pref(s, "interface.appearanceMode"), "\"dark\"");
  // Bindings set one by one keep the others; the whole object replaces them all.
  ASSERT_TRUE(s.set_pref("shortcuts", parse(R"({"file.new":"cmd+n","edit.undo":"Cmd+Z"})")));
  ASSERT_TRUE(s.set_pref("shortcuts", parse(R"({"file.new":"ctrl+shift+n"})")));
  EXPECT_EQ(pref(s, "shortcuts"), R"({"edit.undo":"Cmd+Z","file.new":"Ctrl+Shift+N"})");
  ASSERT_TRUE(s.set_pref("", parse(R"({"shortcuts":{"file.open":""}})")));
  EXPECT_EQ(pref(s, "shortcuts"), R"({"file.open":""})");
  auto rev = s.prefs_revision;
  EXPECT_FALSE(s.set_pref("shortcuts.file.new", Json("Cmd+K+L")));
  EXPECT_FALSE(s.set_pref("performance.historyStates", Json(-1)));
  EXPECT_FALSE(s.set_pref("general.nothing", Json(1)));
  EXPECT_EQ(s.prefs_revision, rev);
  EXPECT_TRUE(s.prefs_view().find("colorSettings"));
}

}  // namespace

namespace {

std::string run(engine::Session& s, std::string_view id, std::string_view params) {
  auto r = s.execute(id, *base::json::parse(params));
  return r ? base::json::to_string(*r) : r.error().to_string();
}

TEST(PrefsCommands, GetSetReset) {
  engine::Session s;
  auto whole = s.execute("prefs.get", *base::json::parse(R"({"path":5})"));
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->find("colorSettings"));
  EXPECT_EQ(run(s, "prefs.get", R"({"path":"shortcuts.file.new"})"),
            "invalid parameters for `prefs.get`: unknown preference `shortcuts.file.new`");
  EXPECT_EQ(run(s, "prefs.set", R"({"path":"performance.historyStates"})"),
            "invalid parameters for `prefs.set`: missing `value`");
  EXPECT_EQ(run(s, "prefs.set", R"({"path":5,"values":{}})"),
            "invalid parameters for `prefs.set`: give `path` and `value`, or `values: {path: value, …}`");
  EXPECT_EQ(run(s, "prefs.set", R"({"values":{"shortcuts.file.new":"cmd+alt+n","performance.historyStates":20}})"),
            R"({"performance.historyStates":20,"shortcuts.file.new":"Cmd+Alt+N"})");
  EXPECT_EQ(run(s, "prefs.get", R"({"path":"shortcuts.file.new"})"), R"("Cmd+Alt+N")");
  // All or nothing: the first pair is undone when the second is refused.
  auto failed = run(s, "prefs.set", R"({"path":"performance.historyStates","value":30,"values":{"performance.memoryUsageMb":-1}})");
  EXPECT_EQ(failed.rfind("invalid parameters for `prefs.set`: ", 0), 0u) << failed;
  EXPECT_EQ(run(s, "prefs.get", R"({"path":"performance.historyStates"})"), "20");
  EXPECT_EQ(run(s, "prefs.reset", R"({"path":"shortcuts.file.new"})"), "null");
  EXPECT_NE(run(s, "prefs.reset", R"({"section":"performance"})").find("\"historyStates\":50"), std::string::npos);
  EXPECT_EQ(run(s, "prefs.reset", R"({"path":"general.nothing"})"),
            "invalid parameters for `prefs.reset`: unknown preference `general.nothing`");
  EXPECT_EQ(run(s, "edit.preferences.rawDefaults", "[1]"),
            "invalid parameters for `edit.preferences.rawDefaults`: params must be a JSON object");
  EXPECT_EQ(run(s, "edit.preferences.rawDefaults", "{}"), R"({"section":"rawDefaults","title":"Roziza Red Defaults","values":{}})");
}

}  // namespace

namespace {

std::string exec(engine::Session& s, std::string_view id, std::string_view params) {
  auto r = s.execute(id, *base::json::parse(params));
  return r ? base::json::to_string(*r) : r.error().to_string();
}

TEST(PrefsModel, ShortcutOverrideTexts) {
  engine::prefs::Preferences p;
  struct Case {
    const char* path;
    const char* value;
    const char* refusal;  // null: accepted
    const char* stored;   // the "shortcuts" map afterwards
  } cases[] = {
      {"shortcuts.file.new", R"("cmd+alt+n")", nullptr, R"({"file.new":"Cmd+Alt+N"})"},
      {"shortcuts.file.new", R"("Cmd+K+L")", "`Cmd+K+L` is not a valid shortcut", R"({"file.new":"Cmd+Alt+N"})"},
      {"shortcuts.file.new", "5", "shortcut for `file.new` must be a string", R"({"file.new":"Cmd+Alt+N"})"},
      {"shortcuts.edit.undo", R"("")", nullptr, R"({"edit.undo":"","file.new":"Cmd+Alt+N"})"},
      {"shortcuts.file.new", "null", nullptr, R"({"edit.undo":""})"},
  };
  for (const auto& c : cases) {
    auto e = p.set(c.path, *base::json::parse(c.value));
    if (c.refusal) {
      ASSERT_TRUE(e) << c.value;
      EXPECT_EQ(*e, c.refusal);
    } else {
      EXPECT_FALSE(e) << *e;
    }
    EXPECT_EQ(base::json::to_string(*p.get("shortcuts")), c.stored) << c.value;
  }
  engine::Session s;
  EXPECT_EQ(exec(s, "edit.keyboardShortcuts", R"({"set":{"file.new":"Cmd+K+L"}})"),
            "invalid parameters for `edit.keyboardShortcuts`: `Cmd+K+L` is not a valid shortcut");
  EXPECT_EQ(exec(s, "edit.keyboardShortcuts", R"({"set":{"file.new":true}})"),
            "invalid parameters for `edit.keyboardShortcuts`: shortcut for `file.new` must be a string");
}

TEST(PrefsModel, MenusAndToolbarAreStoredWithThePreferences) {
  engine::Session s;
  EXPECT_EQ(exec(s, "prefs.get", R"({"path":"menus"})"), R"({"colors":{},"hidden":[]})");
  EXPECT_EQ(exec(s, "prefs.get", R"({"path":"toolbar"})"), R"({"hidden":[],"order":[]})");
  EXPECT_EQ(exec(s, "prefs.set", R"({"path":"menus.colors.file.new","value":"red"})"), R"({"menus.colors.file.new":"red"})");
  EXPECT_EQ(exec(s, "prefs.set", R"({"path":"menus.colors.file.new","value":"pink"})"),
            "invalid parameters for `prefs.set`: unknown colour `pink` (none|red|orange|yellow|green|blue|violet|gray)");
  EXPECT_EQ(exec(s, "prefs.set", R"({"path":"toolbar.order","value":["move",3]})"),
            "invalid parameters for `prefs.set`: `toolbar.order` must be an array of texts");
  ASSERT_EQ(exec(s, "prefs.set", R"({"path":"toolbar","value":{"hidden":["brush"],"order":["move","brush"]}})"),
            R"({"toolbar":{"hidden":["brush"],"order":["move","brush"]}})");
  ASSERT_EQ(exec(s, "edit.menus", R"({"hide":["edit.fill"]})"), R"({"colors":{"file.new":"red"},"hidden":["edit.fill"]})");
  // What is saved reads back the same.
  auto saved = base::json::to_string(s.prefs.tree());
  engine::Session t;
  ASSERT_FALSE(t.load_prefs_json(saved));
  EXPECT_EQ(t.prefs.menus(), s.prefs.menus());
  EXPECT_EQ(t.prefs.toolbar(), s.prefs.toolbar());
  // Entries that do not read are left out of a loaded file; a list of the wrong kind refuses it.
  engine::Session u;
  ASSERT_FALSE(u.load_prefs_json(R"({"menus":{"hidden":["a",1],"colors":{"a":"pink","b":"gray","c":4}}})"));
  EXPECT_EQ(base::json::to_string(u.prefs.menus().to_json()), R"({"colors":{"b":"gray"},"hidden":["a"]})");
  EXPECT_TRUE(u.load_prefs_json(R"({"toolbar":{"order":"move"}})"));
  EXPECT_EQ(exec(s, "prefs.reset", R"({"path":"menus.colors.file.new"})"), "null");
  EXPECT_TRUE(s.prefs.menus().colors.empty());
  EXPECT_EQ(exec(s, "prefs.reset", R"({"path":"toolbar"})"), R"({"hidden":[],"order":[]})");
}

TEST(MenuCommands, HideShowAndColour) {
  struct Case {
    const char* params;
    const char* answer;
  } cases[] = {
      {R"({"hide":["a","a","b"]})", R"({"colors":{},"hidden":["a","b"]})"},
      {R"({"hide":["c"],"show":["a"]})", R"({"colors":{},"hidden":["b","c"]})"},
      {R"({"color":{"x":"red","a":"blue"}})", R"({"colors":{"a":"blue","x":"red"},"hidden":["b","c"]})"},
      {R"({"color":{"x":5,"a":"none"}})", R"({"colors":{},"hidden":["b","c"]})"},
      {R"({"reset":true,"hide":["a"]})", R"({"colors":{},"hidden":["a"]})"},
      {R"({"hide":"a","show":7})", R"({"colors":{},"hidden":["a"]})"},
  };
  engine::Session s;
  auto rev = s.prefs_revision;
  for (const auto& c : cases) {
    EXPECT_EQ(exec(s, "edit.menus", c.params), c.answer) << c.params;
    EXPECT_EQ(s.prefs_revision, ++rev) << c.params;
  }
  EXPECT_EQ(exec(s, "edit.menus", R"({"hide":["z"],"color":{"a":"Red"}})"),
            "invalid parameters for `edit.menus`: unknown colour `Red` (none|red|orange|yellow|green|blue|violet|gray)");
  EXPECT_EQ(s.prefs_revision, rev);
  EXPECT_EQ(exec(s, "edit.menus", "{}"), R"({"colors":{},"hidden":["a"]})");
  // Parameters that are not an object count as an empty one.
  auto direct = engine::prefs::menus(s, *base::json::parse("[1]"));
  ASSERT_TRUE(direct);
  EXPECT_EQ(base::json::to_string(*direct), R"({"colors":{},"hidden":["a"]})");
}

TEST(ToolbarCommand, ListsAreReplacedWhole) {
  engine::Session s;
  EXPECT_EQ(exec(s, "edit.toolbar", R"({"hidden":["a","b"],"order":["m","b","m"]})"),
            R"({"hidden":["a","b"],"order":["m","b","m"]})");
  EXPECT_EQ(exec(s, "edit.toolbar", R"({"hidden":["a",7]})"), R"({"hidden":["a"],"order":["m","b","m"]})");
  EXPECT_EQ(exec(s, "edit.toolbar", R"({"hidden":"x","order":null})"), R"({"hidden":["a"],"order":["m","b","m"]})");
  EXPECT_EQ(exec(s, "edit.toolbar", R"({"reset":true,"order":["z"]})"), R"({"hidden":[],"order":["z"]})");
  auto rev = s.prefs_revision;
  EXPECT_EQ(exec(s, "edit.toolbar", "null"), R"({"hidden":[],"order":["z"]})");
  EXPECT_EQ(s.prefs_revision, rev + 1);
}

}  // namespace
