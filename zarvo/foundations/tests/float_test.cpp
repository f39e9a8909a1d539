/*
 * Pins the results and error texts of the float constructor, the float methods and the casts used
 * by library functions. The float tests go through func_call as a script call would, and outcome
 * turns either a value or an error with its position into one string, so accepted and rejected
 * inputs share a table. The cast tests call the conversion functions directly and read errors
 * through err.
 */
#include <cmath>
#include <limits>

#include "tests/test_util.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/library_cast.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// Passes null for both engine and context, so this works only while the constructor needs neither.
std::string construct(Value v) {
  const Value ctor = *type_constructor(kFloatType);
  return outcome(func_call(nullptr, nullptr, ctor.as_func(), make_args({std::move(v)})));
}

// Looks the method up on the type, not on the value, so self is an ordinary first argument. That
// allows an integer or a string as self, to test conversion and rejection.
std::string method(const char* name, Value self) {
  const Value f = member(Value::type(kFloatType), name);
  return outcome(func_call(nullptr, nullptr, f.as_func(), make_args({std::move(self)})));
}

// Comparing strings lets NaN, which is unequal to itself, and the sign of -0.0 be checked. The
// table also fixes that U+2212 counts as a minus, that 1e400 overflows to inf instead of failing,
// that blanks are not trimmed, and that errors quote the text as it was given.
TEST(Float, Constructor) {
  const std::pair<Value, std::string> cases[] = {
      {S("2.7"), "2.7"},
      {S("1e5"), "100000.0"},
      {S("\u22123"), "-3.0"},
      {S("-.5"), "-0.5"},
      {S("+4"), "4.0"},
      {S("INF"), "inf"},
      {S("-Infinity"), "-inf"},
      {S("NaN"), "NaN"},
      {S("1e400"), "inf"},
      {S("abc"), "error: invalid float: abc @arg0"},
      {S("\u2212x"), "error: invalid float: \u2212x @arg0"},
      {S(" 1"), "error: invalid float:  1 @arg0"},
      {S(""), "error: invalid float:  @arg0"},
      {S("-"), "error: invalid float: - @arg0"},
      {Value::symbol(Symbol::single(U'7')), "7.0"},
      {B(true), "1.0"},
      {B(false), "0.0"},
      {Value::ratio(Ratio::of(0.4)), "0.4"},
      {I(4), "4.0"},
      {F(-0.0), "-0.0"},
      {Pt(1), "error: expected float, boolean, integer, ratio, or string, found length @arg0"},
  };
  for (const auto& [v, expected] : cases) EXPECT_EQ(construct(v), expected) << value_repr(v).str();
  const Value ctor = *type_constructor(kFloatType);
  // With no argument to point at, the error is placed at the call instead of at arg0.
  EXPECT_EQ(outcome(func_call(nullptr, nullptr, ctor.as_func(), make_args({}))), "error: missing argument: value @call");
}

// The result of signum follows the sign bit, so 0.0 gives 1.0 and -0.0 gives -1.0, while NaN stays
// NaN. The value 1e308 is large but still below the double maximum of about 1.8e308, so it is
// finite.
TEST(Float, Methods) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    Value self;
    std::string expected;
  } cases[] = {
      {"signum", F(0.0), "1.0"},
      {"signum", F(-0.0), "-1.0"},
      {"signum", F(NAN), "NaN"},
      {"signum", F(-3.5), "-1.0"},
      {"signum", I(5), "1.0"},
      {"is-infinite", F(-inf), "true"},
      {"is-infinite", F(1e308), "false"},
      {"is-nan", I(1), "false"},
      {"is-nan", F(-NAN), "true"},
      {"is-nan", S("x"), "error: expected float, found string @arg0"},
  };
  for (const auto& c : cases) EXPECT_EQ(method(c.name, c.self), c.expected) << c.name;
  const Scope& scope = kFloatType.scope.get();
  // Must be an ASSERT, since the lines below index up to 2.
  ASSERT_EQ(scope.size(), 3u);
  EXPECT_EQ(scope.bindings()[0].name, "is-nan");
  EXPECT_EQ(scope.bindings()[2].name, "signum");
}

template <class T>
std::string err(const StrResult<T>& r) {
  // Returning ok on success turns an unexpected success into a readable mismatch, without touching
  // an error that does not exist.
  return r ? "ok" : r.error().str();
}

TEST(LibraryCasts, Table) {
  EXPECT_EQ(*csv_delimiter_from_value(S(";")), ';');
  EXPECT_EQ(*csv_delimiter_from_value(Value::symbol(Symbol::single(U'|'))), '|');
  EXPECT_EQ(err(csv_delimiter_from_value(S(""))), "delimiter must not be empty");
  EXPECT_EQ(err(csv_delimiter_from_value(S(";;"))), "delimiter must be a single character");
  // One character but two bytes in UTF-8, so it passes the length check and fails as non-ASCII.
  // The next case has two characters and fails on length first, which fixes the order of the
  // checks.
  EXPECT_EQ(err(csv_delimiter_from_value(S("é"))), "delimiter must be an ASCII character");
  EXPECT_EQ(err(csv_delimiter_from_value(S("éé"))), "delimiter must be a single character");
  EXPECT_EQ(err(csv_delimiter_from_value(I(5))), "expected string, found integer");

  EXPECT_EQ(*type_from_value(Value::type(kStrType)), &kStrType);
  EXPECT_EQ(err(type_from_value(S("array"))), "expected type, found string");

  EXPECT_TRUE(std::holds_alternative<Angle>(*angle_or_func_from_value(Value::angle(Angle::degrees(30)))));
  // A type is accepted as a function through its constructor, which is why the none type below
  // fails with a message of its own.
  EXPECT_TRUE(std::holds_alternative<Function>(*angle_or_func_from_value(Value::type(kIntType))));
  EXPECT_EQ(err(angle_or_func_from_value(Value::type(kNoneType))), "type none does not have a constructor");
  EXPECT_EQ(err(angle_or_func_from_value(I(1))), "expected angle or function, found integer");

  EXPECT_EQ(std::get<bool>(*bool_or_relative_or_func_from_value(B(true))), true);
  // A plain length widens to a relative length, but a bare integer does not, as the next case
  // shows.
  const Rel rel = std::get<Rel>(*bool_or_relative_or_func_from_value(Pt(5)));
  EXPECT_EQ(rel_repr(rel), "5pt");
  EXPECT_EQ(err(bool_or_relative_or_func_from_value(I(5))),
            "expected boolean, relative length, or function, found integer");

  EXPECT_EQ(rel_repr(*relative_from_value(Value::ratio(Ratio::of(0.5)))), "50%");
  EXPECT_EQ(err(relative_from_value(I(5))), "expected relative length, found integer");
}

}  // namespace
}  // namespace zarvo
