#include <gtest/gtest.h>

#include "math_test_font.h"


#include "zarvo/math/math_row.h"
#include "zarvo/math/stretch.h"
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

// The gap between a brace or bracket and its body is a quarter em of ink: the glyph's line
// reaches no further than the glyph does (a top brace lies wholly above its baseline, a bottom
// one wholly below), so no empty space below or above it widens the gap: over x + y + z at
// 11pt the brace's ink ends the plus sign's height and the gap above the baseline, not that
// and the brace's height above its own baseline too.
TEST_F(UnderOverTest, BracesAndBracketsSitAQuarterEmFromTheirBody) {
  style_.font_size = Abs::points(11);
  MathRow letters = math_row_new({glyph(U'x'), glyph(U'+'), glyph(U'y'), glyph(U'+'), glyph(U'z')});
  const Abs body_ascent = math_row_ascent(letters), body_descent = math_row_descent(letters);
  const Frame body_frame = math_row_into_aligned_frame(letters, {}, AlignmentSide::Right);
  const MathFragment body = FrameFragment{.frame = body_frame, .base_ascent = body_ascent};
  const double gap = 11 * 0.25;
  struct Case {
    char32_t c;
    UnderOver position;
  };
  for (const Case c : {Case{U'\u23DE', UnderOver::Over}, Case{U'\u23B4', UnderOver::Over},
                       Case{U'\u23DF', UnderOver::Under}, Case{U'\u23B5', UnderOver::Under}}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.c));
    GlyphFragment base = glyph(c.c);
    const VariantFragment v = stretch_glyph(*font_, base, fragment_width(body), Abs::zero(), MathAxis::Horizontal);
    const Abs ink = fragment_ascent(MathFragment{v}) + fragment_descent(MathFragment{v});
    const FrameFragment out =
        set_spreader(*font_, style_, body, std::nullopt, c.c, c.position, MathClass::Normal, Span::detached());
    // The stack is the glyph's ink, the gap and the body, nothing more.
    EXPECT_NEAR(out.frame.height().pt.get(), (ink + body_ascent + body_descent).pt.get() + gap, 0.1);
    const double baseline = out.frame.baseline_field()->pt.get();
    if (c.position == UnderOver::Over) {
      // The glyph's ink ends a gap above the body's top.
      const double ink_bottom_above_baseline = baseline - ink.pt.get();
      EXPECT_NEAR(ink_bottom_above_baseline, gap + body_ascent.pt.get(), 0.1);
    } else {
      // The body on top, its baseline the whole's; the glyph's ink starts a gap below it.
      EXPECT_NEAR(baseline, body_ascent.pt.get(), 1e-9);
      EXPECT_NEAR(out.frame.height().pt.get() - ink.pt.get(), (body_ascent + body_descent).pt.get() + gap, 0.1);
    }
  }
}

// A brace or bracket takes the smallest of the font's variants that spans its body, the same
// one over and under: a body a little wider than one variant gets the next, not a larger one.
TEST_F(UnderOverTest, BracesTakeTheSmallestVariantThatSpansTheBody) {
  style_.font_size = Abs::points(11);
  for (const char32_t c : {U'\u23DE', U'\u23DF', U'\u23B4', U'\u23B5'}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c));
    const GlyphFragment base = glyph(c);
    const auto construction = font_->table().construction(base.id, MathAxis::Horizontal);
    ASSERT_TRUE(construction);
    ASSERT_GE(construction->variant_count(), 3u);
    for (std::size_t k = 1; k < construction->variant_count(); ++k) {
      const Abs smaller = font_->scaled(construction->variant(k - 1)->advance, style_.font_size);
      const Abs chosen = font_->scaled(construction->variant(k)->advance, style_.font_size);
      const Abs body_width = smaller + Abs::points(0.05);
      if (!(body_width < chosen) || body_width <= base.width) continue;
      GlyphFragment expected = base;
      glyph_fragment_set_glyph(expected, *font_, construction->variant(k)->glyph);
      const MathFragment body = box(body_width.pt.get(), 8, 6);
      for (const UnderOver position : {UnderOver::Over, UnderOver::Under}) {
        const FrameFragment out =
            set_spreader(*font_, style_, body, std::nullopt, c, position, MathClass::Normal, Span::detached());
        // The stack is as wide as the wider of the body and the glyph.
        EXPECT_NEAR(out.frame.width().pt.get(), std::max(body_width, expected.width).pt.get(), 1e-6) << "variant " << k;
      }
    }
  }
}

}  // namespace
}  // namespace zarvo::math
