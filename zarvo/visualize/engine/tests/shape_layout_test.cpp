/*
 * Calls the shape layout functions directly, with plain geometry in place of elements. The tests
 * cover default sizes and strokes, the effect of outset, the second layout of a body in a square
 * shape, and the frames of paths, polygons and lines. The last one checks the corner points
 * computed for regular polygons. Frames are judged by their size and by the items they hold in
 * drawing order.
 */
#include <gtest/gtest.h>

#include "zarvo/visualize/color.h"
#include "zarvo/visualize/elements/path_elems.h"
#include "zarvo/visualize/engine/shape_layout.h"

namespace zarvo::test {
namespace {

const Shape& shape_at(const Frame& f, std::size_t i) { return *frame_item_shape(f.items()[i].item); }

TEST(ShapeLayout, WithoutBody) {
  struct Case {
    ShapeKind kind;
    Size base;
    Size out;
  };
  // The default of 45 by 30 is first limited to the region, then squares and circles take the
  // smaller side. In a region 20 wide a rectangle becomes 20 by 30 and a square min(20, 30) = 20.
  const Case cases[] = {
      {ShapeKind::Rect, Size::of(300, 300), Size::of(45, 30)},   {ShapeKind::Ellipse, Size::of(300, 300), Size::of(45, 30)},
      {ShapeKind::Square, Size::of(300, 300), Size::of(30, 30)}, {ShapeKind::Circle, Size::of(300, 300), Size::of(30, 30)},
      {ShapeKind::Rect, Size::of(20, 300), Size::of(20, 30)},    {ShapeKind::Square, Size::of(20, 300), Size::of(20, 20)},
  };
  for (const Case& c : cases) {
    auto f = layout_shape({.kind = c.kind, .base = c.base});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->size(), c.out);
    // Asserted before the shape is read, since reading item 0 of an empty frame would be invalid.
    ASSERT_EQ(f->item_count(), 1u);
    const Shape& s = shape_at(*f, 0);
    EXPECT_EQ(s.stroke, FixedStroke{});
    EXPECT_FALSE(s.fill);
    EXPECT_EQ(s.geometry.kind(), c.kind == ShapeKind::Rect || c.kind == ShapeKind::Square ? GeometryKind::Rect : GeometryKind::Path);
  }
  // A square 100pt wide with automatic height: the side is the default height.
  auto sq = layout_shape({.kind = ShapeKind::Square, .base = Size::of(300, 300), .given = {Abs::points(100), std::nullopt}});
  // The smaller of the given 100 and the default 30 wins.
  EXPECT_EQ(sq->size(), Size::of(30, 30));
  // Fill with automatic stroke: no outline; none and none: no item at all.
  auto filled = layout_shape({.base = Size::of(300, 300), .fill = Paint()});
  EXPECT_FALSE(shape_at(*filled, 0).stroke);
  // A custom value with its four sides empty means no stroke, unlike the automatic value, which
  // would draw the default outline.
  auto bare = layout_shape({.base = Size::of(300, 300), .stroke = AutoOr<Sides<std::optional<ResolvedStroke>>>::custom({})});
  EXPECT_EQ(bare->item_count(), 0u);
  // An infinite given size is an error, not a frame.
  EXPECT_FALSE(layout_shape({.base = Size::of(300, 300), .given = {abs_inf(), std::nullopt}}));
}

TEST(ShapeLayout, OutsetAndBody) {
  const Sides<RelAbs> ten = Sides<RelAbs>::splat(RelAbs{Ratio::of(0), Abs::points(10)});
  auto rect = layout_shape({.base = Size::of(300, 300), .outset = ten});
  // Outset enlarges the drawn shape but not the frame. The shape is 45 + 2 * 10 = 65 by 30 + 2 *
  // 10 = 50 and starts at -10, so it reaches over the frame on each side.
  EXPECT_EQ(rect->size(), Size::of(45, 30));
  EXPECT_EQ(rect->items()[0].pos, Point::of(-10, -10));
  EXPECT_EQ(shape_at(*rect, 0).geometry.as_rect(), Size::of(65, 50));

  // A body wider than the region: the square is limited to the region and laid out again.
  std::vector<Size> regions;
  // Records the region of each call and ignores it for the result, returning 500 by 10 both times.
  auto body = [&](Size region, Axes<bool>) -> SourceResult<Frame> {
    regions.push_back(region);
    Frame f = frame_new(Size::of(500, 10), FrameKind::Soft);
    frame_push(f, Point{}, shape_item(Shape{}, Span::detached()));
    return f;
  };
  auto sq = layout_shape({.kind = ShapeKind::Circle, .base = Size::of(200, 300), .body = body, .outset = ten});
  ASSERT_TRUE(sq);
  // The first pass gives a side of 500, which is cut to the region's 200 for the second pass. The
  // body still returns a width of 500, and the final frame is squared from that, so it is larger
  // than the region.
  EXPECT_EQ(sq->size(), Size::of(500, 500));
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[1], Size::of(200, 200));
  // The ellipse goes beneath the body's items.
  ASSERT_EQ(sq->item_count(), 2u);
  EXPECT_EQ(shape_at(*sq, 0).geometry.kind(), GeometryKind::Path);
  EXPECT_EQ(sq->items()[0].pos, Point::of(-10, -10));

  const auto inset = shape_body_inset(ShapeKind::Circle, Sides<std::optional<RelAbs>>::splat(RelAbs{Ratio::of(0), Abs::points(5)}));
  EXPECT_NEAR(inset.left.ratio.v.get(), 0.1464466094067262, 1e-15);
  EXPECT_EQ(inset.left.abs, Abs::points(5));
}

TEST(ShapeLayout, PathsPolygonsLines) {
  const PathPoint two[] = {{Point::of(0, 0)}, {Point::of(100, 50)}};
  auto p = path_frame(two, false, std::nullopt, FixedStroke{}, Span::detached());
  EXPECT_EQ(p->size(), Size::of(100, 50));
  auto closed = path_frame(two, true, std::nullopt, FixedStroke{}, Span::detached());
  EXPECT_EQ(shape_at(*closed, 0).geometry.as_path().items().size(), 4u);
  // The curve's extremum decides the size, not the control points.
  const PathPoint curve[] = {{Point::of(0, 0), {}, Point::of(0, 80)}, {Point::of(60, 0), Point::of(0, 80), {}}};
  // The controls are relative to their vertices, so they lie at y = 80 for both ends. The curve's
  // height is 240 * t * (1 - t), which peaks at t = 0.5 with 60; its x runs from 0 to 60.
  EXPECT_EQ(path_frame(curve, false, std::nullopt, std::nullopt, Span::detached())->size(), Size::of(60, 60));
  const PathPoint one[] = {{Point::of(20, 30)}};
  auto single = path_frame(one, false, std::nullopt, FixedStroke{}, Span::detached());
  // A lone point has no extent, so the size is zero even though it lies at (20, 30). An item is
  // still made, unlike for an empty list of points.
  EXPECT_EQ(single->size(), Size{});
  EXPECT_EQ(single->item_count(), 1u);
  EXPECT_EQ(path_frame({}, false, std::nullopt, std::nullopt, Span::detached())->item_count(), 0u);

  const Point corners[] = {Point::of(-10, 5), Point::of(20, -5)};
  auto poly = polygon_frame(corners, std::nullopt, FixedStroke{}, Span::detached());
  EXPECT_EQ(poly->size(), Size::of(20, 5));
  EXPECT_EQ(poly->kind(), FrameKind::Hard);
  const Point inf[] = {Point{{abs_inf(), Abs::zero()}}};
  EXPECT_EQ(polygon_frame(inf, std::nullopt, std::nullopt, Span::detached()).error()[0].message.view(),
            "cannot create polygon with infinite size");

  // The second point is an offset from the start, not the end: (5, 5) + (30, -5) = (35, 0). The
  // size takes the larger coordinate on each axis, 35 and 5.
  auto line = line_frame(Point::of(5, 5), Point::of(30, -5), FixedStroke{}, Size::of(100, 100), {}, Span::detached());
  EXPECT_EQ(line->size(), Size::of(35, 5));
  EXPECT_EQ(line->items()[0].pos, Point::of(5, 5));
  EXPECT_EQ(shape_at(*line, 0).geometry.as_line(), Point::of(30, -5));
  // Expansion applies per axis: the width fills the region's 100 while the height stays that of
  // the line.
  EXPECT_EQ(line_frame(Point{}, Point::of(1, 1), FixedStroke{}, Size::of(100, 100), {true, false}, Span::detached())->size(),
            Size::of(100, 1));
}

TEST(ShapeLayout, RegularPolygons) {
  auto tri = regular_polygon_vertices(Length::points(30), 3);
  ASSERT_TRUE(tri);
  ASSERT_EQ(tri->size(), 4u);
  // The size of 30 is the diameter of the circle through the corners. With radius 15 the height is
  // 15 + 7.5 = 22.5 and the width 30 * 0.866 = 25.98. The corners are shifted so that the smallest
  // coordinates are 0, and the first one is repeated to close the outline.
  const double expect[][2] = {{25.980762, 22.5}, {0, 22.5}, {12.990381, 0}, {25.980762, 22.5}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR((*tri)[i].x.abs.pt.get(), expect[i][0], 1e-6);
    EXPECT_NEAR((*tri)[i].y.abs.pt.get(), expect[i][1], 1e-6);
  }
  auto em = regular_polygon_vertices(Length::ems(1), 3);
  // The result keeps em lengths unresolved, so the factor appears in the em part.
  EXPECT_NEAR((*em)[0].x.em.v.get(), 0.866025, 1e-6);
  auto none = regular_polygon_vertices(Length::points(10), 0);
  // With no corners, only the closing point remains, placed at zero.
  ASSERT_EQ(none->size(), 1u);
  EXPECT_EQ((*none)[0].x, Length::points(0));
  // One more than the limit is the smallest count that must be refused.
  EXPECT_FALSE(regular_polygon_vertices(Length::points(10), kMaxRegularPolygonVertices + 1));
}

}  // namespace
}  // namespace zarvo::test
