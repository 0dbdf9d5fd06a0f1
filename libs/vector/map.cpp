#include "vector/map.h"

namespace vector::map {

namespace {

geom::Point lerp(geom::Point a, geom::Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

}  // namespace

geom::Point casteljau(const Segment& s, double t) {
  const geom::Point a = lerp(s[0], s[1], t), b = lerp(s[1], s[2], t), c = lerp(s[2], s[3], t);
  const geom::Point d = lerp(a, b, t), e = lerp(b, c, t);
  return lerp(d, e, t);
}

std::pair<Segment, Segment> halves(const Segment& s) {
  const geom::Point a = lerp(s[0], s[1], 0.5), b = lerp(s[1], s[2], 0.5), c = lerp(s[2], s[3], 0.5);
  const geom::Point d = lerp(a, b, 0.5), e = lerp(b, c, 0.5);
  const geom::Point mid = lerp(d, e, 0.5);
  return {Segment{s[0], a, d, mid}, Segment{mid, e, c, s[3]}};
}

}  // namespace vector::map
