// Bodies between stretched delimiters, and delimiters scaled to left-right groups.

#include <gtest/gtest.h>

#include "math_test_font.h"
#include "zarvo/math/delimiter.h"
#include "zarvo/math/lr.h"

namespace zarvo::math {
namespace {

class Delimiters : public test::MathFontTest {
 protected:
  // How far a fragment's middle lies above the baseline.
  static double middle(const MathFragment& f) { return (fragment_ascent(f) - fragment_descent(f)).pt.get() / 2; }
  Abs axis() const { return constant(MathConstant::AxisHeight); }
};

TEST_F(Delimiters, BodyAndDelimitersSitOnTheAxis) {
  // A body 20 pt high: centred on the axis, delimiters asked for 22 pt less 1 pt.
  auto out = layout_delimiters(*font_, style_, part(30, 20, 0), U'(', U')', Span::detached());
  ASSERT_EQ(out.size(), 3u);
  const auto& body = std::get<FrameFragment>(out[1]);
  EXPECT_NEAR(body.frame.baseline_field()->pt.get(), 10 + axis().pt.get(), 1e-9);
  for (std::size_t i : {0u, 2u}) {
    ASSERT_TRUE(std::holds_alternative<VariantFragment>(out[i]));
    EXPECT_GE(fragment_height(out[i]).pt.get(), 21 - 1e-9);
    EXPECT_NEAR(middle(out[i]), axis().pt.get(), 1e-9);
  }
  EXPECT_EQ(fragment_class(out[0]), MathClass::Opening);
  EXPECT_EQ(fragment_class(out[2]), MathClass::Closing);

  // No delimiters: the body alone, still centred. One side only: two fragments.
  auto bare = layout_delimiters(*font_, style_, part(30, 20, 0), std::nullopt, std::nullopt, Span::detached());
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_NEAR(middle(bare[0]), axis().pt.get(), 1e-9);
  auto right = layout_delimiters(*font_, style_, part(30, 20, 0), std::nullopt, U'}', Span::detached());
  ASSERT_EQ(right.size(), 2u);
  EXPECT_EQ(fragment_class(right[1]), MathClass::Closing);

  // An empty body: the delimiters keep their natural size.
  auto empty = layout_delimiters(*font_, style_, Frame{}, U'[', U']', Span::detached());
  EXPECT_EQ(std::get<VariantFragment>(empty[0]).id, font_->glyph(U'[').value());
}

TEST_F(Delimiters, ScriptSizeScalesTheAxisNotTheTarget) {
  style_.math_size = MathSize::Script;
  style_.font_size = Abs::points(7);
  auto out = layout_delimiters(*font_, style_, part(30, 20, 0), U'(', U')', Span::detached());
  const Abs script_axis = font_->scaled(font_->table().constant(MathConstant::AxisHeight), Abs::points(7));
  EXPECT_NEAR(std::get<FrameFragment>(out[1]).frame.baseline_field()->pt.get(), 10 + script_axis.pt.get(), 1e-9);
  EXPECT_GE(fragment_height(out[0]).pt.get(), 22 - 0.7 - 1e-9);
}

TEST_F(Delimiters, GroupsScaleTheirEndsToTheExtentAroundTheAxis) {
  // A body reaching 20 pt above and below the baseline: its extent around the axis a is 20 + a.
  const double a = axis().pt.get();
  std::vector<MathFragment> tall{glyph(U'['), box(5, 40, 20), glyph(U']')};
  for (std::size_t i : {0u, 2u}) EXPECT_NEAR(middle(scale_lr(*font_, style_, tall, RelSize{})[i]), a, 1e-9);
  const double tall_target = 2 * (20 + a);
  auto t = scale_lr(*font_, style_, tall, RelSize{});
  EXPECT_GE(fragment_height(t[0]).pt.get(), tall_target - 1 - 1e-9);
  auto half = scale_lr(*font_, style_, tall, RelSize{.ratio = 0.5, .absolute = {}});
  EXPECT_LT(fragment_height(half[0]).pt.get(), fragment_height(t[0]).pt.get());
  EXPECT_GE(fragment_height(half[0]).pt.get(), tall_target / 2 - 1 - 1e-9);
  // An absolute size alone ignores the body.
  auto fixed = scale_lr(*font_, style_, tall, RelSize{.ratio = 0, .absolute = Abs::points(2)});
  EXPECT_EQ(std::get<VariantFragment>(fixed[0]).id, font_->glyph(U'[').value()) << "2pt: the natural size";
}

TEST_F(Delimiters, OnlyDelimiterGlyphsAtTheEndsGrowAndTakeTheirSides) {
  // A lone delimiter keeps its class; a letter first is left alone while the last is closing.
  auto lone = scale_lr(*font_, style_, {glyph(U'|')}, RelSize{.ratio = 0, .absolute = Abs::points(30)});
  EXPECT_EQ(fragment_class(lone[0]), MathClass::Fence);
  EXPECT_GE(fragment_height(lone[0]).pt.get(), 29 - 1e-9);

  auto mixed = scale_lr(*font_, style_, {glyph(U'x'), box(5, 40, 20), glyph(U'|')}, RelSize{});
  EXPECT_TRUE(std::holds_alternative<GlyphFragment>(mixed[0]));
  EXPECT_EQ(fragment_class(mixed[0]), glyph(U'x').cls);
  EXPECT_EQ(fragment_class(mixed[2]), MathClass::Closing);
  EXPECT_GT(fragment_height(mixed[2]).pt.get(), 30);

  // A frame of class Opening is never stretched.
  MathFragment opening = box(5, 4, 3);
  fragment_set_class(opening, MathClass::Opening);
  auto framed = scale_lr(*font_, style_, {opening, box(5, 40, 20), glyph(U')')}, RelSize{});
  EXPECT_EQ(fragment_height(framed[0]), Abs::points(4));
}

TEST_F(Delimiters, WeakSpacingBesideTheEndsIsDropped) {
  const MathFragment weak = SpacingFragment{Abs::points(1), true}, strong = SpacingFragment{Abs::points(2), false};
  struct Case {
    std::vector<MathFragment> body;
    std::vector<double> widths;  // of the spacings that remain, in order
    std::size_t size;
  };
  const Case cases[] = {
      {{glyph(U'('), weak, glyph(U'x'), weak, glyph(U')')}, {}, 3},
      {{glyph(U'('), weak, glyph(U'x'), weak, weak, glyph(U')')}, {1}, 4},   // the middle one stays
      {{glyph(U'('), strong, glyph(U'x'), glyph(U')')}, {2}, 4},             // strong spacing stays
      {{glyph(U'('), weak, glyph(U')')}, {}, 2},                             // one place named twice
      {{weak, weak}, {}, 0},                                                 // both places, two items
      {{weak, glyph(U')')}, {}, 1},                                          // two items: the first too
      {{weak}, {1}, 1},                                                      // a lone item: none
      {{}, {}, 0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto out = scale_lr(*font_, style_, cases[i].body, RelSize{});
    EXPECT_EQ(out.size(), cases[i].size) << "case " << i;
    std::vector<double> widths;
    for (const MathFragment& f : out)
      if (const auto* s = std::get_if<SpacingFragment>(&f)) widths.push_back(s->width.pt.get());
    EXPECT_EQ(widths, cases[i].widths) << "case " << i;
  }
}

TEST_F(Delimiters, MiddleDelimitersWaitForTheirNearestGroup) {
  std::vector<MathFragment> mid{glyph(U'|')};
  mark_mid(mid);
  const auto& waiting = std::get<VariantFragment>(mid[0]);
  EXPECT_EQ(waiting.mid_stretched, false);
  EXPECT_EQ(waiting.cls, MathClass::Fence);
  EXPECT_EQ(waiting.id, font_->glyph(U'|').value()) << "not stretched yet";

  // Inside a group: scaled to the group's target, class Large, no longer waiting.
  auto group = scale_lr(*font_, style_, {glyph(U'('), box(5, 40, 20), mid[0], box(5, 4, 2), glyph(U')')}, RelSize{});
  const auto& scaled = std::get<VariantFragment>(group[2]);
  EXPECT_EQ(scaled.cls, MathClass::Large);
  EXPECT_FALSE(scaled.mid_stretched.has_value());
  EXPECT_NEAR(fragment_height(group[2]).pt.get(), fragment_height(group[0]).pt.get(), 1e-9);

  // An outer group leaves it as the inner one scaled it.
  auto outer = scale_lr(*font_, style_, {glyph(U'['), group[2], box(5, 80, 40), glyph(U']')}, RelSize{});
  EXPECT_NEAR(fragment_height(outer[1]).pt.get(), fragment_height(group[2]).pt.get(), 1e-9);
}

TEST_F(Delimiters, OperatorsAreOneLargeItem) {
  FrameFragment lim = set_operator(style_, box(12, 7, 5), true);
  EXPECT_EQ(lim.cls, MathClass::Large);
  EXPECT_EQ(lim.limits, Limits::Display);
  EXPECT_FALSE(lim.text_like) << "a frame keeps its stored flag";
  EXPECT_EQ(set_operator(style_, box(12, 7, 5), false).limits, Limits::Never);

  // A single letter is text-like; a single large glyph is not.
  const GlyphFragment x = glyph(U'x');
  FrameFragment letter = set_operator(style_, x, false);
  EXPECT_TRUE(letter.text_like);
  EXPECT_EQ(letter.italics_correction, x.italics_correction);
  EXPECT_EQ(letter.accent_attachment, x.accent_attachment);
  EXPECT_FALSE(set_operator(style_, glyph(U'\u2211'), false).text_like);
}

}  // namespace
}  // namespace zarvo::math
