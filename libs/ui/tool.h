// The 67 tools of the tool bar, in tool-bar order, with their names, labels and default shortcut letters.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_form.h"

namespace ui::state {

enum class Tool : std::uint8_t {
  Move, Artboard, RectMarquee, EllipseMarquee, SingleRowMarquee, SingleColumnMarquee, Lasso, PolygonLasso,
  MagneticLasso, MagicWand, Crop, PerspectiveCrop, Eyedropper, ColorSampler, Ruler, Note, Count, Brush, Pencil,
  MixerBrush, ColorReplacement, Eraser, BackgroundEraser, MagicEraser, Gradient, PaintBucket, Type, VerticalType,
  HorizontalTypeMask, VerticalTypeMask, Hand, RotateView, Zoom, Remove, SpotHealing, Healing, Patch,
  ContentAwareMove, RedEye, CloneStamp, PatternStamp, HistoryBrush, Blur, Sharpen, Smudge, Dodge, Burn, Sponge,
  QuickSelection, ObjectSelection, Pen, FreeformPen, CurvaturePen, AddAnchorPoint, DeleteAnchorPoint,
  ConvertPoint, PathSelection, DirectSelection, Rectangle, EllipseShape, Triangle, Polygon, Line, CustomShape,
  Slice, SliceSelect, Frame,
};

inline constexpr std::size_t TOOL_COUNT = 67;

struct ToolInfo {
  std::string_view name;
  std::string_view label;
  char key;
  bool own_brush;
};

// One row per tool, indexed by the tool's value.
inline constexpr std::array<ToolInfo, TOOL_COUNT> TOOLS = {{
    {"Move", "Move Tool", 'V', false},
    {"Artboard", "Artboard Tool", 'V', false},
    {"RectMarquee", "Rectangular Marquee Tool", 'M', false},
    {"EllipseMarquee", "Elliptical Marquee Tool", 'M', false},
    {"SingleRowMarquee", "Single Row Marquee Tool", '\0', false},
    {"SingleColumnMarquee", "Single Column Marquee Tool", '\0', false},
    {"Lasso", "Lasso Tool", 'L', false},
    {"PolygonLasso", "Polygonal Lasso Tool", 'L', false},
    {"MagneticLasso", "Magnetic Lasso Tool", 'L', false},
    {"MagicWand", "Magic Wand Tool", 'W', false},
    {"Crop", "Crop Tool", 'C', false},
    {"PerspectiveCrop", "Perspective Crop Tool", 'C', false},
    {"Eyedropper", "Eyedropper Tool", 'I', false},
    {"ColorSampler", "Color Sampler Tool", 'I', false},
    {"Ruler", "Ruler Tool", 'I', false},
    {"Note", "Note Tool", 'I', false},
    {"Count", "Count Tool", 'I', false},
    {"Brush", "Brush Tool", 'B', true},
    {"Pencil", "Pencil Tool", 'B', true},
    {"MixerBrush", "Mixer Brush Tool", 'B', true},
    {"ColorReplacement", "Color Replacement Tool", 'B', true},
    {"Eraser", "Eraser Tool", 'E', true},
    {"BackgroundEraser", "Background Eraser Tool", 'E', true},
    {"MagicEraser", "Magic Eraser Tool", 'E', false},
    {"Gradient", "Gradient Tool", 'G', false},
    {"PaintBucket", "Paint Bucket Tool", 'G', false},
    {"Type", "Horizontal Type Tool", 'T', false},
    {"VerticalType", "Vertical Type Tool", 'T', false},
    {"HorizontalTypeMask", "Horizontal Type Mask Tool", 'T', false},
    {"VerticalTypeMask", "Vertical Type Mask Tool", 'T', false},
    {"Hand", "Hand Tool", 'H', false},
    {"RotateView", "Rotate View Tool", 'R', false},
    {"Zoom", "Zoom Tool", 'Z', false},
    {"Remove", "Remove Tool", 'J', true},
    {"SpotHealing", "Spot Healing Brush Tool", 'J', true},
    {"Healing", "Healing Brush Tool", 'J', true},
    {"Patch", "Patch Tool", 'J', false},
    {"ContentAwareMove", "Content-Aware Move Tool", 'J', false},
    {"RedEye", "Red Eye Tool", 'J', false},
    {"CloneStamp", "Clone Stamp Tool", 'S', true},
    {"PatternStamp", "Pattern Stamp Tool", 'S', true},
    {"HistoryBrush", "History Brush Tool", 'Y', true},
    {"Blur", "Blur Tool", '\0', true},
    {"Sharpen", "Sharpen Tool", '\0', true},
    {"Smudge", "Smudge Tool", '\0', true},
    {"Dodge", "Dodge Tool", 'O', true},
    {"Burn", "Burn Tool", 'O', true},
    {"Sponge", "Sponge Tool", 'O', true},
    {"QuickSelection", "Quick Selection Tool", 'W', true},
    {"ObjectSelection", "Object Selection Tool", 'W', false},
    {"Pen", "Pen Tool", 'P', false},
    {"FreeformPen", "Freeform Pen Tool", 'P', false},
    {"CurvaturePen", "Curvature Pen Tool", 'P', false},
    {"AddAnchorPoint", "Add Anchor Point Tool", 'P', false},
    {"DeleteAnchorPoint", "Delete Anchor Point Tool", 'P', false},
    {"ConvertPoint", "Convert Point Tool", 'P', false},
    {"PathSelection", "Path Selection Tool", 'A', false},
    {"DirectSelection", "Direct Selection Tool", 'A', false},
    {"Rectangle", "Rectangle Tool", 'U', false},
    {"EllipseShape", "Ellipse Tool", 'U', false},
    {"Triangle", "Triangle Tool", 'U', false},
    {"Polygon", "Polygon Tool", 'U', false},
    {"Line", "Line Tool", 'U', false},
    {"CustomShape", "Custom Shape Tool", 'U', false},
    {"Slice", "Slice Tool", 'C', false},
    {"SliceSelect", "Slice Select Tool", 'C', false},
    {"Frame", "Frame Tool", 'K', false},
}};

// Every tool in tool-bar order.
const std::array<Tool, TOOL_COUNT>& all_tools();

// The enumeration member's name: the JSON, automation and debug form ("EllipseShape").
std::string_view name(Tool t);
// The text shown to the user ("Ellipse Tool").
std::string_view label(Tool t);
// The default shortcut letter in upper case, or '\0' for the tools without one.
char key(Tool t);
// Whether the interface keeps a separate brush for the tool.
bool own_brush(Tool t);
// Names a tool tolerantly: case, spaces, hyphens and underscores are ignored; "Marquee" may be left
// out; the label works too. The first match in tool-bar order wins.
std::optional<Tool> from_name(std::string_view text);
// "tools.select." and the name with its first letter in lower case.
std::string select_command_id(Tool t);
// The tools that a press of `t`'s letter cycles through, in tool-bar order: those sharing its default
// letter whose selection command the user has not bound to a shortcut of their own.
template <class ShortcutTable>
std::vector<Tool> group_members(Tool t, const ShortcutTable& user_shortcuts) {
  std::vector<Tool> out;
  for (Tool o : all_tools())
    if (key(o) == key(t) && user_shortcuts.find(select_command_id(o)) == user_shortcuts.end()) out.push_back(o);
  return out;
}

}  // namespace ui::state

namespace base::json {

template <>
struct Form<ui::state::Tool> : EnumForm<ui::state::Tool> {
  static constexpr std::array<std::string_view, ui::state::TOOL_COUNT> names = [] {
    std::array<std::string_view, ui::state::TOOL_COUNT> n{};
    for (std::size_t i = 0; i < n.size(); ++i) n[i] = ui::state::TOOLS[i].name;
    return n;
  }();
};

}  // namespace base::json
