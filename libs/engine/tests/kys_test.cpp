#include "engine/kys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::kys::Candidate;
using engine::kys::KysCommand;
using engine::kys::KysSet;

std::string wrap(std::string_view body, std::string_view attrs = "") {
  return "<?xml version=\"1.0\"?><quennel-keyboard-shortcuts" + std::string(attrs) + ">" + std::string(body) +
         "</quennel-keyboard-shortcuts>";
}

TEST(KysParse, ReadsCommandsShortcutsAndTools) {
  auto set = engine::kys::parse(wrap(
      "<command name=' Levels... '><shortcut>  Cmd+K </shortcut><shortcut/><shortcut><b>x</b></shortcut>"
      "<shortcut>ctrl+l</shortcut></command>"
      "<command name='Empty'><shortcut>  </shortcut></command>"
      "<command name='  '><shortcut>F1</shortcut></command>"
      "<command><shortcut>F2</shortcut></command>"
      "<group><command name='Nested'><shortcut>F3</shortcut></command></group>"
      "<tool>B</tool><tool>  </tool><tool>V</tool>",
      " filename='C:\\Sets/mine.kys'"));
  ASSERT_TRUE(set) << set.error();
  ASSERT_EQ(set->commands.size(), 1u);
  EXPECT_EQ(set->commands[0].name, "Levels...");
  EXPECT_EQ(set->commands[0].shortcuts, (std::vector<std::string>{"Cmd+K", "ctrl+l"}));
  EXPECT_EQ(set->tool_count, 2u);
  EXPECT_EQ(set->name, "mine.kys");
}

TEST(KysParse, SetName) {
  struct Case {
    const char* attrs;
    std::optional<std::string> name;
  } cases[] = {
      {"", std::nullopt},
      {" filename='/home/u/sets/a=Work Set '", "Work Set"},
      {" filename='/home/u/sets/Mine.kys'", "Mine.kys"},
      {" filename='Plain'", "Plain"},
      {" filename='   '", std::nullopt},
      {" filename='dir/'", std::nullopt},
  };
  for (const auto& c : cases) {
    auto set = engine::kys::parse(wrap("", c.attrs));
    ASSERT_TRUE(set) << c.attrs;
    EXPECT_EQ(set->name, c.name) << c.attrs;
  }
}

TEST(KysParse, Refusals) {
  const std::string size_text = "not a keyboard shortcut set (.kys): larger than 4 MiB";
  const std::string root_text = "not a keyboard shortcut set (.kys): no <quennel-keyboard-shortcuts> root";
  EXPECT_EQ(engine::kys::parse(std::string(engine::kys::MAX_BYTES + 1, 'x')).error(), size_text);
  EXPECT_EQ(engine::kys::parse("<other/>").error(), root_text);
  EXPECT_EQ(engine::kys::parse("<a:other xmlns:a='u'/>").error(), root_text);
  for (std::string_view bad : {"", "<quennel-keyboard-shortcuts>", "<quennel-keyboard-shortcuts></x>", "\xEF\xBB\xBF"}) {
    auto r = engine::kys::parse(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_TRUE(r.error().starts_with("not a keyboard shortcut set (.kys): ")) << r.error();
  }
  // A document type declaration is refused outright, so entities it declares are never expanded.
  auto dtd = engine::kys::parse(
      "<!DOCTYPE quennel-keyboard-shortcuts [<!ENTITY a 'aaaa'>]>"
      "<quennel-keyboard-shortcuts><command name='&a;'><shortcut>F1</shortcut></command></quennel-keyboard-shortcuts>");
  ASSERT_FALSE(dtd);
  EXPECT_EQ(dtd.error(), "not a keyboard shortcut set (.kys): document type declarations are not allowed");
}

TEST(KysParse, SizeLimitIsInclusiveAndByteOrderMarksAreSkipped) {
  std::string body = wrap("<command name='Undo'><shortcut>Cmd+Z</shortcut></command>");
  std::string padded = body + std::string(engine::kys::MAX_BYTES - body.size(), ' ');
  ASSERT_EQ(padded.size(), engine::kys::MAX_BYTES);
  auto exact = engine::kys::parse(padded);
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->commands.size(), 1u);

  auto boms = engine::kys::parse("\xEF\xBB\xBF\xEF\xBB\xBF" + body);
  ASSERT_TRUE(boms) << boms.error();
  EXPECT_EQ(boms->commands.size(), 1u);

  auto ns = engine::kys::parse(
      "<k:quennel-keyboard-shortcuts xmlns:k='urn:x'><k:command name='Undo'><k:shortcut>Cmd+Z</k:shortcut>"
      "</k:command></k:quennel-keyboard-shortcuts>");
  ASSERT_TRUE(ns) << ns.error();
  EXPECT_EQ(ns->commands.size(), 1u);
}

TEST(KysKey, Cases) {
  EXPECT_EQ(engine::kys::key("Levels..."), "levels");
  EXPECT_EQ(engine::kys::key("Levels\u2026"), "levels");
  EXPECT_EQ(engine::kys::key("  levels  "), "levels");
  EXPECT_EQ(engine::kys::key("Save As......"), "save as");
  EXPECT_EQ(engine::kys::key("\u00C4NDERN"), "\u00E4ndern");
  EXPECT_EQ(engine::kys::key("a...b"), "a\u2026b");
}

KysSet set_of(std::vector<KysCommand> commands) { return KysSet{std::nullopt, std::move(commands), 0}; }

TEST(KysPlan, MatchesLabelsAndReports) {
  std::vector<Candidate> candidates = {
      {"image.levels", "Levels…", "Cmd+L"},
      {"a.first", "Twin", "Cmd+1"},
      {"a.second", "Twin", "Cmd+2"},
      {"b.none", "Bare", std::nullopt},
      {"b.other", "Bare", std::nullopt},
  };
  auto plan = engine::kys::make_plan(
      set_of({
          {"levels", {"ctrl+k", "cmd+shift+x", "F5"}},  // three readable: 2 alternates; primary wins
          {"Twin", {"F9", "cmd+2"}},                    // the second twin's default is listed
          {"Bare", {"alt+b"}},                          // no defaults: the first pair
          {"Nothing", {"F1"}},
          {"Levels...", {"K++", "Cmd+L"}},              // first shortcut unreadable
      }),
      candidates);
  EXPECT_EQ(plan.assignments, (std::map<std::string, std::string>{
                                  {"a.second", "Cmd+2"}, {"b.none", "Alt+B"}, {"image.levels", "Ctrl+K"}}));
  EXPECT_EQ(plan.unknown, std::vector<std::string>{"Nothing"});
  EXPECT_EQ(plan.unreadable, std::vector<std::string>{"Levels..."});
  EXPECT_EQ(plan.alternates, 3u);
}

TEST(KysPlan, DefaultListedAmongShortcutsIsKeptAndLaterEntryReplaces) {
  std::vector<Candidate> candidates = {{"image.levels", "Levels…", "Cmd+L"}, {"x.solo", "Solo", std::nullopt}};
  auto plan = engine::kys::make_plan(
      set_of({{"Levels", {"F2", "cmd+l"}}, {"Solo", {"F3"}}, {"solo", {"F4"}}}), candidates);
  EXPECT_EQ(plan.assignments.at("image.levels"), "Cmd+L");
  EXPECT_EQ(plan.assignments.at("x.solo"), "F4");
}

TEST(KysPlan, AppliedEntriesAndReportAgainstTheTable) {
  auto candidates = engine::kys::command_candidates();
  ASSERT_FALSE(candidates.empty());
  for (const auto& c : candidates) EXPECT_NE(c.id, "session.inspect");  // not in a menu
  KysSet set = set_of({{"Undo", {"cmd+z"}}, {"Redo", {"F12"}}});
  set.name = "Mine";
  set.tool_count = 4;
  auto plan = engine::kys::make_plan(set, candidates);
  auto applied = engine::kys::applied_entries(plan);
  ASSERT_NE(applied.find("edit.undo"), nullptr);
  EXPECT_TRUE(applied.find("edit.undo")->is_null());  // equals the default
  EXPECT_EQ(applied.find("edit.redo")->as_string(), "F12");

  auto r = engine::kys::report(set, plan);
  EXPECT_EQ(r.find("imported")->as_uint(), 2u);
  EXPECT_EQ(r.find("set")->find("edit.undo")->as_string(), "Cmd+Z");
  EXPECT_EQ(r.find("name")->as_string(), "Mine");
  EXPECT_EQ(r.find("toolKeys")->as_uint(), 4u);
  std::vector<std::string> keys;
  for (const auto& m : r.as_object()) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"alternates", "imported", "name", "set", "toolKeys", "unknown",
                                             "unreadable"}));
}

}  // namespace

#include "engine/session.h"

namespace {

engine::Json run(engine::Session& s, std::string_view params) {
  auto r = s.execute("edit.keyboardShortcuts", *base::json::parse(params));
  EXPECT_TRUE(r) << (r ? "" : r.error().to_string());
  return r ? *r : engine::Json(nullptr);
}

std::vector<std::string> ids_of(const engine::Json& listing) {
  std::vector<std::string> out;
  for (const auto& e : listing.as_array()) out.push_back(e.find("id")->as_string());
  return out;
}

TEST(KeyboardShortcuts, EmptyCallListsOnlyCustomisedCommands) {
  engine::Session s;
  auto r = run(s, "{}");
  EXPECT_TRUE(r.find("commands")->as_array().empty());
  EXPECT_EQ(s.prefs_revision, 0u);
  auto all = run(s, R"({"list":true})");
  EXPECT_EQ(all.find("commands")->as_array().size(), engine::commands::registry().specs.size() + 4);
  EXPECT_EQ(run(s, R"({"filter":""})").find("commands")->as_array().size(), all.find("commands")->as_array().size());
  auto zoom = run(s, R"({"filter":"ZOOM"})");
  bool saw_hold = false;
  for (const auto& e : zoom.find("commands")->as_array())
    if (e.find("id")->as_string() == "tools.temporary.zoomIn") {
      saw_hold = e.find("hold")->as_bool();
      EXPECT_EQ(e.find("menu")->as_array().size(), 2u);
    }
  EXPECT_TRUE(saw_hold);
}

TEST(KeyboardShortcuts, SettingUnbindsOthersUnlessAskedNotTo) {
  engine::Session s;
  auto r = run(s, R"({"set":{"edit.redo":"cmd+z"}})");
  EXPECT_EQ(r.find("overrides")->find("edit.redo")->as_string(), "Cmd+Z");
  EXPECT_EQ(r.find("overrides")->find("edit.undo")->as_string(), "");
  EXPECT_TRUE(r.find("conflicts")->as_array().empty());
  EXPECT_EQ(ids_of(*r.find("commands")), (std::vector<std::string>{"edit.undo", "edit.redo"}));
  EXPECT_EQ(s.prefs_revision, 1u);

  engine::Session t;
  auto kept = run(t, R"({"set":{"edit.redo":"Cmd+Z"},"removeConflicts":false})");
  ASSERT_EQ(kept.find("conflicts")->as_array().size(), 1u);
  const auto& c = kept.find("conflicts")->as_array()[0];
  EXPECT_EQ(c.find("shortcut")->as_string(), "Cmd+Z");
  EXPECT_EQ(c.find("commands")->as_array().size(), 2u);

  // Keys of "set" are never unbound by each other.
  engine::Session u;
  auto both = run(u, R"({"set":{"file.new":"F9","file.close":"F9"}})");
  EXPECT_EQ(both.find("conflicts")->as_array().size(), 1u);

  // null goes back to the default and unbinds nobody.
  auto back = run(s, R"({"set":{"edit.redo":null}})");
  EXPECT_EQ(back.find("overrides")->find("edit.redo"), nullptr);
}

TEST(KeyboardShortcuts, Failures) {
  engine::Session s;
  run(s, R"({"set":{"edit.undo":"F2"}})");
  auto bad = s.execute("edit.keyboardShortcuts", *base::json::parse(R"({"reset":true,"set":{"no.such":"F3"}})"));
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().to_string().find("unknown command `no.such`"), std::string::npos);
  EXPECT_TRUE(run(s, "{}").find("overrides")->as_object().empty());  // the reset stays

  auto unknown = run(s, R"({"set":{"no.such":"F3"},"allowUnknown":true})");
  EXPECT_EQ(unknown.find("overrides")->find("no.such")->as_string(), "F3");

  auto kys = s.execute("edit.keyboardShortcuts", *base::json::parse(R"({"importKys":5})"));
  ASSERT_FALSE(kys);
  EXPECT_NE(kys.error().to_string().find("`importKys` is the text of a .kys file"), std::string::npos);
  auto root = s.execute("edit.keyboardShortcuts", *base::json::parse(R"({"importKys":"<x/>"})"));
  ASSERT_FALSE(root);
  EXPECT_NE(root.error().to_string().find("no <quennel-keyboard-shortcuts> root"), std::string::npos);

  auto not_shortcut = s.execute("edit.keyboardShortcuts", *base::json::parse(R"({"set":{"edit.undo":"K++"}})"));
  EXPECT_FALSE(not_shortcut);
}

TEST(KeyboardShortcuts, ResetArrayAndImport) {
  engine::Session s;
  run(s, R"({"set":{"edit.undo":"F2","edit.redo":"F3"}})");
  auto r = run(s, R"({"reset":["edit.undo",5]})");
  EXPECT_EQ(r.find("overrides")->find("edit.undo"), nullptr);
  EXPECT_EQ(r.find("overrides")->find("edit.redo")->as_string(), "F3");

  // Importing a command's own default removes its override; an explicit "set" entry wins over the file.
  engine::Json params = engine::object({
      {"importKys", engine::Json("<quennel-keyboard-shortcuts filename='a=Mine'>"
                                 "<command name='Redo'><shortcut>cmd+shift+z</shortcut></command>"
                                 "<command name='Undo'><shortcut>F7</shortcut></command>"
                                 "</quennel-keyboard-shortcuts>")},
      {"set", *base::json::parse(R"({"edit.undo":"F8"})")},
  });
  auto imported = s.execute("edit.keyboardShortcuts", params);
  ASSERT_TRUE(imported);
  EXPECT_EQ(imported->find("overrides")->find("edit.redo"), nullptr);
  EXPECT_EQ(imported->find("overrides")->find("edit.undo")->as_string(), "F8");
  const auto* report = imported->find("import");
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->find("imported")->as_uint(), 2u);
  EXPECT_EQ(report->find("name")->as_string(), "Mine");
}

}  // namespace
