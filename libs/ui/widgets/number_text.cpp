#include "ui/widgets/number_text.h"

#include "base/utf8.h"
#include "ui/numeric_expression.h"

namespace ui::widgets {

std::string clean(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t n = base::utf8::space_at(text, i); n > 0) {
      i += n;
    } else if (text.substr(i).starts_with("\xE2\x88\x92")) {
      out += '-';
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::optional<double> parse_num(std::string_view text) {
  if (text.size() > numeric_expression::kMaxText) return std::nullopt;
  return numeric_expression::parse_with_units(clean(text), numeric_expression::UnitContext{});
}

engine::prefs::Unit unit_of_key(std::string_view key) {
  using engine::prefs::Unit;
  if (key == "in") return Unit::Inches;
  if (key == "cm") return Unit::Cm;
  if (key == "mm") return Unit::Mm;
  if (key == "pt") return Unit::Points;
  if (key == "pica") return Unit::Picas;
  if (key == "percent") return Unit::Percent;
  return Unit::Pixels;
}

}  // namespace ui::widgets
