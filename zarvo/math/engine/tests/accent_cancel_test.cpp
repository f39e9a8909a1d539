// Accent marks over bases, cancel lines through bodies, and reclassified fragments.

#include <gtest/gtest.h>

#include <cmath>

#include "math_test_font.h"
#include "zarvo/layout/transform.h"
#include "zarvo/math/accent.h"
#include "zarvo/math/cancel.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::math {
namespace {

using Accents = test::MathFontTest;

const GroupItem* group_of(const FrameItem& item) {
  return item.kind() == FrameItemKind::Group ? &item.as_group() : nullptr;
}

TEST_F(Accents, TheMarkSitsOnTheBaseByTheAccentBaseHeight) {
  const Abs abh = constant(MathConstant::AccentBaseHeight);
  const GlyphFragment x = glyph(U'\U0001D465');

  // A base no taller than the accent base height: the mark's baseline is the base's.
  MathFragment flat = box(6, 4, 4);
  ASSERT_LE(Abs::points(4), abh);
  FrameFragment hat = set_accent(*font_, style_, flat, U'\u0302', RelSize{}, Span::detached());
  // The mark's own baseline is where its glyph is drawn, the first item placed.
  auto mark_rise = [](const FrameFragment& f) { return (*f.frame.baseline_field() - f.frame.items()[0].pos.y).pt.get(); };
  EXPECT_NEAR(mark_rise(hat), 0, 1e-9) << "the baselines coincide";

  // The item keeps the letter's measures, but not limits.
  FrameFragment over_x = set_accent(*font_, style_, x, U'\u0302', RelSize{}, Span::detached());
  EXPECT_EQ(over_x.frame.width(), x.width);
  EXPECT_EQ(over_x.cls, x.cls);
  EXPECT_EQ(over_x.base_ascent, x.ascent);
  EXPECT_EQ(over_x.italics_correction, x.italics_correction);
  EXPECT_EQ(over_x.accent_attachment, x.accent_attachment);
  EXPECT_TRUE(over_x.text_like);
  FrameFragment over_sum = set_accent(*font_, style_, glyph(U'\u2211'), U'\u0302', RelSize{}, Span::detached());
  EXPECT_EQ(over_sum.limits, Limits::Never);
  EXPECT_EQ(over_sum.cls, MathClass::Large);

  // A tall base raises the mark by its height minus the accent base height.
  MathFragment tall = box(6, 20, 15);
  FrameFragment raised = set_accent(*font_, style_, tall, U'\u0302', RelSize{}, Span::detached());
  EXPECT_NEAR(mark_rise(raised), 15 - abh.pt.get(), 1e-9) << "base ascent − accent base height";
  EXPECT_EQ(raised.base_ascent, Abs::points(15));
}

TEST_F(Accents, MarksStretchToTheBaseOrTheirSize) {
  // Over a wide base an arrow grows to its width; at 200 % to twice that (short of it by at
  // most half an em); at an absolute size it ignores the base.
  MathFragment wide = box(40, 7, 7);
  std::get<FrameFragment>(wide).accent_attachment = Abs::points(20);
  // The mark is placed first, its attachment point over the base's middle; a stretched mark's
  // attachment is its middle, so its first part starts half its width left of 20 pt.
  auto mark_start = [&](RelSize size) {
    FrameFragment f = set_accent(*font_, style_, wide, U'\u20D7', size, Span::detached());
    EXPECT_EQ(f.frame.width(), Abs::points(40)) << "the item keeps the base's width";
    return f.frame.items()[0].pos.x.pt.get();
  };
  EXPECT_LE(mark_start(RelSize{}), 20 - 35.0 / 2 + 1e-9);
  EXPECT_LE(mark_start(RelSize{.ratio = 2, .absolute = {}}), 20 - 75.0 / 2 + 1e-9) << "reaches past the base";
  EXPECT_GT(mark_start(RelSize{.ratio = 0, .absolute = Abs::points(10)}), 10);
}

TEST_F(Accents, CancelLinesRunAlongTheDiagonalThroughTheCentre) {
  // A body twice as high as wide leans atan(0.5) from the vertical.
  EXPECT_NEAR(cancel_default_angle(Abs::points(5), Abs::points(10)).to_degrees(), 26.565, 1e-3);
  EXPECT_EQ(cancel_default_angle(Abs::zero(), Abs::zero()).rad.get(), 0.0);

  FixedStroke stroke;
  stroke.thickness = Abs::points(0.5);
  const Angle angle = cancel_default_angle(Abs::points(5), Abs::points(10));
  Frame line = draw_cancel_line(RelSize{.ratio = 1, .absolute = Abs::points(3)}, stroke, angle, false, Abs::points(5),
                                Abs::points(10), Span::detached());
  EXPECT_EQ(line.size(), Size::of(5, 10));
  ASSERT_EQ(line.item_count(), 1u);
  const GroupItem* group = group_of(line.items()[0].item);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->transform, Transform::rotate(angle));
  const FrameEntry& segment = group->frame.items()[0];
  const double length = std::sqrt(125.0) + 3;
  EXPECT_NEAR(segment.pos.y.pt.get(), length / 2, 1e-9);
  EXPECT_EQ(frame_item_shape(segment.item)->geometry, Geometry::line(Point{{Abs::zero(), Abs::points(-length)}}));

  // Inverted mirrors the angle; 50 % halves the diagonal.
  Frame inverted = draw_cancel_line(RelSize{.ratio = 0.5, .absolute = {}}, stroke, angle, true, Abs::points(5), Abs::points(10),
                                    Span::detached());
  const GroupItem* turned = group_of(inverted.items()[0].item);
  EXPECT_EQ(turned->transform, Transform::rotate(Angle::radians(-angle.rad.get())));
  EXPECT_NEAR(turned->frame.items()[0].pos.y.pt.get(), std::sqrt(125.0) / 4, 1e-9);
}

TEST_F(Accents, CancelledBodiesKeepTheirMeasures) {
  const GlyphFragment x = glyph(U'\U0001D465');
  FixedStroke stroke;
  CancelLines lines{.length = RelSize{}, .stroke = stroke, .angle = Angle::degrees(30), .inverted = true, .cross = true};
  FrameFragment cancelled = set_cancel(style_, x, lines, Span::detached());
  EXPECT_EQ(cancelled.cls, x.cls);
  EXPECT_EQ(cancelled.italics_correction, x.italics_correction);
  EXPECT_EQ(cancelled.accent_attachment, x.accent_attachment);
  EXPECT_TRUE(cancelled.text_like);
  EXPECT_EQ(cancelled.limits, Limits::Never);
  EXPECT_EQ(cancelled.frame.size(), Size({x.width, x.ascent + x.descent}));
  EXPECT_EQ(*cancelled.frame.baseline_field(), x.ascent);
  // A cross: one line turned each way, both centred on the body, drawn over it.
  std::vector<Transform> turns;
  for (const FrameEntry& e : cancelled.frame.items()) {
    if (const GroupItem* g = group_of(e.item)) {
      turns.push_back(g->transform);
      EXPECT_EQ(e.pos, Point({x.width * 0.5, (x.ascent + x.descent) * 0.5}));
    }
  }
  EXPECT_EQ(turns, (std::vector<Transform>{Transform::rotate(Angle::degrees(30)), Transform::rotate(Angle::degrees(-30))}));
}

TEST_F(Accents, ClassesBringTheirLimits) {
  struct Case {
    MathClass cls;
    Limits limits;
  };
  for (const Case& c : {Case{MathClass::Relation, Limits::Always}, Case{MathClass::Large, Limits::Display},
                        Case{MathClass::Punctuation, Limits::Never}}) {
    MathFragment sum = glyph(U'\u2211');
    set_math_class(sum, c.cls);
    EXPECT_EQ(std::get<GlyphFragment>(sum).cls, c.cls);
    EXPECT_EQ(std::get<GlyphFragment>(sum).limits, c.limits);
  }
  MathFragment space = SpaceFragment{Abs::points(2)};
  set_math_class(space, MathClass::Relation);
  EXPECT_EQ(fragment_class(space), MathClass::Space);
}

}  // namespace
}  // namespace zarvo::math
