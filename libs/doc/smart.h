// The content of a smart-object layer: contents kept apart from the document (an embedded file or a
// linked path), their placement, the smart-filter stack run over them and the rendered result.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.h"
#include "base/json_form.h"
#include "color/blend.h"
#include "doc/ids.h"
#include "doc/mask.h"
#include "doc/mode.h"
#include "doc/vector.h"
#include "geom/geom.h"
#include "geom/warp.h"
#include "raster/surface.h"

namespace doc {

enum class ParamsError : std::uint8_t { TooDeep };
// "recursion limit exceeded", the JSON reader's own text for the same limit.
std::string_view error_text(ParamsError e);

// Arbitrary JSON (a filter's parameters) nested no deeper than the JSON reader accepts, so that copying,
// comparing and dropping it recurse a bounded number of levels. Values built in code are checked as they
// come in; parsed values already meet the limit. Objects are kept as a parsed tree keeps them (keys
// sorted, a repeated key's last value), so equal parameters compare equal however they were written.
class JsonParams {
 public:
  // Containers inside containers: the JSON reader refuses the 128th level.
  static constexpr std::size_t MAX_DEPTH = 127;

  JsonParams() = default;  // null
  static std::expected<JsonParams, ParamsError> make(const base::json::Value& v);
  static std::expected<JsonParams, ParamsError> make(base::json::Value&& v);

  const base::json::Value& value() const { return v_; }

  friend bool operator==(const JsonParams&, const JsonParams&) = default;

 private:
  base::json::Value v_;
};

// How deeply containers nest in `v` (0 for a scalar, 1 for a flat array or object), found without
// recursion; stops looking, and answers limit + 1, once a path goes beyond `limit`.
std::size_t json_depth(const base::json::Value& v, std::size_t limit);

// One entry of a filter stack.
struct SmartFilter {
  std::string command;  // the engine command id of the filter
  JsonParams params;    // its parameters as the command takes them
  color::blend::BlendMode blend = color::blend::BlendMode::Normal;  // mix of the result over the input
  float opacity = 1;
  bool visible = true;  // a hidden filter stays in the stack

  friend bool operator==(const SmartFilter&, const SmartFilter&) = default;
};

// A file stored inside the document: its name and its bytes (shared between copies).
struct SmartEmbedded {
  std::string file_name;
  SharedBytes blob;

  friend bool operator==(const SmartEmbedded& a, const SmartEmbedded& b) {
    return a.file_name == b.file_name && same_bytes(a.blob, b.blob);
  }
};

// A file on disk, of which the document stores only the path.
struct SmartLinked {
  std::string path;

  friend bool operator==(const SmartLinked&, const SmartLinked&) = default;
};

using SmartSourceKinds = std::variant<SmartEmbedded, SmartLinked>;

// Where the contents come from.
struct SmartSource : SmartSourceKinds {
  using Embedded = SmartEmbedded;
  using Linked = SmartLinked;
  using SmartSourceKinds::SmartSourceKinds;

  friend bool operator==(const SmartSource&, const SmartSource&) = default;
};

// Copies share the embedded bytes, the raw PSD data and the tiles of the cache and the filter mask;
// everything else (the filter stack with its parameters, the warp, the matrices) is copied.
struct SmartObject {
  SmartContentsId contents_id;
  SmartSource source;
  geom::Affine transform;  // content pixels to document coordinates
  std::vector<SmartFilter> smart_filters;  // in the order of application
  std::optional<raster::Surface> cache;    // the last rendering, in document coordinates
  SharedBytes psd_raw;                     // raw placed-layer data of the PSD file it came from
  bool filters_enabled = true;             // off: no filter applies; their own flags stay
  std::optional<LayerMask> filter_mask;    // mixes filtered and unfiltered pixels
  std::optional<geom::warp::Warp> warp;
  std::optional<mode::StackMode> stack_mode;  // present for an image stack
  // Projective placement m0..m8 in row order: (x, y) goes to ((m0 x + m1 y + m2) / w, (m3 x + m4 y + m5) / w)
  // with w = m6 x + m7 y + m8.
  std::optional<std::array<double, 9>> perspective;

  // Sets the placement from a 3 x 3 matrix: normalised by m8 when |m8| > 1e-12; affine when m6 and m7
  // are both below 1e-12 in magnitude (values within 1e-9 of an integer snap to it, no perspective);
  // otherwise the perspective is kept with `transform` as the affine map that agrees with it at (0, 0),
  // (1, 0) and (0, 1).
  void set_placement(std::array<double, 9> m);

  friend bool operator==(const SmartObject& a, const SmartObject& b);
};

}  // namespace doc

namespace base::json {

// Any JSON value within the nesting limit; a deeper one is refused with "recursion limit exceeded".
template <>
struct Form<doc::JsonParams> {
  static bool read(const Value& v, doc::JsonParams& out, Reader& r) {
    auto p = doc::JsonParams::make(v);
    if (!p) return r.custom(std::string(doc::error_text(p.error())), v);
    out = std::move(*p);
    return true;
  }
  static Value write(const doc::JsonParams& p, const Writer&) { return p.value(); }
  static bool walk(const doc::JsonParams&, finite::Check&, std::string&) { return true; }
  static void debug(const doc::JsonParams& p, Debug& d) { d.put(to_string(p.value())); }
};

// All five keys required, no defaults; or an array of exactly five values.
template <>
struct Form<doc::SmartFilter> : RecordForm<doc::SmartFilter> {
  using T = doc::SmartFilter;
  static constexpr std::string_view name = "SmartFilter";
  static constexpr auto fields =
      std::make_tuple(field<&T::command>("command"), field<&T::params>("params"), field<&T::blend>("blend"),
                      field<&T::opacity>("opacity"), field<&T::visible>("visible"));
};

}  // namespace base::json
