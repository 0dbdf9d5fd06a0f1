#include "engine/adjust_cmds.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "cms/lutfile.h"
#include "engine/adjust_params.h"
#include "engine/availability.h"
#include "engine/channel_cmds.h"
#include "engine/destructive_adjust.h"
#include "engine/session.h"
#include "engine/target_access.h"

namespace engine::adjust_cmds {

using adjust_params::bad;

std::string_view display_name(const doc::adjust::Adjustment& a) {
  static constexpr std::string_view names[] = {
      "Brightness/Contrast", "Levels",        "Curves",       "Exposure",  "Vibrance",       "Hue/Saturation",
      "Color Balance",       "Black & White", "Dudev Filter", "Channel Mixer", "Color Lookup", "Invert",
      "Posterize",           "Threshold",     "Gradient Map", "Selective Color", "Adjustment"};
  return names[a.index()];
}

Result<std::optional<std::string>> opt_str(std::string_view command, const Json& params, std::string_view key) {
  const Json* v = params.is_object() ? params.find(key) : nullptr;
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return std::unexpected(bad(command, fmt::format("`{}` must be a string", key)));
  return std::optional<std::string>(v->as_string());
}

Result<std::optional<bool>> opt_bool(std::string_view command, const Json& params, std::string_view key) {
  const Json* v = params.is_object() ? params.find(key) : nullptr;
  if (!v || v->is_null()) return std::optional<bool>{};
  if (!v->is_bool()) return std::unexpected(bad(command, fmt::format("`{}` must be true or false", key)));
  return std::optional<bool>(v->as_bool());
}

Result<float> percent(std::string_view name, const Json& value) {
  return adjust_params::num_in("selectiveColor", name, value, -100, 100);
}

std::string_view base_name(std::string_view path) {
  const auto at = path.find_last_of("/\\");
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

// ---- Selective Color ----

Result<doc::adjust::Adjustment> selective_from_params(const Json& params, const doc::adjust::Adjustment* base) {
  constexpr std::string_view cmd = "selectiveColor";
  constexpr std::array<std::string_view, 9> ranges{"reds",  "yellows", "greens",   "cyans", "blues",
                                                   "magentas", "whites", "neutrals", "blacks"};
  doc::adjust::SelectiveColor a;
  if (const auto* b = base ? std::get_if<doc::adjust::SelectiveColor>(base) : nullptr) a = *b;
  else a.relative = true;
  auto method = opt_str(cmd, params, "method");
  if (!method) return std::unexpected(std::move(method.error()));
  if (*method) {
    if (**method == "relative") a.relative = true;
    else if (**method == "absolute") a.relative = false;
    else
      return std::unexpected(bad(cmd, fmt::format("`method` must be \"relative\" or \"absolute\", not `{}`", **method)));
  }
  auto relative = opt_bool(cmd, params, "relative");
  if (!relative) return std::unexpected(std::move(relative.error()));
  if (*relative) a.relative = **relative;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const Json* v = params.is_object() ? params.find(ranges[i]) : nullptr;
    if (!v || v->is_null()) continue;
    if (!v->is_array() || v->as_array().size() != 4)
      return std::unexpected(bad(cmd, fmt::format("`{}` must be an array of 4 numbers [c, m, y, k]", ranges[i])));
    for (std::size_t k = 0; k < 4; ++k) {
      auto p = percent(ranges[i], v->as_array()[k]);
      if (!p) return std::unexpected(std::move(p.error()));
      a.adjustments[i][k] = *p;
    }
  }
  auto colors = opt_str(cmd, params, "colors");
  if (!colors) return std::unexpected(std::move(colors.error()));
  if (*colors) {
    auto it = std::find(ranges.begin(), ranges.end(), **colors);
    if (it == ranges.end())
      return std::unexpected(bad(cmd, fmt::format("unknown range `{}` (ranges: {})", **colors, fmt::join(ranges, ", "))));
    auto& row = a.adjustments[static_cast<std::size_t>(it - ranges.begin())];
    constexpr std::array<std::string_view, 4> inks{"cyan", "magenta", "yellow", "black"};
    for (std::size_t k = 0; k < 4; ++k) {
      const Json* v = params.find(inks[k]);
      if (!v || v->is_null()) continue;
      auto p = percent(inks[k], *v);
      if (!p) return std::unexpected(std::move(p.error()));
      row[k] = *p;
    }
  }
  return doc::adjust::Adjustment{a};
}

// ---- Color Lookup ----

namespace {

// A float list as the messages show it: [0.0, 2.0, 0.5].
std::string float_list(const std::array<float, 3>& v) {
  std::string out = "[";
  for (std::size_t i = 0; i < 3; ++i) {
    std::string n = fmt::format("{}", v[i]);
    if (n.find_first_of(".eni") == std::string::npos) n += ".0";
    out += (i ? ", " : "") + n;
  }
  return out + "]";
}

// LUT files are text of a few megabytes at most; a larger file is not read at all.
constexpr std::uintmax_t kMaxLutFile = 64u << 20;

std::optional<std::vector<std::uint8_t>> read_file(const std::string& path) {
  // Only a regular file: a device or a pipe could block the command or never end.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) || ec) return std::nullopt;
  const auto bytes_on_disk = std::filesystem::file_size(path, ec);
  if (ec || bytes_on_disk > kMaxLutFile) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  if (size < 0 || static_cast<std::uintmax_t>(size) > kMaxLutFile) return std::nullopt;
  in.seekg(0);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
  return bytes;
}

}  // namespace

Result<doc::adjust::Adjustment> lookup_from_params(const Json& params, const doc::adjust::Adjustment* base) {
  constexpr std::string_view cmd = "colorLookup";
  doc::adjust::ColorLookup a;
  if (const auto* b = base ? std::get_if<doc::adjust::ColorLookup>(base) : nullptr) a = *b;
  std::optional<cms::lutfile::LutFile> pending;
  std::string pending_name;
  auto lut = opt_str(cmd, params, "lut");
  if (!lut) return std::unexpected(std::move(lut.error()));
  if (*lut) {
    if (**lut == "none" || (*lut)->empty()) {
      a.lut.reset();
      a.size = 0;
      a.name.clear();
    } else {
      pending = cms::lutfile::builtin(**lut);
      if (!pending)
        return std::unexpected(bad(cmd, fmt::format("unknown look `{}` (built-ins: {})", **lut,
                                                    fmt::join(cms::lutfile::BUILTIN_IDS, ", "))));
      pending_name = pending->title;
    }
  }
  auto file_name = opt_str(cmd, params, "fileName");
  if (!file_name) return std::unexpected(std::move(file_name.error()));
  const std::string name = file_name->value_or("lut.cube");
  auto data = opt_str(cmd, params, "data");
  if (!data) return std::unexpected(std::move(data.error()));
  if (*data) {
    auto parsed = cms::lutfile::parse(name, std::span(reinterpret_cast<const std::uint8_t*>((*data)->data()), (*data)->size()));
    if (!parsed) return std::unexpected(bad(cmd, parsed.error().message));
    pending = std::move(*parsed);
    pending_name = std::string(base_name(name));
  }
  auto file = opt_str(cmd, params, "file");
  if (!file) return std::unexpected(std::move(file.error()));
  if (*file && !(*file)->empty()) {
    auto bytes = read_file(**file);
    if (!bytes) return std::unexpected(bad(cmd, fmt::format("can't read {}", **file)));
    auto parsed = cms::lutfile::parse(**file, *bytes);
    if (!parsed) return std::unexpected(bad(cmd, fmt::format("{}: {}", **file, parsed.error().message)));
    pending = std::move(*parsed);
    pending_name = std::string(base_name(**file));
  }
  if (pending) {
    if (pending->domain_min != std::array<float, 3>{0, 0, 0} || pending->domain_max != std::array<float, 3>{1, 1, 1})
      return std::unexpected(bad(cmd, fmt::format("`{}` declares DOMAIN_MIN {} / DOMAIN_MAX {}: Color Lookup applies the "
                                                  "plain 0..1 domain, so the look would shift; honouring a custom "
                                                  "domain is not supported yet",
                                                  pending_name, float_list(pending->domain_min),
                                                  float_list(pending->domain_max))));
    a.lut = std::make_shared<const std::vector<float>>(std::move(pending->data));
    a.size = static_cast<std::uint32_t>(pending->size);
    a.name = pending_name;
  }
  auto interpolation = opt_str(cmd, params, "interpolation");
  if (!interpolation) return std::unexpected(std::move(interpolation.error()));
  if (*interpolation) {
    if (**interpolation == "trilinear") a.tetrahedral = false;
    else if (**interpolation == "tetrahedral") a.tetrahedral = true;
    else
      return std::unexpected(bad(
          cmd, fmt::format("`interpolation` must be \"trilinear\" or \"tetrahedral\", not `{}`", **interpolation)));
  }
  auto tetra = opt_bool(cmd, params, "tetrahedral");
  if (!tetra) return std::unexpected(std::move(tetra.error()));
  if (*tetra) a.tetrahedral = **tetra;
  auto dither = opt_bool(cmd, params, "dither");
  if (!dither) return std::unexpected(std::move(dither.error()));
  if (*dither) a.dither = **dither;
  return doc::adjust::Adjustment{a};
}

// ---- The rows ----

commands::Availability has_adjustable(const Session& s) {
  const DocState* st = s.active_doc();
  if (st) {
    using K = channel_cmds::ChannelTarget::Kind;
    const auto& t = st->view.target;
    if (t.kind == K::Composite && st->doc->quick_mask) return std::nullopt;
    if (t.kind == K::Alpha && t.index < st->doc->channels.size()) return std::nullopt;
  }
  auto l = active_layer_of(s);
  if (!l) return l.error();
  if (std::holds_alternative<raster::Surface>((*l)->content)) return std::nullopt;
  if (const auto* smart = std::get_if<doc::SmartObject>(&(*l)->content); smart && smart->cache) return std::nullopt;
  return fmt::format("active layer is {} layer, not a pixel layer", commands::kind_with_article(**l));
}

Result<bool> adjust_as_smart_filter(Session& s, std::string_view, std::string_view, const Json& params) {
  if (channel_cmds::target_of(params).kind != channel_cmds::TargetParam::Kind::Pixels) return false;
  auto l = active_layer_of(s);
  if (!l || !std::holds_alternative<doc::SmartObject>((*l)->content)) return false;
  // A smart filter has to render the smart object's contents again, which needs the smart-object
  // renderer; the adjustment is refused rather than stored without showing.
  return std::unexpected(EngineError::message("smart filters are not available in this build"));
}

namespace {

std::string kind_of(const Json& params) {
  const Json* k = params.is_object() ? params.find("__kind") : nullptr;
  return k && k->is_string() ? k->as_string() : std::string("invert");
}

struct Built {
  doc::adjust::Adjustment adjustment;
  bool from_eyedropper = false;
};

Result<Built> build(const Session& s, const std::string& kind, const Json& params) {
  if (kind == "levels" || kind == "curves") {
    auto e = adjust_params::eyedropper_from_params(s, kind, params);
    if (!e) return std::unexpected(std::move(e.error()));
    if (*e) return Built{std::move(**e), true};
  }
  const DocState* st = s.active_doc();
  const color::ColorMode mode = st ? st->doc->mode : color::ColorMode::Rgb;
  auto a = adjust_params::from_params(kind, params, nullptr, mode);
  if (!a) return std::unexpected(std::move(a.error()));
  return Built{std::move(*a), false};
}

}  // namespace

Result<Json> new_adjustment_layer(Session& s, const Json& params) {
  const std::string kind = kind_of(params);
  auto built = build(s, kind, params);
  if (!built) return std::unexpected(std::move(built.error()));
  const std::string command = fmt::format("layer.newAdjustmentLayer.{}", kind);
  const std::string_view name = display_name(built->adjustment);
  const std::string label = fmt::format("New {} Layer", name);
  if (!s.active_doc()) return std::unexpected(EngineError::message("no active document"));
  doc::LayerId made;
  auto r = s.edit(label, [&](doc::Document& d, std::optional<doc::LayerId>& active) -> Result<void> {
    doc::Layer layer = doc::Layer::new_(d.next_layer_name(name), doc::LayerContent(built->adjustment));
    if (auto e = commands::mask_new_layer(d, layer, params, command); !e) return e;
    made = d.insert_above(active, std::move(layer));
    active = made;
    return {};
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return object({{"layer", Json(made.value)}});
}

Result<Json> adjust_pixels(Session& s, const Json& params_in) {
  // With an alpha channel or the Quick Mask targeted in the Channels panel, and no target named, that
  // channel is what the adjustment changes (as the row's enabled test promises).
  Json params = params_in;
  if (!(params.is_object() && params.find("target")))
    if (std::optional<Json> channel = channel_cmds::targeted_channel(s)) {
      if (!params.is_object()) params = Json::object();
      set_member(params, "target", *channel->find("target"));
    }
  const std::string kind = kind_of(params);
  auto built = build(s, kind, params);
  if (!built) return std::unexpected(std::move(built.error()));
  const std::string label(display_name(built->adjustment));
  auto smart = adjust_as_smart_filter(s, kind, label, params);
  if (!smart) return std::unexpected(std::move(smart.error()));
  if (*smart) return Json(nullptr);
  return commands::destructive_adjust(s, label, std::move(built->adjustment), params);
}

}  // namespace engine::adjust_cmds
