#include "vector/map.h"

#include "vector/point_math.h"

namespace vector::map {

geom::Point casteljau(const Segment& s, double t) { return detail::split(s, t).first[3]; }

std::pair<Segment, Segment> halves(const Segment& s) { return detail::split(s, 0.5); }

}  // namespace vector::map
