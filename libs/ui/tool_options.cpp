#include "ui/tool_options.h"

#include <algorithm>
#include <initializer_list>

namespace ui::state {

std::string default_eraser_mode() { return "brush"; }
std::string default_move_target() { return "group"; }
std::string default_marquee_style() { return "normal"; }
std::string default_eyedropper_sample() { return "all"; }
std::string default_crop_resolution_unit() { return "px/in"; }

base::json::Value to_json(const ToolOptions& o) { return base::json::to_value(o); }

std::expected<ToolOptions, base::json::Error> tool_options_from_json(const base::json::Value& v) {
  return base::json::from_value<ToolOptions>(v);
}

namespace {

using T = Tool;

// For each field in declaration order, the tools whose Reset Tool restores it. The options that only
// Reset All Tools restores have no tools here: they are modes the user switches on deliberately.
const std::array<std::vector<Tool>, TOOL_OPTION_COUNT>& reset_table() {
  static const std::array<std::vector<Tool>, TOOL_OPTION_COUNT> table = {{
    {T::MagicWand, T::PaintBucket, T::MagicEraser},  // tolerance
    {T::MagicWand, T::PaintBucket, T::MagicEraser},  // contiguous
    {T::RectMarquee, T::EllipseMarquee, T::Lasso, T::PolygonLasso, T::MagneticLasso, T::MagicWand, T::PaintBucket, T::MagicEraser},  // anti_alias
    {T::MagicWand, T::PaintBucket, T::MagicEraser, T::QuickSelection, T::ObjectSelection, T::SpotHealing, T::Patch, T::ContentAwareMove, T::Blur, T::Sharpen, T::Smudge},  // sample_all_layers
    {T::ObjectSelection},  // object_finder
    {},  // remove_new_layer (Reset All Tools only)
    {},  // remove_after_each_stroke (Reset All Tools only)
    {T::RectMarquee, T::EllipseMarquee, T::SingleRowMarquee, T::SingleColumnMarquee, T::Lasso, T::PolygonLasso, T::MagneticLasso},  // feather
    {T::Gradient},  // gradient_style
    {T::Gradient},  // gradient_reverse
    {T::Gradient},  // gradient_dither
    {T::Gradient},  // gradient_classic
    {T::Gradient},  // gradient_blend_mode
    {T::Gradient, T::PaintBucket},  // fill_opacity
    {T::PaintBucket},  // bucket_fill_pattern
    {T::Type, T::VerticalType, T::HorizontalTypeMask, T::VerticalTypeMask},  // type_font
    {T::Type, T::VerticalType, T::HorizontalTypeMask, T::VerticalTypeMask},  // type_style
    {T::Type, T::VerticalType, T::HorizontalTypeMask, T::VerticalTypeMask},  // type_size
    {T::Type, T::VerticalType, T::HorizontalTypeMask, T::VerticalTypeMask},  // type_aa
    {T::Type, T::VerticalType, T::HorizontalTypeMask, T::VerticalTypeMask},  // type_align
    {T::CloneStamp, T::Healing},  // clone_aligned
    {T::PatternStamp},  // pattern_stamp_aligned
    {T::PatternStamp},  // pattern_stamp_impressionist
    {T::PatternStamp},  // pattern_stamp_scale
    {T::PatternStamp},  // pattern_stamp_angle
    {T::CloneStamp, T::Healing},  // clone_sample
    {T::SpotHealing},  // spot_type
    {T::Patch},  // patch_mode
    {T::Patch},  // patch_content_aware
    {T::Patch},  // patch_structure
    {T::Patch},  // patch_color
    {T::ContentAwareMove},  // cam_mode
    {T::ContentAwareMove},  // cam_structure
    {T::ContentAwareMove},  // cam_color
    {},  // cam_transform_on_drop (Reset All Tools only)
    {T::Dodge, T::Burn},  // tone_range
    {T::Dodge, T::Burn},  // exposure
    {T::Dodge, T::Burn},  // protect_tones
    {T::Sponge},  // sponge_mode
    {T::Sponge},  // vibrance
    {T::Blur, T::Sharpen, T::Smudge},  // strength
    {T::Blur, T::Sharpen},  // protect_detail
    {T::Smudge},  // finger_painting
    {T::QuickSelection, T::ObjectSelection},  // enhance_edge
    {T::Pen, T::FreeformPen, T::CurvaturePen, T::Rectangle, T::EllipseShape, T::Triangle, T::Polygon, T::Line, T::CustomShape},  // vector_mode
    {T::Rectangle, T::EllipseShape, T::Triangle, T::Polygon, T::Line, T::CustomShape},  // shape_fill
    {T::Rectangle, T::EllipseShape, T::Triangle, T::Polygon, T::Line, T::CustomShape},  // stroke_width
    {T::Rectangle, T::EllipseShape, T::Triangle, T::Polygon, T::Line, T::CustomShape},  // shape_stroke
    {T::Rectangle, T::EllipseShape, T::Triangle, T::Polygon, T::Line, T::CustomShape},  // corner_radius
    {T::Rectangle, T::EllipseShape, T::Triangle, T::Polygon, T::Line, T::CustomShape},  // polygon_sides
    {T::Rectangle, T::EllipseShape, T::Triangle, T::Polygon, T::Line, T::CustomShape},  // line_weight
    {T::FreeformPen},  // curve_fit
    {T::Pen},  // pen_auto_add_delete
    {T::RectMarquee, T::EllipseMarquee},  // marquee_style
    {T::RectMarquee, T::EllipseMarquee},  // marquee_width
    {T::RectMarquee, T::EllipseMarquee},  // marquee_height
    {T::Move},  // move_auto_select
    {T::Move},  // move_target
    {T::Move},  // move_show_transform
    {T::Crop},  // crop_ratio
    {T::Crop},  // crop_custom_ratio_width
    {T::Crop},  // crop_custom_ratio_height
    {T::Crop},  // crop_delete
    {T::Crop, T::PerspectiveCrop},  // crop_width
    {T::Crop, T::PerspectiveCrop},  // crop_height
    {T::Crop, T::PerspectiveCrop},  // crop_resolution
    {T::Crop, T::PerspectiveCrop},  // crop_resolution_unit
    {T::PerspectiveCrop},  // perspective_crop_grid
    {T::Crop},  // crop_overlay
    {T::Crop},  // crop_overlay_show
    {T::Crop},  // crop_overlay_orientation
    {T::Crop},  // crop_shield
    {T::MagicEraser},  // magic_eraser_opacity
    {T::BackgroundEraser},  // bg_sampling
    {T::BackgroundEraser},  // bg_limits
    {T::BackgroundEraser},  // bg_tolerance
    {T::BackgroundEraser},  // bg_protect_fg
    {T::ColorReplacement},  // cr_mode
    {T::ColorReplacement},  // cr_sampling
    {T::ColorReplacement},  // cr_limits
    {T::ColorReplacement},  // cr_tolerance
    {T::ColorReplacement},  // cr_anti_alias
    {T::Zoom},  // zoom_scrubby
    {T::Pencil},  // pencil_auto_erase
    {},  // brush_clear (Reset All Tools only)
    {},  // pencil_clear (Reset All Tools only)
    {},  // eraser_mode (Reset All Tools only)
    {T::MagneticLasso},  // magnetic_width
    {T::MagneticLasso},  // magnetic_contrast
    {T::MagneticLasso},  // magnetic_frequency
    {T::MagneticLasso},  // magnetic_pressure
    {T::RedEye},  // red_eye_pupil_size
    {T::RedEye},  // red_eye_darken
    {T::Eyedropper},  // eyedropper_size
    {T::Eyedropper},  // eyedropper_sample
    {T::Eyedropper},  // eyedropper_ring
  }};
  return table;
}

bool listed(std::size_t field, Tool tool) {
  const auto& tools = reset_table()[field];
  return std::find(tools.begin(), tools.end(), tool) != tools.end();
}

}  // namespace

void reset_tool_options(ToolOptions& live, Tool tool) {
  const ToolOptions defaults;
  std::size_t i = 0;
  base::json::Form<ToolOptions>::each([&](const auto& f) {
    using F = std::remove_cvref_t<decltype(f)>;
    if (listed(i++, tool)) live.*F::member = defaults.*F::member;
  });
}

std::vector<std::string_view> reset_keys(Tool tool) {
  std::vector<std::string_view> keys;
  std::size_t i = 0;
  base::json::Form<ToolOptions>::each([&](const auto& f) {
    if (listed(i++, tool)) keys.push_back(f.key);
  });
  return keys;
}

}  // namespace ui::state
