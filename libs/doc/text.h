// The text model: character and paragraph attributes of type, the runs that apply them to a type layer's
// text, and the layer's frame, orientation, anti-aliasing and warp. Plain values with one JSON form each.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json_form.h"
#include "color/color.h"
#include "doc/vector.h"

namespace doc::text {

// One OpenType feature setting: 0 off, 1 on, n selects alternate n. Only four-ASCII-character tags take
// effect at layout; any other entry is kept as it is.
struct FontFeature {
  std::string tag;
  std::uint16_t value = 0;
  friend bool operator==(const FontFeature&, const FontFeature&) = default;
};

// One coordinate of a variable font's design axis, in the axis's own units.
struct FontVariation {
  std::string axis;
  float value = 0;
  friend bool operator==(const FontVariation&, const FontVariation&) = default;
};

enum class Caps : std::uint8_t { Normal, SmallCaps, AllCaps };
enum class Kerning : std::uint8_t { Metrics, Optical, Off };

// The complete character attributes of a run of type. Nothing here limits a value; the type commands and
// the text engine do.
struct CharStyle {
  std::string font_family;
  std::string font_style;
  std::optional<std::string> postscript_name;
  std::uint16_t weight = 400;
  bool italic = false;
  float size_pt = 12;
  color::Color color{color::ColorMode::Rgb, {0, 0, 0, 0}, 1};
  float tracking = 0;                 // thousandths of an em
  std::optional<float> leading_pt;    // absent: automatic leading
  float baseline_shift_pt = 0;
  float horizontal_scale = 1;
  float vertical_scale = 1;
  bool underline = false;
  bool strikethrough = false;
  bool faux_bold = false;
  bool faux_italic = false;
  Kerning kerning = Kerning::Metrics;
  float kern = 0;  // manual kerning, thousandths of an em
  Caps caps = Caps::Normal;
  bool ligatures = true;
  bool discretionary_ligatures = false;
  std::vector<FontFeature> features;
  std::vector<FontVariation> variations;
  std::optional<std::string> language;
  std::optional<std::uint32_t> style_sheet;  // id of the named character style the run follows

  friend bool operator==(const CharStyle&, const CharStyle&) = default;
};

enum class TextAlign : std::uint8_t { Left, Center, Right, JustifyLeft, JustifyCenter, JustifyRight, JustifyAll };
enum class TextDirection : std::uint8_t { Auto, Ltr, Rtl };

struct ParagraphStyle {
  TextAlign align = TextAlign::Left;
  float first_line_indent_pt = 0;
  float start_indent_pt = 0;
  float end_indent_pt = 0;
  float space_before_pt = 0;
  float space_after_pt = 0;
  float auto_leading = 1.2f;  // leading of runs without their own, as a multiple of the font size
  TextDirection direction = TextDirection::Auto;
  bool hyphenate = false;
  std::optional<std::uint32_t> style_sheet;  // id of the named paragraph style; absent: the default one

  friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

// A stretch of a type layer's UTF-8 text, `len` bytes long, starting where the run before it ends.
struct TextRun {
  std::uint64_t len = 0;
  CharStyle style;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

struct ParagraphRun {
  std::uint64_t len = 0;
  ParagraphStyle style;
  friend bool operator==(const ParagraphRun&, const ParagraphRun&) = default;
};

// Point text: lines end only at line breaks.
struct TextPoint {
  friend bool operator==(const TextPoint&, const TextPoint&) = default;
};

// Paragraph text inside a box, in pixels.
struct TextBox {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  friend bool operator==(const TextBox&, const TextBox&) = default;
};

// Text along one subpath, starting `start` pixels along it; `flip` runs it from the last point to the first.
struct TextPath {
  vector::Subpath path;
  float start = 0;
  bool flip = false;
  friend bool operator==(const TextPath&, const TextPath&) = default;
};

using TextShapeKinds = std::variant<TextPoint, TextBox, TextPath>;

// The frame of a type layer's text.
struct TextShape : TextShapeKinds {
  using Point = TextPoint;
  using Box = TextBox;
  using Path = TextPath;
  using TextShapeKinds::TextShapeKinds;

  friend bool operator==(const TextShape&, const TextShape&) = default;
};

enum class Orientation : std::uint8_t { Horizontal, Vertical };
enum class AntiAlias : std::uint8_t { None, Sharp, Crisp, Strong, Smooth, Windows, WindowsLcd };

// The envelope warp of a type layer in PSD terms. The style is free text: only the exact PSD names
// ("warpArc" ...) bend the text at layout.
struct TextWarp {
  std::string style;
  float value = 0;  // bend, percent
  float horizontal_distortion = 0;
  float vertical_distortion = 0;
  bool horizontal = true;
  friend bool operator==(const TextWarp&, const TextWarp&) = default;
};

// A run list read against its text: (byte length, style) pairs that cover the text exactly.
template <class Style>
using StyledSpans = std::vector<std::pair<std::uint64_t, Style>>;

// The character runs of `text` from its stored runs, which may come from a file and break every rule:
// lengths are cut at the end of the text and moved forward to character boundaries, runs that then cover
// nothing are dropped, and whatever stays uncovered joins the last run (or a run of `fallback`).
StyledSpans<CharStyle> char_runs(std::string_view text, std::span<const TextRun> runs, const CharStyle& fallback);

// The same for paragraph runs; a text that ends with a line break and whose runs cover it exactly,
// followed by a run of length 0 or 1, keeps a run of length 0 for the empty paragraph after the break.
StyledSpans<ParagraphStyle> paragraph_runs(std::string_view text, std::span<const ParagraphRun> runs,
                                           const ParagraphStyle& fallback);

}  // namespace doc::text

namespace base::json {

template <>
struct Form<doc::text::FontFeature> : RecordForm<doc::text::FontFeature> {
  using T = doc::text::FontFeature;
  static constexpr std::string_view name = "FontFeature";
  static constexpr auto fields = std::make_tuple(field<&T::tag>("tag"), field<&T::value>("value"));
};

template <>
struct Form<doc::text::FontVariation> : RecordForm<doc::text::FontVariation> {
  using T = doc::text::FontVariation;
  static constexpr std::string_view name = "FontVariation";
  static constexpr auto fields = std::make_tuple(field<&T::axis>("axis"), field<&T::value>("value"));
};

template <>
struct Form<doc::text::Caps> : EnumForm<doc::text::Caps> {
  static constexpr std::array<std::string_view, 3> names = {"Normal", "SmallCaps", "AllCaps"};
};

template <>
struct Form<doc::text::Kerning> : EnumForm<doc::text::Kerning> {
  static constexpr std::array<std::string_view, 3> names = {"Metrics", "Optical", "Off"};
};

// Every key may be absent and takes the default; "style_sheet" is written only when the style has one.
template <>
struct Form<doc::text::CharStyle> : RecordForm<doc::text::CharStyle> {
  using T = doc::text::CharStyle;
  static constexpr std::string_view name = "CharStyle";
  static constexpr auto fields = std::make_tuple(
      field<&T::font_family>("font_family").defaulted(), field<&T::font_style>("font_style").defaulted(),
      field<&T::postscript_name>("postscript_name").defaulted(), field<&T::weight>("weight").defaulted(),
      field<&T::italic>("italic").defaulted(), field<&T::size_pt>("size_pt").defaulted(),
      field<&T::color>("color").defaulted(), field<&T::tracking>("tracking").defaulted(),
      field<&T::leading_pt>("leading_pt").defaulted(), field<&T::baseline_shift_pt>("baseline_shift_pt").defaulted(),
      field<&T::horizontal_scale>("horizontal_scale").defaulted(),
      field<&T::vertical_scale>("vertical_scale").defaulted(), field<&T::underline>("underline").defaulted(),
      field<&T::strikethrough>("strikethrough").defaulted(), field<&T::faux_bold>("faux_bold").defaulted(),
      field<&T::faux_italic>("faux_italic").defaulted(), field<&T::kerning>("kerning").defaulted(),
      field<&T::kern>("kern").defaulted(), field<&T::caps>("caps").defaulted(),
      field<&T::ligatures>("ligatures").defaulted(),
      field<&T::discretionary_ligatures>("discretionary_ligatures").defaulted(),
      field<&T::features>("features").defaulted(), field<&T::variations>("variations").defaulted(),
      field<&T::language>("language").defaulted(),
      field<&T::style_sheet>("style_sheet").defaulted().omitted_when(is_none<std::uint32_t>));
};

template <>
struct Form<doc::text::TextAlign> : EnumForm<doc::text::TextAlign> {
  static constexpr std::array<std::string_view, 7> names = {"Left",          "Center",       "Right",     "JustifyLeft",
                                                             "JustifyCenter", "JustifyRight", "JustifyAll"};
};

template <>
struct Form<doc::text::TextDirection> : EnumForm<doc::text::TextDirection> {
  static constexpr std::array<std::string_view, 3> names = {"Auto", "Ltr", "Rtl"};
};

template <>
struct Form<doc::text::ParagraphStyle> : RecordForm<doc::text::ParagraphStyle> {
  using T = doc::text::ParagraphStyle;
  static constexpr std::string_view name = "ParagraphStyle";
  static constexpr auto fields = std::make_tuple(
      field<&T::align>("align").defaulted(), field<&T::first_line_indent_pt>("first_line_indent_pt").defaulted(),
      field<&T::start_indent_pt>("start_indent_pt").defaulted(),
      field<&T::end_indent_pt>("end_indent_pt").defaulted(),
      field<&T::space_before_pt>("space_before_pt").defaulted(),
      field<&T::space_after_pt>("space_after_pt").defaulted(), field<&T::auto_leading>("auto_leading").defaulted(),
      field<&T::direction>("direction").defaulted(), field<&T::hyphenate>("hyphenate").defaulted(),
      field<&T::style_sheet>("style_sheet").defaulted().omitted_when(is_none<std::uint32_t>));
};

template <>
struct Form<doc::text::TextRun> : RecordForm<doc::text::TextRun> {
  using T = doc::text::TextRun;
  static constexpr std::string_view name = "TextRun";
  static constexpr auto fields = std::make_tuple(field<&T::len>("len"), field<&T::style>("style"));
};

template <>
struct Form<doc::text::ParagraphRun> : RecordForm<doc::text::ParagraphRun> {
  using T = doc::text::ParagraphRun;
  static constexpr std::string_view name = "ParagraphRun";
  static constexpr auto fields = std::make_tuple(field<&T::len>("len"), field<&T::style>("style"));
};

template <>
struct Form<doc::text::TextBox> : RecordForm<doc::text::TextBox> {
  using T = doc::text::TextBox;
  static constexpr std::string_view name = "TextShape::Box";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(field<&T::x>("x"), field<&T::y>("y"), field<&T::width>("width"),
                                                 field<&T::height>("height"));
};

template <>
struct Form<doc::text::TextPath> : RecordForm<doc::text::TextPath> {
  using T = doc::text::TextPath;
  static constexpr std::string_view name = "TextShape::Path";
  static constexpr bool variant = true;
  static constexpr auto fields =
      std::make_tuple(field<&T::path>("path"), field<&T::start>("start"), field<&T::flip>("flip"));
};

template <>
struct Form<doc::text::TextShapeKinds> : UnionForm<doc::text::TextShapeKinds> {
  static constexpr auto cases = std::make_tuple(unit_case<doc::text::TextPoint>("Point"),
                                                struct_case<doc::text::TextBox>("Box"),
                                                struct_case<doc::text::TextPath>("Path"));
};

template <>
struct Form<doc::text::TextShape> : Form<doc::text::TextShapeKinds> {};

template <>
struct Form<doc::text::Orientation> : EnumForm<doc::text::Orientation> {
  static constexpr std::array<std::string_view, 2> names = {"Horizontal", "Vertical"};
};

template <>
struct Form<doc::text::AntiAlias> : EnumForm<doc::text::AntiAlias> {
  static constexpr std::array<std::string_view, 7> names = {"None",   "Sharp",   "Crisp",     "Strong",
                                                             "Smooth", "Windows", "WindowsLcd"};
};

template <>
struct Form<doc::text::TextWarp> : RecordForm<doc::text::TextWarp> {
  using T = doc::text::TextWarp;
  static constexpr std::string_view name = "TextWarp";
  static constexpr auto fields =
      std::make_tuple(field<&T::style>("style"), field<&T::value>("value"),
                      field<&T::horizontal_distortion>("horizontal_distortion"),
                      field<&T::vertical_distortion>("vertical_distortion"), field<&T::horizontal>("horizontal"));
};

}  // namespace base::json
