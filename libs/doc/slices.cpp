#include "doc/slices.h"

#include "base/utf8.h"
#include "doc/document.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include <unicode/uchar.h>

namespace doc::slices {
namespace {

// A letter or digit in the Unicode sense: the Alphabetic property, or the general category Nd, Nl or No.
bool is_alnum(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  const auto category = u_charType(cp);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

geom::Rect clip(const geom::Rect& r, const geom::Rect& to) { return geom::Rect::intersect(r, to); }

}  // namespace

std::string base_name(std::string_view document_name) {
  std::string_view stem = document_name;
  if (auto dot = stem.rfind('.'); dot != std::string_view::npos) stem = stem.substr(0, dot);
  if (stem.empty()) return "Untitled";
  std::string out;
  out.reserve(stem.size());
  while (!stem.empty()) {
    const base::utf8::Step st = base::utf8::step(stem, 0);
    if (!st.ok) {
      // A byte that starts no character stands for one character that is not a letter.
      out += '_';
      stem.remove_prefix(1);
      continue;
    }
    if (st.cp == '-' || is_alnum(st.cp))
      out.append(stem.substr(0, st.len));
    else
      out += '_';
    stem.remove_prefix(st.len);
  }
  return out;
}

std::vector<geom::Rect> auto_slices(const geom::Rect& canvas, std::span<const geom::Rect> slices) {
  std::vector<geom::Rect> kept;
  if (canvas.is_empty()) return kept;
  std::vector<std::int32_t> xs{canvas.x0, canvas.x1}, ys{canvas.y0, canvas.y1};
  for (const geom::Rect& r : slices) {
    geom::Rect c = clip(r, canvas);
    if (c.is_empty()) continue;
    xs.push_back(c.x0);
    xs.push_back(c.x1);
    ys.push_back(c.y0);
    ys.push_back(c.y1);
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

  // Kept rectangles by (x0, x1, y1): at most one can end where a run of the next band starts, since
  // kept rectangles never overlap.
  struct Key {
    std::int32_t x0, x1, y1;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      std::uint64_t h = std::uint32_t(k.x0);
      h = h * 0x9E3779B97F4A7C15ull ^ std::uint32_t(k.x1);
      h = h * 0x9E3779B97F4A7C15ull ^ std::uint32_t(k.y1);
      return static_cast<std::size_t>(h ^ (h >> 29));
    }
  };
  std::unordered_map<Key, std::size_t, KeyHash> open;

  std::size_t cols = xs.size() - 1;
  std::size_t rows = ys.size() - 1;
  // A cell is covered when its top-left corner lies in a given rectangle. Each rectangle covers the
  // columns whose left edge lies in its x range, in the row bands whose top edge lies in its y range;
  // it is added to a difference array over the columns when its first band begins and taken out when
  // its last band has passed.
  struct Event {
    std::size_t row, first, last;
    std::int32_t delta;
  };
  std::vector<Event> events;
  auto index_of = [](const std::vector<std::int32_t>& edges, std::size_t n, std::int32_t v) {
    return static_cast<std::size_t>(std::lower_bound(edges.begin(), edges.begin() + static_cast<std::ptrdiff_t>(n), v) -
                                    edges.begin());
  };
  for (const geom::Rect& r : slices) {
    std::size_t c0 = index_of(xs, cols, r.x0), c1 = index_of(xs, cols, r.x1);
    std::size_t r0 = index_of(ys, rows, r.y0), r1 = index_of(ys, rows, r.y1);
    if (c0 >= c1 || r0 >= r1) continue;
    events.push_back(Event{r0, c0, c1, 1});
    events.push_back(Event{r1, c0, c1, -1});
  }
  std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.row < b.row; });

  std::vector<std::int64_t> cover(cols + 1);
  std::vector<bool> covered(cols);
  std::size_t next_event = 0;
  for (std::size_t row = 0; row < rows; ++row) {
    std::int32_t y = ys[row];
    for (; next_event < events.size() && events[next_event].row <= row; ++next_event) {
      const Event& e = events[next_event];
      cover[e.first] += e.delta;
      cover[e.last] -= e.delta;
    }
    std::int64_t depth = 0;
    for (std::size_t c = 0; c < cols; ++c) {
      depth += cover[c];
      covered[c] = depth > 0;
    }
    for (std::size_t col = 0; col < cols;) {
      if (covered[col]) {
        ++col;
        continue;
      }
      std::size_t start = col;
      while (col < cols && !covered[col]) ++col;
      // Ends at the left edge of the covered cell that stops it, or at the last column edge.
      geom::Rect run{xs[start], y, xs[col], ys[row + 1]};
      auto it = open.find(Key{run.x0, run.x1, run.y0});
      if (it != open.end()) {
        std::size_t idx = it->second;
        open.erase(it);
        kept[idx].y1 = run.y1;
        open.emplace(Key{run.x0, run.x1, run.y1}, idx);
      } else {
        open.emplace(Key{run.x0, run.x1, run.y1}, kept.size());
        kept.push_back(run);
      }
    }
  }
  return kept;
}

std::vector<ResolvedSlice> resolve(std::string_view document_name, std::int32_t width, std::int32_t height,
                                   const Slices& slices) {
  std::string base = base_name(document_name);
  geom::Rect canvas{0, 0, width, height};

  struct Entry {
    std::optional<std::uint32_t> id;
    geom::Rect rect;
  };
  std::vector<Entry> entries;
  std::vector<geom::Rect> stored;
  for (const Slice& s : slices.list) {
    geom::Rect c = clip(s.rect, canvas);
    if (c.is_empty()) continue;
    entries.push_back(Entry{s.id, c});
    stored.push_back(c);
  }
  for (const geom::Rect& r : auto_slices(canvas, stored)) entries.push_back(Entry{std::nullopt, r});
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.rect.y0 != b.rect.y0 ? a.rect.y0 < b.rect.y0 : a.rect.x0 < b.rect.x0;
  });

  std::vector<ResolvedSlice> out;
  out.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    ResolvedSlice r;
    r.id = e.id;
    r.number = i + 1;
    r.rect = e.rect;
    if (e.id) {
      auto it = std::find_if(slices.list.begin(), slices.list.end(), [&](const Slice& s) { return s.id == *e.id; });
      // Every entry with an id came from the list, so the search always finds one.
      r.name = it->name;
      r.origin = it->origin;
      r.kind = it->kind;
    }
    if (r.name.empty()) {
      if (entries.size() == 1) {
        r.name = base;
      } else {
        char digits[24];
        std::snprintf(digits, sizeof digits, "_%02llu", static_cast<unsigned long long>(r.number));
        r.name = base + digits;
      }
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::string base_name(const Document& document) { return base_name(document.name); }

std::vector<ResolvedSlice> resolve(const Document& document) {
  // The canvas is a signed 32-bit rectangle; a side beyond its range covers all of it.
  auto side = [](std::uint32_t v) {
    return static_cast<std::int32_t>(std::min<std::uint32_t>(v, std::numeric_limits<std::int32_t>::max()));
  };
  return resolve(document.name, side(document.width), side(document.height), document.slices);
}

}  // namespace doc::slices
