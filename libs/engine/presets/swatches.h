// Swatches of the preset library: a named colour in its own model (RGB, HSB, CMYK, Lab, grey, or the raw
// components of a colour-book space), stored in the library JSON in stored units and read back as they
// are.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/json_form.h"

namespace engine::presets::swatches {

struct Rgb {
  std::array<float, 3> v{};  // 0..1
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
struct Hsb {
  std::array<float, 3> v{};  // hue in degrees, saturation and brightness 0..1
  friend bool operator==(const Hsb&, const Hsb&) = default;
};
struct Cmyk {
  std::array<float, 4> v{};  // ink 0..1
  friend bool operator==(const Cmyk&, const Cmyk&) = default;
};
struct Lab {
  std::array<float, 3> v{};  // L 0..100, a and b -128..127
  friend bool operator==(const Lab&, const Lab&) = default;
};
struct Gray {
  float v = 0;  // amount of black
  friend bool operator==(const Gray&, const Gray&) = default;
};
// A swatch-file colour whose space is none of the models above, kept unchanged.
struct Book {
  std::uint16_t space = 0;
  std::array<std::uint16_t, 4> values{};
  friend bool operator==(const Book&, const Book&) = default;
};
using SwatchColor = std::variant<Rgb, Hsb, Cmyk, Lab, Gray, Book>;

enum class SwatchKind : std::uint8_t { Process, Global, Spot };

struct Swatch {
  std::string name;
  SwatchColor color;
  SwatchKind kind = SwatchKind::Process;
  friend bool operator==(const Swatch&, const Swatch&) = default;
};

}  // namespace engine::presets::swatches

namespace base::json {

template <>
struct Form<engine::presets::swatches::SwatchKind> : EnumForm<engine::presets::swatches::SwatchKind> {
  static constexpr std::array<std::string_view, 3> names = {"process", "global", "spot"};
};

template <>
struct Form<engine::presets::swatches::Book> : RecordForm<engine::presets::swatches::Book> {
  using B = engine::presets::swatches::Book;
  static constexpr std::string_view name = "SwatchColor::Book";
  static constexpr bool variant = true;
  static constexpr bool array_form = false;
  static constexpr auto fields = std::make_tuple(field<&B::space>("space"), field<&B::values>("values"));
};

// Adjacently tagged: {"model": name, "values": content} with the two keys in either order, or the array
// [name, content].
template <>
struct Form<engine::presets::swatches::SwatchColor> {
  using C = engine::presets::swatches::SwatchColor;
  static bool read(const Value& v, C& out, Reader& r);
  static Value write(const C& c, const Writer& w);
  static bool walk(const C& c, finite::Check& check, std::string& path);
  static void debug(const C& c, Debug& d);
};

template <>
struct Form<engine::presets::swatches::Swatch> : RecordForm<engine::presets::swatches::Swatch> {
  using S = engine::presets::swatches::Swatch;
  static constexpr std::string_view name = "Swatch";
  static constexpr auto fields =
      std::make_tuple(field<&S::name>("name"), field<&S::color>("color"),
                      field<&S::kind>("kind").defaulted().omitted_when(
                          [](const engine::presets::swatches::SwatchKind& k) {
                            return k == engine::presets::swatches::SwatchKind::Process;
                          }));
};

}  // namespace base::json

namespace engine::swatch_cmds {

inline constexpr std::size_t MAX_GROUPS = 10'000;
inline constexpr std::size_t MAX_SWATCHES = 100'000;
inline constexpr std::size_t MAX_NAME_CHARS = 255;

// Keeps the swatch library within its limits: the first 10,000 groups, 100,000 swatches over all groups
// in order (a group reaching the total keeps what fits, later groups keep none), and group and swatch
// names cut to 255 characters.
template <class Groups>
void cap_library(Groups& groups);

// The first `max_chars` Unicode characters of a name (ill-formed bytes count one character each).
std::string cut_chars(std::string_view text, std::size_t max_chars);

template <class Groups>
void cap_library(Groups& groups) {
  if (groups.size() > MAX_GROUPS) groups.resize(MAX_GROUPS);
  std::size_t budget = MAX_SWATCHES;
  for (auto& g : groups) {
    if (g.items.size() > budget) g.items.resize(budget);
    budget -= g.items.size();
    g.name = cut_chars(g.name, MAX_NAME_CHARS);
    for (auto& s : g.items) s.name = cut_chars(s.name, MAX_NAME_CHARS);
  }
}

}  // namespace engine::swatch_cmds
