// A document's measurement data (the scale from pixels to real units, count groups, the ruler) and its
// notes: plain values with one JSON form each.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_form.h"
#include "color/color.h"

namespace doc::analysis {

// (x, y) in document pixels; written as [x, y].
using Point = std::array<double, 2>;

// d pixels measure d * logical_length / pixel_length units. The default is one pixel per "pixels".
struct MeasurementScale {
  double pixel_length = 1;
  double logical_length = 1;
  std::string units = "pixels";

  static MeasurementScale default_() { return MeasurementScale{}; }
  // 1, 1 and exactly "pixels".
  bool is_default() const;
  // "2.5 pixels = 0.1250 mm": the pixel length whole or in shortest form, the logical length with four
  // decimals, the unit text.
  std::string describe() const;

  friend bool operator==(const MeasurementScale&, const MeasurementScale&) = default;
};

// Points placed with the count tool.
struct CountGroup {
  std::string name = "Count Group 1";
  color::Color color = color::Color::rgb(1, 0, 0);
  std::uint32_t marker_size = 1;
  std::uint32_t label_size = 8;
  bool visible = true;
  std::vector<Point> points;  // in the order placed

  friend bool operator==(const CountGroup&, const CountGroup&) = default;
};

struct Ruler {
  Point start{};
  Point end{};
  std::optional<Point> protractor;  // a second arm from `start`

  friend bool operator==(const Ruler&, const Ruler&) = default;
};

struct Measurement {
  MeasurementScale scale;
  std::vector<CountGroup> count_groups;
  std::size_t active_count_group = 0;  // may lie beyond the list
  std::optional<Ruler> ruler;

  // The group new count points go to, or null when the stored index is outside the list.
  const CountGroup* active_group() const;
  CountGroup* active_group();

  friend bool operator==(const Measurement&, const Measurement&) = default;
};

// A short text pinned to the canvas.
struct Note {
  std::string author;
  color::Color color = color::Color::rgb(1, 1, 0.51f);
  std::string text;
  Point position{};
  std::array<double, 4> popup{};  // left, top, right, bottom
  bool open = false;
  std::string modified;  // time of the last change, as the notes commands write it

  friend bool operator==(const Note&, const Note&) = default;
};

}  // namespace doc::analysis

namespace base::json {

template <>
struct Form<doc::analysis::MeasurementScale> : RecordForm<doc::analysis::MeasurementScale> {
  using S = doc::analysis::MeasurementScale;
  static constexpr std::string_view name = "MeasurementScale";
  static constexpr auto fields = std::make_tuple(field<&S::pixel_length>("pixel_length").defaulted(),
                                                 field<&S::logical_length>("logical_length").defaulted(),
                                                 field<&S::units>("units").defaulted());
};

template <>
struct Form<doc::analysis::CountGroup> : RecordForm<doc::analysis::CountGroup> {
  using G = doc::analysis::CountGroup;
  static constexpr std::string_view name = "CountGroup";
  static constexpr auto fields = std::make_tuple(
      field<&G::name>("name").defaulted(), field<&G::color>("color").defaulted(),
      field<&G::marker_size>("marker_size").defaulted(), field<&G::label_size>("label_size").defaulted(),
      field<&G::visible>("visible").defaulted(), field<&G::points>("points").defaulted());
};

template <>
struct Form<doc::analysis::Ruler> : RecordForm<doc::analysis::Ruler> {
  using R = doc::analysis::Ruler;
  static constexpr std::string_view name = "Ruler";
  static constexpr auto fields = std::make_tuple(field<&R::start>("start"), field<&R::end>("end"),
                                                 field<&R::protractor>("protractor").defaulted());
};

template <>
struct Form<doc::analysis::Measurement> : RecordForm<doc::analysis::Measurement> {
  using M = doc::analysis::Measurement;
  static constexpr std::string_view name = "Measurement";
  static constexpr auto fields = std::make_tuple(
      field<&M::scale>("scale").defaulted(), field<&M::count_groups>("count_groups").defaulted(),
      field<&M::active_count_group>("active_count_group").defaulted(), field<&M::ruler>("ruler").defaulted());
};

template <>
struct Form<doc::analysis::Note> : RecordForm<doc::analysis::Note> {
  using N = doc::analysis::Note;
  static constexpr std::string_view name = "Note";
  static constexpr auto fields = std::make_tuple(
      field<&N::author>("author").defaulted(), field<&N::color>("color").defaulted(),
      field<&N::text>("text").defaulted(), field<&N::position>("position").defaulted(),
      field<&N::popup>("popup").defaulted(), field<&N::open>("open").defaulted(),
      field<&N::modified>("modified").defaulted());
};

}  // namespace base::json
