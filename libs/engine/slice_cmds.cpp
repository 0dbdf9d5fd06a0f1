#include "engine/slice_cmds.h"

#include <algorithm>
#include <limits>

#include "engine/session.h"

namespace engine::slice_cmds {

namespace {

constexpr std::uint64_t ID_MAX = std::numeric_limits<std::uint32_t>::max();

EngineError exhausted() { return EngineError::message("slice id space exhausted"); }

std::uint32_t largest_id(const std::vector<doc::slices::Slice>& list) {
  std::uint32_t m = 0;
  for (const auto& s : list) m = std::max(m, s.id);
  return m;
}

// The user slice a new piece or stored slice starts as.
doc::slices::Slice fresh(std::uint32_t id, const geom::Rect& rect) {
  doc::slices::Slice s;
  s.id = id;
  s.origin = doc::slices::SliceOrigin::user;
  s.rect = rect;
  return s;
}

std::int32_t at(std::int32_t origin, std::int64_t extent, std::int64_t k, std::int64_t n) {
  // k ≤ n and extent < 2^32, so the product fits in 64 bits and the result lies within [origin, far edge].
  return static_cast<std::int32_t>(std::int64_t(origin) + k * extent / n);
}

std::string text_param(const Json& params, std::string_view key) {
  const Json* v = params.is_object() ? params.find(key) : nullptr;
  return v && v->is_string() ? v->as_string() : std::string();
}

}  // namespace

Result<std::uint32_t> store(doc::Document& d, const SliceRef& ref) {
  if (const auto* id = std::get_if<std::uint32_t>(&ref)) return *id;
  std::uint32_t largest = largest_id(d.slices.list);
  if (largest == ID_MAX) return std::unexpected(exhausted());
  std::uint32_t id = d.slices.list.empty() ? 1 : largest + 1;
  d.slices.list.push_back(fresh(id, std::get<geom::Rect>(ref)));
  return id;
}

Result<std::vector<std::uint32_t>> divide(doc::Document& d, const SliceRef& ref, std::string_view command,
                                          std::uint32_t rows, std::uint32_t columns, const geom::Rect& rect) {
  auto stored = store(d, ref);
  if (!stored) return std::unexpected(std::move(stored.error()));
  const std::uint32_t id = *stored;
  auto& list = d.slices.list;
  auto first = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.id == id; });
  if (first == list.end()) return std::unexpected(EngineError::invalid_params(std::string(command), "no such slice"));
  doc::slices::Slice tmpl = *first;
  std::size_t index = static_cast<std::size_t>(first - list.begin());
  std::erase_if(list, [&](const auto& s) { return s.id == id; });

  std::uint64_t candidate = std::uint64_t{largest_id(list)} + 1;
  const std::int64_t w = std::max<std::int64_t>(rect.width(), 0), h = std::max<std::int64_t>(rect.height(), 0);
  const std::int64_t r_n = std::max<std::uint32_t>(rows, 1), c_n = std::max<std::uint32_t>(columns, 1);
  std::vector<doc::slices::Slice> pieces;
  pieces.reserve(static_cast<std::size_t>(r_n * c_n));
  for (std::int64_t r = 0; r < r_n; ++r) {
    for (std::int64_t c = 0; c < c_n; ++c) {
      geom::Rect piece{at(rect.x0, w, c, c_n), at(rect.y0, h, r, r_n), at(rect.x0, w, c + 1, c_n),
                       at(rect.y0, h, r + 1, r_n)};
      if (pieces.empty()) {
        tmpl.rect = piece;
        pieces.push_back(tmpl);
      } else {
        std::uint64_t chosen = candidate;
        if (chosen == id) chosen = std::uint64_t{id} + 1;
        if (chosen > ID_MAX) return std::unexpected(exhausted());
        pieces.push_back(fresh(static_cast<std::uint32_t>(chosen), piece));
        candidate = chosen + 1;
      }
      pieces.back().layer.reset();
      pieces.back().origin = doc::slices::SliceOrigin::user;
    }
  }
  std::vector<std::uint32_t> ids;
  ids.reserve(pieces.size());
  for (const auto& p : pieces) ids.push_back(p.id);
  index = std::min(index, list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::make_move_iterator(pieces.begin()),
              std::make_move_iterator(pieces.end()));
  return ids;
}

Result<std::uint32_t> layer_based(doc::Document& d, const Json& params, doc::LayerId layer, const geom::Rect& bounds) {
  std::uint32_t largest = largest_id(d.slices.list);
  if (largest == ID_MAX) return std::unexpected(exhausted());
  doc::slices::Slice s = fresh(largest + 1, bounds);
  s.layer = layer;
  s.origin = doc::slices::SliceOrigin::layer;
  s.name = text_param(params, "name");
  s.url = text_param(params, "url");
  s.alt = text_param(params, "alt");
  d.slices.list.push_back(std::move(s));
  return largest + 1;
}

Result<std::vector<std::uint32_t>> divide_in(Session& s, const SliceRef& ref, std::uint32_t rows, std::uint32_t columns,
                                             const geom::Rect& rect) {
  return s.edit("Divide Slice", [&](doc::Document& d, std::optional<doc::LayerId>&) {
    return divide(d, ref, "slice.divide", rows, columns, rect);
  });
}

Result<std::uint32_t> layer_based_in(Session& s, const Json& params, doc::LayerId layer, const geom::Rect& bounds) {
  return s.edit("New Layer Based Slice", [&](doc::Document& d, std::optional<doc::LayerId>&) {
    return layer_based(d, params, layer, bounds);
  });
}

}  // namespace engine::slice_cmds
