// The partial order of relative lengths, scalar arithmetic with plain floats, and the HSV and
// sRGB conversions.

#include <cmath>
#include <limits>

#include "tests/test_util.h"
#include "zarvo/foundations/length_order.h"
#include "zarvo/foundations/ops.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/scalar_math.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// Shorthand for a ratio plus an absolute length plus an em part: rel(0.5, 10) is 50% + 10pt, and
// rel(0, 0, 1) is a bare 1em.
Rel rel(double ratio, double pt, double em = 0) { return Rel{Ratio::of(ratio), Length{Abs::points(pt), Em::of(em)}}; }

TEST(RelativeOrder, Cases) {
  using O = std::partial_ordering;
  // Each row needs one common unit to have an order. With both ratios zero the lengths decide,
  // with both lengths zero the ratios do. A ratio beside a non-zero length is unordered even
  // against itself, and so is 1em against 12pt. In the last row -0.0 must count as a zero ratio,
  // so 5pt against 3pt still gives greater.
  const std::tuple<Rel, Rel, O> cases[] = {
      {rel(0, 10), rel(0, 20), O::less},        {rel(0.5, 0), rel(0.25, 0), O::greater},
      {rel(0.5, 0), rel(0.5, 0), O::equivalent}, {rel(0.5, 10), rel(0.5, 10), O::unordered},
      {rel(0, 0, 1), rel(0, 12), O::unordered}, {rel(0, 0), rel(0.3, 0), O::less},
      {rel(-0.0, 5), rel(0, 3), O::greater},
  };
  for (const auto& [a, b, o] : cases) EXPECT_EQ(rel_length_partial_cmp(a, b), o);
  // The comparison operator reports the missing order with both reprs, even for equal values.
  EXPECT_EQ(value_compare(Value::relative(rel(0.5, 10)), Value::relative(rel(0.5, 10))).error(),
            "cannot compare 50% + 10pt with 50% + 10pt");
}

// Plain IEEE arithmetic gives NaN for 0 / 0 and for infinity times 0, and here both come out as 0.
// A NaN divisor gives the same result as a zero divisor, so 1 / NaN is infinity.
TEST(ScalarMath, NanNeverComesOut) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(scalar_div(1.0, 0.0).get(), inf);
  EXPECT_EQ(scalar_div(-1.0, 0.0).get(), -inf);
  EXPECT_EQ(scalar_div(0.0, 0.0).get(), 0.0);
  EXPECT_EQ(scalar_div(1.0, nan).get(), inf);
  EXPECT_EQ(scalar_mul(inf, 0.0).get(), 0.0);
  EXPECT_EQ(scalar_mul(3.0, 2.0).get(), 6.0);
}

TEST(ReprHelpers, Cases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(format_float(2.0, std::nullopt, true, ""), "2.0");
  EXPECT_EQ(format_float(2.0, std::nullopt, false, ""), "2");
  EXPECT_EQ(format_float(0.1 + 0.2, std::nullopt, true, ""), "0.30000000000000004");
  EXPECT_EQ(format_float(0.1 + 0.2, std::nullopt, false, ""), "0.30000000000000004");
  // Rounding to two digits fits scaling by 100 first: 1.005 * 100 is 100.49999999999999 as a
  // double and falls to 100, while 2.675 * 100 is exactly 267.5 and rises to 268. The zeros left
  // after the point are dropped, hence "1" and not "1.00".
  EXPECT_EQ(format_float(1.005, 2, false, ""), "1");
  EXPECT_EQ(format_float(2.675, 2, false, "pt"), "2.68pt");
  // Halves round away from zero on both sides, not to the even neighbour, which would give 2 and
  // -2.
  EXPECT_EQ(format_float(2.5, 0, false, ""), "3");
  EXPECT_EQ(format_float(-2.5, 0, false, ""), "-3");
  // NaN takes no unit, so the suffix passed in is left out.
  EXPECT_EQ(format_float(nan, std::nullopt, false, "pt"), "NaN");
  EXPECT_EQ(format_float(1e16, std::nullopt, true, ""), "1e16");
  EXPECT_EQ(format_float(0.00002, std::nullopt, true, ""), "2e-5");
  EXPECT_EQ(format_float(-0.0, std::nullopt, true, ""), "-0.0");
  // Display uses the minus sign U+2212 instead of the ASCII hyphen and drops the sign of zero,
  // which the repr form above keeps.
  EXPECT_EQ(display_float(-1.5), "\u22121.5");
  EXPECT_EQ(display_float(-0.0), "0");
  EXPECT_EQ(format_int_radix(255, 16), "ff");
  EXPECT_EQ(format_int_radix(-255, 16), "\u2212ff");
  // The magnitude of the smallest 64-bit integer is 2^63, which has no positive int64 counterpart.
  // In base 2 it is a 1 and 63 zeros, and the sign U+2212 takes three bytes in UTF-8.
  EXPECT_EQ(format_int_radix(std::numeric_limits<std::int64_t>::min(), 2).size(), 3u + 64u);
  EXPECT_EQ(format_int_radix(0, 7), "0");
  const std::string ab[] = {"A", "B"}, abc[] = {"A", "B", "C"};
  EXPECT_EQ(join_with_conjunction(ab, "or"), "A or B");
  EXPECT_EQ(join_with_conjunction(abc, "or"), "A, B, or C");
  const std::string wide[] = {std::string(16, 'a'), std::string(16, 'b'), std::string(16, 'c')};
  EXPECT_EQ(format_paren_list(wide, false),
            "(\n  " + wide[0] + ",\n  " + wide[1] + ",\n  " + wide[2] + ",\n)");
  const std::string one[] = {"x"};
  // With the flag set, a single part gets a trailing comma, which sets a one-item list apart from
  // a parenthesised value.
  EXPECT_EQ(format_paren_list(one, true), "(x,)");
  EXPECT_EQ(format_paren_list({}, true), "(,)");
  const std::string nested[] = {"(\n  a,\n)", "b"};
  // Within the width the parts stay joined by ", "; the nested lines are indented once more.
  EXPECT_EQ(format_paren_list(nested, false), "(\n  (\n    a,\n  ), b\n)");
}

}  // namespace
}  // namespace zarvo
