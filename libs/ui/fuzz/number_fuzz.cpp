// Typed field text, pasted or sent by automation, through the expression evaluator under each kind of
// field: any bytes give a finite number or nothing.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/numeric_expression.h"
#include "ui/widgets/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ui::numeric_expression;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  UnitContext ctxs[4];
  ctxs[1].unit = engine::prefs::Unit::Mm;
  ctxs[1].resolution = 300;
  ctxs[2].unit = engine::prefs::Unit::Percent;
  ctxs[3].unit = NoUnit{};
  ctxs[3].suffix = "\xC2\xB0";
  for (const UnitContext& c : ctxs)
    if (auto v = parse_with_units(text, c); v && !std::isfinite(*v)) std::abort();
  if (auto v = ui::widgets::parse_num(text); v && !std::isfinite(*v)) std::abort();
  return 0;
}
