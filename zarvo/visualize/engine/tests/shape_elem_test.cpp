#include <gtest/gtest.h>

#include "tests/test_util.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/layout/regions.h"
#include "zarvo/visualize/elements/shape_elems.h"
#include "zarvo/visualize/engine/shape_layout.h"

namespace zarvo::test {
namespace {

template <class E>
SourceResult<Content> make(std::vector<Arg> args) {
  Arguments a = args_of(std::move(args));
  return E::kElem.routines.construct(nullptr, a);
}

Value pt(double v) { return Value::length(Length::points(v)); }

// An omitted body callback is passed on empty, which suffices for shapes without content.
template <class E, class L>
SourceResult<Frame> lay(std::vector<Arg> args, L layout, PaddedBodyLayout body = {}) {
  auto c = make<E>(std::move(args));
  if (!c) return std::unexpected(c.error());
  return layout(*content_to<E>(*c), StyleChain{}, Regions::one(Size::of(300, 300), {false, false}), Abs::points(11),
                body, Span::detached());
}

const Shape& shape0(const Frame& f) { return *frame_item_shape(f.items()[0].item); }

TEST(ShapeElems, ConstructAndLayOut) {
  install_strokes();
  auto rect = lay<RectElem>({}, &layout_rect_elem);
  ASSERT_TRUE(rect) << rect.error()[0].message.view();
  EXPECT_EQ(rect->size(), Size::of(45, 30));
  // With neither fill nor stroke given, the shape gets the default stroke, so it is visible.
  EXPECT_EQ(shape0(*rect).stroke, FixedStroke{});

  auto square = lay<SquareElem>({Arg("size", pt(40))}, &layout_square_elem);
  ASSERT_TRUE(square);
  EXPECT_EQ(square->size(), Size::of(40, 40));
  auto circle = lay<CircleElem>({Arg("radius", pt(25)), Arg("fill", lookup("red"))}, &layout_circle_elem);
  ASSERT_TRUE(circle);
  // The radius is half the side: 2 * 25 = 50.
  EXPECT_EQ(circle->size(), Size::of(50, 50));
  EXPECT_FALSE(shape0(*circle).stroke);
  EXPECT_TRUE(shape0(*circle).fill);

  // Per-side strokes: only the left side drawn, as a filled band.
  Dict sides;
  sides.insert(Str("left"), pt(2));
  auto left = lay<RectElem>({Arg("stroke", Value::dict(sides))}, &layout_rect_elem);
  ASSERT_TRUE(left);
  ASSERT_EQ(left->item_count(), 1u);
  EXPECT_TRUE(shape0(*left).fill);
  auto none = lay<EllipseElem>({Arg("stroke", Value::none())}, &layout_ellipse_elem);
  // An explicit none, together with no fill, leaves nothing to draw, so the frame has no item that
  // could be read.
  EXPECT_EQ(none->item_count(), 0u);

  // Rounded corners make a fill path and an outline.
  auto round = lay<RectElem>({Arg("radius", pt(5)), Arg("fill", lookup("blue")), Arg("stroke", pt(1))}, &layout_rect_elem);
  ASSERT_EQ(round->item_count(), 2u);
  EXPECT_EQ(shape0(*round).geometry.kind(), GeometryKind::Path);

  auto bad = make<RectElem>({Arg("stroke", Value::str(Str("thick")))});
  ASSERT_FALSE(bad);
}

TEST(ShapeElems, BodyGetsTheInset) {
  // Written by the callback on each call, so it holds the inset of the latest layout.
  Sides<RelAbs> seen;
  PaddedBodyLayout body = [&](const Content&, const Sides<RelAbs>& inset, Size, Axes<bool>) -> SourceResult<Frame> {
    seen = inset;
    return frame_new(Size::of(20, 10), FrameKind::Soft);
  };
  auto rect = lay<RectElem>({Arg(Value::content(Content()))}, &layout_rect_elem, body);
  ASSERT_TRUE(rect) << rect.error()[0].message.view();
  EXPECT_EQ(seen.left.abs, Abs::points(5));
  // The body's frame sets the size as returned; the inset of 5 is not added a second time, because
  // applying it is the callback's part.
  EXPECT_EQ(rect->size(), Size::of(20, 10));
  auto circle = lay<CircleElem>({Arg(Value::content(Content())), Arg("inset", pt(2))}, &layout_circle_elem, body);
  ASSERT_TRUE(circle);
  EXPECT_EQ(seen.top.abs, Abs::points(2));
  // This equals (1 - 1/√2) / 2, the gap on each side between a circle's bounding square and the
  // square inscribed in it. The given 2pt stay beside it as the absolute part.
  EXPECT_NEAR(seen.top.ratio.v.get(), 0.1464466094067262, 1e-12);
  // The longer side of the 20 by 10 body is used for both directions.
  EXPECT_EQ(circle->size(), Size::of(20, 20));
}

}  // namespace
}  // namespace zarvo::test
