#include "format/convert.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "format/finite.h"

namespace format::convert {

using namespace format::manifest;

namespace {

constexpr char HEX[] = "0123456789abcdef";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Tile indices whose pixel coordinates (index × 256 up to the tile's last pixel) stay inside i32.
constexpr std::int32_t MIN_TILE = -(1 << 23);
constexpr std::int32_t MAX_TILE = (1 << 23) - 2;

constexpr float MAX_FEATHER = 1000;

float clamp01(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }
float clamp_feather(float v) { return std::fmin(std::fmax(v, 0.0f), MAX_FEATHER); }

FormatError too_deep() {
  return FormatError::limit_exceeded("layer groups nested deeper than " + std::to_string(MAX_GROUP_DEPTH));
}

// A payload that must be named even when the model holds no buffer: an empty one stands in.
std::string blob_of(const SharedBytes& b, Sink& sink) {
  return sink.blob(b ? b : std::make_shared<const std::vector<std::uint8_t>>());
}

std::optional<std::string> opt_blob(const SharedBytes& b, Sink& sink) {
  if (!b) return std::nullopt;
  return sink.blob(b);
}

std::optional<SurfaceM> opt_surface_m(const std::optional<raster::Surface>& s, Sink& sink) {
  if (!s) return std::nullopt;
  return surface_m(*s, sink);
}

MaskM mask_m(const doc::LayerMask& m, Sink& sink) {
  return MaskM{surface_m(m.surface, sink), m.enabled, m.linked, m.density, m.feather};
}

bool too_deep_at(const doc::Layer& layer, std::size_t depth) {
  const auto* g = layer.content.group();
  if (!g) return false;
  if (depth > MAX_GROUP_DEPTH) return !g->children.empty();
  for (const auto& child : g->children)
    if (too_deep_at(child, depth + 1)) return true;
  return false;
}

ContentM content_m(const doc::LayerContent& c, Sink& sink) {
  return std::visit(
      [&](const auto& v) -> ContentM {
        using V = std::remove_cvref_t<decltype(v)>;
        if constexpr (std::is_same_v<V, raster::Surface>) {
          return RasterM{surface_m(v, sink)};
        } else if constexpr (std::is_same_v<V, doc::Group>) {
          GroupM g;
          g.children.reserve(v.children.size());
          for (const auto& child : v.children) g.children.push_back(layer_m(child, sink));
          g.expanded = v.expanded;
          g.artboard = v.artboard;
          return g;
        } else if constexpr (std::is_same_v<V, doc::adjust::Adjustment>) {
          return AdjustmentM{v};
        } else if constexpr (std::is_same_v<V, doc::Fill>) {
          return FillM{v};
        } else if constexpr (std::is_same_v<V, doc::TextLayer>) {
          TextM t;
          t.text = v.text;
          t.font_family = v.font_family;
          t.size_pt = v.size_pt;
          t.color = v.color;
          t.transform = v.transform;
          t.cache = opt_surface_m(v.cache, sink);
          t.psd_raw = opt_blob(v.psd_raw, sink);
          t.runs = v.runs;
          t.paragraphs = v.paragraphs;
          t.shape = v.shape;
          t.orientation = v.orientation;
          t.antialias = v.antialias;
          t.warp = v.warp;
          return t;
        } else if constexpr (std::is_same_v<V, doc::vector::ShapeLayer>) {
          ShapeM s;
          s.fill = v.fill;
          s.cache = opt_surface_m(v.cache, sink);
          s.psd_raw = opt_blob(v.psd_raw, sink);
          s.path = v.path;
          s.stroke = v.stroke;
          s.live = v.live;
          return s;
        } else {
          static_assert(std::is_same_v<V, doc::SmartObject>);
          SmartM s;
          s.contents_id = v.contents_id.value;
          if (const auto* e = std::get_if<doc::SmartEmbedded>(&v.source))
            s.source = SmartEmbeddedM{e->file_name, blob_of(e->blob, sink)};
          else
            s.source = SmartLinkedM{std::get<doc::SmartLinked>(v.source).path};
          s.transform = v.transform;
          s.smart_filters = v.smart_filters;
          s.cache = opt_surface_m(v.cache, sink);
          s.psd_raw = opt_blob(v.psd_raw, sink);
          s.filters_enabled = v.filters_enabled;
          if (v.filter_mask) s.filter_mask = mask_m(*v.filter_mask, sink);
          s.warp = v.warp;
          s.stack_mode = v.stack_mode;
          s.perspective = v.perspective;
          return s;
        }
      },
      static_cast<const doc::LayerContentKinds&>(c));
}

// A free mesh survives loading only when it is well formed; otherwise the warp is dropped.
bool mesh_ok(const geom::warp::BezierMesh& m) {
  auto knots_ok = [](const std::vector<double>& k) {
    if (k.size() < 2 || k.front() != 0.0 || k.back() != 1.0) return false;
    for (std::size_t i = 1; i < k.size(); ++i)
      if (!(k[i] > k[i - 1])) return false;
    return true;
  };
  if (!knots_ok(m.us) || !knots_ok(m.vs)) return false;
  // Knot counts are bounded by the text they came from, so the product cannot overflow 64 bits.
  std::uint64_t want = (3 * static_cast<std::uint64_t>(m.us.size()) - 2) * (3 * static_cast<std::uint64_t>(m.vs.size()) - 2);
  if (m.points.size() != want) return false;
  for (const auto& p : m.points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Keys

std::string hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.resize(bytes.size() * 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = HEX[bytes[i] >> 4];
    out[2 * i + 1] = HEX[bytes[i] & 15];
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, FormatError> unhex(std::string_view s) {
  auto bad = [&] { return std::unexpected(FormatError::corrupt("bad hex `" + clip_echo(s) + "`")); };
  if (s.size() % 2) return bad();
  std::vector<std::uint8_t> out(s.size() / 2);
  for (std::size_t i = 0; i < s.size(); i += 2) {
    int hi = hex_value(s[i]), lo = hex_value(s[i + 1]);
    if (hi < 0 || lo < 0) return bad();
    out[i / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return out;
}

std::expected<std::array<std::uint8_t, 4>, FormatError> key4(std::string_view s) {
  auto bytes = unhex(s);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (bytes->size() != 4) return std::unexpected(FormatError::corrupt("bad 4-byte key `" + clip_echo(s) + "`"));
  return std::array<std::uint8_t, 4>{(*bytes)[0], (*bytes)[1], (*bytes)[2], (*bytes)[3]};
}

// ---------------------------------------------------------------------------------------------------
// Saving

SurfaceM surface_m(const raster::Surface& s, Sink& sink) {
  SurfaceM m;
  m.format = s.pixel_format;
  // The stored default pixel is one pixel of the format; a short one is padded so the record always
  // holds exactly one pixel.
  std::vector<std::uint8_t> pixel = s.default_bytes;
  pixel.resize(s.pixel_format.bytes_per_pixel(), 0);
  m.default_ = hex(pixel);
  m.tiles.reserve(s.tiles.size());
  for (const auto& [coord, tile] : s.tiles) m.tiles.push_back(TileRef{coord.x, coord.y, sink.tile(s.pixel_format, tile)});
  return m;
}

EffectsM effects_m(const doc::Effects& e, Sink& sink) {
  return EffectsM{e.enabled, e.items, opt_blob(e.psd_raw, sink), e.reference};
}

LayerM layer_m(const doc::Layer& layer, Sink& sink) {
  LayerM m;
  m.content = content_m(layer.content, sink);
  m.name = layer.name;
  if (layer.mask) m.mask = mask_m(*layer.mask, sink);
  m.vector_mask = layer.vector_mask;
  m.effects = effects_m(layer.effects, sink);
  m.psd_blocks.reserve(layer.psd_blocks.size());
  for (const auto& [key, bytes] : layer.psd_blocks)
    m.psd_blocks.emplace_back(hex(key), blob_of(bytes, sink));
  if (layer.fill_cache) m.fill_cache = FillCacheM{layer.fill_cache->fill, surface_m(layer.fill_cache->surface, sink)};
  m.link_group = layer.link_group;
  m.blend_if = layer.blend_if;
  m.id = layer.id.value;
  m.opacity = layer.opacity;
  m.fill_opacity = layer.fill_opacity;
  m.excluded_channels = layer.excluded_channels;
  m.advanced = layer.advanced;
  m.visible = layer.visible;
  m.locks = layer.locks;
  m.clipped = layer.clipped;
  m.label = layer.label;
  m.blend = layer.blend;
  m.psd_id = layer.psd_id;
  if (layer.video) {
    const auto& v = *layer.video;
    VideoDataM vm;
    vm.frames.reserve(v.frames.size());
    for (const auto& f : v.frames) vm.frames.push_back(surface_m(f, sink));
    if (v.original_frames) {
      vm.original_frames.emplace();
      vm.original_frames->reserve(v.original_frames->size());
      for (const auto& f : *v.original_frames) vm.original_frames->push_back(surface_m(f, sink));
    }
    vm.source = v.source;
    vm.fps = v.fps;
    vm.show_altered = v.show_altered;
    m.video = std::move(vm);
  }
  return m;
}

ChannelM channel_m(const doc::AlphaChannel& c, Sink& sink) {
  return ChannelM{c.name, surface_m(c.surface, sink), c.spot, c.color, c.opacity, c.indicates};
}

PatternM pattern_m(const doc::pattern::Pattern& p, Sink& sink) {
  return PatternM{p.id, p.name, p.width, p.height, surface_m(p.surface, sink)};
}

NamedPathM named_path_m(const doc::vector::NamedPath& p, Sink& sink) {
  return NamedPathM{p.name, p.path, opt_blob(p.psd_raw, sink)};
}

LayerCompM comp_m(const doc::comps::LayerComp& c, Sink& sink) {
  LayerCompM m;
  m.name = c.name;
  m.comment = c.comment;
  m.id = c.id;
  m.apply_visibility = c.apply_visibility;
  m.apply_position = c.apply_position;
  m.apply_appearance = c.apply_appearance;
  m.states.reserve(c.states.size());
  for (const auto& s : c.states) {
    CompStateM sm;
    sm.layer = s.layer.value;
    sm.visible = s.visible;
    sm.position = s.position;
    if (s.appearance)
      sm.appearance = CompAppearanceM{s.appearance->blend, s.appearance->opacity, s.appearance->fill_opacity,
                                      effects_m(s.appearance->effects, sink)};
    m.states.push_back(std::move(sm));
  }
  return m;
}

MetadataM metadata_m(const doc::Metadata& md, Sink& sink) {
  MetadataM m;
  m.xmp = md.xmp;
  m.exif = opt_blob(md.exif, sink);
  m.text = md.text;
  m.psd_resources.reserve(md.psd_resources.size());
  for (const auto& r : md.psd_resources) m.psd_resources.emplace_back(r.id, r.name, blob_of(r.data, sink));
  m.psd_global_blocks.reserve(md.psd_global_blocks.size());
  for (const auto& b : md.psd_global_blocks) m.psd_global_blocks.emplace_back(hex(b.signature), hex(b.key), blob_of(b.data, sink));
  return m;
}

std::expected<void, FormatError> check_nesting(const std::vector<doc::Layer>& layers) {
  for (const auto& layer : layers)
    if (too_deep_at(layer, 1)) return std::unexpected(too_deep());
  return {};
}

std::expected<DocM, FormatError> doc_m(const doc::Document& d, Sink& sink) {
  if (auto ok = check_nesting(d.layers); !ok) return std::unexpected(ok.error());
  DocM m;
  m.name = d.name;
  m.icc_profile = opt_blob(d.icc_profile, sink);
  m.layers.reserve(d.layers.size());
  for (const auto& l : d.layers) m.layers.push_back(layer_m(l, sink));
  m.channels.reserve(d.channels.size());
  for (const auto& c : d.channels) m.channels.push_back(channel_m(c, sink));
  m.guides = d.guides;
  m.ruler_origin = {d.ruler_origin.first, d.ruler_origin.second};
  m.selection = opt_surface_m(d.selection, sink);
  m.metadata = metadata_m(d.metadata, sink);
  m.paths.reserve(d.paths.size());
  for (const auto& p : d.paths) m.paths.push_back(named_path_m(p, sink));
  m.work_path = d.work_path;
  m.clipping_path = d.clipping_path;
  if (d.quick_mask) m.quick_mask = channel_m(*d.quick_mask, sink);
  m.patterns.reserve(d.patterns.size());
  for (const auto& p : d.patterns) m.patterns.push_back(pattern_m(p, sink));
  m.color_table = d.color_table;
  m.duotone = d.duotone;
  m.variables = d.variables;
  m.layer_comps.reserve(d.layer_comps.size());
  for (const auto& c : d.layer_comps) m.layer_comps.push_back(comp_m(c, sink));
  if (d.last_document_state) m.last_document_state = comp_m(*d.last_document_state, sink);
  m.measurement = d.measurement;
  m.notes = d.notes;
  m.text_styles = d.text_styles;
  m.slices = d.slices;
  m.id = d.id.value;
  m.size = geom::Size{d.width, d.height};
  m.resolution_dpi = d.resolution_dpi;
  m.mode = d.mode;
  m.depth = d.depth;
  m.global_light = d.global_light;
  m.quick_mask_unselected = d.quick_mask_unselected;
  m.last_applied_comp = d.last_applied_comp;
  m.timeline = d.timeline;
  m.file_encoding = d.file_encoding;
  return m;
}

std::expected<std::string, FormatError> manifest_text(const doc::Document& d, Sink& sink, bool thumbnail,
                                                      bool composite) {
  auto record = doc_m(d, sink);
  if (!record) return std::unexpected(std::move(record.error()));
  Manifest m;
  m.document = std::move(*record);
  if (thumbnail) m.thumbnail = "thumb.png";
  if (composite) m.composite = "composite/preview.png";
  if (auto ok = finite::check(m); !ok) return std::unexpected(finite::to_format_error(ok.error()));
  auto text = write_json(m);
  if (!text) return text;
  if (auto ok = scan_nesting(*text); !ok) return std::unexpected(ok.error());
  return text;
}

// ---------------------------------------------------------------------------------------------------
// Loading

std::expected<void, FormatError> check_canvas(const DocM& m, const CanvasLimits& limits) {
  auto w = m.size.width, h = m.size.height;
  auto dims = std::to_string(w) + "x" + std::to_string(h);
  if (w == 0 || h == 0) return std::unexpected(FormatError::corrupt("canvas size " + dims + " is empty"));
  if (w > limits.max_side || h > limits.max_side)
    return std::unexpected(FormatError::limit_exceeded("canvas " + dims + " exceeds " + std::to_string(limits.max_side) +
                                                       " pixels per side"));
  if (static_cast<std::uint64_t>(w) * h > limits.max_pixels)
    return std::unexpected(
        FormatError::limit_exceeded("canvas " + dims + " exceeds " + std::to_string(limits.max_pixels) + " pixels"));
  return {};
}

std::expected<raster::TileRef, FormatError> Fetch::tile_ref(std::string_view key, std::size_t length) {
  auto bytes = tile(key, length);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return raster::TileRef(raster::Tile{raster::TileBytes::copy_of(*bytes)});
}

std::uint64_t Loader::fresh_id() { return doc::take_id(); }

std::expected<raster::Surface, FormatError> Loader::surface(const SurfaceM& m) {
  auto bytes = unhex(m.default_);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  const std::size_t pixel = m.format.bytes_per_pixel();
  if (bytes->size() != pixel) return std::unexpected(FormatError::corrupt("default pixel has wrong size for its format"));
  raster::Surface s(m.format);
  s.default_bytes = std::move(*bytes);
  if (m.tiles.empty()) return s;
  const std::size_t length = pixel * raster::Tile::PIXELS;
  auto& shared = shared_tiles[m.format.sample];
  for (const auto& ref : m.tiles) {
    if (ref.tx < MIN_TILE || ref.tx > MAX_TILE || ref.ty < MIN_TILE || ref.ty > MAX_TILE)
      return std::unexpected(FormatError::corrupt("tile (" + std::to_string(ref.tx) + ", " + std::to_string(ref.ty) +
                                                  ") is outside the coordinate range"));
    geom::TileCoord coord{ref.tx, ref.ty};
    if (s.tiles.contains(coord))
      return std::unexpected(
          FormatError::corrupt("duplicate tile (" + std::to_string(ref.tx) + ", " + std::to_string(ref.ty) + ")"));
    if (auto it = shared.find(ref.hash); it != shared.end()) {
      if (it->second->bytes.size() != length)
        return std::unexpected(FormatError::corrupt("tile " + clip_echo(ref.hash) + " is referenced with different sizes"));
      s.tiles.emplace(coord, it->second);
      continue;
    }
    auto fetched = fetch.tile_ref(ref.hash, length);
    if (!fetched) return std::unexpected(std::move(fetched.error()));
    // The contract gives exactly `length` bytes; anything else would leave a tile of the wrong size.
    if (!*fetched || (*fetched)->bytes.size() != length)
      return std::unexpected(FormatError::corrupt("tile " + clip_echo(ref.hash) + " has the wrong size"));
    raster::TileRef tile = std::move(*fetched);
    s.tiles.emplace(coord, tile);
    shared.emplace(ref.hash, std::move(tile));
  }
  return s;
}

std::expected<std::optional<raster::Surface>, FormatError> Loader::opt_surface(const std::optional<SurfaceM>& m) {
  if (!m) return std::optional<raster::Surface>{};
  auto s = surface(*m);
  if (!s) return std::unexpected(std::move(s.error()));
  return std::optional<raster::Surface>(std::move(*s));
}

std::expected<doc::LayerMask, FormatError> Loader::mask(const MaskM& m) {
  auto s = surface(m.surface);
  if (!s) return std::unexpected(std::move(s.error()));
  doc::LayerMask mask;
  mask.surface = std::move(*s);
  mask.enabled = m.enabled;
  mask.linked = m.linked;
  mask.density = clamp01(m.density);
  mask.feather = clamp_feather(m.feather);
  return mask;
}

std::expected<doc::Effects, FormatError> Loader::effects(const EffectsM& m) {
  doc::Effects e;
  e.items = m.items;
  if (m.psd_raw) {
    auto b = fetch.blob(*m.psd_raw);
    if (!b) return std::unexpected(std::move(b.error()));
    e.psd_raw = std::move(*b);
  }
  e.enabled = m.enabled;
  e.reference = m.reference;
  return e;
}

std::expected<doc::LayerContent, FormatError> Loader::content(const ContentM& c, std::vector<doc::Layer>&& children) {
  using R = std::expected<doc::LayerContent, FormatError>;
  auto opt_blob_in = [&](const std::optional<std::string>& key, SharedBytes& out) -> std::expected<void, FormatError> {
    if (!key) return {};
    auto b = fetch.blob(*key);
    if (!b) return std::unexpected(std::move(b.error()));
    out = std::move(*b);
    return {};
  };
  return std::visit(
      [&](const auto& v) -> R {
        using V = std::remove_cvref_t<decltype(v)>;
        if constexpr (std::is_same_v<V, RasterM>) {
          auto s = surface(v.surface);
          if (!s) return std::unexpected(std::move(s.error()));
          return doc::LayerContent(std::move(*s));
        } else if constexpr (std::is_same_v<V, GroupM>) {
          doc::Group g;
          g.children = std::move(children);
          g.expanded = v.expanded;
          g.artboard = v.artboard;
          return doc::LayerContent(std::move(g));
        } else if constexpr (std::is_same_v<V, AdjustmentM>) {
          return doc::LayerContent(v.adjustment);
        } else if constexpr (std::is_same_v<V, FillM>) {
          return doc::LayerContent(v.fill);
        } else if constexpr (std::is_same_v<V, TextM>) {
          doc::TextLayer t;
          t.text = v.text;
          t.font_family = v.font_family;
          auto cache = opt_surface(v.cache);
          if (!cache) return std::unexpected(std::move(cache.error()));
          t.cache = std::move(*cache);
          if (auto ok = opt_blob_in(v.psd_raw, t.psd_raw); !ok) return std::unexpected(ok.error());
          t.size_pt = v.size_pt;
          t.color = v.color;
          t.transform = v.transform;
          t.runs = v.runs;
          t.paragraphs = v.paragraphs;
          t.shape = v.shape;
          t.orientation = v.orientation;
          t.antialias = v.antialias;
          t.warp = v.warp;
          return doc::LayerContent(std::move(t));
        } else if constexpr (std::is_same_v<V, ShapeM>) {
          doc::vector::ShapeLayer s;
          s.path = v.path;
          s.fill = v.fill;
          s.stroke = v.stroke;
          auto cache = opt_surface(v.cache);
          if (!cache) return std::unexpected(std::move(cache.error()));
          s.cache = std::move(*cache);
          if (auto ok = opt_blob_in(v.psd_raw, s.psd_raw); !ok) return std::unexpected(ok.error());
          s.live = v.live;
          return doc::LayerContent(std::move(s));
        } else {
          doc::SmartObject s;
          if (v.contents_id) {
            if (auto it = contents_ids.find(*v.contents_id); it != contents_ids.end()) {
              s.contents_id = it->second;
            } else {
              std::uint64_t id = keep_ids ? *v.contents_id : fresh_id();
              contents_ids.emplace(*v.contents_id, id);
              s.contents_id = id;
            }
          } else if (const auto* l = std::get_if<SmartLinkedM>(&v.source); l && !l->path.empty()) {
            if (auto it = linked_contents.find(l->path); it != linked_contents.end()) {
              s.contents_id = it->second;
            } else {
              std::uint64_t id = fresh_id();
              linked_contents.emplace(l->path, id);
              s.contents_id = id;
            }
          } else {
            s.contents_id = fresh_id();
          }
          if (const auto* e = std::get_if<SmartEmbeddedM>(&v.source)) {
            auto b = fetch.blob(e->blob);
            if (!b) return std::unexpected(std::move(b.error()));
            s.source = doc::SmartEmbedded{e->file_name, std::move(*b)};
          } else {
            s.source = doc::SmartLinked{std::get<SmartLinkedM>(v.source).path};
          }
          s.smart_filters = v.smart_filters;
          for (auto& f : s.smart_filters) f.opacity = clamp01(f.opacity);
          auto cache = opt_surface(v.cache);
          if (!cache) return std::unexpected(std::move(cache.error()));
          s.cache = std::move(*cache);
          if (auto ok = opt_blob_in(v.psd_raw, s.psd_raw); !ok) return std::unexpected(ok.error());
          if (v.filter_mask) {
            auto m = mask(*v.filter_mask);
            if (!m) return std::unexpected(std::move(m.error()));
            s.filter_mask = std::move(*m);
          }
          if (v.warp && (!v.warp->mesh || mesh_ok(*v.warp->mesh))) s.warp = v.warp;
          if (v.perspective && std::all_of(v.perspective->begin(), v.perspective->end(),
                                           [](double x) { return std::isfinite(x); }))
            s.perspective = v.perspective;
          s.transform = v.transform;
          s.filters_enabled = v.filters_enabled;
          s.stack_mode = v.stack_mode;
          return doc::LayerContent(std::move(s));
        }
      },
      static_cast<const ContentKinds&>(c));
}

std::expected<doc::Layer, FormatError> Loader::layer(const LayerM& m, std::size_t depth) {
  if (depth > MAX_GROUP_DEPTH) return std::unexpected(too_deep());
  std::vector<doc::Layer> children;
  if (const auto* g = std::get_if<GroupM>(&m.content)) {
    children.reserve(g->children.size());
    for (const auto& child : g->children) {
      auto c = layer(child, depth + 1);
      if (!c) return std::unexpected(std::move(c.error()));
      children.push_back(std::move(*c));
    }
  }
  return layer_with(m, std::move(children));
}

std::expected<doc::Layer, FormatError> Loader::layer_with(const LayerM& m, std::vector<doc::Layer>&& children) {
  doc::Layer l;
  auto c = content(m.content, std::move(children));
  if (!c) return std::unexpected(std::move(c.error()));
  l.content = std::move(*c);
  if (m.mask) {
    auto mk = mask(*m.mask);
    if (!mk) return std::unexpected(std::move(mk.error()));
    l.mask = std::move(*mk);
  }
  if (m.fill_cache) {
    auto s = surface(m.fill_cache->surface);
    if (!s) return std::unexpected(std::move(s.error()));
    l.fill_cache = doc::FillCache{m.fill_cache->fill, std::move(*s)};
  }
  l.psd_blocks.reserve(m.psd_blocks.size());
  for (const auto& [key, blob] : m.psd_blocks) {
    auto k = key4(key);
    if (!k) return std::unexpected(std::move(k.error()));
    auto b = fetch.blob(blob);
    if (!b) return std::unexpected(std::move(b.error()));
    l.psd_blocks.emplace_back(*k, std::move(*b));
  }
  // A file that repeats a layer id must not give two layers one id: the later layer gets a fresh one,
  // and references to the id keep following the layer that holds it.
  std::uint64_t id = keep_ids ? m.id : fresh_id();
  if (keep_ids && used_layer_ids_.contains(id)) id = fresh_id();
  used_layer_ids_.insert(id);
  l.id = doc::LayerId(id);
  layer_ids.try_emplace(m.id, l.id);
  l.name = m.name;
  l.visible = m.visible;
  l.locks = m.locks;
  l.blend = m.blend;
  l.opacity = clamp01(m.opacity);
  l.fill_opacity = clamp01(m.fill_opacity);
  l.clipped = m.clipped;
  l.vector_mask = m.vector_mask;
  if (l.vector_mask) {
    l.vector_mask->density = clamp01(l.vector_mask->density);
    l.vector_mask->feather = clamp_feather(l.vector_mask->feather);
  }
  auto fx = effects(m.effects);
  if (!fx) return std::unexpected(std::move(fx.error()));
  l.effects = std::move(*fx);
  l.label = m.label;
  l.psd_id = m.psd_id;
  l.link_group = m.link_group;
  l.excluded_channels = m.excluded_channels;
  l.blend_if = m.blend_if;
  l.advanced = m.advanced;
  if (m.video) {
    const auto& v = *m.video;
    doc::video::VideoData vd;
    vd.frames.reserve(v.frames.size());
    for (const auto& f : v.frames) {
      auto s = surface(f);
      if (!s) return std::unexpected(std::move(s.error()));
      vd.frames.push_back(std::move(*s));
    }
    if (v.original_frames) {
      if (v.original_frames->size() != v.frames.size())
        return std::unexpected(FormatError::corrupt("video original frame count differs from edited frame count"));
      vd.original_frames.emplace();
      vd.original_frames->reserve(v.original_frames->size());
      for (const auto& f : *v.original_frames) {
        auto s = surface(f);
        if (!s) return std::unexpected(std::move(s.error()));
        vd.original_frames->push_back(std::move(*s));
      }
    }
    vd.source = v.source;
    vd.fps = v.fps;
    vd.show_altered = v.show_altered;
    l.video = std::move(vd);
  }
  return l;
}

std::expected<doc::AlphaChannel, FormatError> Loader::channel(const ChannelM& m) {
  doc::AlphaChannel c;
  c.name = m.name;
  auto s = surface(m.surface);
  if (!s) return std::unexpected(std::move(s.error()));
  c.surface = std::move(*s);
  c.color = m.color;
  c.spot = m.spot;
  if (c.spot) c.spot->second = clamp01(c.spot->second);
  c.opacity = clamp01(m.opacity);
  c.indicates = m.indicates;
  return c;
}

std::expected<doc::pattern::Pattern, FormatError> Loader::pattern(const PatternM& m) {
  auto dims = std::to_string(m.width) + "×" + std::to_string(m.height) + " px";
  if (m.width == 0 || m.height == 0)
    return std::unexpected(FormatError::corrupt("pattern `" + clip_echo(m.name) + "` is " + dims));
  constexpr std::uint32_t max = doc::pattern::MAX_PATTERN_SIDE;
  if (m.width > max || m.height > max)
    return std::unexpected(FormatError::limit_exceeded("pattern `" + clip_echo(m.name) + "` is " + dims + " (max " +
                                                       std::to_string(max) + " per side)"));
  doc::pattern::Pattern p;
  p.id = m.id;
  p.name = m.name;
  auto s = surface(m.surface);
  if (!s) return std::unexpected(std::move(s.error()));
  p.surface = std::move(*s);
  p.width = m.width;
  p.height = m.height;
  return p;
}

std::expected<doc::vector::NamedPath, FormatError> Loader::named_path(const NamedPathM& m) {
  doc::vector::NamedPath p;
  p.name = m.name;
  p.path = m.path;
  if (m.psd_raw) {
    auto b = fetch.blob(*m.psd_raw);
    if (!b) return std::unexpected(std::move(b.error()));
    p.psd_raw = std::move(*b);
  }
  return p;
}

std::expected<doc::comps::LayerComp, FormatError> Loader::comp(const LayerCompM& m) {
  doc::comps::LayerComp c;
  c.states.reserve(m.states.size());
  for (const auto& sm : m.states) {
    doc::comps::CompLayerState s;
    if (sm.appearance) {
      auto fx = effects(sm.appearance->effects);
      if (!fx) return std::unexpected(std::move(fx.error()));
      s.appearance = doc::comps::CompAppearance{sm.appearance->blend, clamp01(sm.appearance->opacity),
                                                clamp01(sm.appearance->fill_opacity), std::move(*fx)};
    }
    if (auto it = layer_ids.find(sm.layer); it != layer_ids.end()) {
      s.layer = it->second;
    } else {
      // An id no loaded layer carries: its complement lies at or above 2^63, where no layer id is drawn.
      constexpr std::uint64_t cap = std::numeric_limits<std::int64_t>::max();
      s.layer = doc::LayerId(~std::min(sm.layer, cap));
    }
    s.position = sm.position;
    s.visible = sm.visible;
    c.states.push_back(std::move(s));
  }
  c.name = m.name;
  c.comment = m.comment;
  c.id = m.id;
  c.apply_visibility = m.apply_visibility;
  c.apply_position = m.apply_position;
  c.apply_appearance = m.apply_appearance;
  return c;
}

std::expected<doc::Metadata, FormatError> Loader::metadata(const MetadataM& m) {
  doc::Metadata md;
  md.xmp = m.xmp;
  if (m.exif) {
    auto b = fetch.blob(*m.exif);
    if (!b) return std::unexpected(std::move(b.error()));
    md.exif = std::move(*b);
  }
  md.text = m.text;
  md.psd_resources.reserve(m.psd_resources.size());
  for (const auto& [id, name, key] : m.psd_resources) {
    auto b = fetch.blob(key);
    if (!b) return std::unexpected(std::move(b.error()));
    md.psd_resources.push_back(doc::PsdResource{id, name, std::move(*b)});
  }
  md.psd_global_blocks.reserve(m.psd_global_blocks.size());
  for (const auto& [sig, key, blob] : m.psd_global_blocks) {
    auto s = key4(sig);
    if (!s) return std::unexpected(std::move(s.error()));
    auto k = key4(key);
    if (!k) return std::unexpected(std::move(k.error()));
    auto b = fetch.blob(blob);
    if (!b) return std::unexpected(std::move(b.error()));
    md.psd_global_blocks.push_back(doc::PsdGlobalBlock{*s, *k, std::move(*b)});
  }
  return md;
}

std::expected<void, FormatError> Loader::max_ids(const std::vector<LayerM>& layers, std::size_t depth,
                                                 std::uint64_t& max) {
  if (!layers.empty() && depth > MAX_GROUP_DEPTH) return std::unexpected(too_deep());
  for (const auto& l : layers) {
    max = std::max(max, l.id);
    if (const auto* g = std::get_if<GroupM>(&l.content)) {
      if (auto ok = max_ids(g->children, depth + 1, max); !ok) return ok;
    } else if (const auto* s = std::get_if<SmartM>(&l.content); s && s->contents_id) {
      max = std::max(max, *s->contents_id);
    }
  }
  return {};
}

std::expected<doc::Document, FormatError> Loader::document(const DocM& m) {
  // JSON cannot spell NaN or infinity, but a number beyond the range of a 32-bit field reads as
  // infinity; such a document could never be saved again, so it is refused as corrupt here.
  if (auto path = base::json::first_non_finite(m, "document"))
    return std::unexpected(finite::corrupt_on_load(finite::Error{finite::Error::NonFinite, *path}));

  if (keep_ids) {
    std::uint64_t max = m.id;
    if (auto ok = max_ids(m.layers, 0, max); !ok) return std::unexpected(ok.error());
    std::uint64_t cur = fresh_id();
    if (max >= cur) {
      if (max - cur > MAX_ID_LEAD || !doc::raise_past(max)) keep_ids = false;
    }
  }

  // Every list of the document is read element by element; the first failure ends the load.
  auto read_all = [](auto& out, const auto& in, auto&& read) -> std::expected<void, FormatError> {
    out.reserve(in.size());
    for (const auto& item : in) {
      auto v = read(item);
      if (!v) return std::unexpected(std::move(v.error()));
      out.push_back(std::move(*v));
    }
    return {};
  };
  doc::Document d;
  if (auto ok = read_all(d.layers, m.layers, [&](const auto& lm) { return layer(lm, 0); }); !ok)
    return std::unexpected(std::move(ok.error()));
  if (auto ok = read_all(d.channels, m.channels, [&](const auto& cm) { return channel(cm); }); !ok)
    return std::unexpected(std::move(ok.error()));
  if (m.quick_mask) {
    auto c = channel(*m.quick_mask);
    if (!c) return std::unexpected(std::move(c.error()));
    d.quick_mask = std::move(*c);
  }
  auto md = metadata(m.metadata);
  if (!md) return std::unexpected(std::move(md.error()));
  d.metadata = std::move(*md);
  if (auto ok = read_all(d.paths, m.paths, [&](const auto& pm) { return named_path(pm); }); !ok)
    return std::unexpected(std::move(ok.error()));
  if (auto ok = read_all(d.patterns, m.patterns, [&](const auto& pm) { return pattern(pm); }); !ok)
    return std::unexpected(std::move(ok.error()));
  if (auto ok = read_all(d.layer_comps, m.layer_comps, [&](const auto& cm) { return comp(cm); }); !ok)
    return std::unexpected(std::move(ok.error()));
  if (m.last_document_state) {
    auto c = comp(*m.last_document_state);
    if (!c) return std::unexpected(std::move(c.error()));
    d.last_document_state = std::move(*c);
  }
  d.slices = m.slices;
  for (auto& slice : d.slices.list) {
    if (!slice.layer) continue;
    if (auto it = layer_ids.find(slice.layer->value); it != layer_ids.end()) {
      slice.layer = it->second;
    } else {
      slice.layer.reset();
      if (slice.origin == doc::slices::SliceOrigin::layer) slice.origin = doc::slices::SliceOrigin::user;
    }
  }
  d.id = doc::DocId(keep_ids ? m.id : fresh_id());
  d.name = m.name;
  if (m.icc_profile) {
    auto b = fetch.blob(*m.icc_profile);
    if (!b) return std::unexpected(std::move(b.error()));
    d.icc_profile = std::move(*b);
  }
  d.guides = m.guides;
  d.ruler_origin = {m.ruler_origin[0], m.ruler_origin[1]};
  auto sel = opt_surface(m.selection);
  if (!sel) return std::unexpected(std::move(sel.error()));
  d.selection = std::move(*sel);
  d.work_path = m.work_path;
  d.clipping_path = m.clipping_path;
  d.quick_mask_unselected = m.quick_mask_unselected;
  d.color_table = m.color_table;
  d.duotone = m.duotone;
  d.variables = m.variables;
  // Bindings follow their layers through the id map, as comps do; an id no loaded layer carries is
  // moved where no layer id is drawn, so a fresh id can never capture it.
  for (auto& def : d.variables.defs) {
    if (auto it = layer_ids.find(def.layer.value); it != layer_ids.end()) {
      def.layer = it->second;
    } else {
      constexpr std::uint64_t cap = std::numeric_limits<std::int64_t>::max();
      def.layer = doc::LayerId(~std::min(def.layer.value, cap));
    }
  }
  d.measurement = m.measurement;
  d.notes = m.notes;
  d.text_styles = m.text_styles;
  d.width = m.size.width;
  d.height = m.size.height;
  d.resolution_dpi = m.resolution_dpi;
  d.mode = m.mode;
  d.depth = m.depth;
  d.global_light = m.global_light;
  d.timeline = m.timeline;
  d.file_encoding = m.file_encoding;
  d.last_applied_comp = m.last_applied_comp;
  return d;
}

std::expected<doc::Document, FormatError> load_document(std::string_view text, Fetch& fetch, bool keep_ids,
                                                        const CanvasLimits& limits) {
  auto m = read_manifest(text);
  if (!m) return std::unexpected(std::move(m.error()));
  if (auto ok = check_canvas(m->document, limits); !ok) return std::unexpected(ok.error());
  Loader loader(fetch, keep_ids);
  return loader.document(m->document);
}

}  // namespace format::convert
