#include "engine/select_cmds.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "base/pool.h"
#include "doc/document.h"
#include "engine/allocation.h"
#include "engine/channel_cmds.h"
#include "engine/fill_cmds.h"
#include "engine/pixel_internal.h"
#include "engine/pixels.h"
#include "engine/session.h"

namespace engine {

namespace commands {

std::shared_ptr<const color::convert::CmykSpace> cmyk_space(const doc::Document& d) {
  if (d.mode != color::ColorMode::Cmyk || !d.icc_profile) return nullptr;
  return color::convert::CmykSpace::for_profile(d.icc_profile);
}

bool is_background(const doc::Document& d, doc::LayerId layer) {
  if (d.layers.empty()) return false;
  const doc::Layer& b = d.layers.front();
  return b.id == layer && std::holds_alternative<raster::Surface>(b.content) && b.locks.transparency &&
         b.locks.position && !b.clipped;
}

Result<raster::Surface*> paint_surface(doc::Document& d, doc::LayerId id, const Json& params) {
  doc::Layer* l = d.layer_mut(id);
  if (!l) return std::unexpected(EngineError::no_such_layer(id));
  auto locks = d.effective_locks(id);
  auto locked = [&] {
    return EngineError::message(fmt::format("Could not complete your request because the layer \"{}\" is locked", l->name));
  };
  if (is_mask_target(params)) {
    if (locks.all) return std::unexpected(locked());
    if (!l->mask) return std::unexpected(EngineError::message("layer has no mask"));
    return &l->mask->surface;
  }
  if (locks.pixels || locks.all) return std::unexpected(locked());
  auto* s = std::get_if<raster::Surface>(&l->content);
  if (!s) return std::unexpected(EngineError::message("not a pixel layer"));
  return s;
}

}  // namespace commands

namespace edit_cmds {

Result<void> clear_area(doc::Document& d, doc::LayerId layer, const geom::Rect& area, const raster::Surface* mask,
                        std::array<float, 4> background) {
  if (!d.layer(layer)) return std::unexpected(EngineError::no_such_layer(layer));
  bool background_layer = commands::is_background(d, layer);
  auto surface = commands::paint_surface(d, layer, Json(nullptr));
  if (!surface) return std::unexpected(std::move(surface.error()));
  Result<void> r = background_layer ? pixels::try_fill_surface(**surface, area, background, mask, commands::cmyk_space(d))
                                    : pixels::try_clear_surface(**surface, area, mask);
  if (!r) return r;
  (*surface)->prune();
  return {};
}

}  // namespace edit_cmds

namespace core_cmds {

using commands::bad;
using pixel_detail::while_error;

raster::Surface new_selection() {
  return raster::Surface(color::PixelFormat{color::ColorMode::Grayscale, color::SampleType::U8, false});
}

namespace {

geom::Rect canvas_of(const doc::Document& d) {
  return {0, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(d.width, INT32_MAX)),
          static_cast<std::int32_t>(std::min<std::uint32_t>(d.height, INT32_MAX))};
}

// Builds a selection tile by tile over the canvas on the pool: `coverage(c)` gives the function of
// (x, y) that answers the new coverage 0..1 of each pixel of tile c inside the canvas; `whole(c)` may answer one value for a whole
// tile, which then shares one solid tile. No buffer larger than one tile is made.
template <class Whole, class Coverage>
Result<raster::Surface> build_selection(const geom::Rect& canvas, std::string_view label, Whole&& whole,
                                        Coverage&& coverage) {
  raster::Surface out = new_selection();
  if (canvas.is_empty()) return out;
  auto coords = allocation::capacity<geom::TileCoord>(canvas.tile_count(), label);
  if (!coords) return std::unexpected(std::move(coords.error()));
  auto all = canvas.tiles();
  coords->assign(all.begin(), all.end());
  auto tiles = allocation::capacity<raster::TileRef>(coords->size(), label);
  if (!tiles) return std::unexpected(std::move(tiles.error()));
  tiles->resize(coords->size());
  const float full = 1.0f;
  raster::TileRef solid = out.solid_tile(std::span(&full, 1));
  std::atomic<bool> failed{false};
  base::pool::for_each(0, coords->size(), [&](std::size_t i) {
    if (failed.load(std::memory_order_relaxed)) return;
    const geom::TileCoord c = (*coords)[i];
    const geom::Rect t = c.rect();
    const geom::Rect r = geom::Rect::intersect(t, canvas);
    if (r == t)
      if (std::optional<float> v = whole(c)) {
        if (*v >= 1) (*tiles)[i] = solid;
        if (*v <= 0 || *v >= 1) return;
      }
    auto bytes = raster::TileBytes::try_zeroed(raster::Tile::PIXELS);
    if (!bytes) {
      failed.store(true, std::memory_order_relaxed);
      return;
    }
    bool any = false;
    auto at = coverage(c);
    for (std::int32_t y = r.y0; y < r.y1; ++y)
      for (std::int32_t x = r.x0; x < r.x1; ++x) {
        float v = at(x, y);
        v = v < 0 || !(v == v) ? 0.0f : (v > 1 ? 1.0f : v);
        auto b = static_cast<std::uint8_t>(v * 255.0f + 0.5f);
        bytes->data()[static_cast<std::size_t>(y - t.y0) * 256 + static_cast<std::size_t>(x - t.x0)] = b;
        any |= b != 0;
      }
    if (any) (*tiles)[i] = raster::TileRef(raster::Tile{std::move(*bytes)});
  });
  if (failed)
    return std::unexpected(while_error(label, fmt::format("not enough memory to allocate {} bytes", raster::Tile::PIXELS)));
  for (std::size_t i = 0; i < coords->size(); ++i)
    if ((*tiles)[i]) out.tiles.insert_or_assign((*coords)[i], std::move((*tiles)[i]));
  return out;
}

// Coverage of a selection, read one tile at a time.
struct Reader {
  const raster::Surface& s;
  float default_value;
  explicit Reader(const raster::Surface& sel) : s(sel) {
    auto d = sel.default_pixel();
    default_value = d.empty() ? 0.0f : d[0];
  }
  // One value for the whole tile when the selection stores none there, or stores one whose pixels are
  // all equal (a shared solid tile, as select-all makes).
  std::optional<float> uniform(geom::TileCoord c) const {
    auto it = s.tiles.find(c);
    if (it == s.tiles.end()) return default_value;
    auto bytes = it->second->bytes.span();
    const std::size_t bpp = s.pixel_format.bytes_per_pixel();
    if (bpp == 0 || bytes.size() < bpp) return default_value;
    thread_local const void* last = nullptr;
    thread_local std::optional<float> last_value;
    if (last == it->second.get()) return last_value;
    std::optional<float> v = color::read_sample(bytes.first(bpp), s.pixel_format.sample, 0);
    for (std::size_t off = bpp; off + bpp <= bytes.size() && v; off += bpp)
      if (std::memcmp(bytes.data(), bytes.data() + off, bpp) != 0) v.reset();
    last = it->second.get();
    last_value = v;
    return v;
  }
  // The bytes of the tile at c (empty where the default pixel stands).
  std::span<const std::uint8_t> tile(geom::TileCoord c) const {
    auto it = s.tiles.find(c);
    return it == s.tiles.end() ? std::span<const std::uint8_t>{} : it->second->bytes.span();
  }
  float at(std::span<const std::uint8_t> tile, const geom::Rect& t, std::int32_t x, std::int32_t y) const {
    if (tile.empty()) return default_value;
    const std::size_t bpp = s.pixel_format.bytes_per_pixel();
    std::size_t off = (static_cast<std::size_t>(y - t.y0) * 256 + static_cast<std::size_t>(x - t.x0)) * bpp;
    if (off + bpp > tile.size()) return default_value;
    return color::read_sample(tile.subspan(off, bpp), s.pixel_format.sample, 0);
  }
};

}  // namespace

Result<raster::Surface> invert_selection(const raster::Surface& selection, const geom::Rect& canvas) {
  Reader old(selection);
  return build_selection(
      canvas, "inverting the selection",
      [&](geom::TileCoord c) -> std::optional<float> {
        auto u = old.uniform(c);
        if (!u) return std::nullopt;
        return 1 - *u;
      },
      [&](geom::TileCoord c) {
        auto tile = old.tile(c);
        auto t = c.rect();
        return [&old, tile, t](std::int32_t x, std::int32_t y) { return 1 - old.at(tile, t, x, y); };
      });
}

Result<Json> select_all(Session& s, const Json&) {
  auto r = s.edit("Select All", [](doc::Document& d, std::optional<doc::LayerId>&) -> Result<void> {
    raster::Surface sel = new_selection();
    const float one = 1;
    sel.fill_rect(canvas_of(d), std::span(&one, 1));
    d.selection = std::move(sel);
    return {};
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return Json(nullptr);
}

Result<Json> select_deselect(Session& s, const Json&) {
  auto r = s.edit("Deselect", [](doc::Document& d, std::optional<doc::LayerId>&) -> Result<void> {
    d.selection.reset();
    return {};
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return Json(nullptr);
}

Result<Json> select_inverse(Session& s, const Json&) {
  auto r = s.edit("Inverse", [](doc::Document& d, std::optional<doc::LayerId>&) -> Result<void> {
    raster::Surface old = d.selection ? std::move(*d.selection) : new_selection();
    auto inv = invert_selection(old, canvas_of(d));
    if (!inv) return std::unexpected(std::move(inv.error()));
    d.selection = std::move(*inv);
    return {};
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return Json(nullptr);
}

Result<Json> select_rect(Session& s, const Json& params) {
  constexpr std::string_view id = "select.rect";
  std::int32_t v[4] = {};
  const char* keys[4] = {"x", "y", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    auto r = commands::int_i32(id, params, keys[i]);
    if (!r) return std::unexpected(std::move(r.error()));
    if (!*r) return std::unexpected(bad(id, fmt::format("missing `{}`", keys[i])));
    v[i] = **r;
  }
  auto sat = [](std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{a} + std::max(b, 0), INT32_MIN, INT32_MAX));
  };
  geom::Rect shape{v[0], v[1], sat(v[0], v[2]), sat(v[1], v[3])};
  const Json* m = params.is_object() ? params.find("mode") : nullptr;
  std::string mode = m && m->is_string() ? m->as_string() : std::string("replace");
  const Json* e = params.is_object() ? params.find("ellipse") : nullptr;
  bool ellipse = e && e->is_bool() && e->as_bool();
  const Json* f = params.is_object() ? params.find("feather") : nullptr;
  double feather = f && f->is_number() ? std::clamp(f->as_double(), 0.0, 1000.0) : 0.0;
  if (f && f->is_number() && !(f->as_double() == f->as_double())) feather = 0;
  std::string label = ellipse ? "Elliptical Marquee" : "Rectangular Marquee";
  if (const Json* line = params.is_object() ? params.find("line") : nullptr; line && line->is_string()) {
    if (line->as_string() == "column") label = "Single Column Marquee";
    else if (line->as_string() == "row") label = "Single Row Marquee";
    else {
      std::string quoted;
      base::json::write_string(quoted, line->as_string());
      return std::unexpected(bad(id, fmt::format("unknown `line` {} (row|column)", quoted)));
    }
  }
  // Elliptical shapes and feathering come from the selection-mask operations, which this build lacks.
  if (ellipse) return std::unexpected(EngineError::message("elliptical marquees are not available in this build"));
  if (feather > 0) return std::unexpected(EngineError::message("feathered marquees are not available in this build"));
  auto r = s.edit(label, [&](doc::Document& d, std::optional<doc::LayerId>&) -> Result<void> {
    geom::Rect canvas = canvas_of(d);
    geom::Rect clip = geom::Rect::intersect(shape, canvas);
    if (clip.is_empty()) clip = {};
    std::optional<raster::Surface> current = std::move(d.selection);
    d.selection.reset();
    auto inside = [&](std::int32_t x, std::int32_t y) {
      return x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1 ? 1.0f : 0.0f;
    };
    std::optional<raster::Surface> result;
    if (mode == "add" || mode == "subtract" || mode == "intersect") {
      if (!current) {
        if (mode == "add") {
          result = new_selection();
          const float one = 1;
          result->fill_rect(clip, std::span(&one, 1));
        }
      } else {
        Reader a(*current);
        auto whole = [&](geom::TileCoord c) -> std::optional<float> {
          auto u = a.uniform(c);
          if (!u) return std::nullopt;
          geom::Rect t = c.rect();
          bool in = geom::Rect::intersect(t, clip) == t, out = geom::Rect::intersect(t, clip).is_empty();
          if (!in && !out) return std::nullopt;
          float b = in ? 1.0f : 0.0f;
          return mode == "add" ? std::max(*u, b) : mode == "subtract" ? *u * (1 - b) : std::min(*u, b);
        };
        const int op = mode == "add" ? 0 : mode == "subtract" ? 1 : 2;
        auto cov = [&](geom::TileCoord c) {
          auto tile = a.tile(c);
          auto t = c.rect();
          return [&a, &inside, tile, t, op](std::int32_t x, std::int32_t y) {
            float av = a.at(tile, t, x, y), b = inside(x, y);
            return op == 0 ? std::max(av, b) : op == 1 ? av * (1 - b) : std::min(av, b);
          };
        };
        auto built = build_selection(canvas, "combining selections", whole, cov);
        if (!built) return std::unexpected(std::move(built.error()));
        result = std::move(*built);
      }
    } else {
      result = new_selection();
      const float one = 1;
      result->fill_rect(clip, std::span(&one, 1));
    }
    if (result) {
      auto b = result->content_bounds();
      if (b.is_empty()) result.reset();
    }
    d.selection = std::move(result);
    return {};
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return Json(nullptr);
}

Result<Json> edit_clear(Session& s, const Json& params) {
  const std::array<float, 4> bg = s.tools.background;
  // An alpha channel, or the Quick Mask with the composite targeted, is cleared on its own.
  if (std::optional<Json> channel = channel_cmds::targeted_channel(s)) {
    auto r = s.edit("Clear", [&](doc::Document& d, std::optional<doc::LayerId>&) -> Result<void> {
      geom::Rect canvas = canvas_of(d);
      geom::Rect area = d.selection ? geom::Rect::intersect(d.selection->content_bounds(), canvas) : canvas;
      const raster::Surface* mask = d.selection ? &*d.selection : nullptr;
      if (area.is_empty()) return {};
      auto target = channel_cmds::target_surface(d, std::nullopt, *channel);
      if (!target) return std::unexpected(std::move(target.error()));
      std::array<float, 4> colour = bg;
      colour[3] = 1;
      return fill_cmds::blend_into(*target->first, area, fill_cmds::InkRgba{colour}, mask, {}, commands::cmyk_space(d));
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return Json(nullptr);
  }
  auto explicit_layer = commands::explicit_layer(s, params);
  if (!explicit_layer) return std::unexpected(std::move(explicit_layer.error()));
  const DocState* st = s.active_doc();
  std::optional<doc::LayerId> layer = *explicit_layer;
  if (!layer && st) layer = st->active;
  if (!layer || !st) return std::unexpected(EngineError::message("no active layer"));
  using K = channel_cmds::ChannelTarget::Kind;
  if (st->view.target.kind == K::Color) {
    // One colour channel targeted: only that channel takes the background colour's value.
    const std::size_t index = st->view.target.index;
    auto r = s.edit("Clear", [&](doc::Document& d, std::optional<doc::LayerId>&) -> Result<void> {
      return channel_cmds::clear_color_channel(d, *layer, index, {bg[0], bg[1], bg[2]});
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return Json(nullptr);
  }
  auto r = s.edit("Clear", [&](doc::Document& d, std::optional<doc::LayerId>&) -> Result<void> {
    geom::Rect area = d.selection ? d.selection->content_bounds() : canvas_of(d);
    const raster::Surface* mask = d.selection ? &*d.selection : nullptr;
    return edit_cmds::clear_area(d, *layer, area, mask, bg);
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return Json(nullptr);
}

}  // namespace core_cmds

}  // namespace engine
