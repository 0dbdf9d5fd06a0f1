#include "ui/numeric_expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "ui/widgets/number_text.h"

namespace ui::numeric_expression {
namespace {

using engine::prefs::Unit;

UnitContext field(Unit u, double resolution = 72, double ppi = 72) {
  UnitContext c;
  c.unit = u;
  c.resolution = resolution;
  c.points_per_inch = ppi;
  return c;
}

struct Case {
  const char* text;
  std::optional<double> want;
};

void expect_cases(const UnitContext& ctx, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    auto got = parse_with_units(c.text, ctx);
    if (!c.want) {
      EXPECT_FALSE(got) << "'" << c.text << "' gave " << got.value_or(0);
    } else {
      ASSERT_TRUE(got) << "'" << c.text << "' gave nothing";
      EXPECT_NEAR(*got, *c.want, 1e-9 * std::max(1.0, std::abs(*c.want))) << c.text;
    }
  }
}

TEST(NumericExpression, PlainArithmetic) {
  expect_cases(UnitContext{}, {
                                  {"12*3", 36},
                                  {"(1920-40)/2", 940},
                                  {"2^10", 1024},
                                  {"-pi/4", -std::numbers::pi / 4},
                                  {"1.5", 1.5},
                                  {"1,5", std::nullopt},
                                  {"1e5+2", 100002},
                                  {"1E+5", 100000},
                                  {"2.5E-2", 0.025},
                                  {".5", 0.5},
                                  {"5.", 5},
                                  {".", std::nullopt},
                                  {"1.2.3", std::nullopt},
                                  {"1e", std::nullopt},
                                  {"e5", std::nullopt},
                                  {"2pi", std::nullopt},
                                  {"2*pi", 2 * std::numbers::pi},
                                  {"tau", 2 * std::numbers::pi},
                                  {"pix", std::nullopt},
                                  {"10/0", std::nullopt},
                                  {"10%0", std::nullopt},
                                  {"10%4", 2},
                                  {"-7%3", -1},
                                  {"7 % 3", 1},
                                  {"2**3", 8},
                                  {"2^3", 8},
                                  {"2^3^2", 512},
                                  {"2^-1", 0.5},
                                  {"-2^2", -4},
                                  {"-2*3", -6},
                                  {"2--3", 5},
                                  {"+-+1", -1},
                                  {" ( 1 + 2 ) * 3 ", 9},
                                  {"(1+2", std::nullopt},
                                  {"1 2", std::nullopt},
                                  {"", std::nullopt},
                                  {"10^400", std::nullopt},
                                  {"\xE2\x88\x92" "3", -3},
                                  {"50%", std::nullopt},
                              });
}

TEST(NumericExpression, UnitsConvertIntoTheFieldsUnit) {
  expect_cases(field(Unit::Pixels, 300), {
                                             {"1in+2.54cm", 600},
                                             {"(1+2)mm", std::nullopt},
                                             {"10 px", 10},
                                             {"5pxx", std::nullopt},
                                             {"50%", std::nullopt},
                                             {"3pc", 3 * 12 / 72.0 * 300},
                                             {"3pica", 3 * 12 / 72.0 * 300},
                                             {"3picas", std::nullopt},
                                             {"7%3", 1},
                                             {"pi mm", std::nullopt},
                                         });
  for (double res : {1.0, 72.0, 300.0, 1e5})
    expect_cases(field(Unit::Mm, res), {{"1in", 25.4}, {"72pt", 25.4}, {"6pc", 25.4}});
  expect_cases(field(Unit::Mm, 300, 72.27), {{"72.27pt", 25.4}});
  expect_cases(field(Unit::Percent), {{"50%", 50}, {"50% + 1", 51}, {"(50%)", 50}, {"5px", std::nullopt}});
  // A resolution that is not a positive finite number counts as 72.
  expect_cases(field(Unit::Pixels, std::nan("")), {{"1in", 72}});
  expect_cases(field(Unit::Pixels, -5), {{"1in", 72}});
}

TEST(NumericExpression, FieldsWithoutUnitsTakeTheirOwnSuffix) {
  UnitContext deg;
  deg.unit = NoUnit{};
  deg.suffix = "\xC2\xB0";
  expect_cases(deg, {{"45\xC2\xB0", 45}, {"45 \xC2\xB0", 45}, {"45mm", std::nullopt}, {"45\xC2\xB0\xC2\xB0", std::nullopt}});
  UnitContext off;
  off.suffix = "\xC2\xB0";
  expect_cases(off, {{"45\xC2\xB0", std::nullopt}, {"45", 45}});
}

TEST(NumericExpression, LimitsOfLengthAndDepth) {
  std::string long_text(1023, ' ');
  long_text = "1" + long_text;
  EXPECT_TRUE(parse_with_units(long_text, {}));
  EXPECT_FALSE(parse_with_units(long_text + " ", {}));
  auto nested = [](int n) { return std::string(n, '(') + "1" + std::string(n, ')'); };
  EXPECT_EQ(parse_with_units(nested(31), {}), 1.0);
  EXPECT_FALSE(parse_with_units(nested(32), {}));
  EXPECT_FALSE(parse_with_units(std::string(1000, '-') + "1", {}));
}

TEST(NumberText, CleanParseAndUnitKeys) {
  EXPECT_EQ(widgets::clean("\xE2\x88\x92 12 000,5"), "-12000,5");
  EXPECT_EQ(widgets::clean("5\xC2\xA0mm\xE3\x80\x80"), "5mm");
  EXPECT_FALSE(widgets::parse_num("\xE2\x88\x92 12 000,5"));
  EXPECT_EQ(widgets::parse_num("1 000"), 1000);
  EXPECT_FALSE(widgets::parse_num("50%"));
  EXPECT_FALSE(widgets::parse_num("5mm"));
  EXPECT_FALSE(widgets::parse_num(std::string(1025, ' ')));
  EXPECT_EQ(widgets::unit_of_key("in"), Unit::Inches);
  EXPECT_EQ(widgets::unit_of_key("pica"), Unit::Picas);
  EXPECT_EQ(widgets::unit_of_key("percent"), Unit::Percent);
  for (const char* k : {"PX", "inch", "", "px"}) EXPECT_EQ(widgets::unit_of_key(k), Unit::Pixels) << k;
}

}  // namespace
}  // namespace ui::numeric_expression
