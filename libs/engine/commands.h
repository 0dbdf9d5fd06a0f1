// The command table: one row per engine command, found by its dotted id and run with one JSON object of
// parameters; the shared readers with which run functions read their parameters; the availability tests
// of the core rows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "color/blend.h"
#include "doc/adjust.h"
#include "doc/ids.h"
#include "engine/error.h"
#include "engine/json_util.h"

namespace engine {
class Session;
}

namespace engine::commands {

// Available (none) or the reason why not.
using Availability = std::optional<std::string>;
using EnabledFn = Availability (*)(const Session&);
using RunFn = Result<Json> (*)(Session&, const Json&);

// One command row. Texts are literals or formatted once while the table is built.
struct CommandSpec {
  std::string_view id;
  std::string_view label;
  std::vector<std::string_view> menu;
  std::string_view params;  // documentation of the parameters and the result
  EnabledFn enabled = nullptr;
  RunFn run = nullptr;
  std::optional<std::string_view> shortcut;
  bool recordable = true;
};

struct Registry {
  std::vector<CommandSpec> specs;
  std::unordered_map<std::string_view, std::size_t> index;
};

// Every row of the built modules, in table order.
std::vector<CommandSpec> build();
// The process-wide table, built on first use by whichever thread asks first.
const Registry& registry();
// The row with exactly this id, or null.
const CommandSpec* find(std::string_view id);

// The kind name of an adjustment as the command ids use it ("levels", "hueSaturation"; Unsupported
// gives "invert").
std::string_view adjustment_kind(const doc::adjust::Adjustment& a);

// ---- Parameter readers ----

// EngineError::InvalidParams for the command.
EngineError bad(std::string_view command, std::string_view message);
// An integer parameter: whole numbers as they are, floats rounded half away from zero and saturated;
// absent for a missing key, a non-number or a non-finite float.
std::optional<std::int64_t> int_(const Json& params, std::string_view key);
// As int_, refused outside the 32-bit range.
Result<std::optional<std::int32_t>> int_i32(std::string_view command, const Json& params, std::string_view key);
// An id: only an unsigned integer below 2^32.
Result<std::uint32_t> u32_id(std::string_view command, std::string_view key, const Json& value);
// The optional "layer" parameter: an id, or a layer name looked up in the active document.
Result<std::optional<doc::LayerId>> explicit_layer(const Session& s, const Json& params);
// The "layer" parameter, else the active layer, else "no active layer".
Result<doc::LayerId> layer_param(const Session& s, const Json& params);
// A colour: "#rrggbb"/"#rrggbbaa" or an array of three or four numbers; `fallback` otherwise.
std::array<float, 4> color_param(const Json& params, std::string_view key, std::array<float, 4> fallback);
std::optional<std::array<float, 4>> parse_hex(std::string_view text);
// A blend mode by label or variant name, ignoring case, spaces, "-", "_" and parentheses.
std::optional<color::blend::BlendMode> blend_from_str(std::string_view name);
bool is_mask_target(const Json& params);
// Adds the adjustment kind that the id carries as "__kind".
Json inject_kind(std::string_view command, Json params);
// The command listing entry of one row for the session.
Json list_entry(const Session& s, const CommandSpec& command, const Availability& availability);

// ---- Availability tests of the core rows ----
Availability always(const Session&);
Availability has_doc(const Session&);
Availability has_layer(const Session&);
Availability has_selection(const Session&);
Availability has_pixels(const Session&);
Availability has_pixel_or_channel(const Session&);
Availability can_undo(const Session&);
Availability can_redo(const Session&);

}  // namespace engine::commands
