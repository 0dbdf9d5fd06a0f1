#include "doc/fill.h"

#include <utility>

namespace doc {

Fill Fill::in_mode(color::ColorMode mode) && {
  if (auto* solid = std::get_if<Solid>(this)) {
    *solid = solid->in_mode(mode);
  } else if (auto* gradient = std::get_if<Gradient>(this)) {
    for (auto& stop : gradient->stops) stop.second = stop.second.in_mode(mode);
  }
  return std::move(*this);
}

}  // namespace doc
