#include "ui/tool.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace ui::state {
namespace {

TEST(Tool, FromNameIsTolerantAndFirstMatchWins) {
  struct Case {
    const char* text;
    std::optional<Tool> want;
  };
  const Case cases[] = {
      {"Move", Tool::Move},
      {"move", Tool::Move},
      {"MOVE", Tool::Move},
      {"move tool", Tool::Move},
      {"Move_Tool", Tool::Move},
      {"rect", Tool::RectMarquee},
      {"rectangle", Tool::Rectangle},
      {"ellipse", Tool::EllipseMarquee},
      {"ellipse shape", Tool::EllipseShape},
      {"single row", Tool::SingleRowMarquee},
      {"Rectangular Marquee Tool", Tool::RectMarquee},
      {"spot-healing", Tool::SpotHealing},
      {"content aware move", Tool::ContentAwareMove},
      {"Content-Aware Move Tool", std::nullopt},
      {"", std::nullopt},
      {"marquee", std::nullopt},
      {"Move Tool 2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(from_name(c.text), c.want) << c.text;
}

TEST(Tool, TableOrderNamesAndLetters) {
  EXPECT_EQ(all_tools().size(), 67u);
  EXPECT_EQ(name(static_cast<Tool>(59)), "EllipseShape");
  EXPECT_EQ(name(static_cast<Tool>(26)), "Type");
  EXPECT_EQ(label(Tool::Type), "Horizontal Type Tool");
  EXPECT_EQ(key(Tool::Blur), '\0');
  EXPECT_EQ(key(Tool::Slice), 'C');
  EXPECT_EQ(key(Tool::Crop), 'C');
  EXPECT_EQ(select_command_id(Tool::Move), "tools.select.move");
  EXPECT_EQ(select_command_id(Tool::RectMarquee), "tools.select.rectMarquee");
  int brushes = 0;
  for (Tool t : all_tools()) brushes += own_brush(t);
  EXPECT_EQ(brushes, 19);
  // Every name reads back as its own tool.
  for (Tool t : all_tools()) EXPECT_EQ(from_name(name(t)), t) << name(t);
}

TEST(Tool, JsonFormIsTheName) {
  EXPECT_EQ(base::json::to_value(Tool::EllipseShape), base::json::Value("EllipseShape"));
  auto back = base::json::from_value<Tool>(base::json::Value("CurvaturePen"));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, Tool::CurvaturePen);
  EXPECT_FALSE(base::json::from_value<Tool>(base::json::Value("Nope")));
}

TEST(Tool, GroupMembersSkipToolsTheUserRebound) {
  std::map<std::string, std::string> none;
  EXPECT_EQ(group_members(Tool::Brush, none),
            (std::vector<Tool>{Tool::Brush, Tool::Pencil, Tool::MixerBrush, Tool::ColorReplacement}));
  std::map<std::string, std::string> rebound{{"tools.select.brush", "Ctrl+9"}};
  EXPECT_EQ(group_members(Tool::Pencil, rebound),
            (std::vector<Tool>{Tool::Pencil, Tool::MixerBrush, Tool::ColorReplacement}));
  EXPECT_EQ(group_members(Tool::Crop, none),
            (std::vector<Tool>{Tool::Crop, Tool::PerspectiveCrop, Tool::Slice, Tool::SliceSelect}));
}

}  // namespace
}  // namespace ui::state
