// A document's named character and paragraph styles, their attribute objects, and the operations that
// resolve them into the styles of runs, find a run's overrides and re-apply a changed style.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_form.h"
#include "doc/text.h"

namespace doc::text_styles {

// An attribute object: a JSON object holding only the attributes it sets, under the keys of the JSON form
// of `text::CharStyle` or `text::ParagraphStyle` ("style_sheet" never counts as one). Keys are kept, walked
// and written in ascending byte order; two objects holding the same keys and values are equal however
// they were built.
using Attrs = base::json::Value;

// Equality of attribute objects and raw values: key order does not count.
bool same_json(const base::json::Value& a, const base::json::Value& b);

struct CharacterStyleDef {
  std::uint32_t id = 0;  // 0 stands for "no named character style"
  std::string name;
  Attrs attrs = Attrs::object();

  friend bool operator==(const CharacterStyleDef& a, const CharacterStyleDef& b) {
    return a.id == b.id && a.name == b.name && same_json(a.attrs, b.attrs);
  }
};

struct ParagraphStyleDef {
  std::uint32_t id = 0;
  std::string name;
  Attrs para_attrs = Attrs::object();
  Attrs char_attrs = Attrs::object();  // for the text of the style's paragraphs

  friend bool operator==(const ParagraphStyleDef& a, const ParagraphStyleDef& b) {
    return a.id == b.id && a.name == b.name && same_json(a.para_attrs, b.para_attrs) &&
           same_json(a.char_attrs, b.char_attrs);
  }
};

// An override that could not be laid over a new resolution, left out of a restyled run.
struct DroppedOverride {
  std::string key;
  std::string error;
  friend bool operator==(const DroppedOverride&, const DroppedOverride&) = default;
};

// The full attribute object of a style: every key of its JSON form but "style_sheet", with the values of
// the in-memory conversion (absent optional attributes and non-finite numbers as null).
template <class Style>
Attrs object(const Style& style);

// The style with `attrs` laid over it. Fails with "unknown style attribute \"key\"" for a key the style
// does not have (tested before any value is read), or with the JSON reader's message for a refused value.
// The style's own `style_sheet` is kept.
template <class Style>
std::expected<Style, std::string> apply_attrs(const Style& style, const Attrs& attrs);

// The attributes in which `style` differs from `base`, with the values of `style`.
template <class Style>
Attrs diff_attrs(const Style& style, const Style& base);

// Whether `attrs` can be laid over the default style of the record.
template <class Style>
std::expected<void, std::string> validate(const Attrs& attrs);

// The named text styles of a document.
struct TextStyles {
  std::vector<CharacterStyleDef> character;
  std::vector<ParagraphStyleDef> paragraph;  // never holds the basic style
  ParagraphStyleDef basic{0, "Basic Paragraph", Attrs::object(), Attrs::object()};
  std::optional<base::json::Value> psd_raw;  // kept for the PSD writer, never looked into

  // No named styles and an empty basic style named "Basic Paragraph".
  static TextStyles default_() { return TextStyles{}; }

  // The base text, a space and the lowest n from 1 that no style of the chosen list is named by.
  std::string unique_name(bool paragraph_styles, std::string_view base) const;

  // The first style carrying the id; paragraph id 0 is `basic`. Null when no style carries it.
  const CharacterStyleDef* find_character(std::uint32_t id) const;
  const ParagraphStyleDef* find_paragraph(std::uint32_t id) const;

  // The style the named styles give a run: defaults (with `family`), then `basic`, the paragraph style and
  // the character style laid over one another; a layer that cannot be laid is skipped.
  text::CharStyle resolve_char(std::optional<std::uint32_t> paragraph_id, std::optional<std::uint32_t> character_id,
                               std::string_view family) const;
  text::ParagraphStyle resolve_para(std::optional<std::uint32_t> paragraph_id) const;

  // The attributes in which a run departs from its resolution.
  Attrs char_overrides(const text::CharStyle& run, std::optional<std::uint32_t> paragraph_id,
                       std::string_view family) const;
  Attrs para_overrides(const text::ParagraphStyle& run) const;

  // A run's style after the named styles (this value, now) or its assigned styles changed: the new
  // resolution with the run's overrides under `earlier` laid over it. An override that cannot be laid is
  // left out alone and listed in `dropped`; the others are kept.
  text::CharStyle restyle_char(const TextStyles& earlier, const text::CharStyle& run,
                               std::optional<std::uint32_t> earlier_paragraph_id,
                               std::optional<std::uint32_t> paragraph_id, std::optional<std::uint32_t> character_id,
                               std::string_view family, std::vector<DroppedOverride>* dropped = nullptr) const;
  text::ParagraphStyle restyle_para(const TextStyles& earlier, const text::ParagraphStyle& run,
                                    std::optional<std::uint32_t> paragraph_id,
                                    std::vector<DroppedOverride>* dropped = nullptr) const;

  friend bool operator==(const TextStyles& a, const TextStyles& b);
};

}  // namespace doc::text_styles

namespace base::json {

namespace text_styles_detail {

// A JSON value held as it is, written and walked with its object keys in ascending order; the
// finiteness check visits every number in it ("attrs.size_pt", "psd_raw.list[2]").
struct RawValueForm {
  static Value sorted(const Value& v);
  static bool walk(const Value& v, finite::Check& c, std::string& path);
  static Value write(const Value& v, const Writer&) { return sorted(v); }
  static void debug(const Value& v, Debug& d) { d.put(to_string(sorted(v))); }
};

// An attribute object: only a JSON object is taken.
struct AttrsForm : RawValueForm {
  static bool read(const Value& v, Value& out, Reader& r);
};

// An optional raw value: null is none, anything else is kept.
struct OptionalRawForm {
  static bool read(const Value& v, std::optional<Value>& out, Reader& r);
  static Value write(const std::optional<Value>& v, const Writer& w) {
    return v ? RawValueForm::write(*v, w) : Value();
  }
  static bool walk(const std::optional<Value>& v, finite::Check& c, std::string& path) {
    return !v || RawValueForm::walk(*v, c, path);
  }
  static void debug(const std::optional<Value>& v, Debug& d) {
    if (!v) return d.put("None");
    d.list("Some(", ")", false, 1, [&](std::size_t) { RawValueForm::debug(*v, d); });
  }
};

}  // namespace text_styles_detail

template <>
struct Form<doc::text_styles::CharacterStyleDef> : RecordForm<doc::text_styles::CharacterStyleDef> {
  using T = doc::text_styles::CharacterStyleDef;
  static constexpr std::string_view name = "CharacterStyleDef";
  static constexpr auto fields =
      std::make_tuple(field<&T::id>("id").defaulted(), field<&T::name>("name").defaulted(),
                      field<&T::attrs, text_styles_detail::AttrsForm>("attrs").defaulted());
};

template <>
struct Form<doc::text_styles::ParagraphStyleDef> : RecordForm<doc::text_styles::ParagraphStyleDef> {
  using T = doc::text_styles::ParagraphStyleDef;
  static constexpr std::string_view name = "ParagraphStyleDef";
  static constexpr auto fields =
      std::make_tuple(field<&T::id>("id").defaulted(), field<&T::name>("name").defaulted(),
                      field<&T::para_attrs, text_styles_detail::AttrsForm>("para_attrs").defaulted(),
                      field<&T::char_attrs, text_styles_detail::AttrsForm>("char_attrs").defaulted());
};

template <>
struct Form<doc::text_styles::TextStyles> : RecordForm<doc::text_styles::TextStyles> {
  using T = doc::text_styles::TextStyles;
  static constexpr std::string_view name = "TextStyles";
  static constexpr auto fields =
      std::make_tuple(field<&T::character>("character").defaulted(), field<&T::paragraph>("paragraph").defaulted(),
                      field<&T::basic>("basic").defaulted(),
                      field<&T::psd_raw, text_styles_detail::OptionalRawForm>("psd_raw").defaulted());
};

}  // namespace base::json
