// Tone curves of the colour engine: identity, pure gamma, ICC parametric functions and sampled tables,
// with their evaluation and inversion.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace cms::curve {

// One tone curve. Curves and their inverses compute in 64-bit floats, sampled tables in 32-bit floats.
struct Curve {
  struct Identity {
    friend bool operator==(const Identity&, const Identity&) = default;
  };
  // Pure power, odd-symmetric for negative inputs.
  struct Gamma {
    double g = 1.0;
    friend bool operator==(const Gamma&, const Gamma&) = default;
  };
  // ICC parametric function `kind` 0-4; params in ICC order g, a, b, c, d, e, f (unused ones zero).
  struct Parametric {
    std::uint16_t kind = 0;
    std::array<double, 7> params{};
    friend bool operator==(const Parametric&, const Parametric&) = default;
  };
  // Outputs at equally spaced inputs 0, 1/(n-1), ..., 1.
  struct Table {
    std::vector<float> values;
    friend bool operator==(const Table&, const Table&) = default;
  };

  std::variant<Identity, Gamma, Parametric, Table> v;

  Curve() = default;
  Curve(Identity c) : v(c) {}
  Curve(Gamma c) : v(c) {}
  Curve(Parametric c) : v(std::move(c)) {}
  Curve(Table c) : v(std::move(c)) {}

  double eval64(double x) const;
  double eval_inverse64(double y) const;

  friend bool operator==(const Curve&, const Curve&) = default;
};

// Value of ICC parametric function `kind` at x (kinds above 4 use the kind-4 formula).
double para(std::uint16_t kind, const std::array<double, 7>& params, double x);
// Closed-form inverse; none when there is none (|g| < 1e-12, or a = 0 for kinds 1-4).
std::optional<double> para_inverse(std::uint16_t kind, const std::array<double, 7>& params, double y);
// The sampled-table rule in 32-bit floats: empty gives x, one entry gives it, else linear after clamping.
// A NaN input selects the first cell and comes out as NaN.
inline float table_eval(std::span<const float> t, float x) {
  std::size_t n = t.size();
  if (n == 0) return x;
  if (n == 1) return t[0];
  x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
  float p = x * static_cast<float>(n - 1);
  std::size_t i = p >= 1.0f ? static_cast<std::size_t>(p) : 0;  // NaN fails the test: cell 0
  if (i > n - 2) i = n - 2;
  float f = p - static_cast<float>(i);
  return t[i] + f * (t[i + 1] - t[i]);
}
// Input at which a sampled table reaches y, in 32-bit floats, with the plateau rules at both ends.
float table_inverse(std::span<const float> t, float y);
// The answers of table_inverse beyond either end of a table: the end of its flat start and the start of
// its flat end. Finding them scans the table, so holders of a table that is inverted per colour keep them.
struct TableEnds {
  float lead = 1.0f;
  float trail = 0.0f;
};
TableEnds table_ends(std::span<const float> t);
// table_inverse with the ends found beforehand: logarithmic in the table length for every y.
float table_inverse(std::span<const float> t, float y, const TableEnds& ends);

}  // namespace cms::curve
