// Variables and data sets for data-driven output: each variable binds one layer's visibility, text or
// pixels to a named slot, and each data set gives the variables their values for one output.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json_form.h"
#include "doc/ids.h"

namespace doc::variables {

// How a replacement image is sized to its target area: inside it, covering it, unscaled, or each axis
// stretched to it.
enum class PixelMethod : std::uint8_t { Fit, Fill, AsIs, Conform };

// Where the image sits in its target area: a point of a 3 x 3 grid, row by row from the top.
enum class PixelAlign : std::uint8_t {
  TopLeft,
  TopCenter,
  TopRight,
  CenterLeft,
  Center,
  CenterRight,
  BottomLeft,
  BottomCenter,
  BottomRight,
};

struct VarVisibility {
  friend bool operator==(const VarVisibility&, const VarVisibility&) = default;
};
struct VarTextReplacement {
  friend bool operator==(const VarTextReplacement&, const VarTextReplacement&) = default;
};
struct PixelReplacement {
  PixelMethod method = PixelMethod::Fit;
  PixelAlign align = PixelAlign::Center;
  bool clip = false;  // crop the placed image to the target area
  friend bool operator==(const PixelReplacement&, const PixelReplacement&) = default;
};

using VarKindKinds = std::variant<VarVisibility, VarTextReplacement, PixelReplacement>;

// What of its layer a variable binds.
struct VarKind : VarKindKinds {
  using Visibility = VarVisibility;
  using TextReplacement = VarTextReplacement;
  using PixelReplacement = variables::PixelReplacement;
  using VarKindKinds::VarKindKinds;

  friend bool operator==(const VarKind&, const VarKind&) = default;
};

struct VariableDef {
  std::string name;  // data values refer to the variable by it; not necessarily unique
  LayerId layer = 0;
  VarKind kind;

  friend bool operator==(const VariableDef&, const VariableDef&) = default;
};

struct VisibilityValue {
  bool visible = false;
  friend bool operator==(const VisibilityValue&, const VisibilityValue&) = default;
};
struct TextValue {
  std::string text;
  friend bool operator==(const TextValue&, const TextValue&) = default;
};
struct PixelsValue {
  std::string path;  // the image file
  friend bool operator==(const PixelsValue&, const PixelsValue&) = default;
};

using ValueKinds = std::variant<VisibilityValue, TextValue, PixelsValue>;

// One value of a data set; its variant corresponds by position to the kind of the variable it fills.
struct Value : ValueKinds {
  using Visibility = VisibilityValue;
  using Text = TextValue;
  using Pixels = PixelsValue;
  using ValueKinds::ValueKinds;

  friend bool operator==(const Value&, const Value&) = default;
};

struct DataValue {
  std::string variable;  // the name of the definition it fills
  Value value;

  friend bool operator==(const DataValue&, const DataValue&) = default;
};

struct DataSet {
  std::string name;
  std::vector<DataValue> values;

  friend bool operator==(const DataSet&, const DataSet&) = default;
};

// A document's variables. Nothing keeps names unique, layers existing or `active` inside `data_sets`.
struct Variables {
  std::vector<VariableDef> defs;
  std::vector<DataSet> data_sets;
  std::optional<std::size_t> active;  // index into data_sets

  // The active data set, or null when none is active or the stored index is outside the list.
  const DataSet* active_data_set() const;
  // The definition a data value fills: the first with its variable's name, when the value's variant
  // corresponds to that definition's kind; null otherwise (the value is skipped when applied).
  const VariableDef* definition_of(const DataValue& value) const;

  friend bool operator==(const Variables&, const Variables&) = default;
};

}  // namespace doc::variables

namespace base::json {

template <>
struct Form<doc::variables::PixelMethod> : EnumForm<doc::variables::PixelMethod> {
  static constexpr std::array<std::string_view, 4> names = {"fit", "fill", "asIs", "conform"};
  static constexpr std::array<std::string_view, 4> debug_names = {"Fit", "Fill", "AsIs", "Conform"};
};

template <>
struct Form<doc::variables::PixelAlign> : EnumForm<doc::variables::PixelAlign> {
  static constexpr std::array<std::string_view, 9> names = {"topLeft",    "topCenter",    "topRight",
                                                            "centerLeft", "center",       "centerRight",
                                                            "bottomLeft", "bottomCenter", "bottomRight"};
  static constexpr std::array<std::string_view, 9> debug_names = {"TopLeft",    "TopCenter",    "TopRight",
                                                                  "CenterLeft", "Center",       "CenterRight",
                                                                  "BottomLeft", "BottomCenter", "BottomRight"};
};

template <>
struct Form<doc::variables::VarVisibility> : RecordForm<doc::variables::VarVisibility> {
  static constexpr std::string_view name = "VarKind::Visibility";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple();
};
template <>
struct Form<doc::variables::VarTextReplacement> : RecordForm<doc::variables::VarTextReplacement> {
  static constexpr std::string_view name = "VarKind::TextReplacement";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple();
};
template <>
struct Form<doc::variables::PixelReplacement> : RecordForm<doc::variables::PixelReplacement> {
  using P = doc::variables::PixelReplacement;
  static constexpr std::string_view name = "VarKind::PixelReplacement";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(field<&P::method>("method").defaulted(),
                                                 field<&P::align>("align").defaulted(),
                                                 field<&P::clip>("clip").defaulted());
};

template <>
struct Form<doc::variables::VarKindKinds> : InternalUnionForm<doc::variables::VarKindKinds> {
  static constexpr std::string_view name = "VarKind";
  static constexpr std::string_view tag = "type";
  static constexpr auto cases = std::make_tuple(unit_case<doc::variables::VarVisibility>("visibility"),
                                                unit_case<doc::variables::VarTextReplacement>("textReplacement"),
                                                struct_case<doc::variables::PixelReplacement>("pixelReplacement"));
};
template <>
struct Form<doc::variables::VarKind> : Form<doc::variables::VarKindKinds> {};

template <>
struct Form<doc::variables::VariableDef> : RecordForm<doc::variables::VariableDef> {
  using D = doc::variables::VariableDef;
  static constexpr std::string_view name = "VariableDef";
  static constexpr auto fields =
      std::make_tuple(field<&D::name>("name"), field<&D::layer>("layer"), field<&D::kind>("kind"));
};

// A data value is one object: "variable", then the value's tag "kind" and its content "value" (in
// either order). The tag and content are read as buffered content, as the other members of a record
// that holds a flattened tagged value are.
template <>
struct Form<doc::variables::DataValue> {
  static bool read(const Value& v, doc::variables::DataValue& out, Reader& r);
  static Value write(const doc::variables::DataValue& d, const Writer& w);
  static bool walk(const doc::variables::DataValue&, finite::Check&, std::string&) { return true; }
  static void debug(const doc::variables::DataValue& d, Debug& out);
};

template <>
struct Form<doc::variables::DataSet> : RecordForm<doc::variables::DataSet> {
  using D = doc::variables::DataSet;
  static constexpr std::string_view name = "DataSet";
  static constexpr auto fields =
      std::make_tuple(field<&D::name>("name"), field<&D::values>("values").defaulted());
};

template <>
struct Form<doc::variables::Variables> : RecordForm<doc::variables::Variables> {
  using V = doc::variables::Variables;
  static constexpr std::string_view name = "Variables";
  static constexpr auto fields = std::make_tuple(field<&V::defs>("defs").defaulted(),
                                                 field<&V::data_sets>("data_sets").defaulted(),
                                                 field<&V::active>("active").defaulted());
};

}  // namespace base::json
