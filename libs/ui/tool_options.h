// The options of all 67 tools in one record, with its snake-case JSON form, and the small records of
// shape strokes and crop overlays that the options hold.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/json_form.h"
#include "color/blend.h"
#include "doc/vector.h"
#include "ui/tool.h"

namespace ui::state {

// The stroke of a shape drawn by the shape tools.
struct StrokeOptions {
  doc::vector::StrokeAlign align = doc::vector::StrokeAlign::Center;
  doc::vector::LineCap cap = doc::vector::LineCap::Butt;
  doc::vector::LineJoin join = doc::vector::LineJoin::Miter;
  float miter_limit = 100;
  std::vector<float> dashes;
  float dash_offset = 0;
  float opacity = 1;

  friend bool operator==(const StrokeOptions&, const StrokeOptions&) = default;
};

// The composition guide drawn over the crop box.
enum class CropOverlay : std::uint8_t { Thirds, Grid, Diagonal, Triangle, GoldenRatio, GoldenSpiral };
// When the crop overlay shows.
enum class OverlayShow : std::uint8_t { Auto, Always, Never };
enum class ShieldColor : std::uint8_t { MatchCanvas, Custom };

// The shade over the area that a crop cuts away.
struct CropShield {
  bool classic_mode = false;
  bool auto_center_preview = true;
  bool show_cropped_area = true;
  bool enabled = true;
  ShieldColor color = ShieldColor::MatchCanvas;
  std::array<std::uint8_t, 3> custom_color{0, 0, 0};
  float opacity = 75;  // percent
  bool auto_adjust = true;

  friend bool operator==(const CropShield&, const CropShield&) = default;
};

// Field defaults of the text options that a preset or the remembered options may leave out.
std::string default_eraser_mode();
std::string default_move_target();
std::string default_marquee_style();
std::string default_eyedropper_sample();
std::string default_crop_resolution_unit();

inline constexpr std::size_t TOOL_OPTION_COUNT = 96;

// Every tool's options. The field order is the order of the array form.
struct ToolOptions {
  float tolerance{32};
  bool contiguous{true};
  bool anti_alias{true};
  bool sample_all_layers{false};
  bool object_finder{true};
  bool remove_new_layer{false};
  bool remove_after_each_stroke{true};
  float feather{0};
  std::string gradient_style{"linear"};
  bool gradient_reverse{false};
  bool gradient_dither{true};
  bool gradient_classic{false};
  color::blend::BlendMode gradient_blend_mode{color::blend::BlendMode::Normal};
  float fill_opacity{100};
  bool bucket_fill_pattern{false};
  std::string type_font{"Inter"};
  std::string type_style{"Regular"};
  float type_size{48};
  std::string type_aa{"sharp"};
  std::string type_align{"left"};
  bool clone_aligned{true};
  bool pattern_stamp_aligned{true};
  bool pattern_stamp_impressionist{false};
  float pattern_stamp_scale{100};
  float pattern_stamp_angle{0};
  std::string clone_sample{"current"};
  std::string spot_type{"contentAware"};
  std::string patch_mode{"source"};
  bool patch_content_aware{false};
  float patch_structure{4};
  float patch_color{0};
  std::string cam_mode{"move"};
  float cam_structure{4};
  float cam_color{0};
  bool cam_transform_on_drop{false};
  std::string tone_range{"midtones"};
  float exposure{50};
  bool protect_tones{true};
  std::string sponge_mode{"desaturate"};
  bool vibrance{true};
  float strength{50};
  bool protect_detail{true};
  bool finger_painting{false};
  bool enhance_edge{false};
  std::string vector_mode{"path"};
  bool shape_fill{true};
  float stroke_width{0};
  StrokeOptions shape_stroke{};
  float corner_radius{0};
  std::uint32_t polygon_sides{5};
  float line_weight{3};
  float curve_fit{2};
  bool pen_auto_add_delete{true};
  std::string marquee_style{"normal"};
  float marquee_width{1};
  float marquee_height{1};
  bool move_auto_select{true};
  std::string move_target{"group"};
  bool move_show_transform{false};
  std::string crop_ratio{};
  float crop_custom_ratio_width{0};
  float crop_custom_ratio_height{0};
  bool crop_delete{true};
  std::string crop_width{};
  std::string crop_height{};
  std::string crop_resolution{};
  std::string crop_resolution_unit{"px/in"};
  bool perspective_crop_grid{true};
  CropOverlay crop_overlay{CropOverlay::Thirds};
  OverlayShow crop_overlay_show{OverlayShow::Auto};
  std::uint8_t crop_overlay_orientation{0};
  CropShield crop_shield{};
  float magic_eraser_opacity{100};
  std::string bg_sampling{"continuous"};
  std::string bg_limits{"contiguous"};
  float bg_tolerance{50};
  bool bg_protect_fg{false};
  std::string cr_mode{"color"};
  std::string cr_sampling{"continuous"};
  std::string cr_limits{"contiguous"};
  float cr_tolerance{30};
  bool cr_anti_alias{true};
  bool zoom_scrubby{true};
  bool pencil_auto_erase{false};
  bool brush_clear{false};
  bool pencil_clear{false};
  std::string eraser_mode{"brush"};
  float magnetic_width{10};
  float magnetic_contrast{10};
  float magnetic_frequency{57};
  bool magnetic_pressure{false};
  float red_eye_pupil_size{50};
  float red_eye_darken{50};
  std::uint32_t eyedropper_size{1};
  std::string eyedropper_sample{"all"};
  bool eyedropper_ring{true};

  friend bool operator==(const ToolOptions&, const ToolOptions&) = default;
};

// The JSON form: an object of all 96 keys in ascending byte order, non-finite floats as null.
base::json::Value to_json(const ToolOptions& o);
// Reads an object by key (unknown keys skipped, absent keys at their defaults) or an array by position;
// one bad member refuses the whole value.
std::expected<ToolOptions, base::json::Error> tool_options_from_json(const base::json::Value& v);

// Copies into `live` the defaults of the options that Reset Tool restores for `tool`.
void reset_tool_options(ToolOptions& live, Tool tool);
// The JSON keys of the options that Reset Tool restores for `tool`, in field order.
std::vector<std::string_view> reset_keys(Tool tool);

}  // namespace ui::state

namespace base::json {

template <>
struct Form<ui::state::CropOverlay> : EnumForm<ui::state::CropOverlay> {
  static constexpr std::array<std::string_view, 6> names = {"thirds",   "grid",        "diagonal",
                                                            "triangle", "goldenRatio", "goldenSpiral"};
};
template <>
struct Form<ui::state::OverlayShow> : EnumForm<ui::state::OverlayShow> {
  static constexpr std::array<std::string_view, 3> names = {"auto", "always", "never"};
};
template <>
struct Form<ui::state::ShieldColor> : EnumForm<ui::state::ShieldColor> {
  static constexpr std::array<std::string_view, 2> names = {"matchCanvas", "custom"};
};

template <>
struct Form<ui::state::StrokeOptions> : RecordForm<ui::state::StrokeOptions> {
  using S = ui::state::StrokeOptions;
  static constexpr std::string_view name = "StrokeOptions";
  static constexpr auto fields = std::make_tuple(
      field<&S::align>("align").defaulted(), field<&S::cap>("cap").defaulted(), field<&S::join>("join").defaulted(),
      field<&S::miter_limit>("miter_limit").defaulted(), field<&S::dashes>("dashes").defaulted(),
      field<&S::dash_offset>("dash_offset").defaulted(), field<&S::opacity>("opacity").defaulted());
};

template <>
struct Form<ui::state::CropShield> : RecordForm<ui::state::CropShield> {
  using S = ui::state::CropShield;
  static constexpr std::string_view name = "CropShield";
  static constexpr auto fields = std::make_tuple(
      field<&S::classic_mode>("classic_mode").defaulted(),
      field<&S::auto_center_preview>("auto_center_preview").defaulted(),
      field<&S::show_cropped_area>("show_cropped_area").defaulted(), field<&S::enabled>("enabled").defaulted(),
      field<&S::color>("color").defaulted(), field<&S::custom_color>("custom_color").defaulted(),
      field<&S::opacity>("opacity").defaulted(), field<&S::auto_adjust>("auto_adjust").defaulted());
};

template <>
struct Form<ui::state::ToolOptions> : RecordForm<ui::state::ToolOptions> {
  using O = ui::state::ToolOptions;
  static constexpr std::string_view name = "ToolOptions";
  static constexpr auto fields = std::make_tuple(
      field<&O::tolerance>("tolerance").defaulted(),
      field<&O::contiguous>("contiguous").defaulted(),
      field<&O::anti_alias>("anti_alias").defaulted(),
      field<&O::sample_all_layers>("sample_all_layers").defaulted(),
      field<&O::object_finder>("object_finder").defaulted(),
      field<&O::remove_new_layer>("remove_new_layer").defaulted(),
      field<&O::remove_after_each_stroke>("remove_after_each_stroke").defaulted(),
      field<&O::feather>("feather").defaulted(),
      field<&O::gradient_style>("gradient_style").defaulted(),
      field<&O::gradient_reverse>("gradient_reverse").defaulted(),
      field<&O::gradient_dither>("gradient_dither").defaulted(),
      field<&O::gradient_classic>("gradient_classic").defaulted(),
      field<&O::gradient_blend_mode>("gradient_blend_mode").defaulted(),
      field<&O::fill_opacity>("fill_opacity").defaulted(),
      field<&O::bucket_fill_pattern>("bucket_fill_pattern").defaulted(),
      field<&O::type_font>("type_font").defaulted(),
      field<&O::type_style>("type_style").defaulted(),
      field<&O::type_size>("type_size").defaulted(),
      field<&O::type_aa>("type_aa").defaulted(),
      field<&O::type_align>("type_align").defaulted(),
      field<&O::clone_aligned>("clone_aligned").defaulted(),
      field<&O::pattern_stamp_aligned>("pattern_stamp_aligned").defaulted(),
      field<&O::pattern_stamp_impressionist>("pattern_stamp_impressionist").defaulted(),
      field<&O::pattern_stamp_scale>("pattern_stamp_scale").defaulted(),
      field<&O::pattern_stamp_angle>("pattern_stamp_angle").defaulted(),
      field<&O::clone_sample>("clone_sample").defaulted(),
      field<&O::spot_type>("spot_type").defaulted(),
      field<&O::patch_mode>("patch_mode").defaulted(),
      field<&O::patch_content_aware>("patch_content_aware").defaulted(),
      field<&O::patch_structure>("patch_structure").defaulted(),
      field<&O::patch_color>("patch_color").defaulted(),
      field<&O::cam_mode>("cam_mode").defaulted(),
      field<&O::cam_structure>("cam_structure").defaulted(),
      field<&O::cam_color>("cam_color").defaulted(),
      field<&O::cam_transform_on_drop>("cam_transform_on_drop").defaulted(),
      field<&O::tone_range>("tone_range").defaulted(),
      field<&O::exposure>("exposure").defaulted(),
      field<&O::protect_tones>("protect_tones").defaulted(),
      field<&O::sponge_mode>("sponge_mode").defaulted(),
      field<&O::vibrance>("vibrance").defaulted(),
      field<&O::strength>("strength").defaulted(),
      field<&O::protect_detail>("protect_detail").defaulted(),
      field<&O::finger_painting>("finger_painting").defaulted(),
      field<&O::enhance_edge>("enhance_edge").defaulted(),
      field<&O::vector_mode>("vector_mode").defaulted(),
      field<&O::shape_fill>("shape_fill").defaulted(),
      field<&O::stroke_width>("stroke_width").defaulted(),
      field<&O::shape_stroke>("shape_stroke").defaulted(),
      field<&O::corner_radius>("corner_radius").defaulted(),
      field<&O::polygon_sides>("polygon_sides").defaulted(),
      field<&O::line_weight>("line_weight").defaulted(),
      field<&O::curve_fit>("curve_fit").defaulted(),
      field<&O::pen_auto_add_delete>("pen_auto_add_delete").defaulted(),
      field<&O::marquee_style>("marquee_style").defaulted(&ui::state::default_marquee_style),
      field<&O::marquee_width>("marquee_width").defaulted(),
      field<&O::marquee_height>("marquee_height").defaulted(),
      field<&O::move_auto_select>("move_auto_select").defaulted(),
      field<&O::move_target>("move_target").defaulted(&ui::state::default_move_target),
      field<&O::move_show_transform>("move_show_transform").defaulted(),
      field<&O::crop_ratio>("crop_ratio").defaulted(),
      field<&O::crop_custom_ratio_width>("crop_custom_ratio_width").defaulted(),
      field<&O::crop_custom_ratio_height>("crop_custom_ratio_height").defaulted(),
      field<&O::crop_delete>("crop_delete").defaulted(),
      field<&O::crop_width>("crop_width").defaulted(),
      field<&O::crop_height>("crop_height").defaulted(),
      field<&O::crop_resolution>("crop_resolution").defaulted(),
      field<&O::crop_resolution_unit>("crop_resolution_unit").defaulted(&ui::state::default_crop_resolution_unit),
      field<&O::perspective_crop_grid>("perspective_crop_grid").defaulted(),
      field<&O::crop_overlay>("crop_overlay").defaulted(),
      field<&O::crop_overlay_show>("crop_overlay_show").defaulted(),
      field<&O::crop_overlay_orientation>("crop_overlay_orientation").defaulted(),
      field<&O::crop_shield>("crop_shield").defaulted(),
      field<&O::magic_eraser_opacity>("magic_eraser_opacity").defaulted(),
      field<&O::bg_sampling>("bg_sampling").defaulted(),
      field<&O::bg_limits>("bg_limits").defaulted(),
      field<&O::bg_tolerance>("bg_tolerance").defaulted(),
      field<&O::bg_protect_fg>("bg_protect_fg").defaulted(),
      field<&O::cr_mode>("cr_mode").defaulted(),
      field<&O::cr_sampling>("cr_sampling").defaulted(),
      field<&O::cr_limits>("cr_limits").defaulted(),
      field<&O::cr_tolerance>("cr_tolerance").defaulted(),
      field<&O::cr_anti_alias>("cr_anti_alias").defaulted(),
      field<&O::zoom_scrubby>("zoom_scrubby").defaulted(),
      field<&O::pencil_auto_erase>("pencil_auto_erase").defaulted(),
      field<&O::brush_clear>("brush_clear").defaulted(),
      field<&O::pencil_clear>("pencil_clear").defaulted(),
      field<&O::eraser_mode>("eraser_mode").defaulted(&ui::state::default_eraser_mode),
      field<&O::magnetic_width>("magnetic_width").defaulted(),
      field<&O::magnetic_contrast>("magnetic_contrast").defaulted(),
      field<&O::magnetic_frequency>("magnetic_frequency").defaulted(),
      field<&O::magnetic_pressure>("magnetic_pressure").defaulted(),
      field<&O::red_eye_pupil_size>("red_eye_pupil_size").defaulted(),
      field<&O::red_eye_darken>("red_eye_darken").defaulted(),
      field<&O::eyedropper_size>("eyedropper_size").defaulted(),
      field<&O::eyedropper_sample>("eyedropper_sample").defaulted(&ui::state::default_eyedropper_sample),
      field<&O::eyedropper_ring>("eyedropper_ring").defaulted());
};

}  // namespace base::json
