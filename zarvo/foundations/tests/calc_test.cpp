/*
 * Runs the functions of the `calc` module through tables of calls and expected texts. Each table
 * goes to run(), which looks the function up by name in one shared module value, calls it and
 * compares the flattened outcome. The tables concentrate on the edges: integer overflow, NaN and
 * infinity, zero divisors, and whether a result stays an integer or becomes a float. A last test
 * fixes the order and size of the module's scope.
 */
#include <cmath>
#include <limits>

#include "tests/test_util.h"
#include "zarvo/foundations/library.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// One call and its outcome. The repr tells the number kinds apart, so "4" and "4.0" are different
// expectations.
struct CalcCase {
  const char* func;
  std::vector<Value> args;
  std::vector<Named> named;
  std::string expected;  // repr, or "error: message @where"
};

// The module is built on the first use and then shared by the tests, so the returned reference
// stays valid for later calls.
const Value& calc() {
  static const Value module = Value::module(calc_module());
  return module;
}

// The magnitude of kMin is 2^63, one more than kMax, so its negation has no 64-bit result.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

void run(const std::vector<CalcCase>& cases) {
  for (const CalcCase& c : cases) {
    const Value f = member(calc(), c.func);
    // The function name and the repr of its positional arguments are added to a failure, since the
    // reported source line is the same for every row.
    EXPECT_EQ(outcome(call(f, c.args, c.named)), c.expected) << c.func << " " << value_repr(Value::array(Array(c.args.begin(), c.args.end()))).str();
  }
}

TEST(Calc, PowersRootsAndLogarithms) {
  const double inf = std::numeric_limits<double>::infinity();
  // Integer powers stay integers while they fit: (-2)^63 is exactly the smallest integer, but 2^63
  // is one too large. A negative exponent moves to floats, so 2^-2 is 0.25. The exponent must fit
  // 32 bits: 2147483648 is one past the limit and is blamed on the second argument, before any
  // power is computed. Float results may overflow to `inf` without an error. The logarithm of 5 to
  // base 1 would divide by ln 1 = 0 and is refused as not real.
  run({
      {"pow", {I(0), I(0)}, {}, "error: zero to the power of zero is undefined @call"},
      {"pow", {F(0.0), I(0)}, {}, "error: zero to the power of zero is undefined @call"},
      {"pow", {I(0), I(5)}, {}, "0"},
      {"pow", {I(2), I(62)}, {}, "4611686018427387904"},
      {"pow", {I(2), I(63)}, {}, "error: the result is too large @call"},
      {"pow", {I(-2), I(63)}, {}, "-9223372036854775808"},
      {"pow", {I(2), I(-2)}, {}, "0.25"},
      {"pow", {I(2), I(-1)}, {}, "0.5"},
      {"pow", {F(4.0), I(2)}, {}, "16.0"},
      {"pow", {F(2.0), I(3)}, {}, "8.0"},
      {"pow", {I(-8), F(1.0 / 3)}, {}, "error: the result is not a real number @call"},
      {"pow", {I(2), I(2147483648)}, {}, "error: exponent is too large @arg1"},
      {"pow", {I(2), I(3000000000)}, {}, "error: exponent is too large @arg1"},
      {"pow", {I(2), F(inf)}, {}, "error: exponent may not be infinite, subnormal, or NaN @arg1"},
      {"pow", {I(2), F(NAN)}, {}, "error: exponent may not be infinite, subnormal, or NaN @arg1"},
      {"pow", {F(10.0), I(400)}, {}, "inf"},
      {"pow", {S("x"), I(1)}, {}, "error: expected integer or float, found string @arg0"},
      {"exp", {I(0)}, {}, "1.0"},
      {"exp", {I(1000)}, {}, "inf"},
      {"exp", {F(inf)}, {}, "error: exponent may not be infinite, subnormal, or NaN @arg0"},
      {"sqrt", {I(16)}, {}, "4.0"},
      {"sqrt", {I(-1)}, {}, "error: cannot take square root of negative number @arg0"},
      {"sqrt", {F(-0.0)}, {}, "-0.0"},
      {"sqrt", {I(4), I(2)}, {}, "error: unexpected argument @item1"},
      {"root", {F(-8.0), I(3)}, {}, "-2.0"},
      {"root", {F(16.0), I(0)}, {}, "error: cannot take the 0th root of a number @arg1"},
      {"root", {I(5), I(0)}, {}, "error: cannot take the 0th root of a number @arg1"},
      {"root", {I(-16), I(4)}, {}, "error: negative numbers do not have a real nth root when n is even @arg1"},
      {"root", {F(-8.0), I(2)}, {}, "error: negative numbers do not have a real nth root when n is even @arg1"},
      {"log", {I(100)}, {}, "2.0"},
      {"log", {I(8)}, {{"base", I(2)}}, "3.0"},
      {"log", {I(0)}, {}, "error: value must be strictly positive @arg0"},
      {"log", {I(5)}, {{"base", I(1)}}, "error: the result is not a real number @call"},
      {"log", {I(5)}, {{"base", I(0)}}, "error: base may not be zero, NaN, infinite, or subnormal @arg1"},
      {"ln", {F(inf)}, {}, "error: result close to -inf @call"},
      {"ln", {I(-1)}, {}, "error: value must be strictly positive @arg0"},
      {"ln", {I(1)}, {}, "0.0"},
  });
}

TEST(Calc, TrigonometryAndAngles) {
  // `atan2` takes x before y, unlike the C function. With x = -2 and y = -3 the point lies in the
  // third quadrant at -123.69deg; the swapped order would give about -146.31deg.
  run({
      {"asin", {I(2)}, {}, "error: value must be between -1 and 1 @arg0"},
      {"asin", {I(1)}, {}, "90deg"},
      {"acos", {F(NAN)}, {}, "0deg"},
      {"atan2", {I(1), I(1)}, {}, "45deg"},
      {"atan2", {I(-2), I(-3)}, {}, "-123.69deg"},
      {"sin", {I(0)}, {}, "0.0"},
      {"cos", {Value::angle(Angle::radians(0))}, {}, "1.0"},
      {"tan", {S("x")}, {}, "error: expected integer, float, or angle, found string @arg0"},
      {"sinh", {I(0)}, {}, "0.0"},
  });
}

TEST(Calc, Combinatorics) {
  // 20! is the last factorial that fits 64 bits. `perm` multiplies falling factors, 5 * 4 * 3 =
  // 60, and like `binom` gives 0 when more items are chosen than exist. The limit for `binom` also
  // covers the products on the way: 66 over 33 is about 7.2e18, which would fit, yet it is
  // reported as too large. `gcd` and `lcm` ignore signs, and a zero operand makes `lcm` 0.
  run({
      {"fact", {I(0)}, {}, "1"},
      {"fact", {I(20)}, {}, "2432902008176640000"},
      {"fact", {I(21)}, {}, "error: the result is too large @call"},
      {"fact", {I(-1)}, {}, "error: number must be at least zero @arg0"},
      // Stops at the first overflow instead of walking a loop of 2^62 steps.
      {"fact", {I(kMax)}, {}, "error: the result is too large @call"},
      {"perm", {I(3), I(5)}, {}, "0"},
      {"perm", {I(5), I(3)}, {}, "60"},
      {"perm", {I(5), I(0)}, {}, "1"},
      {"perm", {I(kMax), I(kMax / 2)}, {}, "error: the result is too large @call"},
      {"binom", {I(10), I(5)}, {}, "252"},
      {"binom", {I(5), I(7)}, {}, "0"},
      {"binom", {I(9), I(0)}, {}, "1"},
      {"binom", {I(62), I(31)}, {}, "465428353255261088"},
      {"binom", {I(66), I(33)}, {}, "error: the result is too large @call"},
      {"binom", {I(kMax), I(kMax / 2)}, {}, "error: the result is too large @call"},
      {"gcd", {I(7), I(42)}, {}, "7"},
      {"gcd", {I(-4), I(6)}, {}, "2"},
      {"gcd", {I(0), I(0)}, {}, "0"},
      {"gcd", {I(7)}, {}, "error: missing argument: b @call"},
      {"lcm", {I(-4), I(6)}, {}, "12"},
      {"lcm", {I(96), I(13)}, {}, "1248"},
      {"lcm", {I(0), I(5)}, {}, "0"},
      {"lcm", {I(0), I(0)}, {}, "0"},
      {"lcm", {I(-3), I(-3)}, {}, "3"},
      {"lcm", {I(kMax), I(kMax - 1)}, {}, "error: the result is too large @call"},
  });
}

TEST(Calc, SmallestIntegerCornersAreErrors) {
  // An error is due only where the true result does not fit. gcd(kMin, 0) would be 2^63 and fails,
  // while gcd(kMin, -1) is 1. The remainder of kMin by -1 is 0, but C++ leaves `%` undefined for
  // this pair, so it can't simply be handed to the operator. The Euclidean remainder of -1 by kMin
  // is -1 + 2^63, exactly the largest integer.
  run({
      {"abs", {I(kMin)}, {}, "error: the result is too large @arg0"},
      {"gcd", {I(kMin), I(-1)}, {}, "1"},
      {"gcd", {I(kMin), I(0)}, {}, "error: the result is too large @call"},
      {"gcd", {I(kMin), I(kMin)}, {}, "error: the result is too large @call"},
      {"lcm", {I(kMin), I(kMin)}, {}, "error: the result is too large @call"},
      {"lcm", {I(kMin), I(-1)}, {}, "error: the result is too large @call"},
      {"quo", {I(kMin), I(-1)}, {}, "error: the result is too large @call"},
      {"div-euclid", {I(kMin), I(-1)}, {}, "error: the result is too large @call"},
      {"rem", {I(kMin), I(-1)}, {}, "0"},
      {"rem-euclid", {I(kMin), I(-1)}, {}, "0"},
      {"rem-euclid", {I(-1), I(kMin)}, {}, "9223372036854775807"},
  });
}

TEST(Calc, RoundingAndClamping) {
  // `floor`, `ceil` and `trunc` return integers, so NaN becomes 0 and 1e300 is held at the largest
  // integer. `round` keeps the number kind without `digits` but gives a float with it: 1234 at -2
  // digits is 1200.0. Halves go away from zero, -2.5 to -3.0. One float among the arguments of
  // `clamp` makes the result a float. Integer bounds must be compared as integers: kMax and kMax -
  // 1 become the same double, which would hide that they are reversed.
  run({
      {"floor", {F(3.7)}, {}, "3"},
      {"floor", {F(-0.5)}, {}, "-1"},
      {"floor", {F(-3.5)}, {}, "-4"},
      {"ceil", {F(3.2)}, {}, "4"},
      {"trunc", {F(-3.7)}, {}, "-3"},
      {"floor", {F(NAN)}, {}, "0"},
      {"floor", {F(1e300)}, {}, "9223372036854775807"},
      {"ceil", {F(1e300)}, {}, "9223372036854775807"},
      {"floor", {I(5)}, {}, "5"},
      {"fract", {I(3)}, {}, "0"},
      {"fract", {F(-3.5)}, {}, "-0.5"},
      {"round", {I(3)}, {}, "3"},
      {"round", {F(3.0)}, {}, "3.0"},
      {"round", {F(3.5)}, {}, "4.0"},
      {"round", {F(-2.5)}, {}, "-3.0"},
      {"round", {F(3.1415)}, {{"digits", I(2)}}, "3.14"},
      {"round", {I(1234)}, {{"digits", I(-2)}}, "1200.0"},
      {"round", {I(2)}, {{"digits", I(1)}}, "2.0"},
      // Huge digits leave the value as it is, instead of NaN.
      {"round", {F(1.5)}, {{"digits", I(400)}}, "1.5"},
      {"round", {F(1e300)}, {{"digits", I(100)}}, "1e300"},
      {"round", {F(1234.5)}, {{"digits", I(-400)}}, "0.0"},
      {"round", {F(1.5)}, {{"digits", I((std::int64_t{1} << 32) + 1)}}, "1.5"},
      {"clamp", {I(5), I(0), I(10)}, {}, "5"},
      {"clamp", {I(5), I(6), I(10)}, {}, "6"},
      {"clamp", {I(5), I(0), I(4)}, {}, "4"},
      {"clamp", {I(5), F(0.0), I(4)}, {}, "4.0"},
      {"clamp", {F(5.0), I(0), I(4)}, {}, "4.0"},
      {"clamp", {I(1), I(10), I(0)}, {}, "error: max must be greater than or equal to min @arg2"},
      {"clamp", {F(1), F(NAN), F(2)}, {}, "error: max must be greater than or equal to min @arg2"},
      {"clamp", {I(1), I(kMax), I(kMax - 1)}, {}, "error: max must be greater than or equal to min @arg2"},
  });
}

TEST(Calc, ExtremaParityAndDivision) {
  // `min` and `max` return the winning argument in its own kind, and on a tie the first one, so
  // max(1, 1.0) is 1. `rem` takes the sign of the dividend, -7 by 3 giving -1, while `rem-euclid`
  // is never negative here: -7 = -3 * 3 + 2. `quo` drops the fraction for two integers, -7 by 2
  // giving -3, but rounds down once a float is involved, giving -4. A negative zero divisor is
  // refused like a positive one.
  run({
      {"min", {}, {}, "error: expected at least one value @call"},
      {"min", {I(1), I(-3), I(-5), I(20), I(3), I(6)}, {}, "-5"},
      {"min", {I(1), I(-3), F(2.5)}, {}, "-3"},
      {"max", {I(1), F(2.5)}, {}, "2.5"},
      {"max", {I(1), F(1.0)}, {}, "1"},
      {"max", {S("a"), S("b")}, {}, "\"b\""},
      {"min", {I(1), S("a")}, {}, "error: cannot compare string and integer @arg1"},
      {"even", {I(0)}, {}, "true"},
      {"even", {I(-3)}, {}, "false"},
      {"odd", {I(-3)}, {}, "true"},
      {"even", {}, {{"value", I(2)}}, "error: the argument `value` is positional @item0"},
      {"rem", {I(7), I(0)}, {}, "error: divisor must not be zero @arg1"},
      {"rem", {I(5), F(0.0)}, {}, "error: divisor must not be zero @arg1"},
      {"quo", {F(1.5), F(0.0)}, {}, "error: divisor must not be zero @arg1"},
      {"quo", {F(1.5), F(-0.0)}, {}, "error: divisor must not be zero @arg1"},
      {"rem", {I(-7), I(3)}, {}, "-1"},
      {"rem", {F(7.5), I(2)}, {}, "1.5"},
      {"rem-euclid", {I(-7), I(3)}, {}, "2"},
      {"div-euclid", {I(-7), I(3)}, {}, "-3"},
      {"div-euclid", {I(7), I(-3)}, {}, "-2"},
      {"div-euclid", {F(1.75), F(0.5)}, {}, "3.0"},
      {"quo", {I(-7), I(2)}, {}, "-3"},
      {"quo", {F(-7.0), I(2)}, {}, "-4"},
      {"quo", {F(NAN), I(2)}, {}, "0"},
  });
}

TEST(Calc, AbsoluteValues) {
  // The result keeps the kind of its argument. A length that mixes points and ems is refused,
  // because an em has no size in points until the font size is known, so the sign of the sum can't
  // be decided.
  run({
      {"abs", {I(-5)}, {}, "5"},
      {"abs", {F(-2.5)}, {}, "2.5"},
      {"abs", {Pt(-3)}, {}, "3pt"},
      {"abs", {Value::length(Length::ems(-2))}, {}, "2em"},
      {"abs", {Value::length(Length{Abs::points(1), Em::of(1)})}, {},
       "error: cannot take absolute value of this length @arg0"},
      {"abs", {Value::angle(Angle::degrees(-30))}, {}, "30deg"},
      {"abs", {Value::ratio(Ratio::of(-0.5))}, {}, "50%"},
      {"abs", {S("x")}, {},
       "error: expected integer, float, length, angle, ratio, or fraction, found string @arg0"},
  });
}

TEST(Calc, ModuleLayout) {
  const Scope& scope = module_scope(calc().as_module());
  // The fatal check stops the test here on a wrong size, before the indexing below could run past
  // the end. Indices 36 to 40 hold the five constants, right after `quo` at 35.
  ASSERT_EQ(scope.size(), 41u);
  EXPECT_EQ(scope.bindings()[0].name, "abs");
  EXPECT_EQ(scope.bindings()[35].name, "quo");
  const char* constants[] = {"inf", "nan", "pi", "tau", "e"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(scope.bindings()[36 + i].name, constants[i]);
  EXPECT_EQ(value_repr(*scope.get("tau")), "6.283185307179586");
  EXPECT_EQ(value_repr(calc()), "<module calc>");
  // Every function reads its parameters in the declared order, named ones by name.
  const ParamList& log_params = member(calc(), "log").as_func().native_desc()->params.get();
  // Again fatal, since the next two checks read the entry at index 1.
  ASSERT_EQ(log_params.size(), 2u);
  EXPECT_TRUE(log_params[1].named);
  // The default base is a float, which also shows in the repr.
  EXPECT_EQ(value_repr(log_params[1].default_value()), "10.0");
}

}  // namespace
}  // namespace zarvo
