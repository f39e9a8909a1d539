/*
 * Checks Scalar at the edges of double arithmetic: a NaN, passed in or computed, reads back as
 * zero, while infinities and ordinary values come through unchanged.
 */
#include "zarvo/utils/scalar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zarvo {
namespace {

TEST(Scalar, NeverHoldsNan) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Scalar(nan).get(), 0.0);
  // Neither operand is NaN here, nor in the next two lines; the operation itself yields it, so
  // checking constructor arguments alone would not be enough.
  EXPECT_EQ((Scalar(inf) - Scalar(inf)).get(), 0.0);
  EXPECT_EQ((Scalar(0.0) / Scalar(0.0)).get(), 0.0);
  EXPECT_EQ((Scalar(inf) * Scalar(0.0)).get(), 0.0);
  EXPECT_EQ(Scalar(inf).get(), inf);  // infinities stay
  EXPECT_EQ((Scalar(1.0) / Scalar(0.0)).get(), inf);
}

TEST(Scalar, OrderingTreatsNegativeZeroAsZero) {
  EXPECT_TRUE(scalar_eq(Scalar(-0.0), Scalar(0.0)));
  EXPECT_LT(Scalar(-1.0), Scalar(0.0));
  EXPECT_EQ(scalar_min(Scalar(2.0), Scalar(-3.0)).get(), -3.0);
  EXPECT_EQ(scalar_max(Scalar(2.0), Scalar(-3.0)).get(), 2.0);
  Scalar s = 1.5;
  s += 2.0;
  s *= 2.0;
  EXPECT_EQ(s.get(), 7.0);
  EXPECT_EQ((-s).get(), -7.0);
}

}  // namespace
}  // namespace zarvo
