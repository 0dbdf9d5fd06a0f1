#include "ui/tool_reset.h"

#include <algorithm>

#include "ui/i18n/catalog.h"

namespace ui::tool_reset {

using base::json::Member;
using base::json::Object;
using base::json::Value;
using state::Tool;

namespace {
constexpr std::string_view kMarker = "__resetAllTools";
constexpr std::string_view kQuestion = "Reset all tools to their default settings?";

Value pending(std::uint64_t id) {
  Object o;
  o.push_back(Member{"dialog", Value(id), 0});
  o.push_back(Member{"confirmationPending", Value(true), 0});
  return Value(std::move(o));
}

Value reset_reply(std::string_view what) {
  Object o;
  o.push_back(Member{"reset", Value(what), 0});
  return Value(std::move(o));
}
}  // namespace

Object confirmation_form() {
  Object o;
  o.push_back(Member{std::string(kMarker), Value(true), 0});
  o.push_back(Member{"__label", Value("Reset All Tools"), 0});
  o.push_back(Member{"message", Value(kQuestion), 0});
  return o;
}

bool owns(const Object& form) {
  return std::any_of(form.begin(), form.end(), [](const Member& m) { return m.key == kMarker; });
}

std::string_view body_text() { return i18n::t(kQuestion); }

void reset_all(state::UiState& ui) {
  ui.tool_options = state::ToolOptions{};
  ui.selection_mode = 0;
}

Value confirm(state::UiState& ui) {
  reset_all(ui);
  return reset_reply("all");
}

Value reset_all_command(state::UiState& ui, const Value& params) {
  if (params.is_object())
    if (const Value* c = params.find("confirmed"); c && c->is_bool() && c->as_bool()) return confirm(ui);
  if (const state::Dialog* open = ui.dialog_with(kMarker)) return pending(open->id);
  return pending(ui.open_dialog(state::DialogKind::Command, confirmation_form()));
}

bool is_selection_tool(Tool t) {
  switch (t) {
    case Tool::RectMarquee:
    case Tool::EllipseMarquee:
    case Tool::SingleRowMarquee:
    case Tool::SingleColumnMarquee:
    case Tool::Lasso:
    case Tool::PolygonLasso:
    case Tool::MagneticLasso:
    case Tool::MagicWand:
    case Tool::QuickSelection:
    case Tool::ObjectSelection:
      return true;
    default:
      return false;
  }
}

bool resets_brush(Tool t) { return state::own_brush(t); }

Value reset_tool_command(state::UiState& ui) {
  state::reset_tool_options(ui.tool_options, ui.tool);
  if (is_selection_tool(ui.tool)) ui.selection_mode = 0;
  return reset_reply(state::label(ui.tool));
}

std::expected<void, std::string> reset_session_brush(engine::Session&) {
  return std::unexpected(std::string("the session brush is not available"));
}

}  // namespace ui::tool_reset
