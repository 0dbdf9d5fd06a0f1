#include "ui/tool.h"

#include <cctype>

namespace ui::state {

namespace {

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void erase_all(std::string& s, std::string_view what) {
  for (std::size_t at; (at = s.find(what)) != std::string::npos;) s.erase(at, what.size());
}

}  // namespace

const std::array<Tool, TOOL_COUNT>& all_tools() {
  static const std::array<Tool, TOOL_COUNT> tools = [] {
    std::array<Tool, TOOL_COUNT> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<Tool>(i);
    return t;
  }();
  return tools;
}

std::string_view name(Tool t) { return TOOLS[static_cast<std::size_t>(t)].name; }
std::string_view label(Tool t) { return TOOLS[static_cast<std::size_t>(t)].label; }
char key(Tool t) { return TOOLS[static_cast<std::size_t>(t)].key; }
bool own_brush(Tool t) { return TOOLS[static_cast<std::size_t>(t)].own_brush; }

std::optional<Tool> from_name(std::string_view text) {
  std::string want;
  for (char c : lower_ascii(text))
    if (c != ' ' && c != '-' && c != '_') want += c;
  for (Tool t : all_tools()) {
    std::string n = lower_ascii(name(t));
    if (n == want) return t;
    erase_all(n, "marquee");
    if (n == want) return t;
    std::string l = lower_ascii(label(t));
    erase_all(l, " ");
    if (l == want) return t;
  }
  return std::nullopt;
}

std::string select_command_id(Tool t) {
  std::string id = "tools.select.";
  std::string_view n = name(t);
  id += static_cast<char>(std::tolower(static_cast<unsigned char>(n[0])));
  id += n.substr(1);
  return id;
}

}  // namespace ui::state
