// Small records that layers, channels and documents hold by value: a layer's locks and colour label,
// what an alpha channel's values stand for, the encoder settings of the file a document came from, and
// the metadata a document carries along (XMP, EXIF, text entries, raw PSD resources and blocks).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_form.h"
#include "doc/vector.h"

namespace doc {

// A layer's own lock flags; all off is unlocked. The flags are independent here: editing commands read
// them combined along the tree and treat `all` as covering the rest.
struct Locks {
  bool transparency = false;
  bool pixels = false;
  bool position = false;
  bool artboard = false;  // keeps the layer from nesting into or out of artboards and frames
  bool all = false;

  // Flag-by-flag or.
  Locks& operator|=(const Locks& o) {
    transparency |= o.transparency;
    pixels |= o.pixels;
    position |= o.position;
    artboard |= o.artboard;
    all |= o.all;
    return *this;
  }

  friend constexpr bool operator==(const Locks&, const Locks&) = default;
};

// A layer's colour label. Commands and dialogs name a label by its lower-case id ("red"); the JSON form
// uses the value's name ("Red").
struct LabelColor {
  enum Value : std::uint8_t {
    None,
    Red,
    Orange,
    Yellow,
    Green,
    Blue,
    Violet,
    Gray,
    Seafoam,
    Indigo,
    Magenta,
    Fuchsia,
  };
  static constexpr std::array<std::string_view, 12> names = {"None",   "Red",     "Orange",  "Yellow",
                                                             "Green",  "Blue",    "Violet",  "Gray",
                                                             "Seafoam", "Indigo", "Magenta", "Fuchsia"};
  static constexpr std::array<std::string_view, 12> ids = {"none",   "red",     "orange",  "yellow",
                                                           "green",  "blue",    "violet",  "gray",
                                                           "seafoam", "indigo", "magenta", "fuchsia"};

  Value value = None;

  constexpr LabelColor() = default;
  constexpr LabelColor(Value v) : value(v) {}  // implicit: a label is its value

  // The label whose id is exactly `id` (case-sensitive, nothing trimmed); none for any other text.
  static std::optional<LabelColor> from_id(std::string_view id);
  std::string_view id() const { return ids[value]; }
  std::string_view name() const { return names[value]; }

  friend constexpr bool operator==(LabelColor, LabelColor) = default;
};

// Whether the painted values of an alpha channel mark masked or selected areas. The names are the JSON
// names.
enum class ColorIndicates : std::uint8_t { maskedAreas, selectedAreas };

// Encoder settings estimated from the JPEG or WebP file a document was opened from, offered again when
// it is saved in that format. Holds any byte; the save flows clamp qualities into range. The members
// carry the manifest's own lower camel case names.
struct FileEncoding {
  std::optional<std::uint8_t> jpegQuality;
  std::optional<bool> webpLossless;
  std::optional<std::uint8_t> webpQuality;

  friend bool operator==(const FileEncoding&, const FileEncoding&) = default;
};

// One PSD image resource carried along unread.
struct PsdResource {
  std::uint16_t id = 0;
  std::string name;
  SharedBytes data;

  // Buffers compare by identity first, then by bytes.
  friend bool operator==(const PsdResource& a, const PsdResource& b) {
    return a.id == b.id && a.name == b.name && same_bytes(a.data, b.data);
  }
};

// One PSD global tagged block carried along unread.
struct PsdGlobalBlock {
  std::array<std::uint8_t, 4> signature{};
  std::array<std::uint8_t, 4> key{};
  SharedBytes data;

  friend bool operator==(const PsdGlobalBlock& a, const PsdGlobalBlock& b) {
    return a.signature == b.signature && a.key == b.key && same_bytes(a.data, b.data);
  }
};

// What a document carries along besides its pixels. Copies share the byte buffers.
struct Metadata {
  std::optional<std::string> xmp;
  SharedBytes exif;  // null when absent
  std::vector<std::pair<std::string, std::string>> text;
  std::vector<PsdResource> psd_resources;
  std::vector<PsdGlobalBlock> psd_global_blocks;

  friend bool operator==(const Metadata& a, const Metadata& b) {
    return a.xmp == b.xmp && same_bytes(a.exif, b.exif) && a.text == b.text && a.psd_resources == b.psd_resources &&
           a.psd_global_blocks == b.psd_global_blocks;
  }
};

}  // namespace doc

namespace base::json {

// All five keys required; the array form is exactly five booleans.
template <>
struct Form<doc::Locks> : RecordForm<doc::Locks> {
  using T = doc::Locks;
  static constexpr std::string_view name = "Locks";
  static constexpr auto fields =
      std::make_tuple(field<&T::transparency>("transparency"), field<&T::pixels>("pixels"),
                      field<&T::position>("position"), field<&T::artboard>("artboard"), field<&T::all>("all"));
};

template <>
struct Form<doc::LabelColor::Value> : EnumForm<doc::LabelColor::Value> {
  static constexpr auto names = doc::LabelColor::names;
};

template <>
struct Form<doc::LabelColor> {
  using T = doc::LabelColor;
  static bool read(const Value& v, T& out, Reader& r) { return Form<T::Value>::read(v, out.value, r); }
  static Value write(T l, const Writer& w) { return Form<T::Value>::write(l.value, w); }
  static bool walk(T, finite::Check&, std::string&) { return true; }
  static void debug(T l, Debug& d) { Form<T::Value>::debug(l.value, d); }
};

template <>
struct Form<doc::ColorIndicates> : EnumForm<doc::ColorIndicates> {
  static constexpr std::array<std::string_view, 2> names = {"maskedAreas", "selectedAreas"};
};

// Only present fields are written ({} when none is); every key may be absent or null.
template <>
struct Form<doc::FileEncoding> : RecordForm<doc::FileEncoding> {
  using T = doc::FileEncoding;
  static constexpr std::string_view name = "FileEncoding";
  static constexpr auto fields = std::make_tuple(
      field<&T::jpegQuality>("jpegQuality").defaulted().omitted_when(is_none<std::uint8_t>),
      field<&T::webpLossless>("webpLossless").defaulted().omitted_when(is_none<bool>),
      field<&T::webpQuality>("webpQuality").defaulted().omitted_when(is_none<std::uint8_t>));
};

}  // namespace base::json
