// A document's ruler guides: the positions of its horizontal and vertical guides and the colours of the
// guides that have one of their own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/json_form.h"

namespace doc {

// The colour of every guide of one orientation standing at exactly `position` (no tolerance).
struct GuideColor {
  bool vertical = false;
  double position = 0;
  std::array<std::uint8_t, 3> rgb{};

  friend bool operator==(const GuideColor&, const GuideColor&) = default;
};

// Positions in document pixels from the top (horizontal) or left (vertical) edge, in the order the
// guides were made; neither sorted nor free of repeats. A guide takes the first colour entry of its
// orientation and position, else the default guide colour.
struct Guides {
  std::vector<double> horizontal;
  std::vector<double> vertical;
  std::vector<GuideColor> colors;

  // Removes the entries for this orientation and position, then appends one with `rgb` when given.
  // Does not look at the guides: an entry where no guide stands is kept until prune_colors.
  void set_color(bool is_vertical, double position, std::optional<std::array<std::uint8_t, 3>> rgb);
  // Removes the entries whose position no guide of their orientation holds.
  void prune_colors();

  friend bool operator==(const Guides&, const Guides&) = default;
};

}  // namespace doc

namespace base::json {

template <>
struct Form<doc::GuideColor> : RecordForm<doc::GuideColor> {
  using T = doc::GuideColor;
  static constexpr std::string_view name = "GuideColor";
  static constexpr auto fields =
      std::make_tuple(field<&T::vertical>("vertical"), field<&T::position>("position"), field<&T::rgb>("rgb"));
};

// "colors" is optional and left out when empty.
template <>
struct Form<doc::Guides> : RecordForm<doc::Guides> {
  using T = doc::Guides;
  static bool no_colors(const std::vector<doc::GuideColor>& c) { return c.empty(); }
  static constexpr std::string_view name = "Guides";
  static constexpr auto fields =
      std::make_tuple(field<&T::horizontal>("horizontal"), field<&T::vertical>("vertical"),
                      field<&T::colors>("colors").defaulted().omitted_when(&no_colors));
};

}  // namespace base::json
