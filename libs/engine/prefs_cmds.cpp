// The preference commands: reading, changing (all or nothing) and resetting preferences by dotted
// path, and one command per section of the Preferences dialog.
#include <algorithm>

#include <fmt/format.h>

#include "engine/availability.h"
#include "engine/kys.h"
#include "engine/prefs.h"
#include "engine/prefs_cmds.h"
#include "engine/session.h"

namespace engine::prefs {

namespace {

Json view_at(const Session& s, std::string_view path, bool& found) {
  Json view = s.prefs_view();
  const Json* v = get_path(view, path);
  found = v != nullptr;
  return v ? *v : Json(nullptr);
}

std::string_view text_member(const Json& p, std::string_view key) {
  const Json* v = p.is_object() ? p.find(key) : nullptr;
  return v && v->is_string() ? std::string_view(v->as_string()) : std::string_view{};
}

}  // namespace

Result<Json> prefs_get(Session& s, const Json& params) {
  std::string path(text_member(params, "path"));
  bool found = false;
  Json v = view_at(s, path, found);
  if (!found) return std::unexpected(commands::bad("prefs.get", fmt::format("unknown preference `{}`", path)));
  return v;
}

Result<Json> prefs_set(Session& s, const Json& params) {
  constexpr std::string_view id = "prefs.set";
  std::vector<std::pair<std::string, Json>> pairs;
  if (params.is_object()) {
    if (const Json* p = params.find("path"); p && p->is_string()) {
      const Json* v = params.find("value");
      if (!v) return std::unexpected(commands::bad(id, "missing `value`"));
      pairs.emplace_back(p->as_string(), *v);
    }
    if (const Json* vs = params.find("values"); vs && vs->is_object())
      for (const auto& m : vs->as_object()) pairs.emplace_back(m.key, m.value);
  }
  if (pairs.empty()) return std::unexpected(commands::bad(id, "give `path` and `value`, or `values: {path: value, …}`"));
  Preferences saved = s.prefs;
  Json saved_colors = s.color_settings;
  for (const auto& [path, value] : pairs) {
    auto r = s.set_pref(path, value);
    if (!r) {
      s.prefs = std::move(saved);
      s.color_settings = std::move(saved_colors);
      s.prefs_revision += 1;
      return std::unexpected(commands::bad(id, r.error()));
    }
  }
  s.apply_prefs();
  Json view = s.prefs_view();
  Json out = Json::object();
  for (const auto& [path, value] : pairs) {
    const Json* v = get_path(view, path);
    set_member(out, path, v ? *v : Json(nullptr));
  }
  return out;
}

Result<Json> prefs_reset(Session& s, const Json& params) {
  constexpr std::string_view id = "prefs.reset";
  std::optional<std::string> path;
  if (params.is_object()) {
    const Json* chosen = params.find("path");
    if (!chosen) chosen = params.find("section");
    if (chosen && chosen->is_string()) path = chosen->as_string();
  }
  if (!path) {
    s.color_settings = Json::object();
    s.prefs_revision += 1;
    s.prefs = Preferences();
  } else if (*path == "colorSettings") {
    s.color_settings = Json::object();
  } else if (path->starts_with("colorSettings.")) {
    return std::unexpected(commands::bad(id, fmt::format("unknown preference `{}`", *path)));
  } else {
    Preferences copy = s.prefs;
    if (auto e = copy.reset(*path)) return std::unexpected(commands::bad(id, *e));
    s.prefs = std::move(copy);
    s.prefs_revision += 1;
  }
  s.prefs_revision += 1;
  s.apply_prefs();
  std::string shown = path.value_or("");
  if (shown.starts_with("shortcuts.") || shown.starts_with("menus.colors.")) return Json(nullptr);
  return prefs_get(s, object({{"path", Json(shown)}}));
}

Result<Json> menus(Session& s, const Json& raw) {
  static const Json empty = Json::object();
  const Json& params = raw.is_object() ? raw : empty;
  const Json* hide = params.find("hide");
  const Json* show = params.find("show");
  const Json* color = params.find("color");
  if (color && !color->is_object()) color = nullptr;
  if (color)
    for (const auto& e : color->as_object())
      if (e.value.is_string() && !is_menu_color(e.value.as_string()))
        return std::unexpected(commands::bad(
            "edit.menus", fmt::format("unknown colour `{}` ({})", e.value.as_string(), menu_color_list())));
  const Json* reset = params.find("reset");
  return s.edit_prefs([&](Preferences& p) -> Result<Json> {
    MenuCustomization m = reset && reset->is_bool() && reset->as_bool() ? MenuCustomization{} : p.menus();
    if (hide && hide->is_array())
      for (const auto& e : hide->as_array())
        if (e.is_string() && std::ranges::find(m.hidden, e.as_string()) == m.hidden.end()) m.hidden.push_back(e.as_string());
    if (show && show->is_array())
      for (const auto& e : show->as_array())
        if (e.is_string()) std::erase(m.hidden, e.as_string());
    if (color) {
      base::json::Object entries = color->as_object();
      std::ranges::stable_sort(entries, {}, &base::json::Member::key);
      for (const auto& e : entries) {
        if (e.value.is_string() && e.value.as_string() != "none") m.colors[e.key] = e.value.as_string();
        else m.colors.erase(e.key);
      }
    }
    p.set_menus(m);
    return m.to_json();
  });
}

Result<Json> toolbar(Session& s, const Json& raw) {
  static const Json empty = Json::object();
  const Json& params = raw.is_object() ? raw : empty;
  return s.edit_prefs([&](Preferences& p) -> Result<Json> {
    const Json* reset = params.find("reset");
    ToolbarCustomization t = reset && reset->is_bool() && reset->as_bool() ? ToolbarCustomization{} : p.toolbar();
    auto texts = [](const Json& a) {
      std::vector<std::string> out;
      for (const auto& e : a.as_array())
        if (e.is_string()) out.push_back(e.as_string());
      return out;
    };
    if (const Json* h = params.find("hidden"); h && h->is_array()) t.hidden = texts(*h);
    if (const Json* o = params.find("order"); o && o->is_array()) t.order = texts(*o);
    p.set_toolbar(t);
    return t.to_json();
  });
}

namespace {

struct Section {
  std::string_view id;
  std::string_view label;
  std::string_view title;
};

constexpr Section kSections[] = {
    {"edit.preferences.general", "General…", "General"},
    {"edit.preferences.interface", "Interface…", "Interface"},
    {"edit.preferences.workspace", "Workspace…", "Workspace"},
    {"edit.preferences.tools", "Tools…", "Tools"},
    {"edit.preferences.historyLog", "History Log…", "History Log"},
    {"edit.preferences.fileHandling", "File Handling…", "File Handling"},
    {"edit.preferences.export", "Export…", "Export"},
    {"edit.preferences.performance", "Performance…", "Performance"},
    {"edit.preferences.scratchDisks", "Scratch Disks…", "Scratch Disks"},
    {"edit.preferences.cursors", "Cursors…", "Cursors"},
    {"edit.preferences.transparencyAndGamut", "Transparency & Gamut…", "Transparency & Gamut"},
    {"edit.preferences.unitsAndRulers", "Units & Rulers…", "Units & Rulers"},
    {"edit.preferences.guidesGridAndSlices", "Guides, Grid & Slices…", "Guides, Grid & Slices"},
    {"edit.preferences.plugIns", "Plug-ins…", "Plug-ins"},
    {"edit.preferences.type", "Type…", "Type"},
    {"edit.preferences.enhancedControls", "Enhanced Controls…", "Enhanced Controls"},
    {"edit.preferences.rawDefaults", "Roziza Red…", "Roziza Red Defaults"},
    {"edit.preferences.integrations", "Integrations…", "Integrations"},
};

template <std::size_t I>
Result<Json> section(Session& s, const Json&) {
  std::string_view id = kSections[I].id;
  std::string_view key = id.substr(id.rfind('.') + 1);
  const Json* values = s.prefs.tree().find(key);
  return object({{"section", Json(key)},
                 {"title", Json(kSections[I].title)},
                 {"values", values ? *values : Json::object()}});
}

template <std::size_t... I>
void add_sections(std::vector<commands::CommandSpec>& rows, std::index_sequence<I...>) {
  (rows.push_back(commands::CommandSpec{kSections[I].id, kSections[I].label, {"Edit", "Preferences"}, "{}",
                                        brush_cmds::always, section<I>,
                                        I == 0 ? std::optional<std::string_view>("Cmd+K") : std::nullopt, false}),
   ...);
}

}  // namespace

std::vector<commands::CommandSpec> specs() {
  using commands::CommandSpec;
  std::vector<CommandSpec> rows = {
      CommandSpec{"prefs.get", "Get Preferences", {},
                  "{\"path\":\"section.key\"?=everything (e.g. \"performance.historyStates\", "
                  "\"colorSettings.workingRgb\")}",
                  brush_cmds::always, prefs_get, std::nullopt, false},
      CommandSpec{"prefs.set", "Set Preferences", {},
                  "{\"path\":\"section.key\",\"value\":json} or {\"values\":{\"section.key\":json,…}} (validated; all "
                  "or nothing)",
                  brush_cmds::always, prefs_set, std::nullopt, false},
      CommandSpec{"prefs.reset", "Reset Preferences", {}, "{\"path\":\"section|section.key\"?=everything}",
                  brush_cmds::always, prefs_reset, std::nullopt, false},
  };
  add_sections(rows, std::make_index_sequence<std::size(kSections)>());
  rows.push_back(CommandSpec{
      "edit.keyboardShortcuts", "Keyboard Shortcuts…", {"Edit"},
      "{\"set\":{\"<command id>|tools.temporary.hand|zoomIn|zoomOut\":\"Cmd+Shift+X\"|\"\"(remove)|null(default)}?,"
      "\"reset\":true|[\"<id>\",…]?,\"removeConflicts\":bool=true,\"filter\":str?,\"list\":bool=false,"
      "\"importKys\":\"<.kys XML>\"?}",
      brush_cmds::always, keyboard_shortcuts, "Cmd+Alt+Shift+K", true});
  rows.push_back(CommandSpec{"edit.menus", "Menus…", {"Edit"},
                             "{\"hide\":[\"<id>\",…]?,\"show\":[\"<id>\",…]?,\"color\":{\"<id>\":\"red|orange|yellow|green|"
                             "blue|violet|gray|none\"}?,\"reset\":bool=false}",
                             brush_cmds::always, menus, "Cmd+Alt+Shift+M", true});
  rows.push_back(CommandSpec{"edit.toolbar", "Toolbar…", {"Edit"},
                             "{\"hidden\":[\"<tool>\",…]?,\"order\":[\"<tool>\",…]?,\"reset\":bool=false}",
                             brush_cmds::always, toolbar, std::nullopt, true});
  return rows;
}

}  // namespace engine::prefs
