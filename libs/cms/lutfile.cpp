#include "cms/lutfile.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/float_text.h"
#include "base/num.h"
#include "base/utf8.h"

namespace cms::lutfile {
namespace {

constexpr std::size_t MIN_SIZE = 2;
constexpr std::size_t MAX_SIZE = 129;
constexpr std::size_t RESAMPLED_SIZE = 33;

LutError error(std::string message) { return LutError{std::move(message)}; }

// ---- Text: code points, white space, lines and tokens ----

using base::utf8::space_at;

// Code point and length of the character at s[i].
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
  auto step = base::utf8::step(s, i);
  return {step.cp, step.len};
}

std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t n = space_at(s, i);
    if (n == 0) break;
    i += n;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  while (!s.empty()) {
    // Start of the last character: step back over at most three continuation bytes.
    std::size_t start = s.size() - 1;
    for (int k = 0; k < 3 && start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80; ++k) --start;
    auto [cp, len] = decode_at(s, start);
    if (start + len != s.size() || !base::utf8::is_space(cp)) break;
    s.remove_suffix(len);
  }
  return s;
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::string_view trim_quotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

// Splits the line into its white-space separated tokens, handing each to f.
template <class F>
void for_each_token(std::string_view line, F&& f) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size()) {
      std::size_t n = space_at(line, i);
      if (n == 0) break;
      i += n;
    }
    if (i >= line.size()) break;
    std::size_t start = i;
    while (i < line.size() && space_at(line, i) == 0) i += decode_at(line, i).second;
    f(line.substr(start, i - start));
  }
}

std::string_view first_token(std::string_view line) {
  line = trim_start(line);
  std::size_t i = 0;
  while (i < line.size() && space_at(line, i) == 0) i += decode_at(line, i).second;
  return line.substr(0, i);
}

// Calls f on every meaningful line: split at line feeds, a final carriage return dropped, everything
// from "#" on removed, trimmed, empty lines skipped. f returns false to stop.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    line = trim(line);
    if (line.empty()) continue;
    if (!f(line)) return;
  }
}

// ---- Numbers ----

bool ieq(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lo = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lo(x) == lo(y);
         });
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number: optional sign, digits with an optional point and fraction (at least one digit),
// optional exponent; or inf, infinity, nan in any case. Hexadecimal and "nan(...)" forms are refused.
template <class F>
std::optional<F> parse_number(std::string_view t) {
  bool neg = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    neg = t.front() == '-';
    t.remove_prefix(1);
  }
  if (ieq(t, "inf") || ieq(t, "infinity")) {
    return neg ? -std::numeric_limits<F>::infinity() : std::numeric_limits<F>::infinity();
  }
  if (ieq(t, "nan")) return neg ? -std::numeric_limits<F>::quiet_NaN() : std::numeric_limits<F>::quiet_NaN();

  std::size_t i = 0, digits = 0;
  // Decimal exponent of the leading significant digit, for deciding between overflow and underflow.
  long long lead = 0;
  bool seen_nonzero = false;
  long long int_digits_after_lead = 0;
  while (i < t.size() && is_digit(t[i])) {
    if (t[i] != '0') seen_nonzero = true;
    if (seen_nonzero) ++int_digits_after_lead;
    ++i, ++digits;
  }
  lead = int_digits_after_lead - 1;
  if (i < t.size() && t[i] == '.') {
    ++i;
    long long pos = 0;
    while (i < t.size() && is_digit(t[i])) {
      ++pos;
      if (!seen_nonzero && t[i] != '0') {
        seen_nonzero = true;
        lead = -pos;
      }
      ++i, ++digits;
    }
  }
  if (digits == 0) return std::nullopt;
  long long exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) eneg = t[i++] == '-';
    std::size_t exp_digits = 0;
    while (i < t.size() && is_digit(t[i])) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (t[i] - '0');
      ++i, ++exp_digits;
    }
    if (exp_digits == 0) return std::nullopt;
    if (eneg) exponent = -exponent;
  }
  if (i != t.size()) return std::nullopt;

  F v{};
  // from_chars takes no leading "+"; the sign was stripped and is applied below.
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    bool huge = seen_nonzero && lead + exponent > 0;
    v = huge ? std::numeric_limits<F>::infinity() : F{0};
  } else if (ec != std::errc{} || ptr != t.data() + t.size()) {
    return std::nullopt;
  }
  return neg ? -v : v;
}

// An unsigned decimal integer with an optional "+"; refuses overflow.
std::optional<std::size_t> parse_unsigned(std::string_view t) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v, 10);
  if (ec != std::errc{} || ptr != t.data() + t.size()) return std::nullopt;
  return static_cast<std::size_t>(v);
}

std::string bracketed(const std::array<float, 3>& v) {
  std::string s = "[";
  for (std::size_t i = 0; i < 3; ++i) {
    if (i) s += ", ";
    s += base::debug_text(v[i]);
  }
  s += ']';
  return s;
}

bool domain_ok(const std::array<float, 3>& lo, const std::array<float, 3>& hi) {
  for (int a = 0; a < 3; ++a) {
    if (!std::isfinite(lo[a]) || !std::isfinite(hi[a]) || !(lo[a] < hi[a])) return false;
  }
  return true;
}

// The first three numbers among some tokens and how many numbers there were, without allocating: a
// line of a million numbers costs nothing more than its text.
template <class F>
struct Numbers {
  std::array<F, 3> v{};
  std::size_t count = 0;

  void add(F x) {
    if (count < 3) v[count] = x;
    ++count;
  }
  // Adds every token that reads as a number; the others are skipped.
  void add_all(std::string_view tokens) {
    for_each_token(tokens, [&](std::string_view t) {
      if (auto x = parse_number<F>(t)) add(*x);
    });
  }
};

LutError count_error(std::size_t entries, std::size_t found) {
  return error("expected " + std::to_string(entries) + " entries, found " + std::to_string(found));
}

// ---- The 1D path of .cube ----

std::expected<LutFile, LutError> resample_1d(std::string title, const std::vector<float>& triples, std::size_t n,
                                             const std::array<float, 3>& lo, const std::array<float, 3>& hi) {
  constexpr std::size_t g = RESAMPLED_SIZE;
  std::vector<float> out;
  out.reserve(3 * g * g * g);
  auto channel = [&](std::size_t axis, std::size_t index) {
    float x = static_cast<float>(index) / 32.0f;
    float t = (x - lo[axis]) / (hi[axis] - lo[axis]);
    if (!std::isfinite(t)) t = 0;
    t = std::clamp(t, 0.0f, 1.0f);
    float p = t * static_cast<float>(n - 1);
    std::size_t i = std::min(base::sat_cast<std::size_t>(std::floor(p)), n - 2);
    float f = p - static_cast<float>(i);
    float v = (1 - f) * triples[3 * i + axis] + f * triples[3 * (i + 1) + axis];
    return std::clamp(v, 0.0f, 1.0f);
  };
  for (std::size_t k = 0; k < g; ++k) {
    for (std::size_t j = 0; j < g; ++j) {
      for (std::size_t i = 0; i < g; ++i) {
        out.push_back(channel(0, i));
        out.push_back(channel(1, j));
        out.push_back(channel(2, k));
      }
    }
  }
  return LutFile::check(LutFile{std::move(title), std::move(out), g, {0, 0, 0}, {1, 1, 1}});
}

// ---- Built-in looks ----

float smooth(float x) {
  float c = std::clamp(x, 0.0f, 1.0f);
  return c * c * (3 - 2 * c);
}

using Look = std::array<float, 3> (*)(float r, float g, float b);

struct LookDef {
  std::string_view id;
  std::string_view title;
  Look map;
};

float luma(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

constexpr LookDef LOOKS[] = {
    {"warm", "Warm Filter", [](float r, float g, float b) -> std::array<float, 3> {
       return {0.92f * r + 0.08f, 0.97f * g + 0.02f, 0.85f * b};
     }},
    {"cool", "Cool Filter", [](float r, float g, float b) -> std::array<float, 3> {
       return {0.86f * r, 0.97f * g + 0.01f, 0.9f * b + 0.1f};
     }},
    {"tealOrange", "Teal & Orange", [](float r, float g, float b) -> std::array<float, 3> {
       float y = luma(r, g, b);
       float t = smooth(y);
       std::array<float, 3> tint = {t, 0.62f * t + 0.5f * (1 - t), 0.3f * t + 0.55f * (1 - t)};
       std::array<float, 3> in = {r, g, b}, out{};
       for (int c = 0; c < 3; ++c) {
         out[c] = 0.75f * in[c] + 0.25f * std::min(1.1f * y * tint[c], 1.0f) + 0.3f * (smooth(in[c]) - in[c]);
       }
       return out;
     }},
    {"bleachBypass", "Bleach Bypass", [](float r, float g, float b) -> std::array<float, 3> {
       float y = luma(r, g, b);
       auto f = [&](float c) { return 0.5f * (0.45f * c + 0.55f * y) + 0.5f * smooth(y); };
       return {f(r), f(g), f(b)};
     }},
    {"fadedFilm", "Faded Film", [](float r, float g, float b) -> std::array<float, 3> {
       float y = luma(r, g, b);
       auto q = [&](float c) { return 0.84f * (0.8f * c + 0.2f * y) + 0.08f; };
       return {q(r) + 0.02f, 0.96f * q(g) + 0.02f, 0.88f * q(b) + 0.02f};
     }},
    {"dayForNight", "Day for Night", [](float r, float g, float b) -> std::array<float, 3> {
       float y = luma(r, g, b);
       return {0.35f * y, 0.45f * y + 0.05f * g, 0.65f * y + 0.15f * b};
     }},
    {"monoContrast", "Mono High Contrast", [](float r, float g, float b) -> std::array<float, 3> {
       float v = smooth(smooth(luma(r, g, b)));
       return {v, v, v};
     }},
    {"crossProcess", "Cross Process", [](float r, float g, float b) -> std::array<float, 3> {
       return {1.05f * smooth(r), 1.1f * g - 0.03f, 0.7f * b + 0.15f};
     }},
};

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Text of the first <name> element up to the first </name> after it, trimmed of white space, then of
// double quotes, then of white space again.
std::optional<std::string_view> element_text(std::string_view text, std::string_view name) {
  std::string open = "<", close = "</";
  open.append(name) += '>';
  close.append(name) += '>';
  std::size_t a = text.find(open);
  if (a == std::string_view::npos) return std::nullopt;
  a += open.size();
  std::size_t b = text.find(close, a);
  if (b == std::string_view::npos) return std::nullopt;
  return trim(trim_quotes(trim(text.substr(a, b - a))));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::expected<std::pair<std::size_t, std::size_t>, LutError> checked_data_len(std::size_t size) {
  if (size < MIN_SIZE || size > MAX_SIZE) return std::unexpected(error("unsupported LUT size " + std::to_string(size)));
  std::size_t entries = size * size * size;
  return std::pair{entries, 3 * entries};
}

std::expected<LutFile, LutError> LutFile::check(LutFile lut) {
  auto len = checked_data_len(lut.size);
  if (!len) return std::unexpected(len.error());
  if (lut.data.size() != len->second) return std::unexpected(count_error(len->first, lut.data.size() / 3));
  if (!std::all_of(lut.data.begin(), lut.data.end(), [](float v) { return std::isfinite(v); })) {
    return std::unexpected(error("non-finite LUT value"));
  }
  return lut;
}

LutFile LutFile::identity(std::size_t n) {
  LutFile lut;
  lut.title = "Identity";
  lut.size = n;
  if (n == 0) return lut;
  float d = static_cast<float>(std::max<std::size_t>(n, 2) - 1);
  lut.data.reserve(3 * n * n * n);
  auto at = [&](std::size_t i) { return std::min(static_cast<float>(i) / d, 1.0f); };
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t i = 0; i < n; ++i) {
        lut.data.push_back(at(i));
        lut.data.push_back(at(j));
        lut.data.push_back(at(k));
      }
    }
  }
  return lut;
}

namespace {

// What the lines of a .cube file declare besides the data values.
struct CubeHeader {
  std::string title;
  std::size_t size3 = 0, size1 = 0;
  std::array<float, 3> lo{0, 0, 0}, hi{1, 1, 1};
  std::size_t triples = 0;
};

// Reads the lines in order, handing every data triple to `triple`; the first failing line ends the scan
// with its error.
template <class T>
std::expected<CubeHeader, LutError> scan_cube(std::string_view text, T&& triple) {
  CubeHeader h;
  std::optional<LutError> failure;
  for_each_line(text, [&](std::string_view line) {
    // Lines come trimmed, so the first token starts the line.
    std::string_view head = first_token(line);
    std::string_view rest = line.substr(head.size());
    if (head == "TITLE") {
      h.title = std::string(trim_quotes(trim(rest)));
    } else if (head == "DOMAIN_MIN" || head == "DOMAIN_MAX") {
      Numbers<float> nums;
      nums.add_all(rest);
      if (nums.count != 3) {
        failure = error("bad line `" + std::string(line) + "`");
        return false;
      }
      (head == "DOMAIN_MIN" ? h.lo : h.hi) = nums.v;
    } else if (head == "LUT_3D_SIZE" || head == "LUT_1D_SIZE") {
      bool is3d = head == "LUT_3D_SIZE";
      std::optional<std::size_t> n = parse_unsigned(first_token(rest));
      if (!n) {
        failure = error(is3d ? "bad LUT_3D_SIZE" : "bad LUT_1D_SIZE");
        return false;
      }
      (is3d ? h.size3 : h.size1) = *n;
    } else if (head == "LUT_3D_INPUT_RANGE" || head == "LUT_1D_INPUT_RANGE") {
      Numbers<float> nums;
      nums.add_all(rest);
      if (nums.count == 2) {
        h.lo = {nums.v[0], nums.v[0], nums.v[0]};
        h.hi = {nums.v[1], nums.v[1], nums.v[1]};
      }
    } else if (!head.empty() && (is_digit(head.front()) || head.front() == '+' || head.front() == '-' || head.front() == '.')) {
      auto first = parse_number<float>(head);
      if (!first) {
        failure = error("bad number in `" + std::string(line) + "`");
        return false;
      }
      Numbers<float> nums;
      nums.add(*first);
      nums.add_all(rest);
      if (nums.count != 3) {
        failure = error("bad data line `" + std::string(line) + "`");
        return false;
      }
      triple(nums.v);
      ++h.triples;
    }
    return true;
  });
  if (failure) return std::unexpected(std::move(*failure));
  return h;
}

}  // namespace

std::expected<LutFile, LutError> parse_cube(std::string_view text) {
  // The first pass checks every line and counts the triples; the values are gathered in a second pass,
  // into one allocation, only once the size and the count are known to agree. A size line alone, or a
  // flood of data lines, never makes the reader allocate a table.
  auto header = scan_cube(text, [](const std::array<float, 3>&) {});
  if (!header) return std::unexpected(std::move(header.error()));
  CubeHeader& h = *header;

  if (!domain_ok(h.lo, h.hi)) {
    if (h.size3 == 0 && h.size1 < 2) return std::unexpected(error("no LUT_3D_SIZE in .cube file"));
    return std::unexpected(error("DOMAIN_MIN " + bracketed(h.lo) + " must lie below DOMAIN_MAX " + bracketed(h.hi)));
  }
  auto values = [&] {
    std::vector<float> v;
    v.reserve(3 * h.triples);
    // The text passed the first scan, so this one cannot fail.
    (void)scan_cube(text, [&](const std::array<float, 3>& t) { v.insert(v.end(), t.begin(), t.end()); });
    return v;
  };

  if (h.size3 != 0) {
    auto len = checked_data_len(h.size3);
    if (!len) return std::unexpected(len.error());
    if (h.triples != len->first) return std::unexpected(count_error(len->first, h.triples));
    return LutFile::check(LutFile{std::move(h.title), values(), h.size3, h.lo, h.hi});
  }
  if (h.size1 > std::numeric_limits<std::uint64_t>::max() / 3) {
    return std::unexpected(error("unsupported 1D LUT size " + std::to_string(h.size1)));
  }
  if (h.size1 < 2 || h.triples != h.size1) return std::unexpected(error("no LUT_3D_SIZE in .cube file"));
  return resample_1d(std::move(h.title), values(), h.size1, h.lo, h.hi);
}

std::expected<LutFile, LutError> parse_3dl(std::string_view text) {
  // Two passes over the text: the first counts the rows and finds the scale, so that the table is
  // allocated once, after its size has been checked, and no copy of the rows is kept.
  auto for_each_row = [&](auto&& f) {
    for_each_line(text, [&](std::string_view line) {
      char c = line.front();
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
      Numbers<double> nums;
      nums.add_all(line);
      if (nums.count == 3) f(nums.v);
      return true;
    });
  };

  std::size_t count = 0;
  double top = 0;
  for_each_row([&](const std::array<double, 3>& v) {
    ++count;
    for (double x : v) top = std::fmax(top, x);
  });
  auto n = base::sat_cast<std::size_t>(std::round(std::cbrt(static_cast<double>(count))));
  if (n < 2 || n * n * n != count) return std::unexpected(error(std::to_string(count) + " rows is not a cube"));
  if (auto len = checked_data_len(n); !len) return std::unexpected(len.error());

  double scale = top;
  for (double s : {1.0, 1023.0, 4095.0, 16383.0, 65535.0}) {
    if (top <= s) {
      scale = s;
      break;
    }
  }

  // Rows run with blue fastest; the table runs with red fastest.
  std::vector<float> data(3 * count);
  std::size_t x = 0;
  for_each_row([&](const std::array<double, 3>& v) {
    std::size_t red = x / (n * n), green = (x / n) % n, blue = x % n;
    std::size_t at = 3 * (red + green * n + blue * n * n);
    for (int c = 0; c < 3; ++c) data[at + c] = base::narrow_f32(v[c] / scale);
    ++x;
  });
  return LutFile::check(LutFile{{}, std::move(data), n, {0, 0, 0}, {1, 1, 1}});
}

std::expected<LutFile, LutError> parse_look(std::string_view text) {
  auto size_text = element_text(text, "size");
  std::optional<std::size_t> size;
  if (size_text) size = parse_unsigned(*size_text);
  if (!size) return std::unexpected(error("no <size> in .look"));
  auto len = checked_data_len(*size);
  if (!len) return std::unexpected(len.error());

  auto data_text = element_text(text, "data");
  if (!data_text) return std::unexpected(error("no <data> in .look"));
  // The digits alone tell how many floats the data holds, so a wrong count is refused before any table
  // is made, and the table is allocated once at its checked size.
  std::size_t digits = static_cast<std::size_t>(
      std::count_if(data_text->begin(), data_text->end(), [](char c) { return hex_value(c) >= 0; }));
  std::size_t floats = digits / 8;
  bool rgba = floats == 4 * len->first;
  if (!rgba && floats != len->second) return std::unexpected(count_error(len->first, floats / 3));

  std::vector<float> data;
  data.reserve(len->second);
  std::uint32_t bits = 0;
  std::size_t nibble = 0, index = 0;
  for (char c : *data_text) {
    int h = hex_value(c);
    if (h < 0) continue;
    // Digit pairs are bytes, high digit first; four bytes are one little-endian float.
    bits |= static_cast<std::uint32_t>(h) << (8 * (nibble / 2) + (nibble % 2 == 0 ? 4 : 0));
    if (++nibble < 8) continue;
    if (!rgba || index % 4 != 3) data.push_back(std::bit_cast<float>(bits));
    bits = 0, nibble = 0;
    if (++index == floats) break;
  }

  std::string title(element_text(text, "title").value_or(std::string_view{}));
  return LutFile::check(LutFile{std::move(title), std::move(data), *size, {0, 0, 0}, {1, 1, 1}});
}

std::expected<LutFile, LutError> parse(std::string_view file_name, std::span<const std::uint8_t> bytes) {
  std::string name = ascii_lower(file_name);
  // Well-formed bytes, the usual case, are read in place rather than copied.
  std::string replaced;
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!base::utf8::valid(bytes)) {
    // Each maximal ill-formed subpart becomes U+FFFD (the Unicode recommendation).
    replaced = base::utf8::lossy(bytes);
    text = replaced;
  }
  if (name.ends_with(".3dl")) return parse_3dl(text);
  if (name.ends_with(".look")) return parse_look(text);
  std::string_view body = trim_start(text);
  if (!body.empty() && body.front() == '<') return parse_look(text);
  return parse_cube(text);
}

std::string write_cube(const LutFile& lut) {
  auto append_fixed = [](std::string& out, float v) {
    if (std::isnan(v)) {
      out += "NaN";
      return;
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    out.append(buf, res.ptr);
  };
  std::string out;
  if (!lut.title.empty()) {
    std::string title = lut.title;
    // A line break inside the title would end the TITLE line and let the rest read as data or keywords.
    for (char& c : title) {
      if (c == '"') c = '\'';
      if (c == '\n' || c == '\r') c = ' ';
    }
    out += "TITLE \"" + title + "\"\n";
  }
  out += "LUT_3D_SIZE " + std::to_string(lut.size) + "\n";
  // The table's entries stand for inputs across its domain; dropping a non-default domain would move
  // every colour when the file is read back.
  if (lut.domain_min != std::array<float, 3>{0, 0, 0} || lut.domain_max != std::array<float, 3>{1, 1, 1}) {
    auto line = [](std::string_view key, const std::array<float, 3>& v) {
      return std::string(key) + " " + base::debug_text(v[0]) + " " + base::debug_text(v[1]) + " " +
             base::debug_text(v[2]) + "\n";
    };
    out += line("DOMAIN_MIN", lut.domain_min);
    out += line("DOMAIN_MAX", lut.domain_max);
  }
  out.reserve(out.size() + lut.data.size() / 3 * 30);
  for (std::size_t i = 0; i + 3 <= lut.data.size(); i += 3) {
    append_fixed(out, lut.data[i]);
    out += ' ';
    append_fixed(out, lut.data[i + 1]);
    out += ' ';
    append_fixed(out, lut.data[i + 2]);
    out += '\n';
  }
  return out;
}

std::optional<LutFile> builtin(std::string_view id) {
  for (const LookDef& look : LOOKS) {
    if (look.id != id) continue;
    constexpr std::size_t g = RESAMPLED_SIZE;
    LutFile lut{std::string(look.title), {}, g, {0, 0, 0}, {1, 1, 1}};
    lut.data.reserve(3 * g * g * g);
    for (std::size_t k = 0; k < g; ++k) {
      for (std::size_t j = 0; j < g; ++j) {
        for (std::size_t i = 0; i < g; ++i) {
          auto rgb = look.map(static_cast<float>(i) / 32.0f, static_cast<float>(j) / 32.0f,
                              static_cast<float>(k) / 32.0f);
          for (float v : rgb) lut.data.push_back(std::clamp(v, 0.0f, 1.0f));
        }
      }
    }
    return lut;
  }
  return std::nullopt;
}

}  // namespace cms::lutfile
