#include <gtest/gtest.h>

#include "math_test_font.h"


#include "zarvo/math/attach.h"

namespace zarvo::math {
namespace {

using Attach = test::MathFontTest;

TEST_F(Attach, LimitsOrScriptsByTheBaseAndTheSize) {
  struct Case {
    const char* what;
    char32_t base;
    MathSize size;
    bool limits;
  } cases[] = {
      {"sum in display", U'\u2211', MathSize::Display, true},
      {"sum in text", U'\u2211', MathSize::Text, false},
      {"sum in script", U'\u2211', MathSize::Script, false},
      {"integral in display", U'\u222B', MathSize::Display, false},
      {"equals in text", U'=', MathSize::Text, true},
      {"equals in script-script", U'=', MathSize::ScriptScript, true},
      {"a letter", U'x', MathSize::Display, false},
  };
  for (const auto& c : cases) {
    style_.math_size = c.size;
    const MathFragment base = glyph(c.base, c.size);
    EXPECT_EQ(limits_active(base, c.size), c.limits) << c.what;
    const FrameFragment out = layout_attachments(*font_, style_, false, base, {std::nullopt, box(4, 3, 2), std::nullopt,
                                                                               std::nullopt, box(4, 3, 2), std::nullopt});
    // Limits stack above and below; scripts go after the base and add the space after scripts.
    const Abs base_width = fragment_width(base);
    if (c.limits) {
      EXPECT_EQ(out.frame.width(), abs_max(base_width, Abs::points(4))) << c.what;
    } else {
      EXPECT_NEAR(out.frame.width().pt.get(),
                  (base_width + abs_max(Abs::points(4), Abs::points(4) - fragment_italics_correction(base)) +
                   constant(MathConstant::SpaceAfterScript))
                      .pt.get(),
                  1e-9)
          << c.what;
    }
    EXPECT_EQ(out.cls, fragment_class(base)) << c.what;
  }
}

TEST_F(Attach, NoAttachmentsKeepTheBase) {
  const MathFragment base = glyph(U'x');
  const FrameFragment out = layout_attachments(*font_, style_, false, base, {});
  EXPECT_EQ(out.frame.width(), fragment_width(base));
  EXPECT_EQ(out.frame.height(), fragment_height(base));
  EXPECT_EQ(out.italics_correction, Abs::zero());
  EXPECT_EQ(out.cls, MathClass::Alphabetic);
}

TEST_F(Attach, AScriptPairKeepsItsGap) {
  const MathFragment base = glyph(U'x');
  // Tall scripts on one side: the gap opens to the minimum, the superscript rising first.
  const MathFragment sup = box(3, 6, 1), sub = box(3, 6, 5);
  const FrameFragment out =
      layout_attachments(*font_, style_, false, base, {std::nullopt, std::nullopt, sup, std::nullopt, std::nullopt, sub});
  const Frame& f = out.frame;
  // Find the two scripts: frames are inlined, so read the frame's own extent instead: the gap
  // between the superscript's bottom and the subscript's top is at least the minimum.
  const Abs gap_min = constant(MathConstant::SubSuperscriptGapMin);
  const Abs ascent = *f.baseline_field();
  // The superscript's top lies at or below the frame's top; its bottom is 6 below that top.
  // Shifts are what the frame's extent tells: the superscript ascends shift_up + 1 at most.
  EXPECT_GE((f.height() - Abs::points(12)).pt.get(), gap_min.pt.get() - 1e-9);
  EXPECT_GT(ascent, fragment_ascent(base));

  // Pre-scripts are right-aligned against the base, post-scripts start after it; the
  // subscript starts the italics correction further left.
  const MathFragment f_base = glyph(U'\U0001D453');
  const Abs italics = fragment_italics_correction(f_base);
  ASSERT_GT(italics, Abs::zero());
  const FrameFragment both = layout_attachments(*font_, style_, false, f_base,
                                                {box(2, 3, 2), std::nullopt, box(3, 3, 2), box(5, 3, 2), std::nullopt, box(3, 3, 2)});
  EXPECT_NEAR(both.frame.width().pt.get(),
              (Abs::points(5) + fragment_width(f_base) + Abs::points(3) + constant(MathConstant::SpaceAfterScript)).pt.get(),
              1e-9);
}

TEST_F(Attach, ATopWhoseRightPlaceIsTakenStaysAbove) {
  const MathFragment base = glyph(U'x');
  const FrameFragment out = layout_attachments(*font_, style_, false, base,
                                               {std::nullopt, box(10, 3, 2), box(2, 3, 2), std::nullopt, std::nullopt, std::nullopt});
  // The limit-like top widens the nucleus, but the frame's middle column stays as wide as the base.
  EXPECT_NEAR(out.frame.width().pt.get(),
              (fragment_width(base) + Abs::points(2) + constant(MathConstant::SpaceAfterScript)).pt.get(), 1e-9);
  EXPECT_GT(out.frame.height(), fragment_height(base) + Abs::points(3));
}

TEST_F(Attach, Primes) {
  EXPECT_EQ(grouped_prime(1), U'\u2032');
  EXPECT_EQ(grouped_prime(4), U'\u2057');
  EXPECT_EQ(grouped_prime(0), std::nullopt);
  EXPECT_EQ(grouped_prime(5), std::nullopt);
  const MathFragment prime = glyph(U'\u2032');
  const Abs w = fragment_width(prime);
  const FrameFragment five = set_primes(style_, prime, 5);
  EXPECT_NEAR(five.frame.width().pt.get(), (w * 3).pt.get(), 1e-9);
  EXPECT_EQ(five.frame.item_count(), 5u);
  const FrameFragment none = set_primes(style_, prime, 0);
  EXPECT_NEAR(none.frame.width().pt.get(), (w * 0.5).pt.get(), 1e-9);
  EXPECT_EQ(none.frame.item_count(), 0u);
}

}  // namespace
}  // namespace zarvo::math
