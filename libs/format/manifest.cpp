#include "format/manifest.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/num.h"

namespace base::json::manifest_detail {

bool is_default_blend_if(const doc::blend_if::BlendIf& b) {
  for (const auto& pair : b.ranges)
    for (const auto& range : pair)
      if (!(range == doc::blend_if::BlendRange{})) return false;
  return true;
}

bool is_default_advanced(const doc::advanced::AdvancedBlending& a) { return a == doc::advanced::AdvancedBlending{}; }

}  // namespace base::json::manifest_detail

namespace format::manifest {

namespace {

using base::json::Type;
using base::json::Value;

// ---- Numbers ----

// Appends the spelling of a finite non-zero value (sign dropped) from the digits of std::to_chars in
// scientific form: `precision` < 0 asks for the shortest digits that read back at the value's own
// width (the closest string when several qualify), else that many digits after the first.
template <class F>
void append_digits(std::string& out, F v, int precision) {
  constexpr bool single = sizeof(F) == 4;
  char buf[64];
  auto res = precision < 0 ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific)
                           : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, precision);
  std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
  if (s.front() == '-') s.remove_prefix(1);
  std::size_t e_at = s.find('e');
  std::string_view mantissa = s.substr(0, e_at);
  int exponent = 0;
  std::from_chars(s.data() + e_at + 1 + (s[e_at + 1] == '+' ? 1 : 0), s.data() + s.size(), exponent);
  char digits[32];
  int n = 0;
  for (char c : mantissa)
    if (c != '.') digits[n++] = c;
  while (n > 1 && digits[n - 1] == '0') --n;

  const int lo = single ? -6 : -5;
  const int hi = single ? 12 : 15;
  if (exponent >= lo && exponent <= hi) {
    if (exponent >= n - 1) {
      out.append(digits, static_cast<std::size_t>(n));
      out.append(static_cast<std::size_t>(exponent - (n - 1)), '0');
      out += ".0";
    } else if (exponent >= 0) {
      out.append(digits, static_cast<std::size_t>(exponent + 1));
      out += '.';
      out.append(digits + exponent + 1, static_cast<std::size_t>(n - exponent - 1));
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits, static_cast<std::size_t>(n));
    }
    return;
  }
  out += digits[0];
  if (n > 1) {
    out += '.';
    out.append(digits + 1, static_cast<std::size_t>(n - 1));
  }
  out += 'e';
  out += exponent < 0 ? '-' : '+';
  out += std::to_string(exponent < 0 ? -exponent : exponent);
}

// Whether a 32-bit field reads `text` back as `v`: the JSON reader holds a fraction as a 64-bit number
// and narrows it, which for a handful of values (7.038531e-26 is one) lands on the neighbouring float.
bool reads_back(std::string_view text, float v) {
  double d = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), d);
  return r.ec == std::errc() && base::narrow_f32(d) == std::fabs(v);
}

template <class F>
void append_float(std::string& out, F v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  if (v == 0) {
    out += std::signbit(v) ? "-0.0" : "0.0";
    return;
  }
  if (std::signbit(v)) out += '-';
  std::size_t at = out.size();
  append_digits(out, v, -1);
  if constexpr (sizeof(F) == 4) {
    // Where the shortest digits would not survive that double rounding, the fewest longer digits that
    // do are written instead, so every float still reads back exactly.
    for (int precision = 1; precision <= 8 && !reads_back(std::string_view(out).substr(at), v); ++precision) {
      out.resize(at);
      append_digits(out, v, precision);
    }
  }
}

void append_string(std::string& out, std::string_view s) {
  static constexpr char hexd[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    const char* esc = nullptr;
    switch (c) {
      case '"': esc = "\\\""; break;
      case '\\': esc = "\\\\"; break;
      case 0x08: esc = "\\b"; break;
      case 0x09: esc = "\\t"; break;
      case 0x0A: esc = "\\n"; break;
      case 0x0C: esc = "\\f"; break;
      case 0x0D: esc = "\\r"; break;
      default: break;
    }
    if (!esc && c >= 0x20) continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    if (esc) {
      out += esc;
    } else {
      char u[6] = {'\\', 'u', '0', '0', hexd[c >> 4], hexd[c & 15]};
      out.append(u, 6);
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

void indent(std::string& out, std::size_t depth) {
  out += '\n';
  for (std::size_t i = 0; i < depth; ++i) out += "  ";
}

// The layout: every member and element on its own line, two spaces per level, empty containers as
// "{}" and "[]". Recursion is bounded by the records' own nesting (layer groups at most 100 deep).
void write_value(std::string& out, const Value& v, std::size_t depth) {
  switch (v.type()) {
    case Type::Null: out += "null"; return;
    case Type::Bool: out += v.as_bool() ? "true" : "false"; return;
    case Type::UInt: out += std::to_string(v.as_uint()); return;
    case Type::Int: out += std::to_string(v.as_int()); return;
    case Type::Double: append_float(out, v.as_double()); return;
    case Type::Float: append_float(out, static_cast<float>(v.as_double())); return;
    case Type::String: append_string(out, v.as_string()); return;
    case Type::Array: {
      const auto& a = v.as_array();
      out += '[';
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (i) out += ',';
        indent(out, depth + 1);
        write_value(out, a[i], depth + 1);
      }
      if (!a.empty()) indent(out, depth);
      out += ']';
      return;
    }
    case Type::Object: {
      const auto& o = v.as_object();
      out += '{';
      for (std::size_t i = 0; i < o.size(); ++i) {
        if (i) out += ',';
        indent(out, depth + 1);
        append_string(out, o[i].key);
        out += ": ";
        write_value(out, o[i].value, depth + 1);
      }
      if (!o.empty()) indent(out, depth);
      out += '}';
      return;
    }
  }
}

FormatError too_deep() {
  return FormatError::limit_exceeded("manifest JSON nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
}

// Reader messages may quote a value of the file; a bounded message keeps its start and its end (where
// the expectation stands) around a cut.
std::string bounded_message(std::string m) {
  constexpr std::size_t limit = 4 * MAX_ECHO;
  if (m.size() <= limit) return m;
  std::string head = clip_echo(std::string_view(m).substr(0, 2 * MAX_ECHO + 8), 2 * MAX_ECHO);
  std::size_t tail_at = m.size() - MAX_ECHO;
  while (tail_at < m.size() && (static_cast<unsigned char>(m[tail_at]) & 0xC0) == 0x80) ++tail_at;
  return head + m.substr(tail_at);
}

FormatError json_error(base::json::Reader& r) { return FormatError::json(bounded_message(r.take_error().message)); }

// Takes "/content/children" out of a layer value when it is an array, leaving an empty one.
std::vector<Value> take_children(Value& layer) {
  if (!layer.is_object()) return {};
  Value* content = layer.find("content");
  if (!content || !content->is_object()) return {};
  Value* children = content->find("children");
  if (!children || !children->is_array()) return {};
  std::vector<Value> taken = std::move(children->as_array());
  *children = Value::array();
  return taken;
}

}  // namespace

std::string clip_echo(std::string_view s, std::size_t max) {
  if (s.size() <= max) return std::string(s);
  std::size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  std::string out(s.substr(0, cut));
  out += "…";
  return out;
}

std::string write_json_value(const Value& v) {
  std::string out;
  out.reserve(128);
  write_value(out, v, 0);
  return out;
}

std::expected<std::string, FormatError> write_json(const Manifest& m) {
  return write_json_value(base::json::to_text_value(m));
}

std::expected<void, FormatError> scan_nesting(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > MAX_JSON_DEPTH) return std::unexpected(too_deep());
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return {};
}

std::expected<void, FormatError> check_version(const Value& v) {
  const Value* fv = v.is_object() ? v.find("format_version") : nullptr;
  if (!fv || fv->type() != Type::UInt) return std::unexpected(FormatError::corrupt("manifest has no format_version"));
  std::uint64_t n = fv->as_uint();
  if (n > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(FormatError::corrupt("format_version out of range"));
  if (n == 0) return std::unexpected(FormatError::corrupt("format_version 0 is invalid"));
  if (n != FORMAT_VERSION)
    return std::unexpected(FormatError::newer_version(static_cast<std::uint32_t>(n), FORMAT_VERSION));
  return {};
}

std::expected<LayerM, FormatError> layer_from_json(const Value& value, std::vector<LayerM>&& children) {
  base::json::Reader r(base::json::Source::Tree);
  LayerM layer;
  if (!base::json::Form<LayerM>::read(value, layer, r)) return std::unexpected(json_error(r));
  if (auto* g = std::get_if<GroupM>(&layer.content)) g->children = std::move(children);
  return layer;
}

std::expected<std::vector<LayerM>, FormatError> layers_from_json(std::vector<Value>&& values) {
  std::vector<LayerM> out;
  out.reserve(values.size());
  for (auto& v : values) {
    auto children = layers_from_json(take_children(v));
    if (!children) return std::unexpected(std::move(children.error()));
    auto layer = layer_from_json(v, std::move(*children));
    if (!layer) return std::unexpected(std::move(layer.error()));
    out.push_back(std::move(*layer));
    v = Value();  // the value is read; let it go before the next one grows memory
  }
  return out;
}

std::expected<Manifest, FormatError> read_manifest(std::string_view text) {
  if (auto ok = scan_nesting(text); !ok) return std::unexpected(ok.error());
  // The scan bounds the nesting, so the parser needs no lower limit of its own.
  auto tree = base::json::parse(text, {.raw = false, .max_depth = static_cast<int>(MAX_JSON_DEPTH) + 2});
  if (!tree) return std::unexpected(FormatError::json(bounded_message(tree.error().to_string())));
  if (auto ok = check_version(*tree); !ok) return std::unexpected(ok.error());
  std::vector<Value> layer_values;
  if (Value* document = tree->find("document"); document && document->is_object())
    if (Value* layers = document->find("layers"); layers && layers->is_array()) {
      layer_values = std::move(layers->as_array());
      *layers = Value::array();
    }
  base::json::Reader r(base::json::Source::Tree);
  Manifest m;
  if (!base::json::Form<Manifest>::read(*tree, m, r)) return std::unexpected(json_error(r));
  *tree = Value();
  auto layers = layers_from_json(std::move(layer_values));
  if (!layers) return std::unexpected(std::move(layers.error()));
  m.document.layers = std::move(*layers);
  return m;
}

}  // namespace format::manifest
