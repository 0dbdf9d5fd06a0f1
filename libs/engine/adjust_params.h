// Adjustment settings from the JSON parameters of their kind: the reading kit shared by every kind
// (numbers clamped into range, colours, the channel set of Levels and Curves) and the builder of each
// kind's `doc::adjust::Adjustment`. Out-of-range numbers are clamped; only wrong types and shapes are
// refused, with the invalid-parameters error of "{kind} adjustment".
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "color/color.h"
#include "doc/adjust.h"
#include "engine/commands.h"

namespace engine::adjust_params {

// A borrowed view of one parameter object; a key holding null counts as missing.
class Reader {
 public:
  Reader(std::string command, const Json& params) : command_(std::move(command)), params_(&params) {}

  const std::string& command() const { return command_; }
  const Json& params() const { return *params_; }
  // The key's value, or null when it is missing or JSON null.
  const Json* get(std::string_view key) const;

  Result<float> num(std::string_view key, float fallback, float min, float max) const;
  Result<bool> boolean(std::string_view key, bool fallback) const;
  Result<std::optional<Reader>> object(std::string_view key) const;
  // Exactly `count` numbers, each clamped to ±1000000.
  Result<std::optional<std::vector<float>>> numbers(std::string_view key, std::size_t count) const;
  // The colour under "tintColor", or the fallback.
  Result<std::array<float, 3>> color(std::array<float, 3> fallback) const;

 private:
  std::string command_;
  const Json* params_;
};

EngineError bad(std::string_view command, std::string_view message);
// A finite number clamped to min..max.
Result<float> num_in(std::string_view command, std::string_view key, const Json& value, float min, float max);
// "#rrggbb" (leading "#"s stripped; 8 digits accepted, the last pair ignored) or [r, g, b, ...] clamped.
Result<std::array<float, 3>> color_of(std::string_view command, std::string_view key, const Json& value);
// The channel set the Levels and Curves keys refer to.
doc::adjust::ToneSpace space_of(const Json& params, std::optional<doc::adjust::ToneSpace> hint, color::ColorMode mode);

// The adjustment of `kind` from `params`, keys left out keeping the values of `previous` when it is of
// the same kind.
Result<doc::adjust::Adjustment> from_params(std::string_view kind, const Json& params,
                                            const doc::adjust::Adjustment* previous, color::ColorMode mode);

// The adjustment written back as the parameters of its kind (keys sorted; not written: the look of a
// Color Lookup, the master of a Lab Levels or Curves adjustment).
Json to_params(const doc::adjust::Adjustment& a);
// The caller's own keys of a parameter object, sorted: routing keys ("layer", "channel", "coalesce",
// "targetChannel") and keys beginning with "__" left out.
Json user_keys(const Json& params);

// ---- Curves ----
Result<std::vector<doc::adjust::CurvePoint>> parse_curve(std::string_view command, std::string_view key,
                                                         const Json& value);
Result<std::vector<doc::adjust::CurvePoint>> parse_curve_in(std::string_view command, std::string_view key,
                                                            const Json& value, bool pencil);
std::vector<doc::adjust::CurvePoint> points_to_map(const std::vector<doc::adjust::CurvePoint>& points);
std::vector<doc::adjust::CurvePoint> map_to_points(const std::vector<doc::adjust::CurvePoint>& map);
Json curve_arr(const std::vector<doc::adjust::CurvePoint>& points);
bool curve_round_trip_keeps_anchor(const std::vector<doc::adjust::CurvePoint>& points, float x, float y);

// ---- Eyedroppers ----
// None when the parameters carry no "eyedropper"; otherwise the Levels or Curves adjustment of the
// parameters with the sampled (or given) black, gray or white point applied.
Result<std::optional<doc::adjust::Adjustment>> eyedropper_from_params(const Session& s, std::string_view kind,
                                                                      const Json& params);

// The same for an existing Levels or Curves adjustment layer: its settings (changed first by any other
// keys of the parameters) with the point applied, sampled from the image without that layer.
Result<std::optional<doc::adjust::Adjustment>> layer_eyedropper(const Session& s, doc::LayerId layer,
                                                                const Json& params);

}  // namespace engine::adjust_params

namespace engine::adjust_cmds {
Result<doc::adjust::Adjustment> selective_from_params(const Json& params, const doc::adjust::Adjustment* base);
Result<doc::adjust::Adjustment> lookup_from_params(const Json& params, const doc::adjust::Adjustment* base);
}  // namespace engine::adjust_cmds
