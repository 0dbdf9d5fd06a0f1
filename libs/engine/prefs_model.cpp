#include "engine/prefs_model.h"

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "engine/prefs.h"

namespace engine::prefs {

namespace {

constexpr std::array<std::string_view, 21> kSections = {
    "general", "interface", "workspace", "tools", "historyLog", "fileHandling", "export",
    "performance", "scratchDisks", "cursors", "transparencyAndGamut", "unitsAndRulers", "guidesGridAndSlices",
    "plugIns", "type", "rawDefaults", "enhancedControls", "integrations", "menus", "toolbar", "shortcuts"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kThemes = {{
    {"pro", "dark"}, {"proMedium", "dark"}, {"proLightGray", "light"}, {"proLight", "light"},
    {"studio", "dark"}, {"studioLight", "light"}, {"classic", "light"}, {"solarizedDark", "dark"},
    {"adwaita", "light"}, {"adwaitaDark", "dark"}, {"breezeLight", "light"}, {"breezeDark", "dark"},
    {"softDark", "dark"}, {"softLight", "light"}}};

// What a known leaf accepts.
struct Leaf {
  std::string_view path;
  enum class Kind { U32, Bool, Text, Theme, DarkTheme, LightTheme, Appearance } kind;
  std::uint32_t min = 0;
  std::uint32_t max = 0;
};

constexpr Leaf kLeaves[] = {
    {"performance.historyStates", Leaf::Kind::U32, 0, 4294967295u},
    {"performance.memoryUsageMb", Leaf::Kind::U32, 0, 4294967295u},
    {"performance.effectCacheMb", Leaf::Kind::U32, 0, 4294967295u},
    {"type.missingGlyphProtection", Leaf::Kind::Bool},
    {"plugIns.useAdditionalPluginsFolder", Leaf::Kind::Bool},
    {"plugIns.additionalPluginsFolder", Leaf::Kind::Text},
    {"interface.theme", Leaf::Kind::Theme},
    {"interface.appearanceMode", Leaf::Kind::Appearance},
    {"interface.darkTheme", Leaf::Kind::DarkTheme},
    {"interface.lightTheme", Leaf::Kind::LightTheme},
    {"fileHandling.ignoreExifProfileTag", Leaf::Kind::Bool},
    {"fileHandling.rasterizeSvgGroupsDeeperThan", Leaf::Kind::U32, 0, 4294967295u},
};

const Leaf* leaf(std::string_view path) {
  for (const auto& l : kLeaves)
    if (l.path == path) return &l;
  return nullptr;
}

std::optional<std::string> check(const Leaf& l, const Json& v) {
  auto bad = [&](std::string_view what) { return fmt::format("`{}` must be {}", l.path, what); };
  switch (l.kind) {
    case Leaf::Kind::U32:
      if (v.type() != base::json::Type::UInt || v.as_uint() < l.min || v.as_uint() > l.max)
        return bad(fmt::format("an integer within {}..={}", l.min, l.max));
      return std::nullopt;
    case Leaf::Kind::Bool:
      if (!v.is_bool()) return bad("true or false");
      return std::nullopt;
    case Leaf::Kind::Text:
      if (!v.is_string()) return bad("a string");
      return std::nullopt;
    case Leaf::Kind::Theme:
      if (!v.is_string() || !theme_family(v.as_string())) return bad("a theme id");
      return std::nullopt;
    case Leaf::Kind::DarkTheme:
      if (!v.is_string() || theme_family(v.as_string()) != "dark") return bad("a dark theme id");
      return std::nullopt;
    case Leaf::Kind::LightTheme:
      if (!v.is_string() || theme_family(v.as_string()) != "light") return bad("a light theme id");
      return std::nullopt;
    case Leaf::Kind::Appearance:
      if (!v.is_string() || (v.as_string() != "auto" && v.as_string() != "dark" && v.as_string() != "light"))
        return bad("\"auto\", \"dark\" or \"light\"");
      return std::nullopt;
  }
  return std::nullopt;
}

const Json* at(const Json& tree, std::string_view path) {
  const Json* cur = &tree;
  while (!path.empty()) {
    auto dot = path.find('.');
    std::string_view key = path.substr(0, dot);
    if (!cur->is_object()) return nullptr;
    cur = cur->find(key);
    if (!cur) return nullptr;
    path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
  }
  return cur;
}

std::uint32_t u32_at(const Json& tree, std::string_view path, std::uint32_t fallback) {
  const Json* v = at(tree, path);
  return v && v->type() == base::json::Type::UInt && v->as_uint() <= 0xffffffffu ? static_cast<std::uint32_t>(v->as_uint())
                                                                                   : fallback;
}

}  // namespace

const Json* get_path(const Json& view, std::string_view path) {
  for (std::string_view prefix : {"shortcuts.", "menus.colors."})
    if (path.starts_with(prefix)) {
      const Json* map = at(view, prefix.substr(0, prefix.size() - 1));
      return map && map->is_object() ? map->find(path.substr(prefix.size())) : nullptr;
    }
  return at(view, path);
}

bool is_section(std::string_view path) {
  for (auto s : kSections)
    if (s == path) return true;
  return false;
}

std::optional<std::string_view> theme_family(std::string_view theme) {
  for (const auto& [id, family] : kThemes)
    if (id == theme) return family;
  return std::nullopt;
}

std::optional<std::string> set_path(Json& tree, std::string_view path, Json value) {
  if (path.empty()) return std::string("empty path");
  Json* cur = &tree;
  while (true) {
    auto dot = path.find('.');
    std::string_view key = path.substr(0, dot);
    if (!cur->is_object()) *cur = Json::object();
    if (dot == std::string_view::npos) {
      set_member(*cur, key, std::move(value));
      return std::nullopt;
    }
    if (!cur->find(key)) set_member(*cur, key, Json::object());
    cur = cur->find(key);
    path = path.substr(dot + 1);
  }
}

Preferences::Preferences() {
  tree_ = Json::object();
  for (auto s : kSections) set_member(tree_, s, Json::object());
  (void)set_path(tree_, "performance.historyStates", Json(50));
  (void)set_path(tree_, "performance.memoryUsageMb", Json(8192));
  (void)set_path(tree_, "performance.effectCacheMb", Json(768));
  (void)set_path(tree_, "type.missingGlyphProtection", Json(true));
  (void)set_path(tree_, "plugIns.useAdditionalPluginsFolder", Json(false));
  (void)set_path(tree_, "plugIns.additionalPluginsFolder", Json(""));
  (void)set_path(tree_, "interface.theme", Json("pro"));
  (void)set_path(tree_, "interface.appearanceMode", Json("auto"));
  (void)set_path(tree_, "interface.darkTheme", Json("pro"));
  (void)set_path(tree_, "interface.lightTheme", Json("proLight"));
  (void)set_path(tree_, "fileHandling.ignoreExifProfileTag", Json(false));
  (void)set_path(tree_, "fileHandling.rasterizeSvgGroupsDeeperThan", Json(0));
}

std::optional<Json> Preferences::get(std::string_view path) const {
  const Json* v = at(tree_, path);
  if (!v) return std::nullopt;
  return *v;
}

std::optional<std::string> Preferences::set(std::string_view path, const Json& value) {
  if (path.starts_with("shortcuts.")) {
    std::string_view id = path.substr(10);
    if (id.empty() || !value.is_string()) return fmt::format("`{}` must be a shortcut text", path);
    std::string canonical;
    if (!value.as_string().empty()) {
      auto n = normalize_shortcut(value.as_string());
      if (!n) return fmt::format("`{}`: \"{}\" is not a shortcut", path, value.as_string());
      canonical = *n;
    }
    Json* shortcuts = tree_.find("shortcuts");
    set_member(*shortcuts, id, Json(canonical));
    return std::nullopt;
  }
  if (path == "shortcuts") {
    if (!value.is_object()) return std::string("`shortcuts` must be an object");
    Preferences copy = *this;
    *copy.tree_.find("shortcuts") = Json::object();
    for (const auto& m : value.as_object())
      if (auto e = copy.set("shortcuts." + m.key, m.value)) return e;
    *this = std::move(copy);
    return std::nullopt;
  }
  const Leaf* l = leaf(path);
  if (!l) return fmt::format("unknown preference `{}`", path);
  if (auto e = check(*l, value)) return e;
  (void)set_path(tree_, path, value);
  return std::nullopt;
}

std::optional<std::string> Preferences::reset(std::string_view path) {
  if (path.empty()) {
    *this = Preferences();
    return std::nullopt;
  }
  if (path.starts_with("shortcuts.")) {
    auto& map = tree_.find("shortcuts")->as_object();
    std::string_view id = path.substr(10);
    std::erase_if(map, [&](const base::json::Member& m) { return m.key == id; });
    return std::nullopt;
  }
  const Preferences defaults;
  const Json* d = get_path(defaults.tree_, path);
  if (!d || !get_path(tree_, path)) return fmt::format("unknown preference `{}`", path);
  (void)set_path(tree_, path, *d);
  return std::nullopt;
}

std::expected<Preferences, std::string> Preferences::from_json(const Json& json) {
  Preferences p;
  if (!json.is_object()) return std::unexpected(std::string("expected an object of preference sections"));
  for (const auto& l : kLeaves)
    if (const Json* v = at(json, l.path)) {
      if (auto e = check(l, *v)) return std::unexpected(std::move(*e));
      (void)set_path(p.tree_, l.path, *v);
    }
  if (const Json* s = json.find("shortcuts"); s && s->is_object())
    if (auto e = p.set("shortcuts", *s)) return std::unexpected(std::move(*e));
  if (const Json* d = json.find("dialogs"); d && d->is_object()) set_member(p.tree_, "dialogs", *d);
  return p;
}

const Json* Preferences::dialog(std::string_view command) const {
  const Json* d = tree_.find("dialogs");
  return d && d->is_object() ? d->find(command) : nullptr;
}

void Preferences::set_dialog(std::string_view command, Json value) {
  Json* d = tree_.find("dialogs");
  if (!d || !d->is_object()) {
    set_member(tree_, "dialogs", Json::object());
    d = tree_.find("dialogs");
  }
  set_member(*d, command, std::move(value));
}

std::uint32_t Preferences::history_states() const { return u32_at(tree_, "performance.historyStates", 50); }
std::uint32_t Preferences::memory_usage_mb() const { return u32_at(tree_, "performance.memoryUsageMb", 8192); }
std::uint32_t Preferences::effect_cache_mb() const { return u32_at(tree_, "performance.effectCacheMb", 768); }
std::string Preferences::theme() const {
  const Json* v = at(tree_, "interface.theme");
  return v && v->is_string() ? v->as_string() : std::string("pro");
}

}  // namespace engine::prefs
