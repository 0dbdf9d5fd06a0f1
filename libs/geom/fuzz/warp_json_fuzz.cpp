// Feeds arbitrary bytes to the JSON readers of Warp and BezierMesh, from a parsed tree, from buffered
// content and straight from the text. Whatever reads must write and read back equal. Readers accept any
// mesh, so every mesh and warp operation then runs on what was read, malformed or not: each must stay
// in bounds (the sanitizer build traps any read outside) and keep the grid consistent.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json_form.h"
#include "geom/warp.h"

namespace {

using base::json::Source;
using geom::Point;
using geom::warp::BezierMesh;
using geom::warp::Warp;

// A few bytes of the input steer the parameters of the operations.
struct Knobs {
  std::string_view bytes;
  std::size_t at = 0;
  std::uint8_t next() { return bytes.empty() ? 0 : static_cast<std::uint8_t>(bytes[at++ % bytes.size()]); }
  double unit() { return (next() - 16) / 224.0; }  // a little outside 0..1 on both sides
};

template <class T>
void round_trip(const T& v) {
  if (base::json::first_non_finite(v)) std::abort();
  auto text = base::json::from_text<T>(base::json::to_text(v));
  if (!text || !(*text == v)) std::abort();
  for (Source s : {Source::Tree, Source::Buffered}) {
    auto tree = base::json::from_value<T>(base::json::to_value(v), s);
    if (!tree || !(*tree == v)) std::abort();
  }
  if (base::json::debug(v).empty()) std::abort();
}

void exercise(const BezierMesh& m, Knobs& k) {
  const bool grid = m.has_grid();
  if (m.is_valid() && !grid) std::abort();
  (void)m.eval(k.unit(), k.unit());
  (void)m.eval(std::nan(""), 2);
  if (m.points.size() <= 4096) (void)m.param_at({k.unit() * 100, k.unit() * 100});
  (void)m.map_points([](Point p) { return Point{p.y, -p.x}; });

  BezierMesh e = m;
  e.split_u(k.unit());
  e.split_u(0.5);
  e.remove_split_u(k.next() % 4);
  e.remove_split_u(e.us.size() - 2);
  e.transpose();
  e.split_u(k.unit());
  e.transpose();
  if (e.has_grid() != grid) std::abort();
  if (!grid && !(e == m)) std::abort();  // a mesh without a grid is left alone

  BezierMesh d = m;
  const std::size_t n = m.points.size();
  d.drag_point(m.points, n ? k.next() % n : 0, {k.unit() * 10, k.unit() * 10});
  d.drag_point(m.points, n, {1, 1});
  d.pull(m.points, {k.unit() * 10, -k.unit() * 10}, k.unit(), k.unit());
  d.pull(m.points, {1, 1}, 0, 1);
  if (d.points.size() != n || d.us != m.us || d.vs != m.vs) std::abort();
  if (!grid && !(d == m)) std::abort();
}

void exercise(const Warp& w, Knobs& k) {
  if (w.mesh) exercise(*w.mesh, k);
  (void)w.map({k.unit() * 100, k.unit() * 100});
  (void)w.map({-1e9, 1e9});
  (void)w.is_identity();
  const std::uint32_t columns = k.next() % 6, rows = k.next() % 6;
  BezierMesh m = w.to_mesh(columns, rows);
  if (!(w.style == geom::warp::WarpStyle::Custom && w.mesh)) {
    // A fresh mesh always has its grid, with the clamped counts of patches.
    if (!m.has_grid() || m.us.size() != std::max(columns, 1u) + 1 || m.vs.size() != std::max(rows, 1u) + 1)
      std::abort();
  }
  if (geom::warp::parse(geom::warp::id(w.style)) != w.style) std::abort();
  if (geom::warp::parse(geom::warp::descriptor_name(w.style)) != w.style) std::abort();
}

template <class T>
void read_all(const base::json::Value* tree, std::string_view text, Knobs& k) {
  if (tree)
    for (Source s : {Source::Tree, Source::Buffered}) {
      auto v = base::json::from_value<T>(*tree, s);
      if (!v) {
        if (v.error().message.empty()) std::abort();
        continue;
      }
      round_trip(*v);
      exercise(*v, k);
    }
  auto t = base::json::from_text<T>(text);
  if (t) {
    round_trip(*t);
    exercise(*t, k);
  } else if (t.error().message.empty()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Knobs k{text};
  auto tree = base::json::parse(text);
  const base::json::Value* v = tree ? &*tree : nullptr;
  read_all<BezierMesh>(v, text, k);
  read_all<Warp>(v, text, k);
  (void)geom::warp::parse(text);
  return 0;
}
