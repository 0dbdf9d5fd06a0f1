#include "doc/text_styles.h"

#include <algorithm>
#include <cmath>

namespace doc::text_styles {

using base::json::Value;

bool same_json(const Value& a, const Value& b) {
  Value x = a, y = b;
  x.normalize();
  y.normalize();
  return x == y;
}

template <class Style>
Attrs object(const Style& style) {
  Value v = base::json::to_value(style);
  if (!v.is_object()) return Attrs::object();
  auto& o = v.as_object();
  std::erase_if(o, [](const base::json::Member& m) { return m.key == "style_sheet"; });
  return v;
}

namespace {

// A number of the attribute object that reads as infinite: finite as JSON (1e39), beyond the range of the
// 32-bit float it lands in. Such a style could not be written and read back, so every later laying over
// it would fail and blame a sound attribute.
std::string out_of_range(const std::string& path, const Attrs& attrs) {
  std::string key = path.substr(0, path.find_first_of(".["));
  const Value* given = attrs.is_object() ? attrs.find(key) : nullptr;
  if (given && given->is_number())
    return "invalid value: " + base::json::unexpected(*given) + ", expected a finite f32";
  return "invalid value at " + base::json::debug_quote(path) + ", expected a finite f32";
}

}  // namespace

template <class Style>
std::expected<Style, std::string> apply_attrs(const Style& style, const Attrs& attrs) {
  Value v = base::json::to_value(style);
  auto read_back = [&]() -> std::expected<Style, std::string> {
    auto r = base::json::from_value<Style>(v);
    if (!r) return std::unexpected(r.error().to_string());
    if (auto path = base::json::first_non_finite(*r)) return std::unexpected(out_of_range(*path, attrs));
    return std::move(*r);
  };
  if (attrs.is_null() || (attrs.is_object() && attrs.as_object().empty())) return read_back();
  if (!attrs.is_object()) return std::unexpected(std::string("style attributes are not an object"));
  if (!v.is_object()) return std::unexpected(std::string("style is not an object"));

  // Keys in ascending byte order, each once (the last value of a key given twice).
  Value sorted = attrs;
  sorted.normalize();
  for (const auto& m : sorted.as_object()) {
    if (m.key == "style_sheet") continue;
    if (!v.find(m.key)) return std::unexpected("unknown style attribute " + base::json::debug_quote(m.key));
  }
  for (const auto& m : sorted.as_object()) {
    if (m.key == "style_sheet") continue;
    Value value = m.value;
    value.normalize();
    *v.find(m.key) = std::move(value);
  }
  return read_back();
}

template <class Style>
Attrs diff_attrs(const Style& style, const Style& base) {
  Value mine = object(style);
  Value theirs = object(base);
  Value out = Attrs::object();
  for (auto& m : mine.as_object()) {
    const Value* other = theirs.find(m.key);
    if (!other || !(*other == m.value)) out.as_object().push_back(std::move(m));
  }
  return out;
}

template <class Style>
std::expected<void, std::string> validate(const Attrs& attrs) {
  auto r = apply_attrs(Style{}, attrs);
  if (!r) return std::unexpected(std::move(r.error()));
  return {};
}

template Attrs object(const text::CharStyle&);
template Attrs object(const text::ParagraphStyle&);
template std::expected<text::CharStyle, std::string> apply_attrs(const text::CharStyle&, const Attrs&);
template std::expected<text::ParagraphStyle, std::string> apply_attrs(const text::ParagraphStyle&, const Attrs&);
template Attrs diff_attrs(const text::CharStyle&, const text::CharStyle&);
template Attrs diff_attrs(const text::ParagraphStyle&, const text::ParagraphStyle&);
template std::expected<void, std::string> validate<text::CharStyle>(const Attrs&);
template std::expected<void, std::string> validate<text::ParagraphStyle>(const Attrs&);

namespace {

// One step of a resolution: a layer that cannot be laid leaves the style as it was.
template <class Style>
void lay(Style& style, const Attrs& attrs) {
  if (auto r = apply_attrs(style, attrs)) style = std::move(*r);
}

// Overrides laid over a new resolution. When they cannot all be laid at once, each is laid on its own so
// that one faulty value (a NaN the run held, say) costs only itself.
template <class Style>
Style lay_overrides(const Style& resolution, const Attrs& overrides, std::vector<DroppedOverride>* dropped) {
  if (auto all = apply_attrs(resolution, overrides)) return std::move(*all);
  Style out = resolution;
  Value sorted = overrides;
  sorted.normalize();
  if (!sorted.is_object()) return out;
  for (const auto& m : sorted.as_object()) {
    Value one = Attrs::object();
    one.as_object().push_back(m);
    if (auto r = apply_attrs(out, one))
      out = std::move(*r);
    else if (dropped)
      dropped->push_back({m.key, std::move(r.error())});
  }
  return out;
}

}  // namespace

std::string TextStyles::unique_name(bool paragraph_styles, std::string_view base) const {
  auto taken = [&](const std::string& candidate) {
    if (paragraph_styles)
      return std::ranges::any_of(paragraph, [&](const auto& s) { return s.name == candidate; });
    return std::ranges::any_of(character, [&](const auto& s) { return s.name == candidate; });
  };
  for (std::uint64_t n = 1;; ++n) {
    std::string candidate(base);
    candidate += ' ';
    candidate += std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

const CharacterStyleDef* TextStyles::find_character(std::uint32_t id) const {
  auto it = std::ranges::find(character, id, &CharacterStyleDef::id);
  return it == character.end() ? nullptr : &*it;
}

const ParagraphStyleDef* TextStyles::find_paragraph(std::uint32_t id) const {
  if (id == 0) return &basic;
  auto it = std::ranges::find(paragraph, id, &ParagraphStyleDef::id);
  return it == paragraph.end() ? nullptr : &*it;
}

text::CharStyle TextStyles::resolve_char(std::optional<std::uint32_t> paragraph_id,
                                         std::optional<std::uint32_t> character_id, std::string_view family) const {
  text::CharStyle style;
  style.font_family = std::string(family);
  lay(style, basic.char_attrs);
  // Id 0 is basic, laid already.
  if (paragraph_id && *paragraph_id != 0)
    if (const auto* p = find_paragraph(*paragraph_id)) lay(style, p->char_attrs);
  style.style_sheet.reset();
  if (character_id)
    if (const auto* c = find_character(*character_id)) {
      lay(style, c->attrs);
      style.style_sheet = *character_id;
    }
  return style;
}

text::ParagraphStyle TextStyles::resolve_para(std::optional<std::uint32_t> paragraph_id) const {
  text::ParagraphStyle style;
  lay(style, basic.para_attrs);
  style.style_sheet.reset();
  if (paragraph_id && *paragraph_id != 0)
    if (const auto* p = find_paragraph(*paragraph_id)) {
      lay(style, p->para_attrs);
      style.style_sheet = *paragraph_id;
    }
  return style;
}

Attrs TextStyles::char_overrides(const text::CharStyle& run, std::optional<std::uint32_t> paragraph_id,
                                 std::string_view family) const {
  return diff_attrs(run, resolve_char(paragraph_id, run.style_sheet, family));
}

Attrs TextStyles::para_overrides(const text::ParagraphStyle& run) const {
  return diff_attrs(run, resolve_para(run.style_sheet));
}

text::CharStyle TextStyles::restyle_char(const TextStyles& earlier, const text::CharStyle& run,
                                         std::optional<std::uint32_t> earlier_paragraph_id,
                                         std::optional<std::uint32_t> paragraph_id,
                                         std::optional<std::uint32_t> character_id, std::string_view family,
                                         std::vector<DroppedOverride>* dropped) const {
  Attrs overrides = earlier.char_overrides(run, earlier_paragraph_id, family);
  text::CharStyle resolution = resolve_char(paragraph_id, character_id, family);
  text::CharStyle out = lay_overrides(resolution, overrides, dropped);
  out.style_sheet = resolution.style_sheet;
  return out;
}

text::ParagraphStyle TextStyles::restyle_para(const TextStyles& earlier, const text::ParagraphStyle& run,
                                              std::optional<std::uint32_t> paragraph_id,
                                              std::vector<DroppedOverride>* dropped) const {
  Attrs overrides = earlier.para_overrides(run);
  text::ParagraphStyle resolution = resolve_para(paragraph_id);
  text::ParagraphStyle out = lay_overrides(resolution, overrides, dropped);
  out.style_sheet = resolution.style_sheet;
  return out;
}

bool operator==(const TextStyles& a, const TextStyles& b) {
  if (a.character != b.character || a.paragraph != b.paragraph || !(a.basic == b.basic)) return false;
  if (a.psd_raw.has_value() != b.psd_raw.has_value()) return false;
  return !a.psd_raw || same_json(*a.psd_raw, *b.psd_raw);
}

}  // namespace doc::text_styles

namespace base::json::text_styles_detail {

Value RawValueForm::sorted(const Value& v) {
  Value out = v;
  out.normalize();
  return out;
}

namespace {

bool walk_numbers(const Value& v, finite::Check& c, std::string& path) {
  switch (v.type()) {
    case Type::Double:
    case Type::Float: return c.check_float(path, std::isfinite(v.as_double()));
    case Type::Array: {
      const auto& a = v.as_array();
      for (std::size_t i = 0; i < a.size(); ++i) {
        std::string p = path + "[" + std::to_string(i) + "]";
        if (!walk_numbers(a[i], c, p)) return false;
      }
      return true;
    }
    case Type::Object:
      for (const auto& m : v.as_object()) {
        std::size_t len = path.size();
        path += '.';
        path += m.key;
        bool ok = walk_numbers(m.value, c, path);
        path.resize(len);
        if (!ok) return false;
      }
      return true;
    default: return true;
  }
}

}  // namespace

bool RawValueForm::walk(const Value& v, finite::Check& c, std::string& path) {
  // In key order, as the value is written.
  return walk_numbers(sorted(v), c, path);
}

bool AttrsForm::read(const Value& v, Value& out, Reader& r) {
  if (!v.is_object()) return r.invalid_type(v, "a map");
  out = sorted(v);
  return true;
}

bool OptionalRawForm::read(const Value& v, std::optional<Value>& out, Reader&) {
  if (v.is_null())
    out.reset();
  else
    out = RawValueForm::sorted(v);
  return true;
}

}  // namespace base::json::text_styles_detail
