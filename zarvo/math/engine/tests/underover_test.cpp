#include <gtest/gtest.h>

#include "math_test_font.h"


#include "zarvo/math/underover.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::math {
namespace {

using UnderOverTest = test::MathFontTest;

TEST_F(UnderOverTest, BarsKeepTheBodysClassAndBaseline) {
  const MathFragment equals = glyph(U'=');
  const FrameFragment over = set_bar(*font_, style_, equals, UnderOver::Over, Span::detached());
  EXPECT_EQ(over.cls, MathClass::Relation);
  const Abs bar = constant(MathConstant::OverbarExtraAscender) + constant(MathConstant::OverbarRuleThickness) +
                  constant(MathConstant::OverbarVerticalGap);
  EXPECT_EQ(over.frame.baseline_field(), bar + fragment_ascent(equals));

  const FrameFragment under = set_bar(*font_, style_, box(10, 8, 6), UnderOver::Under, Span::detached());
  EXPECT_EQ(under.frame.baseline_field(), Abs::points(6)) << "the body keeps its baseline";
  const Shape* rule = frame_item_shape(under.frame.items().back().item);
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->geometry, Geometry::line(Point{{Abs::points(10), Abs::zero()}}));
  EXPECT_NEAR(under.frame.items().back().pos.y.pt.get(),
              (Abs::points(8) + constant(MathConstant::UnderbarVerticalGap) + constant(MathConstant::UnderbarRuleThickness) / 2).pt.get(),
              1e-9);
}

TEST_F(UnderOverTest, BracesStackBodyGlyphAndAnnotation) {
  const MathFragment body = box(40, 8, 6);
  // Without an annotation: two lines a quarter em apart, the baseline on the body.
  const FrameFragment plain = set_spreader(*font_, style_, body, std::nullopt, U'\u23DE', UnderOver::Over, MathClass::Normal,
                                           Span::detached());
  EXPECT_GE(plain.frame.width().pt.get(), 40 - 1e-9);
  const Abs body_top = plain.frame.height() - Abs::points(8);
  EXPECT_EQ(plain.frame.baseline_field(), body_top + Abs::points(6));

  // A wide annotation widens the whole, the body centred in it.
  const MathRow annotation = math_row_new({box(60, 4, 3)});
  const FrameFragment under = set_spreader(*font_, style_, body, annotation, U'\u23DF', UnderOver::Under, MathClass::Alphabetic,
                                           Span::detached());
  EXPECT_EQ(under.frame.width(), Abs::points(60));
  EXPECT_EQ(under.frame.baseline_field(), Abs::points(6)) << "under: the body's baseline, at the top";
  EXPECT_EQ(under.cls, MathClass::Alphabetic);

  // An annotation of two lines over the body: the baseline stays on the body (the last line).
  const MathRow two = math_row_new({box(10, 4, 3), LinebreakFragment{}, box(10, 4, 3)});
  const FrameFragment over = set_spreader(*font_, style_, body, two, U'\u23DE', UnderOver::Over, MathClass::Normal,
                                          Span::detached());
  EXPECT_EQ(over.frame.baseline_field(), over.frame.height() - Abs::points(8) + Abs::points(6));
}

}  // namespace
}  // namespace zarvo::math
