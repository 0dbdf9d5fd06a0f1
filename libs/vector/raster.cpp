// Exact-area coverage, row by row.
//
// Every row is cut into horizontal strips at the heights where edges begin, end or cross, and inside a
// strip each edge that toggles the combined region adds its exact area to a difference buffer. Two
// engines produce those contributions:
//
// - A sweep down the row keeps the edges in x order (an array, or a search tree in rows of many edges,
//   so that an event costs a logarithmic step rather than a pass over the row) and, per edge, what
//   lies just left of it: the winding of its own component and which components are inside (a count
//   when all are united, a bit per component of the row when other operations fold them). By the winding-number argument (a
//   point's winding changes only when an outline passes through it), an edge's toggle sign can change
//   only where another edge crosses it or where edges begin or end next to it, so each edge contributes
//   once per run of constant sign instead of once per strip. Crossings are swaps of neighbours; vertex
//   events update only the part of the row whose winding they change. Every crossing is taken, up to a
//   budget far beyond ordinary outlines.
// - The strip recursion, for rows the sweep gives up on (two neighbours found out of order where they
//   meet, a crossing lost between two adjacent doubles; the crossing budget spent; more than 64
//   components folded in one row): every strip collects and sorts its edges, splits at the first
//   crossing, and folds the components, within a work budget of its own.
//
// Both add the same areas (the sweep merely sums them over longer heights), and both feed a difference
// buffer whose touched cells are turned into the row's output in runs. Rows that no edge begins, ends
// or crosses in skip the sweep's event machinery, and rows that no edge reaches cost nothing beyond
// their empty value, which is not even written when the output holds zeros already.
#include "vector/raster.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <queue>

#if defined(__SSE2__)
#include <immintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <cstdlib>
#include <new>

#include "base/num.h"
#include "base/pool.h"

namespace vector::raster {

namespace detail {

namespace {
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
std::size_t rounded(std::size_t bytes) { return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE; }
}  // namespace

// Fresh anonymous pages: zero-filled by the system, which the renderer relies on to skip empty runs.
void* allocate_large(std::size_t bytes) {
#if defined(__linux__)
  // Over-map by one huge page and trim, so that the buffer starts on a huge-page boundary.
  const std::size_t size = rounded(bytes), span = size + HUGE_PAGE;
  void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  const auto base = reinterpret_cast<std::uintptr_t>(m);
  const std::uintptr_t start = (base + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  if (start > base) munmap(m, start - base);
  if (const std::uintptr_t tail = base + span - (start + size); tail > 0)
    munmap(reinterpret_cast<void*>(start + size), tail);
  madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);  // advice only: without huge pages nothing changes
  return reinterpret_cast<void*>(start);
#else
  void* p = std::calloc(1, bytes);
  if (!p) throw std::bad_alloc();
  return p;
#endif
}

void free_large(void* p, std::size_t bytes) noexcept {
#if defined(__linux__)
  munmap(p, rounded(bytes));
#else
  (void)bytes;
  std::free(p);
#endif
}

namespace {
std::atomic<std::size_t> array_limit{4096};
}  // namespace

SweepArrayLimit::SweepArrayLimit(std::size_t limit) noexcept
    : previous_(array_limit.exchange(limit, std::memory_order_relaxed)) {}
SweepArrayLimit::~SweepArrayLimit() { array_limit.store(previous_, std::memory_order_relaxed); }
std::size_t SweepArrayLimit::current() noexcept { return array_limit.load(std::memory_order_relaxed); }

// How a row reaches the output.
enum class Store : std::uint8_t {
  Plain,   // every value, ordinary stores
  Stream,  // every value; long runs bypass the cache (a large caller buffer nothing reads back soon)
  Zeroed,  // the output holds zeros already: runs of 0 are skipped
};

}  // namespace detail

namespace {

using doc::vector::FillRule;
using doc::vector::PathOp;

bool finite(const geom::Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool edge_before(const Edge& a, const Edge& b) { return base::total_less(a.y0, b.y0); }

bool inside(FillRule rule, std::int32_t w) { return rule == FillRule::NonZero ? w != 0 : (w & 1) != 0; }

double x_at(const Edge& e, double y) { return e.x + (y - e.y0) * e.dxdy; }

// Keeps x positions where the arithmetic below stays finite: far beyond any pixel, so exact results
// are unchanged.
double clamp_x(double v) {
  constexpr double lim = 9007199254740992.0;  // 2^53
  return v < -lim ? -lim : (v > lim ? lim : v);
}

// ---------------------------------------------------------------------------------------------------
// Runs of one value: most of a row's output

using detail::Store;

// The library is built for the baseline instruction set; these loops are cloned per target and the
// widest stores the processor has are chosen at load time, which halves the cost of long runs.
#if defined(__x86_64__) && defined(__GNUC__)
#define KV_WIDE_STORES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define KV_WIDE_STORES
#endif

KV_WIDE_STORES void fill_plain(float* a, float* b, float v) {
  for (; a < b; ++a) *a = v;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx512f"))) void stream_avx512(float* a, float* b, float v) {
  while (reinterpret_cast<std::uintptr_t>(a) % 64 != 0 && a < b) *a++ = v;
  const __m512 x = _mm512_set1_ps(v);
  for (; b - a >= 16; a += 16) _mm512_stream_ps(a, x);
  for (; a < b; ++a) *a = v;
}
__attribute__((target("avx2"))) void stream_avx2(float* a, float* b, float v) {
  while (reinterpret_cast<std::uintptr_t>(a) % 32 != 0 && a < b) *a++ = v;
  const __m256 x = _mm256_set1_ps(v);
  for (; b - a >= 8; a += 8) _mm256_stream_ps(a, x);
  for (; a < b; ++a) *a = v;
}
void stream_sse2(float* a, float* b, float v) {
  while (reinterpret_cast<std::uintptr_t>(a) % 16 != 0 && a < b) *a++ = v;
  const __m128 x = _mm_set1_ps(v);
  for (; b - a >= 4; a += 4) _mm_stream_ps(a, x);
  for (; a < b; ++a) *a = v;
}
using RunFn = void (*)(float*, float*, float);
RunFn pick_stream() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return stream_avx512;
  if (__builtin_cpu_supports("avx2")) return stream_avx2;
  return stream_sse2;
}
const RunFn stream_run = pick_stream();
#endif

void fill(float* a, float* b, float v, Store store) {
  if (a >= b) return;
  switch (store) {
    case Store::Zeroed:
      if (v == 0.0f) return;
      [[fallthrough]];
    case Store::Stream:
#if defined(__x86_64__) && defined(__GNUC__)
      if (b - a >= 64) {
        stream_run(a, b, v);
        return;
      }
#endif
      break;
    case Store::Plain: break;
  }
  fill_plain(a, b, v);
}

void end_stores(Store store) {
#if defined(__SSE2__)
  if (store != Store::Plain) _mm_sfence();
#else
  (void)store;
#endif
}

// ---------------------------------------------------------------------------------------------------
// The difference buffer of one row

struct Cells {
  std::vector<float> accum;  // width + 2 cells
  std::vector<std::uint8_t> mark;
  std::vector<std::uint32_t> touched;
  double width = 0;

  void reset(std::size_t w) {
    accum.assign(w + 2, 0.0f);
    mark.assign(w + 2, 0);
    touched.clear();
    width = static_cast<double>(w);
  }
  void add(std::size_t c, float v) {
    if (!mark[c]) {
      mark[c] = 1;
      touched.push_back(static_cast<std::uint32_t>(c));
    }
    accum[c] += v;
  }

  // Adds the area that an edge from x_top to x_bottom (relative to the row's x origin) over height h
  // covers to its right, with sign n.
  void contribute(double a, double b, double h, double n) {
    if (std::isnan(a) || std::isnan(b)) return;
    double lo = clamp_x(std::min(a, b));
    const double hi = clamp_x(std::max(a, b));
    const double dx = hi - lo;
    if (lo < 0) {
      if (dx <= 1e-12) {
        add(0, static_cast<float>(n * h));
        return;
      }
      add(0, static_cast<float>(n * h * (std::min(hi, 0.0) - lo) / dx));
      lo = 0;
      if (hi <= 0) return;
    }
    if (lo >= width) return;
    if (dx <= 1e-12) {
      const double cf = std::floor(lo);
      const double f = lo - cf;
      const auto ci = static_cast<std::size_t>(cf);
      add(ci, static_cast<float>(n * h * (1 - f)));
      add(ci + 1, static_cast<float>(n * h * f));
      return;
    }
    const double hi2 = std::min(hi, width);
    while (lo < hi2) {
      const double cf = std::floor(lo);
      const double r = std::min(cf + 1, hi2);
      const double amount = n * (h * (r - lo) / dx);
      const double m = (lo + r) / 2 - cf;
      const auto ci = static_cast<std::size_t>(cf);
      add(ci, static_cast<float>(amount * (1 - m)));
      add(ci + 1, static_cast<float>(amount * m));
      if (!(r > lo)) break;
      lo = r;
    }
  }

  // Drops everything added since the last emit.
  void discard() {
    for (std::uint32_t c : touched) {
      accum[c] = 0;
      mark[c] = 0;
    }
    touched.clear();
  }

  // The running sum of the differences, clamped: in runs between the touched cells when they are few,
  // cell by cell when they are many. The buffer is left clear for the next row.
  void emit(float* out, std::size_t w, Store store) {
    float s = 0;
    // The threshold is the double 0.000001: the float nearest it lies just below and must give 0.
    auto value = [&] { return static_cast<double>(s) >= 0.000001 ? std::fmin(s, 1.0f) : 0.0f; };
    if (touched.size() * 16 > w) {
      for (std::size_t x = 0; x < w; ++x) {
        s += accum[x];
        out[x] = value();
      }
    } else {
      std::sort(touched.begin(), touched.end());
      std::size_t prev = 0;
      for (std::uint32_t c : touched) {
        if (c >= w) break;
        fill(out + prev, out + c, value(), store);
        s += accum[c];
        prev = c;
      }
      fill(out + prev, out + w, value(), store);
    }
    discard();
  }
};

// ---------------------------------------------------------------------------------------------------
// Strip recursion (the fallback)

// An edge clipped to one horizontal strip.
struct BandEdge {
  double x_top = 0;
  double x_bottom = 0;
  double x_mid = 0;
  std::uint32_t edge = 0;
};

// Scratch space of one render_rows call, allocated once and reused for every row and strip.
struct RowState {
  std::vector<std::uint32_t> active;  // edges overlapping the current row
  std::vector<double> ys;             // strip boundaries of the current row
  std::vector<BandEdge> band_edges;   // edges of the current strip, sorted by x_mid
  std::vector<std::int32_t> winding;  // one counter per component
};

// The strip order: x_mid in the IEEE total order, ties in edge index order. The index order is the
// order in which edges become active, so this is a stable sort of the active list by x_mid, and it does
// not depend on the order the band edges were collected in.
bool strip_before(const BandEdge& a, const BandEdge& b) {
  const auto ka = base::total_order_key(a.x_mid), kb = base::total_order_key(b.x_mid);
  return ka < kb || (ka == kb && a.edge < b.edge);
}

// The combined inside value of components folded left to right by their operations, kept in a segment
// tree: each node holds what its range of components makes of an incoming value (false, true), so a
// change of one component's inside value costs a path to the root, not a fold over all components.
class Fold {
 public:
  void reset(const std::vector<Component>& comps) {
    n_ = 1;
    while (n_ < std::max<std::size_t>(comps.size(), 1)) n_ *= 2;
    ops_.assign(n_, PathOp::Combine);
    for (std::size_t i = 0; i < comps.size(); ++i) ops_[i] = comps[i].op;
    count_ = comps.size();
    tree_.assign(2 * n_, IDENTITY);
    for (std::size_t i = 0; i < n_; ++i) tree_[n_ + i] = leaf(i, false);
    for (std::size_t i = n_ - 1; i > 0; --i) tree_[i] = compose(tree_[2 * i], tree_[2 * i + 1]);
    inside_.assign(n_, 0);
  }
  void set(std::size_t c, bool in) {
    if (inside_[c] == in) return;
    inside_[c] = in;
    if (in) touched_.push_back(c);
    std::size_t i = n_ + c;
    tree_[i] = leaf(c, in);
    for (i /= 2; i > 0; i /= 2) tree_[i] = compose(tree_[2 * i], tree_[2 * i + 1]);
  }
  bool value() const { return (tree_[1] & 1) != 0; }  // component 0 ignores the incoming value
  // Back to every component outside, touching only what changed.
  void clear() {
    for (std::size_t c : touched_) set_quiet(c);
    touched_.clear();
  }

 private:
  // Bit 0: the result for an incoming false, bit 1: for an incoming true.
  static constexpr std::uint8_t IDENTITY = 2;
  std::uint8_t leaf(std::size_t c, bool in) const {
    if (c >= count_) return IDENTITY;
    if (c == 0) return in ? 3 : 0;
    switch (ops_[c]) {
      case PathOp::Combine:
      case PathOp::Join: return in ? 3 : 2;
      case PathOp::Subtract: return in ? 0 : 2;
      case PathOp::Intersect: return in ? 2 : 0;
      case PathOp::Exclude: return in ? 1 : 2;
    }
    return IDENTITY;
  }
  static std::uint8_t compose(std::uint8_t first, std::uint8_t then) {
    const std::uint8_t f = (then >> (first & 1)) & 1, t = (then >> ((first >> 1) & 1)) & 1;
    return static_cast<std::uint8_t>(f | (t << 1));
  }
  void set_quiet(std::size_t c) {
    if (!inside_[c]) return;
    inside_[c] = 0;
    std::size_t i = n_ + c;
    tree_[i] = leaf(c, false);
    for (i /= 2; i > 0; i /= 2) tree_[i] = compose(tree_[2 * i], tree_[2 * i + 1]);
  }

  std::size_t n_ = 1, count_ = 0;
  std::vector<PathOp> ops_;
  std::vector<std::uint8_t> tree_;
  std::vector<std::uint8_t> inside_;
  std::vector<std::size_t> touched_;
};

struct Strips {
  const Rasterizer& r;
  RowState& st;
  Cells& cells;
  double cells_origin = 0;  // the rectangle's x0
  Fold fold;

  Strips(const Rasterizer& r_, RowState& st_, Cells& cells_, double origin)
      : r(r_), st(st_), cells(cells_), cells_origin(origin) {
    fold.reset(r.components);
  }

  // Band edges collected for the whole call, beyond which strips are no longer split: the fallback for
  // rows the sweep gives up on must itself be bounded.
  std::size_t work_budget = std::size_t{1} << 24;

  void row(double top) {
    const double bottom = top + 1;
    if (work_budget == 0) {
      band(24, top, bottom);
      return;
    }
    st.ys.clear();
    st.ys.push_back(top);
    st.ys.push_back(bottom);
    for (std::uint32_t i : st.active) {
      const Edge& e = r.edges[i];
      if (top < e.y0 && e.y0 < bottom) st.ys.push_back(e.y0);
      if (top < e.y1 && e.y1 < bottom) st.ys.push_back(e.y1);
    }
    if (st.ys.size() > 2) {
      base::total_sort(std::span<double>(st.ys));
      st.ys.erase(std::unique(st.ys.begin(), st.ys.end(), [](double a, double b) { return a == b; }), st.ys.end());
    }
    for (std::size_t i = 0; i + 1 < st.ys.size(); ++i) {
      if (work_budget == 0) {
        band(24, st.ys[i], bottom);
        break;
      }
      band(0, st.ys[i], st.ys[i + 1]);
    }
  }

  void band(int depth, double ya, double yb) {
    const double h = yb - ya;
    if (!(h > 1e-12)) return;
    const double ym = (ya + yb) / 2;
    auto& be = st.band_edges;
    be.clear();
    for (std::uint32_t i : st.active) {
      const Edge& e = r.edges[i];
      if (e.y0 <= ym && ym <= e.y1) {
        const double xt = x_at(e, ya), xb = x_at(e, yb);
        be.push_back(BandEdge{xt, xb, (xt + xb) / 2, i});
      }
    }
    if (be.empty()) {
      if (r.inverted) cells.add(0, static_cast<float>(h));
      return;
    }
    work_budget -= std::min(work_budget, be.size());
    std::sort(be.begin(), be.end(), strip_before);
    if (depth < 24 && be.size() >= 2 && work_budget > 0) {
      for (std::size_t i = 0; i + 1 < be.size(); ++i) {
        const double d1 = be[i].x_top - be[i + 1].x_top, d2 = be[i].x_bottom - be[i + 1].x_bottom;
        if (!(d1 > 1e-9) && !(d2 > 1e-9)) continue;
        double t = std::fabs(d1 - d2) > 1e-15 ? d1 / (d1 - d2) : 0.5;
        t = std::clamp(t, 0.0, 1.0);
        double ys = ya + h * t;
        if (ys >= yb - 1e-9 || ys <= ya + 1e-9) ys = ym;
        band(depth + 1, ya, ys);
        if (yb - ys > 1e-12) band(depth + 1, ys, yb);
        return;
      }
    }
    accumulate(h);
  }

  void accumulate(double h) {
    bool state = r.inverted;
    if (r.inverted) cells.add(0, static_cast<float>(h));
    for (const BandEdge& be : st.band_edges) {
      const Edge& e = r.edges[be.edge];
      st.winding[e.component] += e.dir;
      fold.set(e.component, inside(r.components[e.component].fill_rule, st.winding[e.component]));
      const bool now_in = fold.value() != r.inverted;
      if (now_in == state) continue;
      state = now_in;
      cells.contribute(be.x_top - cells_origin, be.x_bottom - cells_origin, h, now_in ? 1.0 : -1.0);
    }
    // Every edge of the strip has been passed: the windings are back to zero.
    for (const BandEdge& be : st.band_edges) st.winding[r.edges[be.edge].component] = 0;
    fold.clear();
  }
};

// ---------------------------------------------------------------------------------------------------
// Sweep

// What the region is made of at a point of the row: how many components are inside (enough when all are
// united), and which of the row's components are inside (needed when other operations fold them).
struct Left {
  std::int32_t cnt = 0;
  std::uint64_t mask = 0;
  // Component with row bit `bit` goes from inside `was` to inside `now`.
  void step(std::uint8_t bit, bool was, bool now) {
    cnt += (now ? 1 : 0) - (was ? 1 : 0);
    const std::uint64_t b = std::uint64_t{1} << bit;
    mask = now ? (mask | b) : (mask & ~b);
  }
};

struct SweepEdge {
  std::uint32_t edge = 0;   // index into Rasterizer::edges
  std::uint32_t component = 0;
  double x = 0, y0 = 0, dxdy = 0;  // the edge's line, copied here for locality
  std::int32_t dir = 0;
  double ya = 0, yb = 0;    // extent within the row
  double run_y = 0;         // where the current run of constant toggle began
  std::int32_t w_own = 0;   // winding of its own component just left of it
  Left left;                // the region's components just left of it
  std::uint8_t bit = 0;     // its component's bit in Left::mask
  std::int8_t n = 0;        // +1 where the region begins at it, -1 where it ends, 0 inside it
  std::uint8_t state = 0;   // during a vertex event: UNCHANGED, INSERTED, GHOST (ended) or TAKEN
  bool alive = false;
};

constexpr std::uint8_t UNCHANGED = 0, INSERTED = 1, GHOST = 2, TAKEN = 3;  // TAKEN: a ghost whose slot went to a new edge
constexpr std::uint32_t NONE = 0xFFFFFFFFu;

struct Crossing {
  double y;
  std::uint32_t left, right;  // local indices, left of right above the crossing
  bool operator>(const Crossing& o) const { return y > o.y; }
};

// The sweep's x order: a sequence of distinct local edge indices. Rows of few edges keep it in a plain
// array with each entry's slot, where an insertion or removal shifts the tail: the cheapest form when
// the tail is short. Rows of many (detail::SweepArrayLimit) keep it as a treap by position, with the sequence threaded through as
// a doubly linked list: finding where an edge belongs, inserting or removing an entry anywhere and the
// slot of an entry then cost a logarithmic step and neighbours one step, so that a row where many
// edges begin and end costs n log n rather than a shift of the whole tail per event. Treap nodes are
// numbered in the order they are made and priorities hash the number, so the shape, like everything
// else here, depends only on the sequence of operations.
class Order {
 public:
  static constexpr std::uint32_t NIL = 0xFFFFFFFFu;
  // Empty, for values below `values`: a treap when they are more than the array limit.
  void reset(std::size_t values) {
    tree_ = values > detail::SweepArrayLimit::current();
    node_of_.assign(values, NIL);
    seq_.clear();
    nodes_.clear();
    root_ = head_ = tail_ = NIL;
  }

  // The sequence `vals` (the order must be empty), a treap built balanced in linear time.
  void assign(const std::vector<std::uint32_t>& vals) {
    const auto n = static_cast<std::uint32_t>(vals.size());
    if (!tree_) {
      seq_ = vals;
      for (std::uint32_t i = 0; i < n; ++i) node_of_[vals[i]] = i;
      return;
    }
    for (std::uint32_t v : vals) make(v);
    for (std::uint32_t i = 0; i < n; ++i) {
      nodes_[i].prev = i == 0 ? NIL : i - 1;
      nodes_[i].next = i + 1 == n ? NIL : i + 1;
    }
    head_ = n ? 0 : NIL;
    tail_ = n ? n - 1 : NIL;
    // The Cartesian tree of the priorities over the sequence, with a stack of its right spine. A node's
    // subtree spans from just after its nearest higher neighbour on the left to just before the one on
    // the right, which gives its size.
    stack_.clear();
    lower_.assign(n, NIL);
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint32_t last = NIL;
      while (!stack_.empty() && nodes_[stack_.back()].pri < nodes_[i].pri) {
        last = stack_.back();
        stack_.pop_back();
        span_to(last, i);
      }
      nodes_[i].left = last;
      if (last != NIL) nodes_[last].parent = i;
      if (!stack_.empty()) {
        nodes_[stack_.back()].right = i;
        nodes_[i].parent = stack_.back();
        lower_[i] = stack_.back();
      }
      stack_.push_back(i);
    }
    for (std::uint32_t k : stack_) span_to(k, n);
    root_ = stack_.empty() ? NIL : stack_.front();
  }

  std::size_t size() const { return tree_ ? sz(root_) : seq_.size(); }
  bool contains(std::uint32_t v) const { return node_of_[v] != NIL; }
  std::uint32_t front() const {
    if (!tree_) return seq_.empty() ? NIL : seq_.front();
    return value(head_);
  }
  std::uint32_t back() const {
    if (!tree_) return seq_.empty() ? NIL : seq_.back();
    return value(tail_);
  }
  std::uint32_t next(std::uint32_t v) const {
    if (!tree_) {
      const std::size_t i = node_of_[v] + std::size_t{1};
      return i < seq_.size() ? seq_[i] : NIL;
    }
    return value(nodes_[node_of_[v]].next);
  }
  std::uint32_t prev(std::uint32_t v) const {
    if (!tree_) return node_of_[v] == 0 ? NIL : seq_[node_of_[v] - 1];
    return value(nodes_[node_of_[v]].prev);
  }

  // The first entry for which `before` is false (NIL when there is none), `before` being true for a
  // leading part of the sequence.
  template <class Before>
  std::uint32_t first_not(Before&& before) const {
    if (!tree_) {
      std::size_t lo = 0, hi = seq_.size();
      while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (before(seq_[mid])) lo = mid + 1;
        else hi = mid;
      }
      return lo < seq_.size() ? seq_[lo] : NIL;
    }
    std::uint32_t cur = root_, found = NIL;
    while (cur != NIL) {
      const Node& n = nodes_[cur];
      if (before(n.val)) {
        cur = n.right;
      } else {
        found = cur;
        cur = n.left;
      }
    }
    return value(found);
  }

  // The slot of v, which must be in the order.
  std::size_t position(std::uint32_t v) const {
    if (!tree_) return node_of_[v];
    std::uint32_t x = node_of_[v];
    std::size_t r = sz(nodes_[x].left);
    for (std::uint32_t p = nodes_[x].parent; p != NIL; x = p, p = nodes_[p].parent)
      if (nodes_[p].right == x) r += sz(nodes_[p].left) + 1;
    return r;
  }

  // Puts v (not in the order) just before `after`, or last when `after` is NIL.
  void insert_before(std::uint32_t after, std::uint32_t v) {
    if (!tree_) {
      const std::size_t at = after == NIL ? seq_.size() : node_of_[after];
      seq_.insert(seq_.begin() + static_cast<std::ptrdiff_t>(at), v);
      renumber(at);
      return;
    }
    const std::uint32_t a = after == NIL ? NIL : node_of_[after];
    const std::uint32_t b = a == NIL ? tail_ : nodes_[a].prev;
    const std::uint32_t x = make(v);
    nodes_[x].prev = b;
    nodes_[x].next = a;
    (b == NIL ? head_ : nodes_[b].next) = x;
    (a == NIL ? tail_ : nodes_[a].prev) = x;
    if (root_ == NIL) {
      root_ = x;
      return;
    }
    // The leaf place between the two neighbours: left of the later one when that has no left subtree,
    // else right of the earlier one, the last node of that subtree.
    std::uint32_t p;
    if (a != NIL && nodes_[a].left == NIL) {
      p = a;
      nodes_[a].left = x;
    } else {
      p = b;
      nodes_[b].right = x;
    }
    nodes_[x].parent = p;
    for (std::uint32_t u = p; u != NIL; u = nodes_[u].parent) ++nodes_[u].size;
    while (nodes_[x].parent != NIL && nodes_[x].pri > nodes_[nodes_[x].parent].pri) rotate_up(x);
  }

  // v (not in the order) takes the place of `old`, which leaves it.
  void replace(std::uint32_t old, std::uint32_t v) {
    const std::uint32_t x = node_of_[old];
    node_of_[old] = NIL;
    node_of_[v] = x;
    if (tree_) nodes_[x].val = v;
    else seq_[x] = v;
  }

  // a, directly followed by b, changes places with it.
  void swap_adjacent(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t na = node_of_[a], nb = node_of_[b];
    if (tree_) {
      nodes_[na].val = b;
      nodes_[nb].val = a;
    } else {
      seq_[na] = b;
      seq_[nb] = a;
    }
    node_of_[a] = nb;
    node_of_[b] = na;
  }

  void erase(std::uint32_t v) {
    const std::uint32_t x = node_of_[v];
    node_of_[v] = NIL;
    if (!tree_) {
      seq_.erase(seq_.begin() + x);
      renumber(x);
      return;
    }
    Node& n = nodes_[x];
    (n.prev == NIL ? head_ : nodes_[n.prev].next) = n.next;
    (n.next == NIL ? tail_ : nodes_[n.next].prev) = n.prev;
    // Down to a leaf, the child of higher priority rising each time, then off the tree.
    while (n.left != NIL || n.right != NIL) {
      const std::uint32_t c = n.left == NIL                                             ? n.right
                              : n.right == NIL || nodes_[n.left].pri > nodes_[n.right].pri ? n.left
                                                                                           : n.right;
      rotate_up(c);
    }
    const std::uint32_t p = n.parent;
    if (p == NIL) {
      root_ = NIL;
      return;
    }
    (nodes_[p].left == x ? nodes_[p].left : nodes_[p].right) = NIL;
    for (std::uint32_t u = p; u != NIL; u = nodes_[u].parent) --nodes_[u].size;
  }

 private:
  struct Node {
    std::uint32_t left, right, parent, size, val, pri, next, prev;
  };

  void renumber(std::size_t from) {
    for (std::size_t i = from; i < seq_.size(); ++i) node_of_[seq_[i]] = static_cast<std::uint32_t>(i);
  }
  std::uint32_t value(std::uint32_t node) const { return node == NIL ? NIL : nodes_[node].val; }
  std::size_t sz(std::uint32_t x) const { return x == NIL ? 0 : nodes_[x].size; }

  std::uint32_t make(std::uint32_t v) {
    const auto x = static_cast<std::uint32_t>(nodes_.size());
    node_of_[v] = x;
    // A fixed mix of the node number: a balanced shape, the same on every run.
    std::uint32_t h = (x + 1) * 0x9E3779B9u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    nodes_.push_back(Node{NIL, NIL, NIL, 1, v, h, NIL, NIL});
    return x;
  }

  // Node k of `assign` spans up to just before position `end`.
  void span_to(std::uint32_t k, std::uint32_t end) { nodes_[k].size = end - (lower_[k] == NIL ? 0 : lower_[k] + 1); }

  // x moves above its parent, keeping the sequence.
  void rotate_up(std::uint32_t x) {
    Node& nx = nodes_[x];
    const std::uint32_t y = nx.parent;
    Node& ny = nodes_[y];
    const std::uint32_t g = ny.parent;
    if (ny.left == x) {
      ny.left = nx.right;
      if (nx.right != NIL) nodes_[nx.right].parent = y;
      nx.right = y;
    } else {
      ny.right = nx.left;
      if (nx.left != NIL) nodes_[nx.left].parent = y;
      nx.left = y;
    }
    ny.parent = x;
    nx.parent = g;
    if (g == NIL) root_ = x;
    else (nodes_[g].left == y ? nodes_[g].left : nodes_[g].right) = x;
    ny.size = static_cast<std::uint32_t>(1 + sz(ny.left) + sz(ny.right));
    nx.size = static_cast<std::uint32_t>(1 + sz(nx.left) + sz(nx.right));
  }

  bool tree_ = false;
  std::vector<std::uint32_t> node_of_;  // value -> treap node or array slot, NIL when not in the order
  std::vector<std::uint32_t> seq_;      // the array form
  std::vector<Node> nodes_;             // the treap form
  std::vector<std::uint32_t> stack_, lower_;  // scratch of assign
  std::uint32_t root_ = NIL, head_ = NIL, tail_ = NIL;
};

struct Sweep {
  const Rasterizer& r;
  Cells& cells;
  double origin = 0;  // the rectangle's x0

  Sweep(const Rasterizer& r_, Cells& cells_, double origin_) : r(r_), cells(cells_), origin(origin_) {
    general = !r.all_combine;
    bit_of.assign(r.components.size(), 0);
    if (general) {
      present_stamp.assign(r.components.size(), 0);
      for (std::uint32_t c = 1; c < r.components.size(); ++c)
        if (r.components[c].op == PathOp::Intersect) intersects.push_back(c);
    }
  }

  // Gives the components of the row's edges their bits. False when the row has too many to fold here.
  bool setup_row(const std::vector<std::uint32_t>& active) {
    if (!general) return true;
    if (++present_epoch == 0) {
      std::fill(present_stamp.begin(), present_stamp.end(), 0);
      present_epoch = 1;
    }
    present.clear();
    for (std::uint32_t g : active) {
      const std::uint32_t c = r.edges[g].component;
      if (present_stamp[c] == present_epoch) continue;
      present_stamp[c] = present_epoch;
      present.push_back(c);
      if (present.size() > 64) return false;
    }
    std::sort(present.begin(), present.end());
    // A component without edges here is outside everywhere in the row: for an intersection that empties
    // the region, so only the components after the last such one count.
    std::int64_t cleared = -1;
    for (auto it = intersects.rbegin(); it != intersects.rend(); ++it)
      if (present_stamp[*it] != present_epoch) {
        cleared = *it;
        break;
      }
    comb_bits = sub_bits = inter_bits = excl_bits = valid_bits = 0;
    for (std::size_t k = 0; k < present.size(); ++k) {
      const std::uint32_t c = present[k];
      bit_of[c] = static_cast<std::uint8_t>(k);
      if (static_cast<std::int64_t>(c) <= cleared) continue;
      const std::uint64_t b = std::uint64_t{1} << k;
      valid_bits |= b;
      switch (c == 0 ? PathOp::Combine : r.components[c].op) {
        case PathOp::Combine:
        case PathOp::Join: comb_bits |= b; break;
        case PathOp::Subtract: sub_bits |= b; break;
        case PathOp::Intersect: inter_bits |= b; break;
        case PathOp::Exclude: excl_bits |= b; break;
      }
    }
    return true;
  }

  std::vector<SweepEdge> se;
  Order order;                        // local indices in x order
  std::vector<std::uint32_t> sorted;  // scratch of start_row
  std::vector<std::uint32_t> starts, ends;
  std::vector<std::uint32_t> changed;
  std::vector<std::uint32_t> ghost_of;  // inserted local index -> the ghost whose slot it took, or NONE
  std::vector<std::uint32_t> left_of_gap;  // for each ghost dropped: the edge left of the gap, or NONE
  std::vector<std::pair<std::size_t, std::uint32_t>> gone;  // the ghosts of an event with their slots
  std::priority_queue<Crossing, std::vector<Crossing>, std::greater<>> crossings;
  // Per-component running windings of a walk, initialised lazily (stamp == epoch).
  std::vector<std::int32_t> nw, ow, wsum;
  std::vector<std::uint32_t> stamp;
  std::uint32_t epoch = 0;
  std::size_t swaps = 0, swap_cap = 0;
  std::size_t swap_budget = std::size_t{1} << 22;  // crossings beyond the per-row allowance, for the whole call
  // Components folded by other operations than union: each of the row's components has a bit, at most 64
  // (a row with more goes to the strips), and these masks tell their operations.
  bool general = false;
  std::vector<std::uint8_t> bit_of;  // component -> its bit in the current row
  std::vector<std::uint32_t> intersects;  // components after the first that intersect
  std::vector<std::uint32_t> present, present_stamp;
  std::uint32_t present_epoch = 0;
  std::uint64_t comb_bits = 0, sub_bits = 0, inter_bits = 0, excl_bits = 0, valid_bits = 0;
  std::size_t carried = 0;  // leading entries of the active list that are the last row's final order
  std::vector<double> qtop, qbottom;  // a quiet row's x positions, in order
  // Set when two neighbours are found out of order at the height where they meet: a crossing fell
  // between two adjacent doubles (an edge all but horizontal, whose x runs across others within one
  // unit of its y), so the order no longer tells the windings. The row then goes to the strip recursion.
  bool lost = false;

  const SweepEdge& edge(std::uint32_t l) const { return se[l]; }
  double x(std::uint32_t l, double y) const { return se[l].x + (y - se[l].y0) * se[l].dxdy; }
  bool in(std::uint32_t c, std::int32_t w) const { return inside(r.components[c].fill_rule, w); }

  // Canonical x order at height y: x, then slope (the order just below y), then edge index, so that a
  // row's order never depends on how it was reached.
  bool before(std::uint32_t a, std::uint32_t b, double y) const {
    const double xa = x(a, y), xb = x(b, y);
    if (xa != xb) return base::total_less(xa, xb);
    const double da = edge(a).dxdy, db = edge(b).dxdy;
    if (da != db) return base::total_less(da, db);
    return se[a].edge < se[b].edge;
  }

  Left left_after(std::uint32_t l) const {
    const SweepEdge& s = se[l];
    Left out = s.left;
    out.step(s.bit, in(s.component, s.w_own), in(s.component, s.w_own + s.dir));
    return out;
  }
  // Whether the combined region holds a point whose components are as `c` says. United components need
  // only the count. Otherwise the left fold of the operations is decided by the last component that sets
  // the value whatever came before (a Combine it is inside, a Subtract it is inside, an Intersect it is
  // outside), flipped by every Exclude after it that it is inside; with no such component the fold starts
  // from outside. The first component counts as a Combine into an empty region.
  bool region(const Left& c) const {
    if (!general) return c.cnt > 0;
    const std::uint64_t setters = ((c.mask & (comb_bits | sub_bits)) | (~c.mask & inter_bits)) & valid_bits;
    bool value = false;
    std::uint64_t after = valid_bits;
    if (setters != 0) {
      const int top = 63 - std::countl_zero(setters);
      value = ((comb_bits >> top) & 1) != 0;
      after = top == 63 ? 0 : valid_bits & ~((std::uint64_t{2} << top) - 1);
    }
    return value != ((std::popcount(c.mask & excl_bits & after) & 1) != 0);
  }
  std::int8_t toggle(std::uint32_t l) const {
    const bool was = region(se[l].left) != r.inverted;
    const bool now = region(left_after(l)) != r.inverted;
    return was == now ? 0 : (now ? 1 : -1);
  }

  void flush(std::uint32_t l, double y) {
    SweepEdge& s = se[l];
    if (s.n != 0 && y - s.run_y > 1e-12)
      cells.contribute(x(l, s.run_y) - origin, x(l, y) - origin, y - s.run_y, static_cast<double>(s.n));
    s.run_y = y;
  }
  // Sets a new toggle from y on, closing the run before it when the toggle changes.
  void retoggle(std::uint32_t l, double y) {
    const std::int8_t n = toggle(l);
    if (n != se[l].n) {
      flush(l, y);
      se[l].n = n;
    }
  }

  // Looks for a crossing of `a` with the edge right of it.
  void check(std::uint32_t a, double y) {
    if (a == NONE) return;
    const std::uint32_t b = order.next(a);
    if (b == NONE) return;
    const double end = std::min(se[a].yb, se[b].yb);
    if (!(end > y)) {
      if (x(a, y) - x(b, y) > 1e-9) lost = true;
      return;
    }
    const double d2 = x(a, end) - x(b, end);
    if (!(d2 > 1e-9)) return;
    const double d1 = x(a, y) - x(b, y);
    if (d1 > 1e-9) {
      lost = true;
      return;
    }
    double t = std::fabs(d1 - d2) > 1e-15 ? d1 / (d1 - d2) : 0.5;
    t = std::clamp(t, 0.0, 1.0);
    crossings.push(Crossing{std::max(y + (end - y) * t, y), a, b});
  }

  void swap_at(const Crossing& c) {
    const std::uint32_t a = c.left, b = c.right;
    if (!se[a].alive || !se[b].alive || order.next(a) != b) return;
    if (++swaps > swap_cap) {
      lost = true;
      return;
    }
    const double y = c.y;
    flush(a, y);
    flush(b, y);
    order.swap_adjacent(a, b);
    // Both edges keep everything else on their left; only each other moves across.
    const bool same = edge(a).component == edge(b).component;
    const std::int32_t wa = se[a].w_own, wb = se[b].w_own;
    const Left l0 = se[a].left;
    se[b].w_own = same ? wa : wb;
    se[b].left = l0;
    se[a].w_own = same ? se[b].w_own + edge(b).dir : wa;
    se[a].left = left_after(b);
    se[a].n = toggle(a);
    se[b].n = toggle(b);
    check(order.prev(b), y);
    check(a, y);
  }

  void crossings_until(double y) {
    while (!crossings.empty() && crossings.top().y <= y) {
      const Crossing c = crossings.top();
      crossings.pop();
      swap_at(c);
    }
  }

  bool row(std::vector<std::uint32_t>& active, double top);
  bool quiet_row(std::vector<std::uint32_t>& active, double top);
  void start_row(double top);
  void vertex_event(double y, std::size_t& si, std::size_t& ei);
  void walk(double y, std::uint32_t first_edge, std::size_t first, std::size_t last);
  std::int32_t old_winding_right(std::uint32_t c, std::uint32_t from) const;
};

// `active` lists the row's edges (global indices); it is left in the sweep's final x order, which makes
// the next row's starting order almost sorted. Returns false, with `active` as it was and the row's
// contributions still in `cells`, when the sweep lost the order (see `lost`).
bool Sweep::row(std::vector<std::uint32_t>& active, double top) {
  const double bottom = top + 1;
  se.clear();
  starts.clear();
  ends.clear();
  for (std::uint32_t g : active) {
    const Edge& e = r.edges[g];
    SweepEdge s;
    s.edge = g;
    s.component = e.component;
    s.x = e.x;
    s.y0 = e.y0;
    s.dxdy = e.dxdy;
    s.dir = e.dir;
    s.bit = bit_of[e.component];
    s.ya = std::max(top, e.y0);
    s.yb = std::min(bottom, e.y1);
    const auto l = static_cast<std::uint32_t>(se.size());
    se.push_back(s);
    if (s.ya > top) starts.push_back(l);
    if (s.yb < bottom) ends.push_back(l);
  }
  order.reset(se.size());
  ghost_of.assign(se.size(), NONE);
  std::sort(starts.begin(), starts.end(), [&](std::uint32_t a, std::uint32_t b) {
    return se[a].ya < se[b].ya || (se[a].ya == se[b].ya && before(a, b, se[a].ya));
  });
  // Ties in edge order: the order of the flushes, and so of the float sums, must not depend on the order
  // the edges arrived in, which differs between a band's first row and the same row reached from above.
  std::sort(ends.begin(), ends.end(), [&](std::uint32_t a, std::uint32_t b) {
    return se[a].yb < se[b].yb || (se[a].yb == se[b].yb && se[a].edge < se[b].edge);
  });
  while (!crossings.empty()) crossings.pop();
  swaps = 0;
  lost = false;
  // Every crossing is taken, up to a number per row that ordinary outlines never reach plus what is left
  // of a budget for the whole call; past that the row is lost and goes to the strips, whose work is
  // bounded too, so that any outline renders in bounded time.
  const std::size_t allowance = 64 * se.size() + 4096;
  swap_cap = allowance + swap_budget;
  auto spend = [&] { swap_budget -= std::min(swap_budget, swaps > allowance ? swaps - allowance : 0); };

  start_row(top);
  if (r.inverted) cells.add(0, 1.0f);

  std::size_t si = 0, ei = 0;
  for (;;) {
    if (lost) break;
    double next = bottom;
    if (si < starts.size()) next = std::min(next, se[starts[si]].ya);
    if (ei < ends.size()) next = std::min(next, se[ends[ei]].yb);
    crossings_until(next);
    if (lost || next >= bottom) break;
    vertex_event(next, si, ei);
  }
  if (!lost) crossings_until(bottom);
  spend();
  if (lost) return false;
  active.clear();
  for (std::uint32_t l = order.front(); l != NONE; l = order.next(l)) {
    flush(l, bottom);
    active.push_back(se[l].edge);
  }
  carried = active.size();
  return true;
}

// Most rows of most outlines are quiet: no edge begins, ends or crosses another inside them. Then every
// edge keeps its toggle over the whole row and contributes once, from its x at the top to its x at the
// bottom: the areas, the order and the arithmetic are those the sweep would use, without its event
// machinery. Returns false, having only reordered `active`, when the row is not quiet.
bool Sweep::quiet_row(std::vector<std::uint32_t>& active, double top) {
  const double bottom = top + 1;
  for (std::uint32_t g : active) {
    const Edge& e = r.edges[g];
    if (e.y0 > top || e.y1 < bottom) return false;
  }
  auto key_x = [&](std::uint32_t g) { return x_at(r.edges[g], top); };
  // The canonical order at the top; the list arrives in the last row's order, so insertion sort is
  // linear on it, with a fallback for a list that is not.
  auto less = [&](std::uint32_t a, std::uint32_t b) {
    const double xa = key_x(a), xb = key_x(b);
    if (xa != xb) return base::total_less(xa, xb);
    const double da = r.edges[a].dxdy, db = r.edges[b].dxdy;
    if (da != db) return base::total_less(da, db);
    return a < b;
  };
  std::size_t budget = 8 * active.size() + 64;
  for (std::size_t i = 1; i < active.size(); ++i) {
    const std::uint32_t cur = active[i];
    std::size_t j = i;
    while (j > 0 && less(cur, active[j - 1])) {
      active[j] = active[j - 1];
      --j;
      if (--budget == 0) break;
    }
    active[j] = cur;
    if (budget == 0) {
      std::sort(active.begin(), active.end(), less);
      break;
    }
  }
  carried = active.size();
  const std::size_t n = active.size();
  qtop.resize(n);
  qbottom.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Edge& e = r.edges[active[i]];
    qtop[i] = x_at(e, top);
    qbottom[i] = x_at(e, bottom);
    // A neighbour pair that changes order inside the row crosses.
    if (i > 0 && qbottom[i - 1] - qbottom[i] > 1e-9) return false;
  }
  const std::size_t nc = r.components.size();
  if (wsum.size() < nc) wsum.resize(nc);
  for (std::uint32_t g : active) wsum[r.edges[g].component] = 0;
  Left left;
  if (r.inverted) cells.add(0, 1.0f);
  for (std::size_t i = 0; i < n; ++i) {
    const Edge& e = r.edges[active[i]];
    const std::uint32_t c = e.component;
    const bool was = in(c, wsum[c]);
    wsum[c] += e.dir;
    Left after = left;
    after.step(bit_of[c], was, in(c, wsum[c]));
    const bool before_in = region(left) != r.inverted, after_in = region(after) != r.inverted;
    if (before_in != after_in) cells.contribute(qtop[i] - origin, qbottom[i] - origin, bottom - top, after_in ? 1.0 : -1.0);
    left = after;
  }
  return true;
}

// The edges present at the top of the row, in canonical order, with their states from one pass.
void Sweep::start_row(double top) {
  // The row's edges arrive in the last row's final order with the newly active ones after them: the
  // first part is almost sorted (insertion sort is linear on it), the second is sorted on its own and
  // merged in. Both sorts use the canonical order, so the result does not depend on the hint.
  std::vector<std::uint32_t>& seq = sorted;
  seq.clear();
  std::size_t continuing = 0;
  for (std::uint32_t l = 0; l < se.size(); ++l) {
    if (se[l].ya != top) continue;
    seq.push_back(l);
    if (l < carried) ++continuing;
  }
  auto less = [&](std::uint32_t a, std::uint32_t b) { return before(a, b, top); };
  const auto mid = seq.begin() + static_cast<std::ptrdiff_t>(continuing);
  std::size_t budget = 8 * continuing + 64;
  bool fallback = false;
  for (std::size_t i = 1; i < continuing && !fallback; ++i) {
    const std::uint32_t cur = seq[i];
    std::size_t j = i;
    while (j > 0 && less(cur, seq[j - 1])) {
      seq[j] = seq[j - 1];
      --j;
      if (--budget == 0) {
        fallback = true;
        break;
      }
    }
    seq[j] = cur;
  }
  if (fallback) std::sort(seq.begin(), mid, less);
  std::sort(mid, seq.end(), less);
  std::inplace_merge(seq.begin(), mid, seq.end(), less);

  if (wsum.size() < r.components.size()) wsum.resize(r.components.size());
  std::fill(wsum.begin(), wsum.begin() + static_cast<std::ptrdiff_t>(r.components.size()), 0);
  Left left;
  for (std::size_t i = 0; i < seq.size(); ++i) {
    const std::uint32_t l = seq[i];
    const SweepEdge& e = edge(l);
    SweepEdge& s = se[l];
    s.alive = true;
    s.w_own = wsum[e.component];
    s.left = left;
    s.run_y = top;
    s.n = toggle(l);
    const bool was = in(e.component, wsum[e.component]);
    wsum[e.component] += e.dir;
    left.step(s.bit, was, in(e.component, wsum[e.component]));
  }
  order.assign(seq);
  for (std::uint32_t l : seq) check(l, top);
}

// Edges ending and beginning at height y: ended edges become ghosts, beginning edges take a ghost's
// slot where one ends at the same point (the outline passing through a vertex) or are inserted; then
// the states are walked from the first change until the windings agree with what they were.
void Sweep::vertex_event(double y, std::size_t& si, std::size_t& ei) {
  changed.clear();
  std::size_t ghosts = 0;
  for (; ei < ends.size() && se[ends[ei]].yb == y; ++ei) {
    const std::uint32_t l = ends[ei];
    flush(l, y);
    se[l].state = GHOST;
    se[l].alive = false;
    changed.push_back(l);
    ++ghosts;
  }
  for (; si < starts.size() && se[starts[si]].ya == y; ++si) {
    const std::uint32_t l = starts[si];
    SweepEdge& s = se[l];
    s.state = INSERTED;
    s.alive = true;
    s.run_y = y;
    s.n = 0;
    changed.push_back(l);
    // The first edge that lies after the new one, and the one before it.
    const std::uint32_t after = order.first_not([&](std::uint32_t o) { return before(o, l, y); });
    const std::uint32_t left_of = after == NONE ? order.back() : order.prev(after);
    // Where the outline passes through a vertex, the edge ending there gives up its slot.
    const double xs = edge(l).x;
    const double near = 1e-9 * std::max(1.0, std::fabs(xs));
    std::uint32_t take = NONE;
    for (std::uint32_t o : {left_of, after}) {
      if (o == NONE) continue;
      if (se[o].state == GHOST && std::fabs(x(o, y) - xs) <= near) {
        take = o;
        break;
      }
    }
    if (take != NONE) {
      se[take].state = TAKEN;
      --ghosts;
      ghost_of[l] = take;
      order.replace(take, l);
    } else {
      order.insert_before(after, l);
    }
  }
  std::size_t first = order.size(), last = 0;
  std::uint32_t first_edge = NONE;
  gone.clear();
  for (std::uint32_t c : changed) {
    if (se[c].state == TAKEN) continue;
    const std::size_t p = order.position(c);
    if (p < first) {
      first = p;
      first_edge = c;
    }
    last = std::max(last, p);
    if (se[c].state == GHOST) gone.emplace_back(p, c);
  }
  if (first_edge != NONE) walk(y, first_edge, first, last);

  // Drop the ghosts still holding a slot, from the left; remember what lies left of each gap for the
  // crossing checks (the ghosts left of it are gone by then).
  left_of_gap.clear();
  if (ghosts > 0) {
    std::sort(gone.begin(), gone.end());
    for (const auto& [p, g] : gone) {
      left_of_gap.push_back(order.prev(g));
      order.erase(g);
    }
  }
  for (std::uint32_t c : changed) {
    se[c].state = UNCHANGED;
    ghost_of[c] = NONE;
  }
  // New neighbours: around every beginning edge, and across every gap a ghost left.
  for (std::uint32_t c : changed) {
    if (!order.contains(c)) continue;
    check(order.prev(c), y);
    check(c, y);
  }
  for (std::uint32_t l : left_of_gap) {
    if (l == NONE) {
      check(order.front(), y);
    } else if (order.contains(l)) {
      check(l, y);
    }
  }
}

// The old winding of component c at a slot: the winding just left of the next old edge of c to its
// right (nothing of c lies between), or 0 beyond the last one.
std::int32_t Sweep::old_winding_right(std::uint32_t c, std::uint32_t from) const {
  for (std::uint32_t l = from; l != NONE; l = order.next(l)) {
    if (se[l].state == INSERTED) {
      const std::uint32_t g = ghost_of[l];
      if (g != NONE && edge(g).component == c) return se[g].w_own;
      continue;
    }
    if (edge(l).component == c) return se[l].w_own;
  }
  return 0;
}

void Sweep::walk(double y, std::uint32_t first_edge, std::size_t first, std::size_t last) {
  const std::size_t nc = r.components.size();
  if (nw.size() < nc) {
    nw.resize(nc);
    ow.resize(nc);
    stamp.resize(nc, 0);
  }
  if (++epoch == 0) {
    std::fill(stamp.begin(), stamp.end(), 0);
    epoch = 1;
  }
  const std::uint32_t start = first_edge;
  Left left;
  if (first > 0) left = left_after(order.prev(start));
  std::size_t differing = 0;  // components whose new winding differs from the old one here
  auto init = [&](std::uint32_t c, std::int32_t w) {
    if (stamp[c] == epoch) return;
    stamp[c] = epoch;
    nw[c] = ow[c] = w;
  };
  auto old_step = [&](std::uint32_t c, std::int32_t dir) {
    const bool before = nw[c] != ow[c];
    ow[c] += dir;
    const bool after = nw[c] != ow[c];
    differing = differing + (after ? 1 : 0) - (before ? 1 : 0);
  };
  auto new_step = [&](std::uint32_t c, std::int32_t dir) {
    const bool before = nw[c] != ow[c];
    const bool was = in(c, nw[c]);
    nw[c] += dir;
    left.step(bit_of[c], was, in(c, nw[c]));
    const bool after = nw[c] != ow[c];
    differing = differing + (after ? 1 : 0) - (before ? 1 : 0);
  };
  std::size_t i = first;
  for (std::uint32_t l = start; l != NONE; l = order.next(l), ++i) {
    SweepEdge& s = se[l];
    const SweepEdge& e = edge(l);
    const std::uint32_t c = e.component;
    if (s.state == GHOST) {
      init(c, s.w_own);
      old_step(c, e.dir);
      continue;
    }
    if (s.state == INSERTED) {
      const std::uint32_t g = ghost_of[l];
      if (g != NONE) {
        const SweepEdge& ge = edge(g);
        init(ge.component, se[g].w_own);
        old_step(ge.component, ge.dir);
      }
      // Scanned for once per component and walk: a run of edges all beginning at one height (the sides
      // of a row of dashes) would otherwise scan past all the others each.
      if (stamp[c] != epoch) init(c, old_winding_right(c, order.next(l)));
      s.w_own = nw[c];
      s.left = left;
      s.n = toggle(l);
      new_step(c, e.dir);
      continue;
    }
    if (i > last && differing == 0) break;
    init(c, s.w_own);
    s.w_own = nw[c];
    s.left = left;
    retoggle(l, y);
    const bool was = in(c, nw[c]);
    nw[c] += e.dir;
    ow[c] += e.dir;
    left.step(s.bit, was, in(c, nw[c]));
  }
}

}  // namespace

void Rasterizer::add_component(std::span<const Ring> rings, PathOp op, FillRule fill_rule) {
  const auto c = static_cast<std::uint32_t>(components.size());
  components.push_back(Component{fill_rule, op});
  if (op != PathOp::Combine && c != 0) all_combine = false;
  const std::size_t first_new = edges.size();
  for (const Ring& ring : rings) {
    const std::size_t n = ring.size();
    if (n < 2) continue;
    for (std::size_t i = 0; i < n; ++i) {
      const geom::Point& a = ring[i];
      const geom::Point& b = ring[i + 1 == n ? 0 : i + 1];
      if (!finite(a) || !finite(b)) continue;
      if (!bounds) {
        bounds = Box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
      } else {
        bounds->min_x = std::min({bounds->min_x, a.x, b.x});
        bounds->min_y = std::min({bounds->min_y, a.y, b.y});
        bounds->max_x = std::max({bounds->max_x, a.x, b.x});
        bounds->max_y = std::max({bounds->max_y, a.y, b.y});
      }
      if (a.y == b.y) continue;
      const geom::Point& u = a.y < b.y ? a : b;
      const geom::Point& l = a.y < b.y ? b : a;
      edges.push_back(Edge{u.x, u.y, l.y, (l.x - u.x) / (l.y - u.y), a.y < b.y ? 1 : -1, c});
    }
  }
  if (edges.size() < 2) return;
  // The edges before this call are sorted already; a stable sort of the new ones and a stable merge
  // give the same order as a stable sort of all of them, at linear cost per component. The new ones are
  // sorted as (key, index) pairs, which is stable by construction and moves no edge until the end.
  const std::size_t added = edges.size() - first_new;
  std::vector<std::pair<std::int64_t, std::uint32_t>> keys(added);
  bool sorted = true;
  for (std::size_t i = 0; i < added; ++i) {
    keys[i] = {base::total_order_key(edges[first_new + i].y0), static_cast<std::uint32_t>(i)};
    if (i > 0 && keys[i].first < keys[i - 1].first) sorted = false;
  }
  if (!sorted) {
    std::sort(keys.begin(), keys.end());
    std::vector<Edge> moved(added);
    for (std::size_t i = 0; i < added; ++i) moved[i] = edges[first_new + keys[i].second];
    std::copy(moved.begin(), moved.end(), edges.begin() + static_cast<std::ptrdiff_t>(first_new));
  }
  auto mid = edges.begin() + static_cast<std::ptrdiff_t>(first_new);
  if (first_new > 0 && mid != edges.end() && edge_before(*mid, *(mid - 1))) std::inplace_merge(edges.begin(), mid, edges.end(), edge_before);
}

namespace {

// Caller buffers at least this large are written with streaming stores.
constexpr std::size_t STREAM_BYTES = std::size_t{8} << 20;

// Zero-filled coverage: large buffers are fresh pages from the system, zero already and cleared only
// where the renderer touches them, so a sparse outline never costs the whole rectangle.
Coverage zeroed(std::size_t n) {
  if (n * sizeof(float) < detail::LARGE_BUFFER) return Coverage(n);
  const detail::LeaveUninitialised fresh_pages;
  return Coverage(n);
}

}  // namespace

Coverage Rasterizer::render(const geom::Rect& rect) const {
  const std::int64_t w = std::max<std::int64_t>(rect.width(), 0), h = std::max<std::int64_t>(rect.height(), 0);
  if (w == 0 || h == 0) return {};
  const auto width = static_cast<std::size_t>(w), height = static_cast<std::size_t>(h);
  Coverage out = zeroed(width * height);
  if (h <= BAND_ROWS || w * h <= PARALLEL_PIXELS) {
    render_rows(rect, out, Store::Zeroed);
    return out;
  }
  base::pool::for_each_chunk(height, static_cast<std::size_t>(BAND_ROWS), [&](std::size_t first, std::size_t last) {
    const geom::Rect part{rect.x0, static_cast<std::int32_t>(rect.y0 + static_cast<std::int64_t>(first)), rect.x1,
                          static_cast<std::int32_t>(rect.y0 + static_cast<std::int64_t>(last))};
    render_rows(part, std::span<float>(out.data() + first * width, (last - first) * width), Store::Zeroed);
  });
  return out;
}

void Rasterizer::render_into(const geom::Rect& rect, std::span<float> out) const {
  const std::int64_t w = rect.width(), h = rect.height();
  if (w <= 0 || h <= 0) return;
  const bool large = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * sizeof(float) >= STREAM_BYTES;
  render_rows(rect, out, large ? Store::Stream : Store::Plain);
}

void Rasterizer::render_into_zeroed(const geom::Rect& rect, std::span<float> out) const {
  render_rows(rect, out, Store::Zeroed);
}

void Rasterizer::render_rows(const geom::Rect& rect, std::span<float> out, Store store) const {
  const std::int64_t w = rect.width(), h = rect.height();
  if (w <= 0 || h <= 0) return;
  const auto width = static_cast<std::size_t>(w);
  const float empty_row = inverted ? 1.0f : 0.0f;
  const double top0 = rect.y0;
  std::size_t next = static_cast<std::size_t>(
      std::partition_point(edges.begin(), edges.end(), [&](const Edge& e) { return e.y0 < top0; }) - edges.begin());
  // Rows above every edge still to come and with none active hold only the empty value: they need no
  // scratch space, and no work at all when the output is zero already.
  std::vector<std::uint32_t> active;
  for (std::size_t i = 0; i < next; ++i)
    if (edges[i].y1 > top0) active.push_back(static_cast<std::uint32_t>(i));
  std::int64_t r = 0;
  if (active.empty()) {
    const double first = next < edges.size() ? std::floor(edges[next].y0) - top0 : static_cast<double>(h);
    const auto skip = static_cast<std::int64_t>(std::clamp(first, 0.0, static_cast<double>(h)));
    if (store != Store::Zeroed || inverted) fill(out.data(), out.data() + static_cast<std::size_t>(skip) * width, empty_row, store);
    r = skip;
  }
  if (r < h) {
    RowState st;
    st.active = std::move(active);
    st.winding.assign(std::max<std::size_t>(components.size(), 1), 0);
    Cells cells;
    cells.reset(width);
    Strips strips(*this, st, cells, rect.x0);
    Sweep sweep(*this, cells, rect.x0);
    const bool swept = !components.empty();
    for (; r < h; ++r) {
      const double top = static_cast<double>(rect.y0 + r), bottom = top + 1;
      // Drop the edges that ended, keeping the order, and count how many of the last row's leading ones
      // (its final sweep order) remain.
      std::size_t kept = 0, carried = 0;
      for (std::size_t i = 0; i < st.active.size(); ++i) {
        const std::uint32_t e = st.active[i];
        if (edges[e].y1 <= top) continue;
        if (i < sweep.carried) ++carried;
        st.active[kept++] = e;
      }
      st.active.resize(kept);
      sweep.carried = carried;
      while (next < edges.size() && edges[next].y0 < bottom) {
        if (edges[next].y1 > top) st.active.push_back(static_cast<std::uint32_t>(next));
        ++next;
      }
      float* row = out.data() + static_cast<std::size_t>(r) * width;
      if (st.active.empty()) {
        // Past the last edge every remaining row is empty.
        if (next == edges.size()) {
          fill(row, out.data() + static_cast<std::size_t>(h) * width, empty_row, store);
          break;
        }
        fill(row, row + width, empty_row, store);
        continue;
      }
      if (!swept || !sweep.setup_row(st.active)) {
        strips.row(top);
        sweep.carried = 0;
      } else if (!sweep.quiet_row(st.active, top) && !sweep.row(st.active, top)) {
        cells.discard();
        strips.row(top);
        sweep.carried = 0;
      }
      cells.emit(row, width, store);
    }
  }
  end_stores(store);
}

}  // namespace vector::raster
