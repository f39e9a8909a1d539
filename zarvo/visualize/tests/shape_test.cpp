/*
 * Pins the geometry that shapes produce and how they travel through frames. Ellipses are checked
 * point by point, bounding sizes for shapes, lines and paths, and a shape is pushed into a frame,
 * read back and then clipped.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "zarvo/visualize/shape.h"

namespace zarvo::test {
namespace {

double x(Point p) { return p.x.pt.get(); }
double y(Point p) { return p.y.pt.get(); }

TEST(Shape, EllipsePathRunsThroughTheFourMiddles) {
  const Shape s = ellipse_shape(Size::of(40, 20), std::nullopt, FixedStroke{});
  ASSERT_EQ(s.geometry.kind(), GeometryKind::Path);
  const auto& items = s.geometry.as_path().items();
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].kind, PathItemKind::MoveTo);
  EXPECT_EQ(items[0].end, Point::of(0, 10));
  EXPECT_EQ(items[1].end, Point::of(20, 0));
  EXPECT_EQ(items[2].end, Point::of(40, 10));
  EXPECT_EQ(items[3].end, Point::of(20, 20));
  EXPECT_EQ(items[4].end, Point::of(0, 10));
  // The first curve leaves (0, 10) straight up, its control point 0.551784 of the 10pt half height
  // away: 10 - 5.51784 = 4.48216.
  EXPECT_NEAR(y(items[1].c1), 4.48216, 1e-9);
  EXPECT_EQ(x(items[1].c1), 0.0);

  const Shape zero = ellipse_shape(Size{}, std::nullopt, std::nullopt);
  for (const PathItem& item : zero.geometry.as_path().items()) {
    EXPECT_EQ(item.end, Point{});
    EXPECT_EQ(item.c1, Point{});
  }
}

TEST(Shape, BoundingSizes) {
  EXPECT_EQ(bounding_size(ellipse_shape(Size::of(40, 20), std::nullopt, std::nullopt).geometry), Size::of(40, 20));
  const Size line = bounding_size(Geometry::line(Point::of(30, -5)));
  // A line's size is its end point with the sign kept, so a height may be negative.
  EXPECT_EQ(line, Size::of(30, -5));
  Path p;
  p.move_to(Point::of(10, 10));
  p.line_to(Point::of(20, 30));
  // Measured from the origin to the far corner, not the 10 by 20 the points span.
  EXPECT_EQ(bounding_size(Geometry::path(p)), Size::of(20, 30));
  // A curve counts by its extrema, not its control points.
  Path c;
  c.move_to(Point{});
  // The height is 120t(1 - t), which peaks at t = 0.5 with 30, though the control points lie at
  // 40.
  c.cubic_to(Point::of(0, 40), Point::of(10, 40), Point::of(10, 0));
  EXPECT_NEAR(bounding_size(Geometry::path(c)).y.pt.get(), 30.0, 1e-9);
  Path closed;
  // Closing adds no point, and a path without points has an infinite extent, not zero.
  closed.close_path();
  EXPECT_TRUE(std::isinf(bounding_size(Geometry::path(closed)).x.pt.get()));
}

TEST(Shape, FrameItemsRoundTrip) {
  Frame frame = frame_new(Size::of(10, 10), FrameKind::Soft);
  Shape s{Geometry::rect(Size::of(10, 10)), Paint(), std::nullopt};
  frame_push(frame, Point{}, shape_item(s, Span::detached()));
  ASSERT_EQ(frame.item_count(), 1u);
  const Shape* back = frame_item_shape(frame.items()[0].item);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(*back, s);

  // Clipping leaves a group in the first place, with the frame's rectangle as its clip path, so
  // the lookup for a shape there now gives null.
  frame_clip_to_size(frame);
  const auto& group = frame.items()[0].item.as_group();
  const Path* clip = clip_path_of(group.clip_path);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(*clip, rect_path(Size::of(10, 10)));
  EXPECT_EQ(frame_item_shape(frame.items()[0].item), nullptr);
}

}  // namespace
}  // namespace zarvo::test
