#include "doc/fill.h"

#include <utility>

namespace doc {

Fill in_mode(Fill fill, color::ColorMode mode) {
  if (auto* solid = std::get_if<Fill::Solid>(&fill)) {
    *solid = solid->in_mode(mode);
  } else if (auto* gradient = std::get_if<Fill::Gradient>(&fill)) {
    for (auto& stop : gradient->stops) stop.second = stop.second.in_mode(mode);
  }
  return fill;
}

}  // namespace doc
