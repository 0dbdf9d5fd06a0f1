// Arithmetic with units in numeric fields: "12*3", "(1920-40)/2", "-pi/4", "1in+2.54cm". A text yields
// one finite number or nothing; nothing leaves the edited value unchanged, so there are no messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/prefs_unit.h"

namespace ui::numeric_expression {

using engine::prefs::Unit;

// The field takes no unit: a typed unit fails, its own suffix may be typed.
struct NoUnit {};
// Neither units nor the suffix are recognised: plain expressions only.
struct UnitsOff {};

struct UnitContext {
  std::string suffix;  // as shown after the number ("°", "%", "px"); may be empty
  double resolution = 72;       // pixels per inch of the active document
  double points_per_inch = 72;  // 72 or 72.27 by the preferences
  std::variant<Unit, NoUnit, UnitsOff> unit = UnitsOff{};
};

inline constexpr std::size_t kMaxText = 1024;
inline constexpr int kMaxDepth = 32;

class Parser {
 public:
  Parser(std::string_view text, const UnitContext& ctx) : rest_(text), ctx_(ctx) {}
  // One expression whose binary operators bind at least at `min_level` (0..3).
  std::optional<double> expression(int min_level, int depth);
  std::string_view rest() const { return rest_; }

 private:
  std::optional<double> primary(int depth);
  std::optional<double> number();
  std::optional<double> apply_unit(double value);
  void skip_space();
  bool take(std::string_view token);

  std::string_view rest_;
  const UnitContext& ctx_;
};

std::optional<double> parse_with_units(std::string_view text, const UnitContext& ctx);

}  // namespace ui::numeric_expression
