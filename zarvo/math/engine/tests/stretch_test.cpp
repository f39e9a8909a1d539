// Fragments and glyph stretching on the engine's math font: the measures rows read, the frame
// of a glyph, and stretched delimiters, braces and accents.

#include <gtest/gtest.h>

#include "math_test_font.h"


#include "zarvo/math/stretch.h"
#include "zarvo/text/text_item.h"

namespace zarvo::math {
namespace {

using Stretch = test::MathFontTest;

TEST_F(Stretch, GlyphFragmentsTakeTheirMeasuresAndClass) {
  GlyphFragment colon = glyph(U':');
  EXPECT_EQ(colon.cls, MathClass::Relation);
  EXPECT_EQ(glyph(U'\u2211').limits, Limits::Display);
  style_.cls = MathClass::Binary;
  EXPECT_EQ(glyph(U'\u2211').cls, MathClass::Binary) << "the class setting wins";
  EXPECT_EQ(glyph(U'\u2211').limits, Limits::Display) << "but not for the limits";
  style_.cls.reset();

  style_.shift = Abs::points(2);
  const GlyphFragment x = glyph(U'\U0001D465');
  const Frame frame = glyph_fragment_into_frame(x);
  EXPECT_EQ(frame.width(), x.width);
  EXPECT_EQ(frame.height(), x.ascent + x.descent);
  EXPECT_EQ(frame.baseline_field(), x.ascent);
  ASSERT_EQ(frame.item_count(), 1u);
  EXPECT_EQ(frame.items()[0].pos.y, x.ascent + Abs::points(2)) << "the baseline setting moves the text, not the frame";
  const TextItem& text = text_item_of(frame.items()[0].item);
  EXPECT_EQ(std::string_view(text.text), "\U0001D465");
  ASSERT_EQ(text.glyphs.size(), 1u);
  EXPECT_EQ(text.glyphs[0].id, x.id);
  EXPECT_EQ(text.glyphs[0].range_end, 4);

  const MathFragment spacing = SpacingFragment{Abs::points(3), false};
  const Frame empty = math_fragment_into_frame(spacing);
  EXPECT_EQ(empty.size(), (Size{{Abs::points(3), Abs::zero()}}));
  EXPECT_EQ(fragment_class(spacing), MathClass::Space);
  EXPECT_EQ(fragment_class(MathFragment{AlignFragment{}}), MathClass::Special);
  EXPECT_EQ(math_fragment_into_frame(LinebreakFragment{}).size(), Size{});
  const FrameFragment zero = frame_fragment_new(style_, Frame{});
  EXPECT_EQ(zero.base_ascent, Abs::zero());
  EXPECT_EQ(zero.accent_attachment, Abs::zero());
  EXPECT_TRUE(fragment_is_spaced(MathFragment{glyph(U'|')}));
  EXPECT_FALSE(fragment_is_spaced(MathFragment{glyph(U'x')}));
}

TEST_F(Stretch, DelimitersGrowThroughVariantsThenAssemblies) {
  GlyphFragment paren = glyph(U'(');
  const auto construction = font_->table().construction(paren.id, MathAxis::Vertical);
  ASSERT_TRUE(construction);
  ASSERT_GE(construction->variant_count(), 3u);
  const Abs own = paren.ascent + paren.descent;

  // Already tall enough once the short fall is taken off: unchanged, its own glyph.
  GlyphFragment same = paren;
  VariantFragment unchanged = stretch_glyph(*font_, same, own + Abs::points(1), Abs::points(2), MathAxis::Vertical);
  EXPECT_EQ(unchanged.id, paren.id);

  // Between the second and the third variant: the third.
  const Abs second = font_->scaled(construction->variant(1)->advance, style_.font_size),
            third = font_->scaled(construction->variant(2)->advance, style_.font_size);
  GlyphFragment grown = paren;
  VariantFragment v = stretch_glyph(*font_, grown, (second + third) / 2, Abs::zero(), MathAxis::Vertical);
  EXPECT_EQ(v.id, construction->variant(2)->glyph);
  EXPECT_EQ(grown.id, construction->variant(2)->glyph) << "the base takes the chosen glyph";

  // Far beyond the largest variant: an assembly centred on the math axis.
  ASSERT_TRUE(construction->assembly());
  GlyphFragment tall = paren;
  VariantFragment a = stretch_glyph(*font_, tall, Abs::points(200), Abs::zero(), MathAxis::Vertical);
  EXPECT_FALSE(a.id);
  EXPECT_EQ(a.italics_correction, Abs::zero());
  EXPECT_GE(a.frame.height().pt.get(), 200 - 1e-9);
  const MathFragment assembled = a;
  const Abs axis = constant(MathConstant::AxisHeight);
  EXPECT_NEAR((fragment_ascent(assembled) - fragment_descent(assembled)).pt.get(), (axis * 2).pt.get(), 1e-9);
  EXPECT_GE(a.frame.item_count(), 3u);
}

TEST_F(Stretch, WideAccentsAndGlyphsWithoutVariants) {
  // A horizontal brace over a wide formula: an assembly with its accent at the middle.
  GlyphFragment brace = glyph(U'\u23DE');
  VariantFragment wide = stretch_glyph(*font_, brace, Abs::points(150), Abs::zero(), MathAxis::Horizontal);
  EXPECT_FALSE(wide.id);
  EXPECT_GE(wide.frame.width().pt.get(), 150 - 1e-9);
  EXPECT_EQ(wide.accent_attachment, wide.frame.width() / 2);
  EXPECT_EQ(wide.frame.baseline_field(), brace.ascent);

  // A letter has no vertical variants: it stays as it is, whatever the target.
  GlyphFragment x = glyph(U'x');
  const std::uint16_t id = x.id;
  EXPECT_EQ(stretch_glyph(*font_, x, Abs::points(100), Abs::zero(), MathAxis::Vertical).id, id);
  EXPECT_EQ(x.id, id);
}

}  // namespace
}  // namespace zarvo::math
