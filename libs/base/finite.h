// The finiteness check that runs before a value is written to a document: it walks the value the way the
// JSON writer would and reports the path of the first number that is infinite or NaN.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <utility>

namespace base::finite {

// One walk. Paths grow as P.key for record fields and P[i] for elements; the path of a non-finite number
// is reported without its leading full stops (a walk from an empty root reports "alpha", not ".alpha").
class Check {
 public:
  // The outcome for one number: true when finite (the walk goes on); otherwise records `path` as the
  // result and answers false (the walk stops).
  bool check_float(std::string path, bool finite) {
    if (finite) return true;
    std::size_t k = 0;
    while (k < path.size() && path[k] == '.') ++k;
    found_ = path.substr(k);
    return false;
  }
  bool check_float(std::string path, double v) { return check_float(std::move(path), std::isfinite(v)); }

  // The path of the first non-finite number, or none when every number visited was finite.
  const std::optional<std::string>& result() const { return found_; }

 private:
  std::optional<std::string> found_;
};

}  // namespace base::finite
