#include "base/float_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace base {
namespace {

// Shortest round-trip digits of |v| (no leading or trailing zeros unless the value is zero) and the
// exponent k with |v| = digits * 10^k.
struct Decimal {
  char digits[24];
  int len = 0;
  int k = 0;
};

template <class F>
Decimal shortest(F v) {
  char buf[48];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  Decimal d;
  const char* p = buf;
  for (; p < res.ptr && *p != 'e'; ++p)
    if (*p != '.') d.digits[d.len++] = *p;
  int exp = 0;
  if (p < res.ptr) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), res.ptr, exp);
  while (d.len > 1 && d.digits[d.len - 1] == '0') {
    --d.len;
  }
  d.k = exp - (d.len - 1);
  return d;
}

bool special(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
    return true;
  }
  return false;
}

// Plain decimal of digits * 10^k, with ".0" when `point` and the number is whole.
void append_plain(std::string& out, const Decimal& d, bool point) {
  int kk = d.len + d.k;  // position of the decimal point relative to the first digit
  if (d.k >= 0) {
    out.append(d.digits, d.len);
    out.append(static_cast<std::size_t>(d.k), '0');
    if (point) out += ".0";
  } else if (kk > 0) {
    out.append(d.digits, kk);
    out += '.';
    out.append(d.digits + kk, d.len - kk);
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(d.digits, d.len);
  }
}

void append_exponent(std::string& out, const Decimal& d) {
  out += d.digits[0];
  if (d.len > 1) {
    out += '.';
    out.append(d.digits + 1, d.len - 1);
  }
  out += 'e';
  out += std::to_string(d.len + d.k - 1);
}

template <class F>
std::string debug_impl(F v) {
  std::string out;
  if (special(out, v)) return out;
  if (std::signbit(v)) out += '-';
  if (v == 0) return out + "0.0";
  F a = std::fabs(v);
  Decimal d = shortest(v);
  if (a >= F(1e-4) && a < F(1e16))
    append_plain(out, d, true);
  else
    append_exponent(out, d);
  return out;
}

template <class F>
std::string display_impl(F v, bool point) {
  std::string out;
  if (special(out, v)) return out;
  if (std::signbit(v)) out += '-';
  if (v == 0) return out + (point ? "0.0" : "0");
  append_plain(out, shortest(v), point);
  return out;
}

// The JSON writer's layout: plain up to `hi` integer digits and down to `lo` leading zeros, exponent beyond.
template <class F>
void json_impl(std::string& out, F v, int hi, int lo) {
  if (std::signbit(v)) out += '-';
  if (v == 0) {
    out += "0.0";
    return;
  }
  Decimal d = shortest(v);
  int kk = d.len + d.k;
  if ((d.k >= 0 && kk <= hi) || (kk > 0 && kk <= hi) || (lo < kk && kk <= 0))
    append_plain(out, d, true);
  else
    append_exponent(out, d);
}

}  // namespace

std::string debug_text(double v) { return debug_impl(v); }
std::string debug_text(float v) { return debug_impl(v); }
std::string display_text(double v) { return display_impl(v, false); }
std::string display_text(float v) { return display_impl(v, false); }
std::string display_text_with_point(double v) { return display_impl(v, true); }

void append_json_text(std::string& out, double v) { json_impl(out, v, 16, -5); }
void append_json_text(std::string& out, float v) { json_impl(out, v, 13, -6); }

std::string json_text(double v) {
  std::string s;
  append_json_text(s, v);
  return s;
}
std::string json_text(float v) {
  std::string s;
  append_json_text(s, v);
  return s;
}

}  // namespace base
