#include "engine/iter_steps.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "engine/session.h"

namespace engine {

namespace image_cmds {

std::optional<geom::Rect> default_crop_rect(const Session& s) {
  const DocState* d = s.active_doc();
  if (!d || !d->doc->selection) return std::nullopt;
  const auto& doc = *d->doc;
  geom::Rect canvas{0, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(doc.width, INT32_MAX)),
                    static_cast<std::int32_t>(std::min<std::uint32_t>(doc.height, INT32_MAX))};
  geom::Rect r = geom::Rect::intersect(doc.selection->content_bounds(), canvas);
  if (r.is_empty()) return geom::Rect{};
  return r;
}

}  // namespace image_cmds

namespace transform_cmds {

std::optional<raster::Surface> kept_selection(std::optional<raster::Surface> selection) {
  if (selection && selection->content_bounds().is_empty()) selection.reset();
  return selection;
}

}  // namespace transform_cmds

namespace gradient_fill_cmds {

namespace {
// The IEEE 754 total order as a signed key: negative values (NaNs with the sign bit included) reversed.
std::int32_t total_key(float f) {
  auto bits = std::bit_cast<std::int32_t>(f);
  return bits < 0 ? static_cast<std::int32_t>(bits ^ std::numeric_limits<std::int32_t>::max()) : bits;
}
}  // namespace

void sort_stops(std::vector<Stop>& stops) {
  std::stable_sort(stops.begin(), stops.end(),
                   [](const Stop& a, const Stop& b) { return total_key(a.first) < total_key(b.first); });
}

}  // namespace gradient_fill_cmds

namespace paint_cmds {

std::vector<std::pair<float, std::array<float, 4>>> stop_colors(std::span<const gradient_fill_cmds::Stop> stops) {
  std::vector<std::pair<float, std::array<float, 4>>> out;
  out.reserve(stops.size());
  for (const auto& [at, c] : stops) {
    auto rgb = c.to_rgb();
    out.emplace_back(at, std::array<float, 4>{rgb[0], rgb[1], rgb[2], c.alpha});
  }
  return out;
}

}  // namespace paint_cmds

namespace align_cmds {

Result<std::vector<raster::Surface>> surfaces_to_blend(const doc::Document& d, std::span<const doc::LayerId> ids,
                                                       SurfaceOf step) {
  std::vector<raster::Surface> out;
  out.reserve(ids.size());
  for (auto id : ids) {
    auto s = step(d, id);
    if (!s) return std::unexpected(std::move(s.error()));
    out.push_back(std::move(*s));
  }
  return out;
}

}  // namespace align_cmds

namespace layer_copy_cmds {

std::vector<doc::LayerId> smart_object_layers(const doc::Document& d) {
  std::vector<doc::LayerId> out;
  for (const auto& e : d.walk())
    if (std::holds_alternative<doc::SmartObject>(e.layer->content)) out.push_back(e.layer->id);
  return out;
}

geom::Rect copied_bounds(std::span<const std::optional<geom::Rect>> bounds) {
  geom::Rect u{};
  for (const auto& b : bounds) {
    if (!b) continue;
    if (u.is_empty())
      u = *b;
    else if (!b->is_empty())
      u = geom::Rect{std::min(u.x0, b->x0), std::min(u.y0, b->y0), std::max(u.x1, b->x1), std::max(u.y1, b->y1)};
  }
  return u;
}

}  // namespace layer_copy_cmds

namespace filters_ext {

const DocState* resolve(const Session& s, std::string_view text) {
  for (const auto& d : s.docs)
    if (d.doc->name == text || (d.path && *d.path == text)) return &d;
  return nullptr;
}

}  // namespace filters_ext

namespace layer_multi_cmds {

bool alpha_channels_equal(std::span<const doc::AlphaChannel> a, std::span<const doc::AlphaChannel> b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

}  // namespace layer_multi_cmds

}  // namespace engine
