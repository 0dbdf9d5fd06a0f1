// The data of the indexed, duotone and stack modes: an indexed document's palette, a duotone document's
// inks with the colour they give each grey level, and the statistic that combines a smart-object stack.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json_form.h"
#include "doc/adjust.h"

namespace doc::mode {

using Rgb8 = std::array<std::uint8_t, 3>;

// The palette of an indexed-colour document. A palette has at most 256 entries (an index is one byte):
// tables are made through `new_` and the reader, which both refuse more, and users go through `entry` and
// `transparent_entry`, which answer none for an index outside the palette instead of reading past it.
struct ColorTable {
  static constexpr std::size_t MAX_ENTRIES = 256;

  std::vector<Rgb8> colors;
  std::optional<std::uint8_t> transparent;  // the entry that stands for transparent pixels

  // A table of these entries, or "a colour table holds at most 256 entries, not N" for a longer list,
  // which no index could address and no file could hold.
  static std::expected<ColorTable, std::string> new_(std::vector<Rgb8> colors,
                                                     std::optional<std::uint8_t> transparent = std::nullopt);

  // The entries an index can address: the first 256 at most.
  std::span<const Rgb8> palette() const;
  // The colour of a pixel index, or none when the palette has no such entry.
  std::optional<Rgb8> entry(std::size_t index) const;
  // The transparent index when it names an entry of the palette; an index past the end stands for nothing.
  std::optional<std::uint8_t> transparent_entry() const;

  friend bool operator==(const ColorTable&, const ColorTable&) = default;
};

// One ink of a duotone: its printed colour at full coverage on white and its transfer curve (ink amount
// asked for to coverage laid down), kept in the order given.
struct DuotoneInk {
  std::string name;
  std::array<float, 3> color{};
  adjust::Curve curve;

  // An ink with the identity curve (0, 0), (1, 1).
  static DuotoneInk new_(std::string name, std::array<float, 3> color);

  friend bool operator==(const DuotoneInk&, const DuotoneInk&) = default;
};

struct Duotone {
  std::vector<DuotoneInk> inks;                        // in printing order
  std::optional<std::vector<std::uint8_t>> psd_raw;  // the PSD colour mode data it was read from

  // The RGB colour that grey `level` (0 black, 1 white) shows printed with these inks. Each ink's
  // coverage and each component of the result are held to 0..1 (NaN counting as 0), so an ink made in
  // memory with a colour outside 0..1 or a NaN cannot push samples out of range.
  std::array<float, 3> render(float level) const;

  friend bool operator==(const Duotone&, const Duotone&) = default;
};

enum class StackMode : std::uint8_t {
  Entropy,
  Kurtosis,
  Maximum,
  Mean,
  Median,
  Minimum,
  Range,
  Skewness,
  StandardDeviation,
  Summation,
  Variance,
};

}  // namespace doc::mode

namespace base::json {

namespace mode_detail {

// A palette is refused before its entries are read when it has more than 256 of them.
struct PaletteForm {
  using Palette = std::vector<doc::mode::Rgb8>;
  static bool read(const Value& v, Palette& out, Reader& r) {
    if (v.is_array() && v.as_array().size() > doc::mode::ColorTable::MAX_ENTRIES)
      return r.invalid_length(v.as_array().size(), "at most 256 palette entries", v.end ? v.end - 1 : 0);
    return Form<Palette>::read(v, out, r);
  }
  // Entries past the 256th cannot be addressed and would make the written table unreadable.
  static Value write(const Palette& v, const Writer& w) {
    if (v.size() <= doc::mode::ColorTable::MAX_ENTRIES) return Form<Palette>::write(v, w);
    return Form<Palette>::write(Palette(v.begin(), v.begin() + doc::mode::ColorTable::MAX_ENTRIES), w);
  }
  static bool walk(const Palette&, finite::Check&, std::string&) { return true; }
  static void debug(const Palette& v, Debug& d) { Form<Palette>::debug(v, d); }
};

// An ink's colour: three numbers, each of which must stay finite as a 32-bit float (a number beyond the
// float range would turn into an infinity that renders as NaN and cannot be written back).
struct InkColorForm {
  using Rgb = std::array<float, 3>;
  static bool read(const Value& v, Rgb& out, Reader& r) {
    Rgb rgb{};
    if (!Form<Rgb>::read(v, rgb, r)) return false;
    for (std::size_t i = 0; i < rgb.size(); ++i)
      if (!std::isfinite(rgb[i])) return r.invalid_value(v.as_array()[i], "a finite f32");
    out = rgb;
    return true;
  }
  static Value write(const Rgb& v, const Writer& w) { return Form<Rgb>::write(v, w); }
  static bool walk(const Rgb& v, finite::Check& c, std::string& path) { return Form<Rgb>::walk(v, c, path); }
  static void debug(const Rgb& v, Debug& d) { Form<Rgb>::debug(v, d); }
};

}  // namespace mode_detail

template <>
struct Form<doc::mode::ColorTable> : RecordForm<doc::mode::ColorTable> {
  using T = doc::mode::ColorTable;
  static constexpr std::string_view name = "ColorTable";
  static constexpr auto fields = std::make_tuple(field<&T::colors, mode_detail::PaletteForm>("colors"),
                                                 field<&T::transparent>("transparent").defaulted());
};

template <>
struct Form<doc::mode::DuotoneInk> : RecordForm<doc::mode::DuotoneInk> {
  using T = doc::mode::DuotoneInk;
  static constexpr std::string_view name = "DuotoneInk";
  static constexpr auto fields =
      std::make_tuple(field<&T::name>("name"), field<&T::color, mode_detail::InkColorForm>("color"),
                      field<&T::curve>("curve"));
};

template <>
struct Form<doc::mode::Duotone> : RecordForm<doc::mode::Duotone> {
  using T = doc::mode::Duotone;
  static constexpr std::string_view name = "Duotone";
  static constexpr auto fields =
      std::make_tuple(field<&T::inks>("inks"), field<&T::psd_raw>("psd_raw").defaulted());
};

template <>
struct Form<doc::mode::StackMode> : EnumForm<doc::mode::StackMode> {
  static constexpr std::array<std::string_view, 11> names = {
      "Entropy", "Kurtosis", "Maximum",  "Mean",      "Median",  "Minimum",
      "Range",   "Skewness", "StandardDeviation", "Summation", "Variance"};
  static constexpr bool empty_object_unit = true;
};

}  // namespace base::json
