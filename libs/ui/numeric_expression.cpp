#include "ui/numeric_expression.h"

#include <charconv>
#include <cmath>
#include <numbers>

#include "base/utf8.h"

namespace ui::numeric_expression {
namespace {

constexpr std::string_view kMinusSign = "\xE2\x88\x92";  // U+2212

struct UnitLiteral {
  std::string_view text;
  Unit unit;
};
// "pica" before "pc"/"px"..., "%" last: the order in which a literal is matched.
constexpr UnitLiteral kUnits[] = {
    {"pica", Unit::Picas}, {"px", Unit::Pixels}, {"pt", Unit::Points}, {"pc", Unit::Picas},
    {"in", Unit::Inches},  {"cm", Unit::Cm},     {"mm", Unit::Mm},     {"%", Unit::Percent},
};

double positive_or_72(double v) { return std::isfinite(v) && v > 0 ? v : 72.0; }

std::string_view skip_space(std::string_view s) {
  while (!s.empty()) {
    std::size_t n = base::utf8::space_at(s, 0);
    if (n == 0) break;
    s.remove_prefix(n);
  }
  return s;
}

double to_pixels(double v, Unit u, double r, double p) {
  switch (u) {
    case Unit::Pixels: return v;
    case Unit::Inches: return v * r;
    case Unit::Cm: return v / 2.54 * r;
    case Unit::Mm: return v / 25.4 * r;
    case Unit::Points: return v / std::max(p, 1e-6) * r;
    case Unit::Picas: return v * 12 / std::max(p, 1e-6) * r;
    case Unit::Percent: break;
  }
  return v;
}

double from_pixels(double v, Unit u, double r, double p) {
  switch (u) {
    case Unit::Pixels: return v;
    case Unit::Inches: return v / r;
    case Unit::Cm: return v / r * 2.54;
    case Unit::Mm: return v / r * 25.4;
    case Unit::Points: return v / r * p;
    case Unit::Picas: return v / r * p / 12;
    case Unit::Percent: break;
  }
  return v;
}

}  // namespace

void Parser::skip_space() { rest_ = numeric_expression::skip_space(rest_); }

bool Parser::take(std::string_view token) {
  if (!rest_.starts_with(token)) return false;
  rest_.remove_prefix(token.size());
  return true;
}

std::optional<double> Parser::expression(int min_level, int depth) {
  if (depth >= kMaxDepth) return std::nullopt;
  auto lhs = primary(depth);
  if (!lhs || !std::isfinite(*lhs)) return std::nullopt;
  double value = *lhs;
  for (;;) {
    skip_space();
    if (rest_.empty()) break;
    // Power binds tightest and is right-associative: always taken, right side at level 3.
    if (take("**") || take("^")) {
      auto rhs = expression(3, depth + 1);
      if (!rhs) return std::nullopt;
      value = std::pow(value, *rhs);
    } else {
      const char op = rest_.front();
      int level = 0;
      if (op == '*' || op == '/' || op == '%')
        level = 2;
      else if (op == '+' || op == '-')
        level = 1;
      else
        break;
      if (level < min_level) break;
      rest_.remove_prefix(1);
      auto rhs = expression(level + 1, depth + 1);
      if (!rhs) return std::nullopt;
      switch (op) {
        case '+': value += *rhs; break;
        case '-': value -= *rhs; break;
        case '*': value *= *rhs; break;
        case '/':
          if (*rhs == 0) return std::nullopt;
          value /= *rhs;
          break;
        case '%':
          if (*rhs == 0) return std::nullopt;
          value = std::fmod(value, *rhs);
          break;
      }
    }
    if (!std::isfinite(value)) return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> Parser::primary(int depth) {
  skip_space();
  if (take("+")) return expression(3, depth + 1);
  if (take("-")) {
    auto v = expression(3, depth + 1);
    if (!v) return std::nullopt;
    return -*v;
  }
  if (take("(")) {
    auto v = expression(0, depth + 1);
    if (!v) return std::nullopt;
    skip_space();
    if (!take(")")) return std::nullopt;
    return v;
  }
  if (take("pi")) return std::numbers::pi;
  if (take("tau")) return 2 * std::numbers::pi;
  return number();
}

std::optional<double> Parser::number() {
  std::size_t n = 0;
  bool seen_exp = false;
  while (n < rest_.size()) {
    const char c = rest_[n];
    if ((c >= '0' && c <= '9') || c == '.') {
      ++n;
    } else if ((c == 'e' || c == 'E') && !seen_exp) {
      seen_exp = true;
      ++n;
      if (n < rest_.size() && n > 1 && (rest_[n] == '+' || rest_[n] == '-')) ++n;
    } else {
      break;
    }
  }
  const std::string_view run = rest_.substr(0, n);
  if (run.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), v, std::chars_format::general);
  // from_chars refuses a leading point, which decimal parsing takes: ".5" is one half.
  if (ec == std::errc() && end == run.data() + run.size()) {
    // fine
  } else if (run.front() == '.' && run.size() > 1 && run[1] >= '0' && run[1] <= '9') {
    std::string with_zero = "0";
    with_zero += run;
    auto [e2, ec2] = std::from_chars(with_zero.data(), with_zero.data() + with_zero.size(), v,
                                     std::chars_format::general);
    if (ec2 != std::errc() || e2 != with_zero.data() + with_zero.size()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  rest_.remove_prefix(n);
  if (std::holds_alternative<UnitsOff>(ctx_.unit)) return v;
  return apply_unit(v);
}

std::optional<double> Parser::apply_unit(double value) {
  skip_space();
  const UnitLiteral* matched = nullptr;
  for (const UnitLiteral& u : kUnits) {
    if (!rest_.starts_with(u.text)) continue;
    if (u.text == "%") {
      std::string_view after = numeric_expression::skip_space(rest_.substr(1));
      if (!after.empty() && std::string_view(")*+-/^").find(after.front()) == std::string_view::npos) break;
    }
    matched = &u;
    break;
  }
  if (matched) {
    rest_.remove_prefix(matched->text.size());
    const Unit* field = std::get_if<Unit>(&ctx_.unit);
    if (!field) return std::nullopt;
    if (*field == matched->unit) return value;
    if (*field == Unit::Percent || matched->unit == Unit::Percent) return std::nullopt;
    const double r = std::max(positive_or_72(ctx_.resolution), 1e-6);
    const double p = positive_or_72(ctx_.points_per_inch);
    return from_pixels(to_pixels(value, matched->unit, r, p), *field, r, p);
  }
  const std::string_view suffix = ctx_.suffix;
  if (!suffix.empty() && std::string_view("0123456789%()*+-./^").find(suffix.front()) == std::string_view::npos &&
      rest_.starts_with(suffix))
    rest_.remove_prefix(suffix.size());
  return value;
}

std::optional<double> parse_with_units(std::string_view text, const UnitContext& ctx) {
  if (text.size() > kMaxText) return std::nullopt;
  std::string replaced;
  if (text.find(kMinusSign) != std::string_view::npos) {
    replaced.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
      if (text.substr(i).starts_with(kMinusSign)) {
        replaced += '-';
        i += kMinusSign.size();
      } else {
        replaced += text[i++];
      }
    }
    text = replaced;
  }
  Parser parser(text, ctx);
  auto v = parser.expression(0, 0);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  if (!skip_space(parser.rest()).empty()) return std::nullopt;
  return v;
}

}  // namespace ui::numeric_expression
