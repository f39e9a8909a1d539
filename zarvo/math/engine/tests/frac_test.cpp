/*
 * Lays out fractions and binomials with a test font and measures the resulting frames. Without the
 * binomial flag, stack_fraction gives a single frame holding the bar, and the tests find that bar
 * and measure from its position to the baseline and the numerator. With the flag it gives three
 * fragments, the stack standing between two parentheses. The expected distances come from the
 * font's own math constants at the current style, so style_.math_size has to be set before both
 * the layout and the constants read after it.
 */
#include <gtest/gtest.h>

#include "math_test_font.h"


#include "zarvo/math/frac.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::math {
namespace {

class Fractions : public test::MathFontTest {
 protected:
  // The bar: its shape item and where it sits.
  static std::pair<const Shape*, Point> bar_of(const Frame& frame) {
    // The first shape found wins, and a null pointer means there is no bar. The pointer refers to
    // a shape held by the frame, so the frame must outlive it.
    for (const FrameEntry& e : frame.items())
      if (const Shape* s = frame_item_shape(e.item)) return {s, e.pos};
    return {nullptr, {}};
  }
};

TEST_F(Fractions, TheBarLiesOnTheMathAxisInEverySize) {
  for (MathSize size : {MathSize::Display, MathSize::Text, MathSize::Script}) {
    style_.math_size = size;
    auto out = stack_fraction(*font_, style_, part(12, 7, 5), part(8, 7, 5), false, Span::detached());
    ASSERT_EQ(out.size(), 1u);
    const auto& f = std::get<FrameFragment>(out[0]);
    auto [bar, at] = bar_of(f.frame);
    ASSERT_TRUE(bar);
    const Abs axis = constant(MathConstant::AxisHeight);
    EXPECT_NEAR((*f.frame.baseline_field() - at.y).pt.get(), axis.pt.get(), 1e-9);
    EXPECT_EQ(bar->stroke->thickness, constant(MathConstant::FractionRuleThickness));
    // The wider numerator sets the bar's length; the frame is 0.1 em wider on each side.
    EXPECT_EQ(bar->geometry, Geometry::line(Point{{Abs::points(12), Abs::zero()}}));
    // 12 for the numerator plus 1 on each side gives 14, which is also why the bar starts at x =
    // 1.
    EXPECT_NEAR(f.frame.width().pt.get(), 14, 1e-9);
    EXPECT_EQ(at.x, Abs::points(1));
  }
}

TEST_F(Fractions, DisplayConstantsAndTheGapMinimum) {
  // A flat numerator (no depth) in display size sits by the display shift...
  style_.math_size = MathSize::Display;
  const auto display = stack_fraction(*font_, style_, part(5, 1, 1), part(5, 1, 1), false, Span::detached());
  const auto& d = std::get<FrameFragment>(display[0]).frame;
  const Abs thickness = constant(MathConstant::FractionRuleThickness);
  const Abs axis = constant(MathConstant::AxisHeight);
  // The numerator is 1 high, all of it ascent, so its baseline lies 1 below the frame's top.
  const Abs num_baseline_above = *d.baseline_field() - Abs::points(1);
  const Abs by_shift = constant(MathConstant::FractionNumeratorDisplayStyleShiftUp) + thickness / 2;
  const Abs by_gap = constant(MathConstant::FractionNumDisplayStyleGapMin) + thickness + axis;
  EXPECT_NEAR(num_baseline_above.pt.get(), abs_max(by_shift, by_gap).pt.get(), 1e-9);

  // ...while a deep numerator is held off the bar by the gap minimum.
  style_.math_size = MathSize::Text;
  const auto text = stack_fraction(*font_, style_, part(5, 20, 2), part(5, 1, 1), false, Span::detached());
  const auto& t = std::get<FrameFragment>(text[0]).frame;
  auto [bar, at] = bar_of(t);
  // The numerator is 20 high from the frame's top, and the bar's position is the middle of its
  // stroke, so half the thickness leads to its upper edge.
  const Abs gap = at.y - thickness / 2 - Abs::points(20);
  EXPECT_NEAR(gap.pt.get(), (constant(MathConstant::FractionNumeratorGapMin) + thickness / 2).pt.get(), 1e-9);
}

TEST_F(Fractions, BinomialsStandBetweenStretchedParentheses) {
  const auto out = stack_fraction(*font_, style_, part(5, 8, 6), part(15, 8, 6), true, Span::detached());
  ASSERT_EQ(out.size(), 3u);
  const auto& stack = std::get<FrameFragment>(out[1]).frame;
  EXPECT_FALSE(bar_of(stack).first) << "no bar";
  const Abs axis = constant(MathConstant::AxisHeight);
  for (std::size_t i : {0u, 2u}) {
    const auto& paren = std::get<VariantFragment>(out[i]);
    EXPECT_GE(paren.frame.height().pt.get(), (stack.height() - Abs::points(1)).pt.get() - 1e-9);
    const MathFragment f = paren;
    // A middle at (ascent - descent) / 2 equals the axis exactly when the difference is twice the
    // axis.
    EXPECT_NEAR((fragment_ascent(f) - fragment_descent(f)).pt.get(), (axis * 2).pt.get(), 1e-9) << "centred on the axis";
  }
}

}  // namespace
}  // namespace zarvo::math
