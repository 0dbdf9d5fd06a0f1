#include "doc/analysis.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "base/float_text.h"
#include "base/num.h"

namespace doc::analysis {

bool MeasurementScale::is_default() const { return pixel_length == 1 && logical_length == 1 && units == "pixels"; }

namespace {

// Fixed four decimals; non-finite values as the debug texts spell them.
std::string four_decimals(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  int n = std::snprintf(nullptr, 0, "%.4f", v);
  std::vector<char> buf(static_cast<std::size_t>(n) + 1);
  std::snprintf(buf.data(), buf.size(), "%.4f", v);
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

}  // namespace

std::string MeasurementScale::describe() const {
  std::string out;
  // A whole length prints as an integer (saturating, so -0 is "0"); NaN and the infinities have a
  // fractional part that is not 0 and take the shortest form.
  if (pixel_length - std::trunc(pixel_length) == 0)
    out = std::to_string(base::sat_cast<std::int64_t>(pixel_length));
  else
    out = base::display_text(pixel_length);
  out += " pixels = ";
  out += four_decimals(logical_length);
  out += ' ';
  out += units;
  return out;
}

const CountGroup* Measurement::active_group() const {
  return active_count_group < count_groups.size() ? &count_groups[active_count_group] : nullptr;
}

CountGroup* Measurement::active_group() {
  return active_count_group < count_groups.size() ? &count_groups[active_count_group] : nullptr;
}

}  // namespace doc::analysis
