// Web slices: the rectangles of the canvas the web export cuts apart, the automatic slices that cover
// the rest, and the numbering and naming of all of them in reading order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_form.h"
#include "doc/ids.h"
#include "geom/geom.h"

namespace doc {
struct Document;
}  // namespace doc

namespace doc::slices {

// Codes 0, 1, 2; the JSON names are the variant names.
enum class SliceOrigin : std::uint8_t { auto_, layer, user };
enum class SliceKind : std::uint8_t { image, noImage, table };

// One stored slice. The members carry their JSON keys' names.
struct Slice {
  std::uint32_t id = 0;  // unique within the list
  std::uint32_t groupId = 0;
  SliceOrigin origin = SliceOrigin::user;
  std::optional<LayerId> layer;  // the layer of a layer-based slice
  std::string name;              // empty: the generated name is used
  geom::Rect rect;               // may reach outside the canvas
  SliceKind kind = SliceKind::image;
  std::string url;
  std::string target;
  std::string message;
  std::string alt;
  bool cellTextIsHtml = false;
  std::string cellText;
  std::uint32_t horizontalAlign = 0;
  std::uint32_t verticalAlign = 0;
  std::optional<std::array<std::uint8_t, 4>> background;  // alpha, red, green, blue
  std::array<std::int32_t, 4> outsets{};

  friend bool operator==(const Slice&, const Slice&) = default;
};

// A document's slice set.
struct Slices {
  std::string groupName;
  std::vector<Slice> list;

  friend bool operator==(const Slices&, const Slices&) = default;
};

// One slice of the canvas after resolving: stored or automatic, numbered and named.
struct ResolvedSlice {
  std::string name;
  std::optional<std::uint32_t> id;  // absent for an automatic slice
  std::uint64_t number = 0;         // 1 for the first in reading order
  geom::Rect rect;                  // clipped to the canvas
  SliceOrigin origin = SliceOrigin::auto_;
  SliceKind kind = SliceKind::image;

  friend bool operator==(const ResolvedSlice&, const ResolvedSlice&) = default;
};

// The stem of slice names and exported file names: the document name before its last ".", with every
// character other than a Unicode letter or digit or "-" replaced by "_"; "Untitled" when nothing is left.
std::string base_name(std::string_view document_name);
std::string base_name(const Document& document);

// The rectangles that cover the part of `canvas` outside `slices`: the grid cut by every slice edge,
// uncovered cells joined into runs per row band, runs with equal left and right edges merged downwards.
std::vector<geom::Rect> auto_slices(const geom::Rect& canvas, std::span<const geom::Rect> slices);

// Every slice of a document's canvas (0, 0)-(width, height), stored and automatic, sorted by top-left
// corner (y, then x; ties keep stored before automatic), numbered from 1 and named.
std::vector<ResolvedSlice> resolve(std::string_view document_name, std::int32_t width, std::int32_t height,
                                   const Slices& slices);
// The same for a document's name, canvas and slices.
std::vector<ResolvedSlice> resolve(const Document& document);

}  // namespace doc::slices

namespace base::json {

template <>
struct Form<doc::slices::SliceOrigin> : EnumForm<doc::slices::SliceOrigin> {
  static constexpr std::array<std::string_view, 3> names = {"auto", "layer", "user"};
};

template <>
struct Form<doc::slices::SliceKind> : EnumForm<doc::slices::SliceKind> {
  static constexpr std::array<std::string_view, 3> names = {"image", "noImage", "table"};
};

template <>
struct Form<doc::slices::Slice> : RecordForm<doc::slices::Slice> {
  using S = doc::slices::Slice;
  static constexpr std::string_view name = "Slice";
  static constexpr auto fields = std::make_tuple(
      field<&S::id>("id").defaulted(), field<&S::groupId>("groupId").defaulted(),
      field<&S::origin>("origin").defaulted(), field<&S::layer>("layer").defaulted(),
      field<&S::name>("name").defaulted(), field<&S::rect>("rect").defaulted(), field<&S::kind>("kind").defaulted(),
      field<&S::url>("url").defaulted(), field<&S::target>("target").defaulted(),
      field<&S::message>("message").defaulted(), field<&S::alt>("alt").defaulted(),
      field<&S::cellTextIsHtml>("cellTextIsHtml").defaulted(), field<&S::cellText>("cellText").defaulted(),
      field<&S::horizontalAlign>("horizontalAlign").defaulted(),
      field<&S::verticalAlign>("verticalAlign").defaulted(), field<&S::background>("background").defaulted(),
      field<&S::outsets>("outsets").defaulted());
};

template <>
struct Form<doc::slices::Slices> : RecordForm<doc::slices::Slices> {
  using S = doc::slices::Slices;
  static constexpr std::string_view name = "Slices";
  static constexpr auto fields =
      std::make_tuple(field<&S::groupName>("groupName").defaulted(), field<&S::list>("list").defaulted());
};

}  // namespace base::json
