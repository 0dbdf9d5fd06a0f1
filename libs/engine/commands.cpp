#include "engine/commands.h"

#include <array>
#include <cmath>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "engine/availability.h"
#include "engine/command_ids.h"
#include "engine/core_cmds.h"
#include "engine/session.h"

namespace engine::commands {

namespace {

// The columns of a core row; its run function comes from core_cmds, and the row is in the table only
// when it has one.
struct CoreRow {
  std::string_view id;
  std::string_view label;
  std::array<std::string_view, 2> menu;
  std::string_view params;
  EnabledFn enabled;
  std::optional<std::string_view> shortcut;
  bool recordable;
};

constexpr CoreRow kCoreRows[] = {
    {"file.new", "New…", {"File"}, "{\"width\":1..300000=1920,\"height\":1..300000=1080 (pixel counts are rounded),\"mode\":\"rgb|gray|grayscale|cmyk|lab\"=\"rgb\",\"depth\":8|16|32=8,\"background\":\"white|black|backgroundColor|transparent|#rrggbb\"=\"white\",\"backgroundColor\":[r,g,b]? (0..1; defaults to toolbox colour),\"resolution\":1..30000=72 (ppi),\"name\":str}", brush_cmds::always, "Cmd+N", true},
    {"file.close", "Close", {"File"}, "{\"document\":index?}", color_cmds::has_doc, "Cmd+W", true},
    {"edit.undo", "Undo", {"Edit"}, "{}", history_cmds::can_undo, "Cmd+Z", true},
    {"edit.redo", "Redo", {"Edit"}, "{}", history_cmds::can_redo, "Cmd+Shift+Z", true},
    {"edit.fill", "Fill…", {"Edit"}, "{\"contents\":\"foreground|background|color|contentAware|pattern|history|black|gray|white\"=\"color\",\"color\":\"#rrggbb|[r,g,b,a]\"=foreground (contents=color),\"pattern\":id|name (contents=pattern),\"scale\":%=100,\"angle\":deg,\"state\":index? (contents=history; default the oldest state),\"colorAdaptation\":bool=true (contents=contentAware),\"mode\":\"normal|multiply|…\"=\"normal\",\"opacity\":0..100=100,\"preserveTransparency\":bool=false,\"target\":\"pixels\"|\"mask\"|\"quickMask\"|{\"channel\":i}?}", commands::has_pixel_or_channel, "Shift+F5", true},
    {"edit.clear", "Clear", {"Edit"}, "{} (a targeted channel or Quick Mask is cleared alone)", commands::has_pixel_or_channel, "Delete", true},
    {"select.all", "All", {"Select"}, "{}", color_cmds::has_doc, "Cmd+A", true},
    {"select.deselect", "Deselect", {"Select"}, "{}", vector_cmds::has_selection, "Cmd+D", true},
    {"select.inverse", "Inverse", {"Select"}, "{}", vector_cmds::has_selection, "Cmd+Shift+I", true},
    {"select.rect", "Rectangular Selection", {}, "{\"x\":i32,\"y\":i32,\"width\":u32,\"height\":u32,\"mode\":\"replace|add|subtract|intersect\"=\"replace\",\"ellipse\":bool=false,\"line\":\"row|column\"?,\"antiAlias\":bool=true,\"feather\":px=0}", color_cmds::has_doc, std::nullopt, true},
    {"layer.new.layer", "Layer…", {"Layer", "New"}, "{\"name\":str?,\"clipToPrevious\":bool=false (Use Previous Layer to Create Clipping Mask; inside a clip group the layer joins it anyway),\"color\":\"none|red|orange|yellow|green|seafoam|blue|indigo|magenta|fuchsia|violet|gray\"=\"none\",\"mode\":\"Normal|Multiply|…\"=\"Normal\",\"opacity\":0..1=1,\"fillNeutral\":bool=false (fill with the mode's neutral color: modes without one are an error),\"position\":\"above|below\"=\"above\" (below: the Layers panel's Cmd/Ctrl-click; never under the Background)}", color_cmds::has_doc, "Cmd+Shift+N", true},
    {"layer.new.group", "Group…", {"Layer", "New"}, "{\"name\":str?}", color_cmds::has_doc, std::nullopt, true},
    {"layer.groupLayers", "Group Layers", {"Layer"}, "{\"layer\":id?,\"name\":str?} (no layer: every selected layer)", layer_style::has_layer, "Cmd+G", true},
    {"layer.duplicate", "Duplicate Layer…", {"Layer"}, "{\"layer\":id?,\"inPlace\":bool=false (artboards: keep the copy on the original instead of beside it),\"name\":str? (one layer: the copy's name),\"document\":index|\"new\"=same document (Quennel's Destination: \"new\" makes a new document the size of this canvas holding just the copies),\"documentName\":str? (the new document's name)} (no layer: every selected layer)", layer_style::has_layer, std::nullopt, true},
    {"layer.delete", "Delete Layer", {"Layer", "Delete"}, "{\"layer\":id?} (no layer: every selected layer)", layer_style::has_layer, std::nullopt, true},
    {"layer.select", "Select Layer", {}, "{\"layer\":id,\"mode\":\"replace|toggle|range|add|remove\"=\"replace\"} (toggle = ⌘-click, range = ⇧-click, remove = deselect it, keeping at least one)", color_cmds::has_doc, std::nullopt, true},
    {"layer.setProps", "Layer Properties", {}, "{\"layer\":id?,\"name\":str?,\"visible\":bool?,\"opacity\":0..1?,\"fill\":0..1?,\"blend\":\"Multiply|…\"?,\"clipped\":bool?,\"locked\":bool?,\"locks\":{\"transparency\",\"pixels\",\"position\",\"artboard\",\"all\":bool}?,\"channels\":[bool,…]? (Advanced Blending: which colour channels blend, R G B / C M Y K / L a b)}", layer_style::has_layer, std::nullopt, true},
    {"layer.arrange.bringForward", "Bring Forward", {"Layer", "Arrange"}, "{\"layer\":id?}", layer_style::has_layer, "Cmd+]", true},
    {"layer.arrange.sendBackward", "Send Backward", {"Layer", "Arrange"}, "{\"layer\":id?}", layer_style::has_layer, "Cmd+[", true},
    {"layer.arrange.bringToFront", "Bring to Front", {"Layer", "Arrange"}, "{\"layer\":id?}", layer_style::has_layer, "Cmd+Shift+]", true},
    {"layer.arrange.sendToBack", "Send to Back", {"Layer", "Arrange"}, "{\"layer\":id?}", layer_style::has_layer, "Cmd+Shift+[", true},
    {"layer.createClippingMask", "Create Clipping Mask", {"Layer"}, "{\"layer\":id?} (no layer: every selected layer but the lowest clips to the layer below it)", layer_style::has_layer, "Cmd+Alt+G", true},
    {"layer.releaseClippingMask", "Release Clipping Mask", {"Layer"}, "{\"layer\":id?} (no layer: every selected layer)", layer_style::has_layer, std::nullopt, true},
    {"layer.layerMask.revealAll", "Reveal All", {"Layer", "Layer Mask"}, "{\"layer\":id?} (no layer: every selected layer that can take a mask)", layer_style::has_layer, std::nullopt, true},
    {"layer.layerMask.hideAll", "Hide All", {"Layer", "Layer Mask"}, "{\"layer\":id?} (no layer: every selected layer that can take a mask)", layer_style::has_layer, std::nullopt, true},
    {"layer.layerMask.revealSelection", "Reveal Selection", {"Layer", "Layer Mask"}, "{\"layer\":id?} (no layer: every selected layer that can take a mask)", vector_cmds::has_selection, std::nullopt, true},
    {"layer.layerMask.delete", "Delete", {"Layer", "Layer Mask"}, "{\"layer\":id?}", layer_style::has_layer, std::nullopt, true},
    {"layer.mergeDown", "Merge Down", {"Layer"}, "{\"layer\":id?}", layer_style::has_layer, std::nullopt, true},
    {"layer.mergeGroup", "Merge Group", {"Layer"}, "{\"layer\":id?}", layer_style::has_layer, std::nullopt, true},
    {"layer.flattenImage", "Flatten Image", {"Layer"}, "{}", color_cmds::has_doc, std::nullopt, true},
    {"layer.newFillLayer.solidColor", "Solid Color…", {"Layer", "New Fill Layer"}, "{\"color\":\"#rrggbb\"=foreground,\"path\":\"work\"|saved path name|{…path}? (the active path: becomes the vector mask, making a shape; else the selection is the layer mask)}", color_cmds::has_doc, std::nullopt, true},
    {"layer.newFillLayer.gradient", "Gradient…", {"Layer", "New Fill Layer"}, "{\"from\":\"#rrggbb\",\"to\":\"#rrggbb\",\"angle\":deg=90,\"style\":\"linear|radial|angle|reflected|diamond\",\"reverse\":bool,\"path\":\"work\"|saved path name|{…path}? (the active path: becomes the vector mask; else the selection is the layer mask)}", color_cmds::has_doc, std::nullopt, true},
    {"layer.setAdjustment", "Adjustment Properties", {}, "{\"layer\":id?, …params of that adjustment kind} (Levels, Curves: \"eyedropper\":{\"point\":\"black|gray|white\",\"at\":[x,y],\"size\":1..101=1} or {\"point\",…,\"color\":[r,g,b] 0..1} = the Properties panel's Set Black/Neutral Gray/White Point, sampling the image below the layer, RGB and Grayscale (no gray) only)", layer_style::has_layer, std::nullopt, true},
    {"layer.moveTo", "Reorder Layer", {}, "{\"layer\":id?| \"layers\":[id,…]?, \"target\":id,\"position\":\"above|below|into\"=\"above\",\"copy\":bool=false} (layers: one undoable move, document order preserved; copy: place duplicates there and leave the layers, as ⌥-dragging a Layers panel row)", layer_style::has_layer, std::nullopt, true},
    {"layer.translate", "Move Layer", {}, "{\"layer\":id?,\"dx\":i32,\"dy\":i32,\"units\":\"px\"|\"pt\"=\"px\" (pt: points, whole pixels at the document's resolution),\"target\":\"pixels\"|\"mask\"=\"pixels\"} (no layer: every selected layer; linked layers follow; target mask: a layer whose mask is unlinked moves that mask alone, a linked mask moves with the layer)", layer_style::has_layer, std::nullopt, true},
    {"image.imageRotation.flipCanvasHorizontal", "Flip Canvas Horizontal", {"Image", "Image Rotation"}, "{}", color_cmds::has_doc, std::nullopt, true},
    {"image.imageRotation.flipCanvasVertical", "Flip Canvas Vertical", {"Image", "Image Rotation"}, "{}", color_cmds::has_doc, std::nullopt, true},
    {"image.imageRotation.180", "180°", {"Image", "Image Rotation"}, "{}", color_cmds::has_doc, std::nullopt, true},
    {"image.imageRotation.90cw", "90° Clockwise", {"Image", "Image Rotation"}, "{}", color_cmds::has_doc, std::nullopt, true},
    {"image.imageRotation.90ccw", "90° Counter Clockwise", {"Image", "Image Rotation"}, "{}", color_cmds::has_doc, std::nullopt, true},
    {"image.adjustments.desaturate", "Desaturate", {"Image", "Adjustments"}, "{}", extra_cmds::has_pixels, "Cmd+Shift+U", true},
    {"paint.stroke", "Brush Stroke", {}, "{\"points\":[[x,y,pressure?,tiltX?,tiltY?,rotation?,timeMs?,wheel?],…],\"brush\":{…BrushSettings}?,\"preset\":name?,\"size\":0.5..5000 px?,\"hardness\":0..1?,\"opacity\":0..1?,\"flow\":0..1?,\"spacing\":0..10?,\"color\":\"#rrggbb\"?=foreground,\"mode\":\"normal|multiply|screen|…|clear (erases with this brush)\"=\"normal\",\"erase\":bool?,\"smoothing\":0..1?,\"zoom\":number=1,\"seed\":u64?,\"target\":\"pixels\"|\"mask\"|\"quickMask\"|{\"channel\":i}=Channels panel target}", commands::has_paintable, std::nullopt, true},
    {"tools.setColors", "Set Colors", {}, "{\"foreground\":\"#rrggbb\"|[r,g,b,a?]?,\"background\":same?,\"foregroundCmyk\":[c,m,y,k]? (inks 0..1 the foreground was picked as: a CMYK document is filled with exactly these),\"backgroundCmyk\":same?}", brush_cmds::always, std::nullopt, true},
    {"tools.swapColors", "Switch Foreground and Background Colors", {}, "{}", brush_cmds::always, "X", true},
    {"tools.defaultColors", "Default Foreground and Background Colors", {}, "{}", brush_cmds::always, "D", true},
    {"session.inspect", "Inspect Session", {}, "{}", brush_cmds::always, std::nullopt, false},
    {"document.inspect", "Inspect Document", {}, "{\"document\":index?}", color_cmds::has_doc, std::nullopt, false},
    {"document.activate", "Activate Document", {}, "{\"document\":index}", color_cmds::has_doc, std::nullopt, false},
    {"document.move", "Move Document", {}, "{\"document\":index?,\"to\":index}", color_cmds::has_doc, std::nullopt, false},
    {"command.list", "List Commands", {}, "{}", brush_cmds::always, std::nullopt, false},
    {"document.pixel", "Read Composite Pixel", {}, "{\"x\":i32,\"y\":i32}", color_cmds::has_doc, std::nullopt, false},
};

struct AdjustmentKind {
  std::string_view kind;
  std::string_view title;
  std::string_view params;
};

// The adjustment kinds in the order of their generated rows.
constexpr AdjustmentKind ADJUSTMENT_KINDS[] = {
    {"brightnessContrast", "Brightness/Contrast…", "{\"brightness\":-150..150=0,\"contrast\":-50..100=0,\"legacy\":bool=false}"},
    {"levels", "Levels…", "{\"inBlack\":0..253=0,\"gamma\":0.01..9.99=1,\"inWhite\":2..255=255,\"outBlack\":0..255=0,\"outWhite\":0..255=255,\"red\":json,\"green\":json,\"blue\":json,\"eyedropper\":json} (top level = composite; per channel {\"inBlack\",\"gamma\",\"inWhite\",\"outBlack\",\"outWhite\"} under red/green/blue, gray, cyan/magenta/yellow/black or lightness/a/b; eyedropper = the dialog's Set Black/Neutral Gray/White Point picker {\"point\":\"black|gray|white\",\"at\":[x,y],\"size\":1..101=1} or {\"point\",…,\"color\":[r,g,b] 0..1}: black/white set each channel's input black/white to the sample, gray each channel's gamma so the sample turns neutral at its luma; RGB and Grayscale (no gray) only, applied over the given levels)"},
    {"curves", "Curves…", "{\"points\":json,\"red\":json,\"green\":json,\"blue\":json,\"pencil\":bool=false,\"smooth\":0..10=0,\"eyedropper\":json} (curves as [[in,out],…] in 0..255, 2..19 points: points = composite; red/green/blue, gray, cyan/magenta/yellow/black or lightness/a/b per channel; pencil = drawn curves (Draw to modify the curve): each curve is 256 output levels in 0..255 (point curves given are drawn in, and turning pencil off fits points to the drawing); smooth = Smooth passes over the drawn curves; eyedropper = the dialog's Set Black/Neutral Gray/White Point picker {\"point\":\"black|gray|white\",\"at\":[x,y],\"size\":1..101=1} or {\"point\",…,\"color\":[r,g,b] 0..1}, RGB and Grayscale (no gray) only, applied over the given curves)"},
    {"exposure", "Exposure…", "{\"exposure\":-20..20=0,\"offset\":-0.5..0.5=0,\"gamma\":0.01..9.99=1}"},
    {"vibrance", "Vibrance…", "{\"vibrance\":-100..100=0,\"saturation\":-100..100=0}"},
    {"hueSaturation", "Hue/Saturation…", "{\"hue\":-180..180=0,\"saturation\":-100..100=0,\"lightness\":-100..100=0,\"colorize\":bool=false,\"reds\":json,\"yellows\":json,\"greens\":json,\"cyans\":json,\"blues\":json,\"magentas\":json} (per range {\"hue\",\"saturation\",\"lightness\",\"range\":[4 hue degrees]}; colorize: hue 0..360, saturation 0..100)"},
    {"colorBalance", "Color Balance…", "{\"shadows\":json,\"midtones\":json,\"highlights\":json,\"preserveLuminosity\":bool=true} (each tone [cyan-red, magenta-green, yellow-blue] in -100..100)"},
    {"blackWhite", "Black & White…", "{\"reds\":-200..300=40,\"yellows\":-200..300=60,\"greens\":-200..300=40,\"cyans\":-200..300=60,\"blues\":-200..300=20,\"magentas\":-200..300=80,\"tint\":bool=false,\"tintColor\":\"#rrggbb\"}"},
    {"photoFilter", "Dudev Filter…", "{\"filter\":\"warming85|warmingLBA|warming81|cooling80|coolingLBB|cooling82|red|orange|yellow|green|cyan|blue|violet|magenta|sepia|deepRed|deepBlue|deepEmerald|deepYellow|underwater\",\"color\":\"#rrggbb\",\"density\":0..100=25,\"preserveLuminosity\":bool=true}"},
    {"channelMixer", "Channel Mixer…", "{\"red\":json,\"green\":json,\"blue\":json,\"gray\":json,\"monochrome\":bool=false} (per output channel [red %, green %, blue %, constant %] in -200..200; gray = the monochrome mix)"},
    {"invert", "Invert", "{}"},
    {"posterize", "Posterize…", "{\"levels\":2..255=4}"},
    {"threshold", "Threshold…", "{\"level\":1..255=128}"},
    {"gradientMap", "Gradient Map…", "{\"stops\":json,\"reverse\":bool=false,\"dither\":bool=false} (stops [[location 0..1, \"#rrggbb\"], …], 2..64)"},
    {"selectiveColor", "Selective Color…", "{\"method\":\"relative|absolute\"=\"relative\",\"colors\":\"reds|yellows|greens|cyans|blues|magentas|whites|neutrals|blacks\"=\"reds\",\"cyan\":-100..100=0,\"magenta\":-100..100=0,\"yellow\":-100..100=0,\"black\":-100..100=0,\"reds\":json} (per-range [c,m,y,k] arrays: reds yellows greens cyans blues magentas whites neutrals blacks)"},
    {"colorLookup", "Color Lookup…", "{\"lut\":\"none|warm|cool|tealOrange|bleachBypass|fadedFilm|dayForNight|monoContrast|crossProcess\"=\"none\",\"file\":text,\"interpolation\":\"trilinear|tetrahedral\"=\"trilinear\",\"dither\":bool=false,\"data\":json} (file: .cube/.3dl/.look path; data: file text + \"fileName\")"},
};

constexpr std::string_view kPathText =
    "\"path\":\"work\"|saved path name|{…path}? (the active path: becomes the vector mask; else the selection is "
    "the layer mask, or white with no selection)";

std::optional<std::string_view> kind_shortcut(std::string_view kind) {
  if (kind == "levels") return "Cmd+L";
  if (kind == "curves") return "Cmd+M";
  if (kind == "invert") return "Cmd+I";
  if (kind == "colorBalance") return "Cmd+B";
  if (kind == "hueSaturation") return "Cmd+U";
  if (kind == "blackWhite") return "Cmd+Alt+Shift+B";
  return std::nullopt;
}

std::vector<std::string_view> menu_of(const std::array<std::string_view, 2>& m) {
  std::vector<std::string_view> out;
  for (auto s : m)
    if (!s.empty()) out.push_back(s);
  return out;
}

// Texts formatted while the table is built live as long as the process.
std::string_view keep(std::string text) {
  static std::mutex mutex;
  static std::vector<std::unique_ptr<std::string>> kept;
  std::lock_guard lock(mutex);
  kept.push_back(std::make_unique<std::string>(std::move(text)));
  return *kept.back();
}

}  // namespace

std::vector<CommandSpec> build() {
  std::vector<CommandSpec> rows;
  rows.reserve(std::size(kCoreRows) + 2 * std::size(ADJUSTMENT_KINDS));
  for (const auto& r : kCoreRows) {
    RunFn run = core_cmds::run_of(r.id);
    if (!run) continue;
    rows.push_back(CommandSpec{r.id, r.label, menu_of(r.menu), r.params, r.enabled, run, r.shortcut, r.recordable});
  }
  for (const auto& k : ADJUSTMENT_KINDS) {
    // The adjustment layer (A) and the adjustment applied to pixels (B) of this kind.
    RunFn run_a = core_cmds::new_adjustment_layer_run();
    RunFn run_b = core_cmds::adjust_pixels_run();
    if (run_a)
      rows.push_back(CommandSpec{keep(fmt::format("layer.newAdjustmentLayer.{}", k.kind)), k.title,
                                 {"Layer", "New Adjustment Layer"}, keep(fmt::format("{} + {{{}}}", k.params, kPathText)),
                                 color_cmds::has_doc, run_a, std::nullopt, true});
    if (run_b)
      rows.push_back(CommandSpec{keep(fmt::format("image.adjustments.{}", k.kind)), k.title, {"Image", "Adjustments"},
                                 k.params, core_cmds::has_adjustable, run_b, kind_shortcut(k.kind), true});
  }
  for (const auto& module : core_cmds::module_specs()) {
    auto list = module();
    rows.insert(rows.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
  }
  return rows;
}

const Registry& registry() {
  static const Registry reg = [] {
    Registry r;
    r.specs = build();
    r.index.reserve(r.specs.size());
    for (std::size_t i = 0; i < r.specs.size(); ++i) r.index.try_emplace(r.specs[i].id, i);
    return r;
  }();
  return reg;
}

const CommandSpec* find(std::string_view id) {
  const auto& reg = registry();
  if (reg.index.empty()) return nullptr;
  auto it = reg.index.find(id);
  if (it == reg.index.end() || it->second >= reg.specs.size()) return nullptr;
  return &reg.specs[it->second];
}

std::string_view adjustment_kind(const doc::adjust::Adjustment& a) {
  static constexpr std::string_view names[] = {
      "brightnessContrast", "levels",      "curves", "exposure",  "vibrance",  "hueSaturation",
      "colorBalance",       "blackWhite",  "photoFilter", "channelMixer", "colorLookup", "invert",
      "posterize",          "threshold",   "gradientMap", "selectiveColor", "invert"};
  return names[a.index()];
}

// ---- Parameter readers ----

EngineError bad(std::string_view command, std::string_view message) {
  return EngineError::invalid_params(std::string(command), std::string(message));
}

namespace {

// An integer from a number: unsigned below 2^63 and negative integers as they are; everything else
// through a double rounded half away from zero and saturated; non-finite floats give none.
std::optional<std::int64_t> integer_of(const Json& v) {
  using base::json::Type;
  switch (v.type()) {
    case Type::UInt:
      if (v.as_uint() < (std::uint64_t{1} << 63)) return static_cast<std::int64_t>(v.as_uint());
      return std::numeric_limits<std::int64_t>::max();
    case Type::Int:
      return v.as_int();
    case Type::Double:
    case Type::Float: {
      double d = v.as_double();
      if (!std::isfinite(d)) return std::nullopt;
      return base::sat_cast<std::int64_t>(std::round(d));
    }
    default:
      return std::nullopt;
  }
}

const Json* member(const Json& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  return params.find(key);
}

}  // namespace

std::optional<std::int64_t> int_(const Json& params, std::string_view key) {
  const Json* v = member(params, key);
  if (!v) return std::nullopt;
  return integer_of(*v);
}

Result<std::optional<std::int32_t>> int_i32(std::string_view command, const Json& params, std::string_view key) {
  auto v = int_(params, key);
  if (!v) return std::optional<std::int32_t>{};
  if (*v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
    return std::unexpected(bad(command, fmt::format("`{}` = {} is outside the 32-bit coordinate range", key, *v)));
  return std::optional<std::int32_t>(static_cast<std::int32_t>(*v));
}

Result<std::uint32_t> u32_id(std::string_view command, std::string_view key, const Json& value) {
  if (value.type() == base::json::Type::UInt && value.as_uint() <= 0xffffffffu)
    return static_cast<std::uint32_t>(value.as_uint());
  return std::unexpected(bad(
      command, fmt::format("`{}` = {} is not a valid id (0..={})", key, base::json::to_string(value), 4294967295u)));
}

namespace {
void preorder(const std::vector<doc::Layer>& layers, std::vector<const doc::Layer*>& out) {
  for (const auto& l : layers) {
    out.push_back(&l);
    if (const auto* g = l.content.group()) preorder(g->children, out);
  }
}
}  // namespace

Result<std::optional<doc::LayerId>> explicit_layer(const Session& s, const Json& params) {
  const Json* v = member(params, "layer");
  if (!v || v->is_null()) return std::optional<doc::LayerId>{};
  if (v->type() == base::json::Type::UInt) return std::optional<doc::LayerId>(doc::LayerId(v->as_uint()));
  if (v->is_number())
    return std::unexpected(
        EngineError::message(fmt::format("layer id {} is not a non-negative integer", base::json::to_string(*v))));
  if (v->is_string()) {
    const auto* d = s.active_doc();
    if (!d) return std::unexpected(EngineError::no_document());
    std::vector<const doc::Layer*> all;
    preorder(d->doc->layers, all);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if ((*it)->name == v->as_string()) return std::optional<doc::LayerId>((*it)->id);
    return std::unexpected(EngineError::message(fmt::format("no layer named \"{}\"", v->as_string())));
  }
  return std::unexpected(
      EngineError::message(fmt::format("`layer` must be an id or a name, not {}", base::json::to_string(*v))));
}

Result<doc::LayerId> layer_param(const Session& s, const Json& params) {
  auto e = explicit_layer(s, params);
  if (!e) return std::unexpected(std::move(e.error()));
  if (*e) return **e;
  const auto* d = s.active_doc();
  if (!d || !d->active) return std::unexpected(EngineError::message("no active layer"));
  return *d->active;
}

std::array<float, 4> color_param(const Json& params, std::string_view key, std::array<float, 4> fallback) {
  const Json* v = member(params, key);
  if (!v) return fallback;
  if (v->is_string()) {
    auto c = parse_hex(v->as_string());
    return c ? *c : fallback;
  }
  if (v->is_array() && v->as_array().size() >= 3) {
    const auto& a = v->as_array();
    std::array<float, 4> out{0, 0, 0, 1};
    for (std::size_t i = 0; i < 4 && i < a.size(); ++i)
      out[i] = a[i].is_number() ? base::narrow_f32(a[i].as_double()) : 0.0f;
    return out;
  }
  return fallback;
}

std::optional<std::array<float, 4>> parse_hex(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  auto nib = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::array<float, 4> out{0, 0, 0, 1};
  for (std::size_t i = 0; i < text.size() / 2; ++i) {
    int hi = nib(text[2 * i]), lo = nib(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return out;
}

namespace {
std::string normalise_blend(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == ' ' || c == '-' || c == '_' || c == '(' || c == ')') continue;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}
}  // namespace

std::optional<color::blend::BlendMode> blend_from_str(std::string_view name) {
  std::string n = normalise_blend(name);
  for (std::size_t i = 0; i < color::blend::BLEND_MODE_COUNT; ++i) {
    auto m = static_cast<color::blend::BlendMode>(i);
    if (normalise_blend(color::blend::label(m)) == n || normalise_blend(color::blend::name(m)) == n) return m;
  }
  return std::nullopt;
}

bool is_mask_target(const Json& params) {
  const Json* t = member(params, "target");
  return t && t->is_string() && t->as_string() == "mask";
}

Json inject_kind(std::string_view command, Json params) {
  std::string_view kind;
  constexpr std::string_view layer_prefix = "layer.newAdjustmentLayer.";
  constexpr std::string_view image_prefix = "image.adjustments.";
  if (command.starts_with(layer_prefix))
    kind = command.substr(layer_prefix.size());
  else if (command.starts_with(image_prefix))
    kind = command.substr(image_prefix.size());
  else
    return params;
  if (!params.is_object()) params = Json::object();
  set_member(params, "__kind", Json(std::string(kind)));
  return params;
}

Json list_entry(const Session& s, const CommandSpec& command, const Availability& availability) {
  base::json::Array menu;
  for (auto m : command.menu) menu.emplace_back(m);
  bool needs_document = false;
  if (availability && !s.active_doc()) {
    std::string_view r = *availability;
    needs_document = r.size() >= 11 && (r.starts_with("no document") || r.starts_with("no active document") ||
                                        r.starts_with("no open document"));
  }
  return object({
      {"disabledReason", availability ? Json(*availability) : Json(nullptr)},
      {"enabled", Json(!availability.has_value())},
      {"id", Json(command.id)},
      {"label", Json(command.label)},
      {"menu", Json(std::move(menu))},
      {"needsDocument", Json(needs_document)},
      {"params", Json(command.params)},
      {"shortcut", command.shortcut ? Json(*command.shortcut) : Json(nullptr)},
  });
}

}  // namespace engine::commands
