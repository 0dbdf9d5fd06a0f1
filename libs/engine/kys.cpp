#include "engine/kys.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "base/utf8.h"
#include "engine/prefs.h"
#include "engine/session.h"

namespace engine::kys {

namespace {

constexpr std::string_view kRefusal = "not a keyboard shortcut set (.kys): ";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

using base::utf8::trim;

std::string_view local_name(std::string_view qualified) {
  auto colon = qualified.rfind(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// The trimmed text of a node's first child when that child is text; empty otherwise.
std::string_view first_text(const pugi::xml_node& node) {
  pugi::xml_node child = node.first_child();
  if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) return {};
  return trim(child.value());
}

// The set's name from the `filename` attribute: what follows the last "=" or "/", trimmed.
std::optional<std::string> set_name(const pugi::xml_node& root) {
  pugi::xml_attribute attr = root.attribute("filename");
  if (!attr) return std::nullopt;
  std::string_view value = attr.value();
  auto cut = value.find_last_of("=/");
  if (cut != std::string_view::npos) value.remove_prefix(cut + 1);
  value = trim(value);
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, from.size()) == from) {
      out += to;
      i += from.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string lower(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

std::expected<KysSet, std::string> parse(std::string_view text) {
  if (text.size() > MAX_BYTES) return std::unexpected(fmt::format("{}larger than 4 MiB", kRefusal));
  while (text.starts_with(kBom)) text.remove_prefix(kBom.size());

  // The declaration is kept in the tree only so that it can be refused; pugixml never expands entities
  // other than the predefined ones and character references.
  pugi::xml_document xml;
  pugi::xml_parse_result parsed =
      xml.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
  if (!parsed)
    return std::unexpected(fmt::format("{}{} at byte {}", kRefusal, parsed.description(), parsed.offset));
  for (pugi::xml_node n : xml.children())
    if (n.type() == pugi::node_doctype)
      return std::unexpected(fmt::format("{}document type declarations are not allowed", kRefusal));

  pugi::xml_node root = xml.document_element();
  if (!root || local_name(root.name()) != "quennel-keyboard-shortcuts")
    return std::unexpected(fmt::format("{}no <quennel-keyboard-shortcuts> root", kRefusal));

  KysSet set;
  set.name = set_name(root);
  for (pugi::xml_node child : root.children()) {
    if (child.type() != pugi::node_element) continue;
    std::string_view element = local_name(child.name());
    if (element == "tool") {
      if (!first_text(child).empty()) ++set.tool_count;
      continue;
    }
    if (element != "command") continue;
    std::string_view name = trim(child.attribute("name").value());
    if (name.empty()) continue;
    KysCommand entry{std::string(name), {}};
    for (pugi::xml_node s : child.children()) {
      if (s.type() != pugi::node_element || local_name(s.name()) != "shortcut") continue;
      std::string_view shortcut = first_text(s);
      if (!shortcut.empty()) entry.shortcuts.emplace_back(shortcut);
    }
    if (!entry.shortcuts.empty()) set.commands.push_back(std::move(entry));
  }
  return set;
}

std::string key(std::string_view label) {
  std::string text = replace_all(trim(label), "...", "\u2026");
  std::string_view view = text;
  constexpr std::string_view ellipsis = "\u2026";
  while (view.ends_with(ellipsis)) view.remove_suffix(ellipsis.size());
  return lower(trim(view));
}

std::vector<Candidate> candidates_of(std::span<const commands::CommandSpec> rows) {
  std::vector<Candidate> out;
  for (const auto& row : rows) {
    if (row.menu.empty()) continue;
    std::optional<std::string> shortcut;
    if (row.shortcut) shortcut = std::string(*row.shortcut);
    out.push_back(Candidate{std::string(row.id), std::string(row.label), std::move(shortcut)});
  }
  return out;
}

std::vector<Candidate> command_candidates() { return candidates_of(commands::registry().specs); }

Plan make_plan(const KysSet& set, const std::vector<Candidate>& candidates) {
  struct Pair {
    std::string_view id;
    std::optional<std::string> normalized_default;
    bool has_default = false;
  };
  std::unordered_map<std::string, std::vector<Pair>> groups;
  groups.reserve(candidates.size());
  for (const auto& c : candidates) {
    auto& group = groups[key(c.title)];
    if (std::ranges::any_of(group, [&](const Pair& p) { return p.id == c.id; })) continue;
    Pair p{c.id, std::nullopt, c.shortcut.has_value()};
    if (c.shortcut) p.normalized_default = prefs::normalize_shortcut(*c.shortcut);
    group.push_back(std::move(p));
  }

  Plan plan;
  for (const auto& entry : set.commands) {
    auto found = groups.find(key(entry.name));
    if (found == groups.end()) {
      plan.unknown.push_back(entry.name);
      continue;
    }
    if (entry.shortcuts.empty() || !prefs::normalize_shortcut(entry.shortcuts.front())) {
      plan.unreadable.push_back(entry.name);
      continue;
    }
    plan.alternates += entry.shortcuts.size() - 1;
    std::vector<std::string> normalized;
    for (const auto& s : entry.shortcuts)
      if (auto n = prefs::normalize_shortcut(s)) normalized.push_back(std::move(*n));
    const std::string& primary = normalized.front();
    auto listed = [&](const std::optional<std::string>& s) {
      return s && std::ranges::find(normalized, *s) != normalized.end();
    };

    const auto& group = found->second;
    const Pair* chosen = nullptr;
    for (const auto& p : group)
      if (listed(p.normalized_default)) {
        chosen = &p;
        break;
      }
    if (!chosen)
      for (const auto& p : group)
        if (p.has_default) {
          chosen = &p;
          break;
        }
    if (!chosen) chosen = &group.front();

    std::string shortcut = listed(chosen->normalized_default) ? *chosen->normalized_default : primary;
    plan.assignments.insert_or_assign(std::string(chosen->id), std::move(shortcut));
  }
  return plan;
}

Json applied_entries(const Plan& plan) {
  base::json::Object out;
  out.reserve(plan.assignments.size());
  for (const auto& [id, shortcut] : plan.assignments) {
    Json value(shortcut);
    if (const auto* row = commands::find(id); row && row->shortcut) {
      auto def = prefs::normalize_shortcut(*row->shortcut);
      if (def && *def == shortcut) value = Json(nullptr);
    }
    out.push_back({id, std::move(value)});
  }
  return Json(std::move(out));  // a std::map walks its ids in byte order already
}

Json report(const KysSet& set, const Plan& plan) {
  base::json::Object assigned;
  for (const auto& [id, shortcut] : plan.assignments) assigned.push_back({id, Json(shortcut)});
  auto texts = [](const std::vector<std::string>& list) {
    base::json::Array a;
    for (const auto& s : list) a.emplace_back(s);
    return Json(std::move(a));
  };
  return object({
      {"alternates", Json(plan.alternates)},
      {"imported", Json(static_cast<std::uint64_t>(plan.assignments.size()))},
      {"name", set.name ? Json(*set.name) : Json(nullptr)},
      {"set", Json(std::move(assigned))},
      {"toolKeys", Json(set.tool_count)},
      {"unknown", texts(plan.unknown)},
      {"unreadable", texts(plan.unreadable)},
  });
}

}  // namespace engine::kys

namespace engine::prefs {

namespace {

constexpr std::string_view kCommand = "edit.keyboardShortcuts";

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

const Json* overrides_of(const Preferences& p) {
  const Json* o = p.tree().find("shortcuts");
  return o && o->is_object() ? o : nullptr;
}

// The shortcut in force: the override when there is one (none when it is empty), else the default.
std::optional<std::string> effective(const Preferences& p, const Bindable& b) {
  if (const Json* o = overrides_of(p))
    if (const Json* v = o->find(b.id); v && v->is_string())
      return v->as_string().empty() ? std::nullopt : std::optional<std::string>(v->as_string());
  if (b.shortcut) return std::string(*b.shortcut);
  return std::nullopt;
}

bool is_known(std::string_view id) {
  if (commands::find(id)) return true;
  for (std::string_view t : {"tools.temporary.hand", "tools.temporary.zoomIn", "tools.temporary.zoomOut",
                             "tools.temporary.erase"})
    if (id == t) return true;
  return false;
}

void commit(Session& s, Preferences next) {
  s.prefs = std::move(next);
  s.prefs_revision += 1;
  s.apply_prefs();
}

}  // namespace

std::vector<Bindable> bindable() {
  std::vector<Bindable> out;
  const auto& rows = commands::registry().specs;
  out.reserve(rows.size() + 4);
  for (const auto& r : rows) out.push_back(Bindable{r.id, r.label, r.menu, r.shortcut, false});
  const std::vector<std::string_view> temporary = {"Tools", "Temporary"};
  out.push_back(Bindable{"tools.temporary.hand", "Hand Tool (hold)", temporary, "Space", true});
  out.push_back(Bindable{"tools.temporary.zoomIn", "Zoom In (hold, drag to scrub)", temporary, "Cmd+Space", true});
  out.push_back(Bindable{"tools.temporary.zoomOut", "Zoom Out (hold)", temporary, "Alt+Space", true});
  out.push_back(Bindable{"tools.temporary.erase", "Erase with Brush or Pencil (hold)", temporary, "`", true});
  return out;
}

Result<Json> keyboard_shortcuts(Session& s, const Json& raw) {
  static const Json empty = Json::object();
  const Json& params = raw.is_object() ? raw : empty;

  // 1. Reset commits at once; a later failure leaves it in place.
  if (const Json* reset = params.find("reset")) {
    if ((reset->is_bool() && reset->as_bool()) || reset->is_array()) {
      Preferences next = s.prefs;
      if (reset->is_bool()) {
        std::vector<std::string> ids;
        if (const Json* o = overrides_of(next))
          for (const auto& m : o->as_object()) ids.push_back(m.key);
        for (const auto& id : ids) next.reset("shortcuts." + id);
      } else {
        for (const auto& e : reset->as_array())
          if (e.is_string() && !e.as_string().empty()) next.reset("shortcuts." + e.as_string());
      }
      commit(s, std::move(next));
    }
  }

  // 2. Import: the plan's entries under the call's own "set".
  std::optional<Json> import_report;
  std::optional<Json> merged;
  if (const Json* kys_text = params.find("importKys")) {
    if (!kys_text->is_string()) return std::unexpected(commands::bad(kCommand, "`importKys` is the text of a .kys file"));
    auto set = kys::parse(kys_text->as_string());
    if (!set) return std::unexpected(commands::bad(kCommand, set.error()));
    auto plan = kys::make_plan(*set, kys::command_candidates());
    Json entries = kys::applied_entries(plan);
    if (const Json* own = params.find("set"); own && own->is_object())
      for (const auto& m : own->as_object()) set_member(entries, m.key, m.value);
    merged = std::move(entries);
    import_report = kys::report(*set, plan);
  }

  // 3. Set, on a copy that replaces the preferences only when every entry went in.
  const Json* set = merged ? &*merged : params.find("set");
  if (set && set->is_object()) {
    const Json* allow = params.find("allowUnknown");
    bool allow_unknown = allow && allow->is_bool() && allow->as_bool();
    const Json* rc = params.find("removeConflicts");
    bool remove_conflicts = !(rc && rc->is_bool() && !rc->as_bool());

    base::json::Object entries = set->as_object();
    std::ranges::sort(entries, {}, &base::json::Member::key);
    Preferences next = s.prefs;
    for (const auto& m : entries) {
      if (!allow_unknown && !is_known(m.key))
        return std::unexpected(commands::bad(kCommand, fmt::format("unknown command `{}`", m.key)));
      std::optional<std::string> refusal;
      if (m.value.is_null()) {
        next.reset("shortcuts." + m.key);
      } else {
        refusal = next.set("shortcuts." + m.key, m.value);
      }
      if (refusal) return std::unexpected(commands::bad(kCommand, *refusal));
    }
    if (remove_conflicts && !entries.empty()) {
      auto all = bindable();
      auto in_set = [&](std::string_view id) {
        return std::ranges::any_of(entries, [&](const base::json::Member& m) { return m.key == id; });
      };
      for (const auto& m : entries) {
        if (!m.value.is_string()) continue;
        auto wanted = normalize_shortcut(m.value.as_string());
        if (!wanted) continue;
        for (const auto& b : all) {
          if (b.id == m.key || in_set(b.id)) continue;
          auto current = effective(next, b);
          if (!current) continue;
          if (normalize_shortcut(*current) == wanted)
            if (auto e = next.set(fmt::format("shortcuts.{}", b.id), Json(""))) return std::unexpected(commands::bad(kCommand, *e));
        }
      }
    }
    commit(s, std::move(next));
  }

  // 4. Listing and 5. conflicts, read from the preferences as they now are.
  std::optional<std::string> filter;
  if (const Json* f = params.find("filter"); f && f->is_string()) filter = ascii_lower(f->as_string());
  const Json* list_p = params.find("list");
  bool list_all = list_p && list_p->is_bool() && list_p->as_bool();
  const Json* overrides = overrides_of(s.prefs);

  auto all = bindable();
  base::json::Array listing;
  std::map<std::string, std::vector<std::string_view>> by_shortcut;
  for (const auto& b : all) {
    auto current = effective(s.prefs, b);
    if (current)
      if (auto n = normalize_shortcut(*current)) by_shortcut[*n].push_back(b.id);

    bool passes = !filter || ascii_lower(b.id).find(*filter) != std::string::npos ||
                  ascii_lower(b.label).find(*filter) != std::string::npos;
    bool wanted = list_all || filter || (overrides && overrides->find(b.id));
    if (!passes || !wanted) continue;
    base::json::Array menu;
    for (auto m : b.menu) menu.emplace_back(m);
    Json entry = object({
        {"id", Json(b.id)},
        {"label", Json(b.label)},
        {"menu", Json(std::move(menu))},
        {"default", b.shortcut ? Json(*b.shortcut) : Json(nullptr)},
        {"shortcut", current ? Json(*current) : Json(nullptr)},
    });
    if (b.hold) set_member(entry, "hold", Json(true));
    listing.push_back(std::move(entry));
  }
  base::json::Array conflicts;
  for (const auto& [shortcut, ids] : by_shortcut) {
    if (ids.size() < 2) continue;
    base::json::Array list;
    for (auto id : ids) list.emplace_back(id);
    conflicts.push_back(object({{"shortcut", Json(shortcut)}, {"commands", Json(std::move(list))}}));
  }

  Json result = object({
      {"overrides", overrides ? *overrides : Json::object()},
      {"commands", Json(std::move(listing))},
      {"conflicts", Json(std::move(conflicts))},
  });
  if (import_report) set_member(result, "import", std::move(*import_report));
  return result;
}

}  // namespace engine::prefs
