#include "ui/tool_reset.h"

#include <gtest/gtest.h>

namespace ui::tool_reset {
namespace {

using base::json::Value;

Value parse(std::string_view text) { return *base::json::parse(text); }

TEST(ToolReset, ResetAllAsksFirstUnlessConfirmed) {
  state::UiState ui;
  ui.tool_options.tolerance = 3;
  ui.selection_mode = 2;

  Value r = reset_all_command(ui, parse(R"({"confirmed": "yes"})"));
  EXPECT_EQ(base::json::to_string(r), R"({"dialog":1,"confirmationPending":true})");
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(ui.dialogs[0].kind, state::DialogKind::Command);
  EXPECT_TRUE(owns(ui.dialogs[0].fields));
  EXPECT_EQ(ui.tool_options.tolerance, 3.0f);

  // A second request answers the open dialog.
  EXPECT_EQ(base::json::to_string(reset_all_command(ui, parse("{}"))), R"({"dialog":1,"confirmationPending":true})");
  EXPECT_EQ(base::json::to_string(reset_all_command(ui, parse("[]"))), R"({"dialog":1,"confirmationPending":true})");
  EXPECT_EQ(ui.dialogs.size(), 1u);

  EXPECT_EQ(base::json::to_string(reset_all_command(ui, parse(R"({"confirmed": true})"))), R"({"reset":"all"})");
  EXPECT_EQ(ui.tool_options, state::ToolOptions{});
  EXPECT_EQ(ui.selection_mode, 0);
}

TEST(ToolReset, ConfirmationFormAndBody) {
  EXPECT_EQ(base::json::to_string(Value(confirmation_form())),
            R"({"__resetAllTools":true,"__label":"Reset All Tools","message":"Reset all tools to their default settings?"})");
  EXPECT_TRUE(owns({{"__resetAllTools", Value(false), 0}}));
  EXPECT_FALSE(owns({{"message", Value(true), 0}}));
  EXPECT_EQ(body_text(), "Reset all tools to their default settings?");
}

TEST(ToolReset, ResetToolRestoresTheCurrentToolOnly) {
  struct Case {
    state::Tool tool;
    bool selection_mode_cleared;
    bool brush;
    const char* reply;
  };
  const Case cases[] = {
      {state::Tool::MagicWand, true, false, R"({"reset":"Magic Wand Tool"})"},
      {state::Tool::QuickSelection, true, true, R"({"reset":"Quick Selection Tool"})"},
      {state::Tool::Eraser, false, true, R"({"reset":"Eraser Tool"})"},
      {state::Tool::Hand, false, false, R"({"reset":"Hand Tool"})"},
  };
  for (const auto& c : cases) {
    state::UiState ui;
    ui.tool = c.tool;
    ui.selection_mode = 3;
    ui.tool_options.tolerance = 1;
    ui.tool_options.eraser_mode = "block";
    EXPECT_EQ(base::json::to_string(reset_tool_command(ui)), c.reply);
    EXPECT_EQ(ui.selection_mode, c.selection_mode_cleared ? 0 : 3) << c.reply;
    EXPECT_EQ(resets_brush(c.tool), c.brush) << c.reply;
    EXPECT_EQ(ui.tool_options.eraser_mode, "block");
    EXPECT_EQ(ui.tool_options.tolerance, c.tool == state::Tool::MagicWand ? 32.0f : 1.0f);
  }
}

}  // namespace
}  // namespace ui::tool_reset
