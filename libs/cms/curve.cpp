#include "cms/curve.h"

#include <cmath>

#include "base/num.h"

namespace cms::curve {
namespace {

// pow of a positive base; the segments of parametric curves treat other bases as 0.
double ppow(double v, double g) { return v > 0 ? std::pow(v, g) : 0.0; }

double bisect(const Curve& c, double y) {
  double f0 = c.eval64(0.0), f1 = c.eval64(1.0);
  bool falling = f1 < f0;
  double lo = 0.0, hi = 1.0;
  for (int round = 0; round < 60; ++round) {
    double mid = (lo + hi) / 2;
    double v = c.eval64(mid);
    if (falling != (v < y))
      lo = mid;
    else
      hi = mid;
  }
  return (lo + hi) / 2;
}

}  // namespace

double para(std::uint16_t kind, const std::array<double, 7>& p, double x) {
  double g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
  switch (kind) {
    case 0:
      return x < 0 ? -std::pow(-x, g) : std::pow(x, g);
    case 1:
      return (a != 0 && x >= -b / a) ? ppow(a * x + b, g) : 0.0;
    case 2:
      return (a != 0 && x >= -b / a) ? ppow(a * x + b, g) + c : c;
    case 3:
      if (x < 0 && b == 0 && d == 0) return -para(3, p, -x);
      return x >= d ? ppow(a * x + b, g) : c * x;
    default:
      return x >= d ? ppow(a * x + b, g) + e : c * x + f;
  }
}

std::optional<double> para_inverse(std::uint16_t kind, const std::array<double, 7>& p, double y) {
  double g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
  if (std::abs(g) < 1e-12) return std::nullopt;
  if (kind >= 1 && a == 0) return std::nullopt;
  double r = 1.0 / g;
  auto P = [r](double t) { return t > 0 ? std::pow(t, r) : 0.0; };
  switch (kind) {
    case 0:
      return y < 0 ? -std::pow(-y, r) : std::pow(y, r);
    case 1:
      return y <= 0 ? -b / a : (std::pow(y, r) - b) / a;
    case 2:
      return y <= c ? -b / a : (P(y - c) - b) / a;
    case 3: {
      if (y < 0 && b == 0 && d == 0) {
        auto inv = para_inverse(3, p, -y);
        return inv ? std::optional<double>(-*inv) : std::nullopt;
      }
      double yd = ppow(a * d + b, g);
      if (y >= yd) return (P(y) - b) / a;
      return c == 0 ? 0.0 : y / c;
    }
    default: {
      double yd = e + ppow(a * d + b, g);
      if (y >= yd) return (P(y - e) - b) / a;
      return c == 0 ? 0.0 : (y - f) / c;
    }
  }
}

namespace {

float lead_end(std::span<const float> t) {
  float first = t[0], span = static_cast<float>(t.size() - 1);
  for (std::size_t i = 0; i < t.size(); ++i)
    if (std::abs(t[i] - first) > 1e-7f) return static_cast<float>(i - 1) / span;
  return 1.0f;
}

float trail_start(std::span<const float> t) {
  float last = t[t.size() - 1], span = static_cast<float>(t.size() - 1);
  for (std::size_t k = t.size(); k-- > 0;)
    if (std::abs(t[k] - last) > 1e-7f) return static_cast<float>(k + 1) / span;
  return 0.0f;
}

template <class Lead, class Trail>
float inverse(std::span<const float> t, float y, Lead leading_end, Trail trailing_start) {
  std::size_t n = t.size();
  if (n < 2) return y;
  float first = t[0], last = t[n - 1];
  float span = static_cast<float>(n - 1);
  bool rising = last >= first;
  if (rising) {
    if (y <= first) return leading_end();
    if (y >= last) return trailing_start();
  } else {
    if (y <= last) return trailing_start();
    if (y >= first) return leading_end();
  }
  std::size_t lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    std::size_t mid = (lo + hi) / 2;
    bool up = rising ? t[mid] >= y : t[mid] <= y;
    if (up)
      hi = mid;
    else
      lo = mid;
  }
  float step = t[hi] - t[lo];
  float frac = std::abs(step) <= 1e-12f ? 0.5f : (y - t[lo]) / step;
  return (static_cast<float>(lo) + frac) / span;
}

}  // namespace

float table_inverse(std::span<const float> t, float y) {
  return inverse(t, y, [&] { return lead_end(t); }, [&] { return trail_start(t); });
}

TableEnds table_ends(std::span<const float> t) {
  if (t.size() < 2) return {};
  return {lead_end(t), trail_start(t)};
}

float table_inverse(std::span<const float> t, float y, const TableEnds& ends) {
  return inverse(t, y, [&] { return ends.lead; }, [&] { return ends.trail; });
}

double Curve::eval64(double x) const {
  switch (v.index()) {
    case 0:
      return x;
    case 1: {
      double g = std::get<Gamma>(v).g;
      return x < 0 ? -std::pow(-x, g) : std::pow(x, g);
    }
    case 2: {
      const auto& c = std::get<Parametric>(v);
      return para(c.kind, c.params, x);
    }
    default:
      return table_eval(std::get<Table>(v).values, base::narrow_f32(x));
  }
}

double Curve::eval_inverse64(double y) const {
  switch (v.index()) {
    case 0:
      return y;
    case 1: {
      double g = std::get<Gamma>(v).g;
      if (std::abs(g) < 1e-12) return y;
      return y < 0 ? -std::pow(-y, 1.0 / g) : std::pow(y, 1.0 / g);
    }
    case 2: {
      const auto& c = std::get<Parametric>(v);
      if (auto x = para_inverse(c.kind, c.params, y)) return *x;
      return bisect(*this, y);
    }
    default:
      return table_inverse(std::get<Table>(v).values, base::narrow_f32(y));
  }
}

}  // namespace cms::curve
