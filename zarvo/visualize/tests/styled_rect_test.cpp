/*
 * Checks how a rectangle with a fill, corner radii and a stroke for each side is split into
 * shapes. Plain input stays one rectangle; otherwise the fill comes first and the stroked or
 * filled segments follow. The last test covers the clip path inside the strokes and the background
 * put into a frame.
 */
#include <gtest/gtest.h>

#include "zarvo/visualize/color.h"
#include "zarvo/visualize/styled_rect.h"

namespace zarvo::test {
namespace {

FixedStroke stroke_of(double thickness, Color color = make_luma(0, 1)) {
  FixedStroke s;
  s.thickness = Abs::points(thickness);
  s.paint = Paint::solid(color);
  return s;
}

// The relative part is zero, so the radius does not depend on the rectangle's size.
Corners<RelAbs> radius_pt(double r) { return Corners<RelAbs>::splat(RelAbs{Ratio::of(0), Abs::points(r)}); }

TEST(StyledRect, PlainRectanglesAreOneShape) {
  const auto one = styled_rect(Size::of(100, 60), radius_pt(0), Paint(), SideStrokes::splat(stroke_of(4)));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].geometry.kind(), GeometryKind::Rect);
  EXPECT_TRUE(one[0].fill && one[0].stroke);
  const auto bare = styled_rect(Size::of(100, 60), radius_pt(0), std::nullopt, SideStrokes{});
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_FALSE(bare[0].fill || bare[0].stroke);
  // With round corners and nothing to paint the list is empty, whereas the square case above still
  // gives one unpainted shape. Callers cannot count on a first element.
  EXPECT_TRUE(styled_rect(Size::of(100, 60), radius_pt(10), std::nullopt, SideStrokes{}).empty());
}

TEST(StyledRect, RoundedUniformStroke) {
  const auto shapes = styled_rect(Size::of(100, 60), radius_pt(10), Paint(), SideStrokes::splat(stroke_of(4)));
  ASSERT_EQ(shapes.size(), 2u);
  const auto& fill = shapes[0].geometry.as_path().items();
  // The path follows the middle of the 4pt stroke, so the 10pt radius shrinks by half the
  // thickness: 10 - 2 = 8.
  EXPECT_EQ(fill.front().end, Point::of(0, 8));
  EXPECT_EQ(fill.back().kind, PathItemKind::ClosePath);
  ASSERT_TRUE(shapes[1].stroke);
  const auto& outline = shapes[1].geometry.as_path().items();
  EXPECT_EQ(outline.front().end, Point::of(8, 0));
  // The outline returns to its start with a curve, not a ClosePath, and the computed end point is
  // therefore compared with a tolerance.
  EXPECT_EQ(outline.back().kind, PathItemKind::CubicTo);
  EXPECT_NEAR(outline.back().end.x.pt.get(), 8, 1e-9);
  EXPECT_NEAR(outline.back().end.y.pt.get(), 0, 1e-9);
}

TEST(StyledRect, MixedSidesSplitIntoSegments) {
  SideStrokes strokes = SideStrokes::splat(stroke_of(4));
  // One differing side is enough to split the outline: left is one segment, and the other three
  // sides, which match, form the second.
  strokes.left = stroke_of(4, make_rgb(1, 0, 0, 1));
  // Rounded: two stroked segments, black first.
  const auto round = styled_rect(Size::of(100, 60), radius_pt(10), Paint(), strokes);
  ASSERT_EQ(round.size(), 3u);
  EXPECT_TRUE(round[1].stroke && round[2].stroke);
  EXPECT_EQ(round[1].stroke->paint, Paint());
  // Square corners: both become filled bands.
  const auto square = styled_rect(Size::of(100, 60), radius_pt(0), Paint(), strokes);
  ASSERT_EQ(square.size(), 3u);
  // A band carries the stroke's paint as its fill, so its colour must be looked for there.
  EXPECT_FALSE(square[1].stroke || square[2].stroke);
  EXPECT_EQ(*square[1].fill, Paint());
  // Only the top side: one band.
  SideStrokes top;
  top.top = stroke_of(4);
  const auto band = styled_rect(Size::of(100, 60), radius_pt(10), std::nullopt, top);
  // No fill was given, so the band is the only shape and sits at index 0.
  ASSERT_EQ(band.size(), 1u);
  EXPECT_TRUE(band[0].fill && !band[0].stroke);
}

TEST(StyledRect, ClipAndFrame) {
  const Path clip = clip_rect(Size::of(100, 60), radius_pt(10), SideStrokes::splat(stroke_of(4)));
  // The inner edge lies 2pt inside, where the radius is 10 - 4 = 6, so the path starts at y = 2 +
  // 6 = 8.
  EXPECT_EQ(clip.items().front().end, Point::of(2, 8));
  const Path plain = clip_rect(Size::of(100, 60), radius_pt(10), SideStrokes{});
  EXPECT_EQ(plain.items().front().end, Point::of(0, 10));

  Frame frame = frame_new(Size::of(100, 50), FrameKind::Soft);
  frame_push(frame, Point{}, shape_item(Shape{}, Span::detached()));
  // Copied before the change, to show that adding the background leaves other copies of the frame
  // with their single item.
  const Frame shared = frame;
  const Sides<RelAbs> outset = Sides<RelAbs>::splat(RelAbs{Ratio::of(0), Abs::points(5)});
  // The 5pt outset grows the background on both ends, 100 + 10 by 50 + 10, and moves it to (-5,
  // -5). It goes in ahead of the existing item, and the frame's own size stays.
  frame_fill_and_stroke(frame, Paint(), SideStrokes{}, outset, radius_pt(0), Span::detached());
  ASSERT_EQ(frame.item_count(), 2u);
  EXPECT_EQ(frame.items()[0].pos, Point::of(-5, -5));
  EXPECT_EQ(frame_item_shape(frame.items()[0].item)->geometry.as_rect(), Size::of(110, 60));
  EXPECT_EQ(frame.size(), Size::of(100, 50));
  EXPECT_EQ(shared.item_count(), 1u);
}

}  // namespace
}  // namespace zarvo::test
