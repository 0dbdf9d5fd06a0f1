#include "doc/analysis.h"

#include <charconv>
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
  char buf[400];  // the longest finite double has 309 integer digits
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
  return std::string(buf, r.ptr);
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
