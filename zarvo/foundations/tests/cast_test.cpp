/*
 * Checks how language values become integers, floats, spacing, list markers and dash patterns, and
 * pins the exact error text when they do not. Most checks pass a result through one helper that
 * flattens success or failure into a string, so both compare alike. The integer constructor is
 * lenient and parses text, while the bounded integer casts refuse strings and check ranges. The
 * last test covers the decimal text parsers, which report failure as an empty optional without a
 * message.
 */
#include <cmath>
#include <limits>

#include "tests/test_util.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/text.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// Only integral results show their value. Other types give "ok", so their tests look inside the
// result for the alternative or number it holds.
template <class T>
std::string cast_outcome(const StrResult<T>& r) {
  if (!r) return "error: " + r.error().str();
  // The branch must be resolved at compile time, since std::to_string has no overload for the
  // variant results. A byte is promoted to int there, so 255 prints as digits.
  if constexpr (std::is_integral_v<T>) {
    return std::to_string(*r);
  } else {
    return "ok";
  }
}

TEST(Cast, IntConstruct) {
  const struct {
    Value value;
    const char* expected;
  } cases[] = {
      {S("\u221212"), "-12"},
      {S("+7"), "7"},
      {S("-9223372036854775808"), "-9223372036854775808"},
      {S("\u22129223372036854775808"), "-9223372036854775808"},
      {S("9223372036854775807"), "9223372036854775807"},
      {S("9223372036854775808"), "error: invalid integer: 9223372036854775808"},
      {S(" 1"), "error: invalid integer:  1"},
      {S("1.5"), "error: invalid integer: 1.5"},
      {S(""), "error: invalid integer: "},
      {S("-"), "error: invalid integer: -"},
      {S("--9223372036854775808"), "error: invalid integer: --9223372036854775808"},
      {F(-2.7), "-2"},
      {F(2.7), "2"},
      {F(NAN), "0"},
      {F(1e300), "9223372036854775807"},
      {F(-1e300), "-9223372036854775808"},
      {B(true), "1"},
      {B(false), "0"},
      {Value::symbol(Symbol::single(U'7')), "7"},
      {Value::none(), "error: expected integer, boolean, float, or string, found none"},
  };
  // All rows share this assertion, so the printed value tells which one failed.
  for (const auto& c : cases) EXPECT_EQ(cast_outcome(int_construct(c.value)), c.expected) << value_repr(c.value).str();
}

TEST(Cast, BoundedIntegers) {
  EXPECT_EQ(cast_outcome(byte_from_value(I(255))), "255");
  EXPECT_EQ(cast_outcome(byte_from_value(I(256))), "error: number too large");
  EXPECT_EQ(cast_outcome(byte_from_value(I(-1))), "error: number must be at least zero");
  EXPECT_EQ(cast_outcome(byte_from_value(S("1"))), "error: expected integer, found string");
  // One below the 32-bit minimum is also reported as "too large"; the "at least zero" message
  // belongs to the unsigned and nonnegative casts.
  EXPECT_EQ(cast_outcome(i32_from_value(I(-2147483649))), "error: number too large");
  EXPECT_EQ(cast_outcome(i32_from_value(I(2147483648))), "error: number too large");
  EXPECT_EQ(cast_outcome(i32_from_value(I(-2147483648))), "-2147483648");
  // This is 2 to the power 32, which would wrap to 0 if it were narrowed before the range check.
  EXPECT_EQ(cast_outcome(uint32_from_value(I(4294967296))), "error: number too large");
  EXPECT_EQ(cast_outcome(uint32_from_value(I(-1))), "error: number must be at least zero");
  EXPECT_EQ(cast_outcome(nonneg_int_from_value(I(-1))), "error: number must be at least zero");
  // Even a whole float is refused as an integer, while an integer is accepted as a float below.
  EXPECT_EQ(cast_outcome(int_from_value(F(1))), "error: expected integer, found float");
  EXPECT_EQ(cast_outcome(bool_from_value(I(1))), "error: expected boolean, found integer");
  EXPECT_EQ(*float_from_value(I(3)), 3.0);
  EXPECT_EQ(cast_outcome(float_from_value(S("3"))), "error: expected float, found string");
}

TEST(Cast, SpacingSizingAndMarkers) {
  EXPECT_TRUE(std::holds_alternative<Fr>(*sizing_from_value(Value::fraction(Fr::of(1)))));
  EXPECT_TRUE(std::holds_alternative<SizingAuto>(*sizing_from_value(Value::auto_())));
  EXPECT_TRUE(std::holds_alternative<Rel>(*sizing_from_value(Value::length(Length::ems(2)))));
  EXPECT_EQ(cast_outcome(sizing_from_value(S("x"))), "error: expected auto, relative length, or fraction, found string");
  EXPECT_EQ(cast_outcome(spacing_from_value(B(true))), "error: expected relative length or fraction, found boolean");
  EXPECT_EQ(std::get<Rel>(*spacing_from_value(Value::ratio(Ratio::of(0.5)))).rel.v.get(), 0.5);

  EXPECT_EQ(cast_outcome(list_marker_from_value(Arr({}))), "error: array must contain at least one marker");
  const auto two = list_marker_from_value(Arr({S("a"), Value::content(pack_text(Str("b")))}));
  // Stops the test on failure, because the next line dereferences the result.
  ASSERT_TRUE(two);
  EXPECT_EQ(std::get<CowVec<Content>>(*two).size(), 2u);
  // A type stands in for a function when it has a constructor, as the integer type does; the none
  // type is refused below.
  EXPECT_TRUE(std::holds_alternative<Function>(*list_marker_from_value(Value::type(kIntType))));
  EXPECT_EQ(cast_outcome(list_marker_from_value(I(1))), "error: expected content, array, or function, found integer");
  EXPECT_EQ(cast_outcome(list_item_from_value(I(1))), "error: expected content, found integer");
  EXPECT_EQ(cast_outcome(func_from_value(Value::type(kNoneType))), "error: type none does not have a constructor");
}

TEST(Cast, Dashes) {
  EXPECT_TRUE(dash_pattern_castable(S("densely-dash-dotted")));
  EXPECT_FALSE(dash_pattern_castable(S("dash-dot")));
  EXPECT_TRUE(dash_pattern_castable(Arr({})));
  EXPECT_FALSE(dash_pattern_castable(I(1)));
  EXPECT_TRUE(std::holds_alternative<DashDot>(*dash_length_from_value(S("dot"))));
  EXPECT_EQ(cast_outcome(dash_length_from_value(I(2))),
            "error: expected \"dot\" or length, found integer: a length needs a unit - did you mean 2pt?");
  // A string is an accepted type here, so a wrong word gets an error without the "found" part.
  EXPECT_EQ(cast_outcome(dash_length_from_value(S("dash"))), "error: expected \"dot\" or length");
  DashPattern pattern;
  pattern.array.push_back(DashLength(Length::points(2)));
  pattern.array.push_back(DashLength(DashDot{}));
  pattern.phase = Length::points(1);
  EXPECT_EQ(value_repr(dash_pattern_into_value(pattern)), "(array: (2pt, \"dot\"), phase: 1pt)");
}

TEST(Text, NumbersFromText) {
  EXPECT_EQ(parse_decimal_float("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_decimal_float("-1e400"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_decimal_float("1e-400"), 0.0);
  // A zero mantissa stays zero whatever the exponent, so a large exponent alone must not yield
  // infinity.
  EXPECT_EQ(parse_decimal_float("0.000e999"), 0.0);
  EXPECT_EQ(parse_decimal_float("2.7"), 2.7);
  EXPECT_EQ(parse_decimal_float("1e5"), 100000.0);
  EXPECT_EQ(parse_decimal_float(".5"), 0.5);
  EXPECT_EQ(parse_decimal_float("INF"), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(*parse_decimal_float("NaN")));
  // The whole text must be a decimal number: leading spaces, hex, digit separators and an exponent
  // without digits are refused.
  for (const char* bad : {"", "-", " 1", "abc", "1e", "1.2.3", "0x10", "1_000"}) {
    EXPECT_FALSE(parse_decimal_float(bad).has_value()) << bad;
  }
  EXPECT_EQ(parse_decimal_int("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  // Integer overflow yields no value, unlike float overflow, which yields infinity.
  EXPECT_FALSE(parse_decimal_int("9223372036854775808").has_value());
  EXPECT_FALSE(parse_decimal_int("+").has_value());
}

}  // namespace
}  // namespace zarvo
