#include "engine/channel_cmds.h"

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "base/pool.h"
#include "engine/allocation.h"
#include "engine/select_cmds.h"
#include "engine/session.h"

namespace engine::channel_cmds {

namespace {

geom::Rect canvas_of(const doc::Document& d) {
  return {0, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(d.width, INT32_MAX)),
          static_cast<std::int32_t>(std::min<std::uint32_t>(d.height, INT32_MAX))};
}

EngineError memory(std::string_view reason) {
  return EngineError::message(
      fmt::format("not enough memory for this operation ({}); the document was not changed", reason));
}

}  // namespace

TargetParam target_of(const Json& params) {
  const Json* t = params.is_object() ? params.find("target") : nullptr;
  if (!t) return {};
  if (t->is_string()) {
    if (t->as_string() == "mask") return {TargetParam::Kind::Mask, 0};
    if (t->as_string() == "quickMask") return {TargetParam::Kind::QuickMask, 0};
    return {};
  }
  if (const Json* c = t->is_object() ? t->find("channel") : nullptr) {
    if (c->type() == base::json::Type::UInt)
      return {TargetParam::Kind::Channel, static_cast<std::size_t>(std::min<std::uint64_t>(c->as_uint(), SIZE_MAX))};
    if (c->type() == base::json::Type::Int && c->as_int() >= 0)
      return {TargetParam::Kind::Channel, static_cast<std::size_t>(c->as_int())};
  }
  return {};
}

Result<std::pair<raster::Surface*, bool>> target_surface(doc::Document& d, std::optional<doc::LayerId> layer,
                                                        const Json& params) {
  const TargetParam t = target_of(params);
  switch (t.kind) {
    case TargetParam::Kind::Channel:
      if (t.channel < d.channels.size()) return std::pair{&d.channels[t.channel].surface, false};
      return std::unexpected(
          EngineError::message(fmt::format("no alpha channel {} (document has {})", t.channel, d.channels.size())));
    case TargetParam::Kind::QuickMask:
      if (d.quick_mask) return std::pair{&d.quick_mask->surface, false};
      return std::unexpected(EngineError::message("not in Quick Mask mode"));
    default: {
      if (!layer) return std::unexpected(EngineError::message("no active layer"));
      const bool keep_alpha = d.effective_locks(*layer).transparency && t.kind == TargetParam::Kind::Pixels;
      auto s = commands::paint_surface(d, *layer, params);
      if (!s) return std::unexpected(std::move(s.error()));
      return std::pair{*s, keep_alpha};
    }
  }
}

Result<raster::Surface*> channel_surface_for_filter(doc::Document& d, std::optional<doc::LayerId> layer,
                                                   const Json& params) {
  if (target_of(params).kind == TargetParam::Kind::Pixels) return static_cast<raster::Surface*>(nullptr);
  auto t = target_surface(d, layer, params);
  if (!t) return std::unexpected(std::move(t.error()));
  raster::Surface* s = t->first;
  // Store every tile over the canvas, one tile at a time, so that work going by stored tiles reaches
  // the parts that hold only the default pixel.
  const geom::Rect canvas = canvas_of(d);
  for (const auto c : canvas.tiles()) {
    if (s->tiles.contains(c)) continue;
    auto mut = s->try_tile_mut(c);
    if (!mut) return std::unexpected(memory(mut.error().text()));
  }
  return s;
}

std::optional<Json> targeted_channel(const Session& s) {
  const DocState* st = s.active_doc();
  if (!st) return std::nullopt;
  using K = ChannelTarget::Kind;
  const auto& t = st->view.target;
  if (t.kind == K::Composite && st->doc->quick_mask) return object({{"target", Json("quickMask")}});
  if (t.kind == K::Alpha && t.index < st->doc->channels.size())
    return object({{"target", object({{"channel", Json(t.index)}})}});
  return std::nullopt;
}

Result<void> clear_color_channel(doc::Document& d, doc::LayerId layer, std::size_t channel, std::array<float, 3> rgb) {
  const geom::Rect canvas = canvas_of(d);
  geom::Rect rect = canvas;
  if (d.selection) {
    rect = geom::Rect::intersect(d.selection->content_bounds(), canvas);
    if (rect.is_empty()) rect = {};
  }
  const raster::Surface* selection = d.selection ? &*d.selection : nullptr;
  auto target = commands::paint_surface(d, layer, Json(nullptr));
  if (!target) return std::unexpected(std::move(target.error()));
  raster::Surface& s = **target;
  const color::PixelFormat f = s.pixel_format;
  const std::size_t n = f.channels();
  auto cmyk = commands::cmyk_space(d);
  const std::vector<float> converted =
      color::convert::with_cmyk_space(cmyk, [&] { return raster::from_rgba(f, {rgb[0], rgb[1], rgb[2], 1.0f}); });
  if (channel >= converted.size() || channel >= n)
    return std::unexpected(EngineError::message(fmt::format("no colour channel {} in this layer", channel)));
  const float v = converted[channel];
  if (rect.is_empty()) return {};
  auto coords = allocation::capacity<geom::TileCoord>(rect.tile_count(), "clearing a channel");
  if (!coords) return std::unexpected(std::move(coords.error()));
  auto all = rect.tiles();
  coords->assign(all.begin(), all.end());
  // Tiles are computed on the pool in batches and written back between batches, so memory stays at a
  // batch of tiles however large the canvas.
  constexpr std::size_t kBatch = 64;
  std::vector<std::vector<float>> buffers(std::min(kBatch, coords->size()));
  for (std::size_t start = 0; start < coords->size(); start += kBatch) {
    const std::size_t count = std::min(kBatch, coords->size() - start);
    std::atomic<bool> failed{false};
    base::pool::for_each(0, count, [&](std::size_t i) {
      const geom::Rect r = geom::Rect::intersect((*coords)[start + i].rect(), rect);
      auto values = s.try_read_region(r);
      if (!values) {
        failed.store(true, std::memory_order_relaxed);
        return;
      }
      std::vector<float> row;
      const std::size_t w = static_cast<std::size_t>(r.width());
      if (selection) row.resize(w);
      for (std::int32_t y = r.y0; y < r.y1; ++y) {
        if (selection) selection->sample_row_strided(y, r.x0, 1, 0, row);
        float* px = values->data() + static_cast<std::size_t>(y - r.y0) * w * n;
        for (std::size_t x = 0; x < w; ++x) {
          float& sample = px[x * n + channel];
          if (!selection) {
            sample = v;
          } else {
            const float m = std::clamp(row[x], 0.0f, 1.0f);
            sample = sample + (v - sample) * m;
          }
        }
      }
      buffers[i] = std::move(*values);
    });
    if (failed) return std::unexpected(allocation::error("clearing a channel"));
    for (std::size_t i = 0; i < count; ++i) {
      const geom::Rect r = geom::Rect::intersect((*coords)[start + i].rect(), rect);
      if (auto w = s.try_write_region(r, buffers[i]); !w) return std::unexpected(memory(w.error().text()));
    }
  }
  s.prune();
  return {};
}

}  // namespace engine::channel_cmds
