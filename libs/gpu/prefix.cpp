#include "gpu/prefix.h"

#include <algorithm>

namespace gpu::prefix {

doc::Document header_of(const doc::Document& d) {
  // Field by field, so the layer list (the costly part) is never copied.
  doc::Document h;
  h.id = d.id;
  h.name = d.name;
  h.width = d.width;
  h.height = d.height;
  h.resolution_dpi = d.resolution_dpi;
  h.mode = d.mode;
  h.depth = d.depth;
  h.icc_profile = d.icc_profile;
  h.channels = d.channels;
  h.guides = d.guides;
  h.ruler_origin = d.ruler_origin;
  h.selection = d.selection;
  h.metadata = d.metadata;
  h.global_light = d.global_light;
  h.paths = d.paths;
  h.work_path = d.work_path;
  h.clipping_path = d.clipping_path;
  h.quick_mask = d.quick_mask;
  h.quick_mask_unselected = d.quick_mask_unselected;
  h.patterns = d.patterns;
  h.color_table = d.color_table;
  h.duotone = d.duotone;
  h.layer_comps = d.layer_comps;
  h.last_applied_comp = d.last_applied_comp;
  h.last_document_state = d.last_document_state;
  h.measurement = d.measurement;
  h.notes = d.notes;
  h.text_styles = d.text_styles;
  h.slices = d.slices;
  h.variables = d.variables;
  h.timeline = d.timeline;
  h.file_encoding = d.file_encoding;
  return h;
}

std::optional<plan::Checkpoint> Prefix::prepare(const doc::Document& d, std::span<const plan::Checkpoint> checkpoints) {
  if (budget_ == 0) return std::nullopt;
  doc::Document header = header_of(d);
  const bool same_header = doc_ && *doc_ == header;
  const std::size_t common = std::min(layers_.size(), d.layers.size());
  std::size_t n = d.layers.size();
  bool changed = d.layers.size() < layers_.size();
  for (std::size_t i = 0; i < common; ++i)
    if (!(layers_[i] == d.layers[i])) {
      n = i;
      changed = true;
      break;
    }
  std::optional<plan::Checkpoint> result;
  const bool keep = current_ && same_header && !changed &&
                    std::find(checkpoints.begin(), checkpoints.end(), *current_) != checkpoints.end();
  if (keep) {
    result = current_;
  } else {
    if (same_header && changed) {
      // The highest prefix that lies wholly below the first changed layer.
      for (auto it = checkpoints.rbegin(); it != checkpoints.rend(); ++it)
        if (it->end <= n && it->passes >= 2) {
          result = *it;
          break;
        }
    } else {
      // A fresh start: the last-but-one prefix, so that editing the top layer keeps it.
      int met = 0;
      for (auto it = checkpoints.rbegin(); it != checkpoints.rend(); ++it)
        if (it->passes >= 2) {
          result = *it;
          if (++met == 2) break;
        }
    }
    clear();
  }
  doc_ = std::move(header);
  const std::size_t keep_layers =
      result ? std::size_t(std::min<std::uint64_t>(result->end, d.layers.size())) : d.layers.size();
  layers_.assign(d.layers.begin(), d.layers.begin() + std::ptrdiff_t(keep_layers));
  current_ = result;
  return result;
}

geom::Rect Prefix::cell_of(std::int32_t x, std::int32_t y) const {
  const std::int64_t e = edge_;
  auto lo = [&](std::int32_t v) { return (v >= 0 ? std::int64_t(v) / e : -((-std::int64_t(v) + e - 1) / e)) * e; };
  auto clamp32 = [](std::int64_t v) { return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
  const std::int64_t x0 = lo(x), y0 = lo(y);
  return {clamp32(x0), clamp32(y0), clamp32(x0 + e), clamp32(y0 + e)};
}

std::optional<Prefix::Cover> Prefix::covered_by(const geom::Rect& chunk) const {
  const geom::Rect cell = cell_of(chunk.x0, chunk.y0);
  auto it = chunks_.find({cell.x0, cell.y0});
  if (it == chunks_.end() || it->second.valid.empty()) return std::nullopt;
  const Cover c{&it->second.tex, chunk.x0 - cell.x0, chunk.y0 - cell.y0};
  if (chunk.is_empty()) return c;
  for (const auto& r : it->second.valid)
    if (r.contains(chunk)) return c;
  return std::nullopt;
}

void Prefix::capture(const device::Context& ctx, device::Renderer& r, device::Format acc, const geom::Rect& chunk,
                     const device::Texture& source) {
  if (chunk.is_empty()) return;
  const geom::Rect cell = cell_of(chunk.x0, chunk.y0);
  const auto key = std::pair{cell.x0, cell.y0};
  auto it = chunks_.find(key);
  if (it == chunks_.end()) {
    const std::uint64_t w = std::uint64_t(cell.width()), h = std::uint64_t(cell.height());
    const std::uint64_t texel = acc == device::Format::Rgba32F ? 16 : 8;
    const std::uint64_t bytes = w != 0 && h > UINT64_MAX / w / texel ? UINT64_MAX : w * h * texel;
    const std::uint64_t left = budget_ > bytes_ ? budget_ - bytes_ : 0;
    // A cell that does not fit is simply not cached.
    if (bytes == 0 || bytes > left) return;
    Chunk c{device::Texture(ctx, "qv_compose_prefix", std::uint32_t(w), std::uint32_t(h), acc), {}};
    bytes_ = bytes_ > UINT64_MAX - bytes ? UINT64_MAX : bytes_ + bytes;
    it = chunks_.emplace(key, std::move(c)).first;
  }
  Chunk& c = it->second;
  if (chunk == cell) {
    c.valid.clear();
  } else {
    for (const auto& v : c.valid)
      if (v.contains(chunk)) return;
  }
  r.copy_to(source, {0, 0, std::int32_t(chunk.width()), std::int32_t(chunk.height())}, c.tex, chunk.x0 - cell.x0,
            chunk.y0 - cell.y0);
  c.valid.push_back(chunk);
  if (std::find(c.valid.begin(), c.valid.end(), cell) != c.valid.end()) c.valid = {cell};
}

void Prefix::clear() {
  current_.reset();
  doc_.reset();
  layers_.clear();
  chunks_.clear();
  bytes_ = 0;
}

}  // namespace gpu::prefix
