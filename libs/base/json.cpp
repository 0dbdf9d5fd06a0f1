#include "base/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/float_text.h"
#include "base/utf8.h"

namespace base::json {

// ---------------------------------------------------------------------------------------------------
// Value

double Value::as_double() const noexcept {
  switch (type()) {
    case Type::UInt: return static_cast<double>(std::get<std::uint64_t>(v_));
    case Type::Int: return static_cast<double>(std::get<std::int64_t>(v_));
    case Type::Double: return std::get<double>(v_);
    case Type::Float: return static_cast<double>(std::get<float>(v_));
    default: return 0.0;
  }
}

const Value* Value::find(std::string_view key) const noexcept {
  if (!is_object()) return nullptr;
  const auto& o = std::get<Object>(v_);
  for (auto it = o.rbegin(); it != o.rend(); ++it)
    if (it->key == key) return &it->value;
  return nullptr;
}

Value* Value::find(std::string_view key) noexcept {
  return const_cast<Value*>(static_cast<const Value*>(this)->find(key));
}

Value& Value::operator[](std::string_view key) {
  if (is_null()) v_ = Object{};
  if (Value* v = find(key)) return *v;
  auto& o = std::get<Object>(v_);
  o.push_back(Member{std::string(key), Value{}, 0});
  return o.back().value;
}

void sort_by_key(Object& o) {
  // Text this program wrote comes sorted already.
  if (std::is_sorted(o.begin(), o.end(), [](const Member& a, const Member& b) { return a.key < b.key; })) return;
  // A plain sort over positions rather than std::stable_sort, whose temporary buffer clang flags as
  // deprecated inside libstdc++.
  std::vector<std::size_t> order(o.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int c = o[a].key.compare(o[b].key);
    return c < 0 || (c == 0 && a < b);
  });
  Object sorted;
  sorted.reserve(o.size());
  for (std::size_t i : order) sorted.push_back(std::move(o[i]));
  o = std::move(sorted);
}

void Value::normalize() {
  if (is_array()) {
    for (auto& e : std::get<Array>(v_)) e.normalize();
  } else if (is_object()) {
    auto& o = std::get<Object>(v_);
    for (auto& m : o) m.value.normalize();
    sort_by_key(o);
    // Of a run of equal keys, keep the last one written.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < o.size(); ++i) {
      if (i + 1 < o.size() && o[i + 1].key == o[i].key) continue;
      if (kept != i) o[kept] = std::move(o[i]);
      ++kept;
    }
    o.erase(o.begin() + static_cast<std::ptrdiff_t>(kept), o.end());
  }
}

bool operator==(const Value& a, const Value& b) noexcept {
  auto ta = a.type(), tb = b.type();
  if ((ta == Type::Double || ta == Type::Float) && (tb == Type::Double || tb == Type::Float))
    return a.as_double() == b.as_double();
  return a.v_ == b.v_;
}

std::string Error::to_string() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

void position_of(std::string_view text, std::size_t offset, std::size_t& line, std::size_t& column) {
  offset = std::min(offset, text.size());
  std::size_t start = 0;
  line = 1;
  for (std::size_t i = 0; i < offset; ++i)
    if (text[i] == '\n') {
      ++line;
      start = i + 1;
    }
  column = offset - start;
}

// ---------------------------------------------------------------------------------------------------
// Reader

namespace {

class Parser {
 public:
  Parser(std::string_view text, ParseOptions opt) : s_(text), opt_(opt), depth_left_(opt.max_depth) {}

  std::expected<Value, Error> run() {
    Value v;
    if (!value(v)) return std::unexpected(err_);
    skip_ws();
    if (i_ < s_.size()) {
      peek_error("trailing characters");
      return std::unexpected(err_);
    }
    return v;
  }

 private:
  std::string_view s_;
  ParseOptions opt_;
  int depth_left_;
  std::size_t i_ = 0;
  Error err_;

  // `at` is the count of bytes consumed when the fault is reported.
  bool fail_at(std::size_t at, const char* msg) {
    err_.message = msg;
    position_of(s_, at, err_.line, err_.column);
    return false;
  }
  bool error(const char* msg) { return fail_at(i_, msg); }
  bool peek_error(const char* msg) { return fail_at(std::min(i_ + 1, s_.size()), msg); }

  void skip_ws() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == ' ' || c == '\n' || c == '\t' || c == '\r')
        ++i_;
      else
        break;
    }
  }
  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return s_[i_]; }

  bool value(Value& out) {
    skip_ws();
    if (at_end()) return peek_error("EOF while parsing a value");
    std::size_t start = i_;
    bool ok;
    switch (peek()) {
      case 'n': ok = ident("null") && (out = Value(nullptr), true); break;
      case 't': ok = ident("true") && (out = Value(true), true); break;
      case 'f': ok = ident("false") && (out = Value(false), true); break;
      case '-':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9': ok = number(out); break;
      case '"': {
        std::string str;
        ok = string(str);
        if (ok) out = Value(std::move(str));
        break;
      }
      case '[': ok = array(out); break;
      case '{': ok = object(out); break;
      default: return peek_error("expected value");
    }
    if (!ok) return false;
    out.begin = static_cast<std::uint32_t>(start);
    out.end = static_cast<std::uint32_t>(i_);
    return true;
  }

  bool ident(std::string_view word) {
    ++i_;
    for (std::size_t k = 1; k < word.size(); ++k) {
      if (at_end()) return error("EOF while parsing a value");
      if (s_[i_++] != word[k]) return error("expected ident");
    }
    return true;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  bool number(Value& out) {
    std::size_t start = i_;
    bool negative = false;
    if (peek() == '-') {
      negative = true;
      ++i_;
      if (at_end()) return error("EOF while parsing a value");
    }
    char c = s_[i_];
    if (c == '0') {
      ++i_;
      if (!at_end() && digit(peek())) return peek_error("invalid number");
    } else if (digit(c)) {
      while (!at_end() && digit(peek())) ++i_;
    } else {
      ++i_;
      return error("invalid number");
    }
    bool is_float = false;
    if (!at_end() && peek() == '.') {
      is_float = true;
      ++i_;
      if (at_end()) return error("EOF while parsing a value");
      if (!digit(peek())) {
        ++i_;
        return error("invalid number");
      }
      while (!at_end() && digit(peek())) ++i_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      is_float = true;
      ++i_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++i_;
      if (at_end()) return error("EOF while parsing a value");
      if (!digit(peek())) {
        ++i_;
        return error("invalid number");
      }
      while (!at_end() && digit(peek())) ++i_;
    }
    const char* first = s_.data() + start;
    const char* last = s_.data() + i_;
    if (!is_float) {
      if (!negative) {
        std::uint64_t u = 0;
        auto r = std::from_chars(first, last, u);
        if (r.ec == std::errc()) {
          out = Value(u);
          return true;
        }
      } else {
        std::int64_t v = 0;
        auto r = std::from_chars(first, last, v);
        if (r.ec == std::errc()) {
          // "-0" is a float, so that its sign survives.
          if (v == 0)
            out = Value(-0.0);
          else
            out = Value(v);
          return true;
        }
      }
    }
    double d = 0;
    auto r = std::from_chars(first, last, d);
    if (r.ec == std::errc::result_out_of_range) {
      // Underflow reads as zero; overflow is refused.
      bool tiny = false;
      for (const char* p = first; p < last; ++p)
        if (*p == 'e' || *p == 'E') {
          tiny = p[1] == '-';
          break;
        }
      if (!tiny) return error("number out of range");
      d = negative ? -0.0 : 0.0;
    } else if (r.ec != std::errc() || !std::isfinite(d)) {
      return error("number out of range");
    }
    out = Value(d);
    return true;
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool hex4(unsigned& out) {
    out = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) return error("EOF while parsing a string");
      int h = hex(s_[i_++]);
      if (h < 0) return error("invalid escape");
      out = out * 16 + static_cast<unsigned>(h);
    }
    return true;
  }

  bool string(std::string& out) {
    ++i_;  // opening quote
    while (true) {
      std::size_t run = i_;
      while (i_ < s_.size()) {
        unsigned char c = static_cast<unsigned char>(s_[i_]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++i_;
      }
      out.append(s_.data() + run, i_ - run);
      if (at_end()) return error("EOF while parsing a string");
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) {
        ++i_;
        return error("control character (\\u0000-\\u001F) found while parsing a string");
      }
      if (c >= 0x80) {
        base::utf8::Step st = base::utf8::step(s_, i_);
        if (!st.ok) {
          ++i_;
          return error("invalid unicode code point");
        }
        out.append(s_.data() + i_, st.len);
        i_ += st.len;
        continue;
      }
      ++i_;  // backslash
      if (at_end()) return error("EOF while parsing a string");
      char e = s_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return error("lone leading surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u') {
              if (i_ >= s_.size() || (i_ + 1 >= s_.size() && s_[i_] == '\\'))
                return error("unexpected end of hex escape");
              return error("lone leading surrogate in hex escape");
            }
            i_ += 2;
            unsigned lo;
            if (!hex4(lo)) return false;
            if (lo < 0xDC00 || lo > 0xDFFF) return error("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          base::utf8::append(out, cp);
          break;
        }
        default: return error("invalid escape");
      }
    }
  }

  bool enter() {
    if (--depth_left_ == 0) return peek_error("recursion limit exceeded");
    ++i_;
    return true;
  }

  bool array(Value& out) {
    if (!enter()) return false;
    Array arr;
    skip_ws();
    if (!at_end() && peek() == ']') {
      ++i_;
    } else {
      while (true) {
        Value v;
        if (!value(v)) return false;
        arr.push_back(std::move(v));
        skip_ws();
        if (at_end()) return peek_error("EOF while parsing a list");
        char c = peek();
        if (c == ']') {
          ++i_;
          break;
        }
        if (c != ',') return peek_error("expected `,` or `]`");
        ++i_;
        skip_ws();
        if (!at_end() && peek() == ']') return peek_error("trailing comma");
      }
    }
    ++depth_left_;
    out = Value(std::move(arr));
    return true;
  }

  bool object(Value& out) {
    if (!enter()) return false;
    Object obj;
    skip_ws();
    if (!at_end() && peek() == '}') {
      ++i_;
    } else {
      while (true) {
        skip_ws();
        if (at_end()) return peek_error("EOF while parsing an object");
        if (peek() != '"') return peek_error(peek() == '}' ? "trailing comma" : "key must be a string");
        Member m;
        if (!string(m.key)) return false;
        m.key_end = static_cast<std::uint32_t>(i_);
        skip_ws();
        if (at_end()) return peek_error("EOF while parsing an object");
        if (peek() != ':') return peek_error("expected `:`");
        ++i_;
        if (!value(m.value)) return false;
        obj.push_back(std::move(m));
        skip_ws();
        if (at_end()) return peek_error("EOF while parsing an object");
        char c = peek();
        if (c == '}') {
          ++i_;
          break;
        }
        if (c != ',') return peek_error("expected `,` or `}`");
        ++i_;
      }
    }
    ++depth_left_;
    out = Value(std::move(obj));
    if (!opt_.raw) out.normalize();
    return true;
  }
};

}  // namespace

std::expected<Value, Error> parse(std::string_view text, ParseOptions options) {
  if (text.size() > 0xFFFFFFF0u) return std::unexpected(Error{"JSON text too large", 0, 0});
  return Parser(text, options).run();
}

// ---------------------------------------------------------------------------------------------------
// Writer

void write_string(std::string& out, std::string_view s) {
  static const char hexd[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    const char* esc = nullptr;
    switch (c) {
      case '"': esc = "\\\""; break;
      case '\\': esc = "\\\\"; break;
      case '\b': esc = "\\b"; break;
      case '\f': esc = "\\f"; break;
      case '\n': esc = "\\n"; break;
      case '\r': esc = "\\r"; break;
      case '\t': esc = "\\t"; break;
      default:
        if (c >= 0x20) continue;
    }
    out.append(s.data() + run, i - run);
    run = i + 1;
    if (esc) {
      out += esc;
    } else {
      out += "\\u00";
      out += hexd[c >> 4];
      out += hexd[c & 15];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

namespace {

void newline(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void write_value(std::string& out, const Value& v, bool pretty, int depth) {
  switch (v.type()) {
    case Type::Null: out += "null"; break;
    case Type::Bool: out += v.as_bool() ? "true" : "false"; break;
    case Type::UInt: out += std::to_string(v.as_uint()); break;
    case Type::Int: out += std::to_string(v.as_int()); break;
    case Type::Double: {
      double d = v.as_double();
      if (std::isfinite(d))
        append_json_text(out, d);
      else
        out += "null";
      break;
    }
    case Type::Float: {
      float f = static_cast<float>(v.as_double());
      if (std::isfinite(f))
        append_json_text(out, f);
      else
        out += "null";
      break;
    }
    case Type::String: write_string(out, v.as_string()); break;
    case Type::Array: {
      const auto& a = v.as_array();
      out += '[';
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (i) out += ',';
        if (pretty) newline(out, depth + 1);
        write_value(out, a[i], pretty, depth + 1);
      }
      if (pretty && !a.empty()) newline(out, depth);
      out += ']';
      break;
    }
    case Type::Object: {
      const auto& o = v.as_object();
      out += '{';
      for (std::size_t i = 0; i < o.size(); ++i) {
        if (i) out += ',';
        if (pretty) newline(out, depth + 1);
        write_string(out, o[i].key);
        out += pretty ? ": " : ":";
        write_value(out, o[i].value, pretty, depth + 1);
      }
      if (pretty && !o.empty()) newline(out, depth);
      out += '}';
      break;
    }
  }
}

}  // namespace

void write(std::string& out, const Value& v, bool pretty) { write_value(out, v, pretty, 0); }

std::string to_string(const Value& v) {
  std::string s;
  write_value(s, v, false, 0);
  return s;
}

std::string to_pretty_string(const Value& v) {
  std::string s;
  write_value(s, v, true, 0);
  return s;
}

}  // namespace base::json
