#include "base/json_form.h"

#include <algorithm>

namespace base::json {

std::string debug_quote(std::string_view s) {
  static const char hexd[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u{";
          if (c >= 16) out += hexd[c >> 4];
          out += hexd[c & 15];
          out += '}';
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string unexpected(const Value& v) {
  switch (v.type()) {
    case Type::Null: return "null";
    case Type::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Type::UInt: return "integer `" + std::to_string(v.as_uint()) + "`";
    case Type::Int: return "integer `" + std::to_string(v.as_int()) + "`";
    case Type::Double:
    case Type::Float: return "floating point `" + display_text_with_point(v.as_double()) + "`";
    case Type::String: return "string " + debug_quote(v.as_string());
    case Type::Array: return "sequence";
    case Type::Object: return "map";
  }
  return "value";
}

bool Reader::fail(std::string message, std::size_t offset) {
  if (failed_) return false;
  failed_ = true;
  error_.message = std::move(message);
  if (!text_.empty()) position_of(text_, offset, error_.line, error_.column);
  return false;
}

bool Reader::invalid_type(const Value& v, std::string_view expected) {
  return invalid_type(unexpected(v), expected, v.end);
}

bool Reader::invalid_type(std::string_view found, std::string_view expected, std::size_t offset) {
  std::string m = "invalid type: ";
  m += found;
  m += ", expected ";
  m += expected;
  return fail(std::move(m), offset);
}

bool Reader::invalid_value(const Value& v, std::string_view expected) {
  return invalid_value(unexpected(v), expected, v.end);
}

bool Reader::invalid_value(std::string_view found, std::string_view expected, std::size_t offset) {
  std::string m = "invalid value: ";
  m += found;
  m += ", expected ";
  m += expected;
  return fail(std::move(m), offset);
}

bool Reader::invalid_length(std::size_t n, std::string_view expected, std::size_t offset) {
  std::string m = "invalid length " + std::to_string(n) + ", expected ";
  m += expected;
  return fail(std::move(m), offset);
}

bool Reader::missing_field(std::string_view key, const Value& object) {
  std::string m = "missing field `";
  m += key;
  m += '`';
  return fail(std::move(m), object.end ? object.end - 1 : 0);
}

bool Reader::duplicate_field(std::string_view key, const Member& at) {
  std::string m = "duplicate field `";
  m += key;
  m += '`';
  return fail(std::move(m), at.key_end);
}

namespace {

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`" (callers handle an empty list).
std::string one_of(std::span<const std::string_view> names) {
  std::string m;
  if (names.size() <= 2) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i) m += " or ";
      m += '`';
      m += names[i];
      m += '`';
    }
    return m;
  }
  m = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) m += ", ";
    m += '`';
    m += names[i];
    m += '`';
  }
  return m;
}

}  // namespace

bool Reader::unknown_variant(std::string_view name, std::span<const std::string_view> names, std::size_t offset) {
  std::string m = "unknown variant `";
  m += name;
  m += "`, ";
  m += names.empty() ? "there are no variants" : "expected " + one_of(names);
  return fail(std::move(m), offset);
}

bool Reader::unknown_field(std::string_view name, std::span<const std::string_view> names, std::size_t offset) {
  std::string m = "unknown field `";
  m += name;
  m += "`, ";
  m += names.empty() ? "there are no fields" : "expected " + one_of(names);
  return fail(std::move(m), offset);
}

bool Reader::too_long(std::size_t len, std::size_t consumed, const Value& array) {
  if (buffered()) {
    std::string expected = consumed == 1 ? "1 element in sequence" : std::to_string(consumed) + " elements in sequence";
    return invalid_length(len, expected, array.end);
  }
  return invalid_length(len, "fewer elements in array", array.end);
}

void sort_object_members(Value& v) { sort_by_key(v.as_object()); }

namespace detail {

std::string fixed_length_text(std::string_view prefix, std::size_t n) { return std::string(prefix) + std::to_string(n); }

std::string struct_expected(std::string_view name, bool variant) {
  return (variant ? "struct variant " : "struct ") + std::string(name);
}

std::string struct_length_expected(std::string_view name, bool variant, std::size_t n) {
  return struct_expected(name, variant) + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

}  // namespace detail
}  // namespace base::json
