#include "engine/vector_cmds.h"

#include <fmt/format.h>

namespace engine::vector_cmds {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The first of the alias keys that holds a well-formed point; a malformed one gives way to the next.
std::optional<geom::Point> first_point(const Json& knot, std::initializer_list<std::string_view> keys) {
  for (auto key : keys)
    if (const Json* v = knot.find(key))
      if (auto p = pt(*v)) return p;
  return std::nullopt;
}

}  // namespace

std::optional<geom::Point> pt(const Json& value) {
  if (value.is_array()) {
    const auto& a = value.as_array();
    if (a.size() < 2 || !a[0].is_number() || !a[1].is_number()) return std::nullopt;
    return geom::Point{a[0].as_double(), a[1].as_double()};
  }
  if (value.is_object()) {
    const Json* x = value.find("x");
    const Json* y = value.find("y");
    if (!x || !y || !x->is_number() || !y->is_number()) return std::nullopt;
    return geom::Point{x->as_double(), y->as_double()};
  }
  return std::nullopt;
}

std::optional<doc::vector::PathOp> op_from(std::string_view name) {
  using Op = doc::vector::PathOp;
  const std::string n = lower(name);
  if (n == "combine" || n == "add" || n == "union") return Op::Combine;
  if (n == "subtract" || n == "minus") return Op::Subtract;
  if (n == "intersect") return Op::Intersect;
  if (n == "exclude" || n == "xor") return Op::Exclude;
  if (n == "join") return Op::Join;
  return std::nullopt;
}

std::expected<doc::vector::Path, std::string> parse_path(const Json& value) {
  const Json* subpaths = value.is_object() ? value.find("subpaths") : nullptr;
  if (!subpaths || !subpaths->is_array()) return std::unexpected(std::string("path needs `subpaths`"));
  doc::vector::Path path;
  const auto& list = subpaths->as_array();
  path.subpaths.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json& sp = list[i];
    const Json* knots = sp.is_object() ? sp.find("knots") : nullptr;
    if (!knots || !knots->is_array()) return std::unexpected(fmt::format("subpath {} needs `knots`", i));
    doc::vector::Subpath out;
    out.knots.reserve(knots->as_array().size());
    for (std::size_t k = 0; k < knots->as_array().size(); ++k) {
      const Json& kn = knots->as_array()[k];
      doc::vector::Knot knot;
      if (kn.is_array()) {
        auto p = pt(kn);
        if (!p) return std::unexpected(fmt::format("knot {}.{}: expected [x, y]", i, k));
        knot.anchor = knot.in_ctrl = knot.out_ctrl = *p;
      } else {
        const Json* anchor = kn.is_object() ? kn.find("anchor") : nullptr;
        std::optional<geom::Point> a = anchor ? pt(*anchor) : std::nullopt;
        if (!a) return std::unexpected(fmt::format("knot {}.{}: missing anchor", i, k));
        knot.anchor = *a;
        knot.in_ctrl = first_point(kn, {"in", "inCtrl", "in_ctrl"}).value_or(*a);
        knot.out_ctrl = first_point(kn, {"out", "outCtrl", "out_ctrl"}).value_or(*a);
        const Json* smooth = kn.find("smooth");
        knot.smooth = smooth && smooth->is_bool() && smooth->as_bool();
      }
      out.knots.push_back(knot);
    }
    if (const Json* op = sp.find("op"); op && op->is_string()) {
      auto o = op_from(op->as_string());
      if (!o) return std::unexpected(fmt::format("subpath {}: unknown op `{}`", i, op->as_string()));
      out.op = *o;
    }
    const Json* closed = sp.find("closed");
    out.closed = closed && closed->is_bool() ? closed->as_bool() : true;
    path.subpaths.push_back(std::move(out));
  }
  const Json* rule = value.find("fillRule");
  if (!rule) rule = value.find("fill_rule");
  if (rule && rule->is_string()) {
    const std::string r = lower(rule->as_string());
    if (r == "evenodd" || r == "even-odd" || r == "even_odd") path.fill_rule = doc::vector::FillRule::EvenOdd;
  }
  const Json* inverted = value.find("inverted");
  path.inverted = inverted && inverted->is_bool() && inverted->as_bool();
  return path;
}

}  // namespace engine::vector_cmds
