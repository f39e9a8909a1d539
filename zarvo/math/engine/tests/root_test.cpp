#include <gtest/gtest.h>

#include "math_test_font.h"


#include "zarvo/math/root.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::math {
namespace {

using Radicals = test::MathFontTest;

TEST_F(Radicals, TheRuleContinuesTheSignOverTheRadicand) {
  const Frame radicand = part(20, 8, 6);
  const FrameFragment root = set_radical(*font_, style_, radicand, nullptr, Span::detached());
  const Frame& f = root.frame;
  // The rule: a line as long as the radicand, its top edge at the top of the sign.
  const Shape* rule = nullptr;
  Point rule_at;
  for (const FrameEntry& e : f.items())
    if (const Shape* s = frame_item_shape(e.item)) rule = s, rule_at = e.pos;
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->geometry, Geometry::line(Point{{Abs::points(20), Abs::zero()}}));
  const Abs thickness = constant(MathConstant::RadicalRuleThickness);
  EXPECT_EQ(rule->stroke->thickness, thickness);
  const Abs extra = constant(MathConstant::RadicalExtraAscender);
  EXPECT_NEAR((rule_at.y - thickness / 2).pt.get(), extra.pt.get(), 1e-9) << "extra ascender above the rule";
  // Without an index the sign starts at x = 0 and the ascent is the sign's plus the extra.
  const Abs gap = constant(MathConstant::RadicalVerticalGap);
  EXPECT_GE(f.baseline_field()->pt.get(), (Abs::points(6) + gap + thickness + extra).pt.get() - 1e-9);
  EXPECT_GT(rule_at.x, Abs::zero());
  EXPECT_NEAR(f.width().pt.get(), rule_at.x.pt.get() + 20, 1e-9);
}

TEST_F(Radicals, DisplayGapAndAnIndexInTheCrook) {
  style_.math_size = MathSize::Display;
  const Frame radicand = part(10, 8, 6);
  const FrameFragment plain = set_radical(*font_, style_, radicand, nullptr, Span::detached());
  const Frame index = part(4, 30, 26);  // taller than the raised position allows
  const FrameFragment indexed = set_radical(*font_, style_, radicand, &index, Span::detached());
  const Abs kern_before = constant(MathConstant::RadicalKernBeforeDegree);
  const Abs kern_after = constant(MathConstant::RadicalKernAfterDegree);
  EXPECT_NEAR(indexed.frame.width().pt.get(), (plain.frame.width() + kern_before + Abs::points(4) + kern_after).pt.get(), 1e-9);
  // The tall index sets the ascent: shift + its ascent.
  EXPECT_GT(*indexed.frame.baseline_field(), *plain.frame.baseline_field());
  // The (empty) index adds no items: the first is the sign, after the index and its kerns.
  ASSERT_GE(indexed.frame.item_count(), 1u);
  EXPECT_NEAR(indexed.frame.items()[0].pos.x.pt.get(), (kern_before + Abs::points(4) + kern_after).pt.get(), 1e-9);
}

}  // namespace
}  // namespace zarvo::math
