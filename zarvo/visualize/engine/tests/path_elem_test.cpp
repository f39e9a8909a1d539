/*
 * Constructs path, polygon and line elements from argument lists, lays them out in a region of 200
 * by 300, and inspects the first shape of the frame. Argument errors are checked on construction
 * alone, while sizes and geometry need the layout as well. The regular polygon is reached through
 * its function, which returns a polygon element as content.
 */
#include <gtest/gtest.h>

#include "tests/test_util.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/layout/regions.h"
#include "zarvo/visualize/elements/path_elems.h"
#include "zarvo/visualize/engine/shape_layout.h"

namespace zarvo::test {
namespace {

Value pt(double v) { return Value::length(Length::points(v)); }
Value arr(std::vector<Value> items) {
  Array a;
  for (Value& v : items) a.push_back(std::move(v));
  return Value::array(std::move(a));
}

// Goes through the constructor stored in the element's descriptor, with no engine.
template <class E>
SourceResult<Content> make(std::vector<Arg> args) {
  Arguments a = args_of(std::move(args));
  return E::kElem.routines.construct(nullptr, a);
}

// The layout function must be the one for E, since the content is converted to E and dereferenced
// before the call. Construction errors are returned before any layout.
template <class E, class L>
SourceResult<Frame> lay(std::vector<Arg> args, L layout) {
  auto c = make<E>(std::move(args));
  if (!c) return std::unexpected(c.error());
  return layout(*content_to<E>(*c), StyleChain{}, Regions::one(Size::of(200, 300), {false, false}), Abs::points(11),
                Span::detached());
}

// The frame must have a shape as its first item. The reference points into the frame, so the frame
// has to outlive it.
const Shape& shape0(const Frame& f) { return *frame_item_shape(f.items()[0].item); }

TEST(PathElems, Paths) {
  install_strokes();
  auto two = lay<PathElem>({Arg(arr({pt(0), pt(0)})), Arg(arr({pt(100), pt(50)})), Arg("closed", Value::boolean(true))},
                           &layout_path_elem);
  ASSERT_TRUE(two) << two.error()[0].message.view();
  EXPECT_EQ(two->size(), Size::of(100, 50));
  // Two vertices need a start and one segment; the count of four shows that closing adds the way
  // back and the close itself.
  EXPECT_EQ(shape0(*two).geometry.as_path().items().size(), 4u);
  // A mirrored vertex: the segment into it ends with control (90, 0), the one out of it
  // starts with (10, 0).
  auto mirrored = lay<PathElem>({Arg(arr({pt(0), pt(50)})), Arg(arr({arr({pt(50), pt(0)}), arr({pt(40), pt(0)})})),
                                 Arg(arr({pt(100), pt(50)}))},
                                &layout_path_elem);
  const auto& items = shape0(*mirrored).geometry.as_path().items();
  // The control is given relative to its vertex at (50, 0): 50 + 40 = 90 on the way in, and
  // mirrored 50 - 40 = 10 on the way out. Item 0 is the start, so items 1 and 2 are the two
  // segments.
  EXPECT_EQ(items[1].c2, Point::of(90, 0));
  EXPECT_EQ(items[2].c1, Point::of(10, 0));
  // Relative coordinates take the region's width and full height.
  Value full = Value::ratio(Ratio::of(1));
  auto rel = lay<PathElem>({Arg(arr({pt(0), pt(0)})), Arg(arr({full, full}))}, &layout_path_elem);
  EXPECT_EQ(rel->size(), Size::of(200, 300));

  // Zero and four entries lie just outside the accepted range of one to three.
  for (Value bad : {arr({}), arr({pt(1), pt(2), pt(3), pt(4)})}) {
    auto r = make<PathElem>({Arg(bad)});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error()[0].message.view(), "path vertex must have 1, 2, or 3 points");
  }
}

TEST(PathElems, PolygonsAndLines) {
  auto poly = lay<PolygonElem>({Arg(arr({pt(-10), pt(5)})), Arg(arr({pt(20), pt(-5)})), Arg("fill", lookup("red"))},
                               &layout_polygon_elem);
  ASSERT_TRUE(poly);
  // The size is the largest coordinate on each axis, measured from the origin: max(-10, 20) = 20
  // and max(5, -5) = 5. Negative parts do not enlarge the frame.
  EXPECT_EQ(poly->size(), Size::of(20, 5));
  // Giving a fill turns the automatic outline off.
  EXPECT_FALSE(shape0(*poly).stroke);
  auto bad = make<PolygonElem>({Arg(arr({pt(1), pt(2), pt(3)}))});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error()[0].message.view(), "point array must contain exactly two entries");

  Arguments reg = args_of({Arg("size", pt(30)), Arg("vertices", Value::integer(3))});
  auto tri = kPolygonRegularFunc.call(nullptr, nullptr, reg);
  ASSERT_TRUE(tri) << tri.error()[0].message.view();
  const PolygonElem* t = content_to<PolygonElem>(tri->as_content());
  ASSERT_NE(t, nullptr);
  // Three corners and the first one repeated at the end.
  EXPECT_EQ(t->vertices.size(), 4u);
  // A fill that was not passed stays unset instead of being stored as none, so it remains
  // distinguishable from an explicit choice.
  EXPECT_FALSE(t->fill.is_set());
  Arguments neg = args_of({Arg("vertices", Value::integer(-1))});
  EXPECT_EQ(kPolygonRegularFunc.call(nullptr, nullptr, neg).error()[0].message.view(), "number must be at least zero");
  // 2^40 cut down to 32 bits would be 0, so the count has to be checked at full width to be
  // refused.
  Arguments huge = args_of({Arg("vertices", Value::integer(std::int64_t{1} << 40))});
  EXPECT_FALSE(kPolygonRegularFunc.call(nullptr, nullptr, huge));

  auto line = lay<LineElem>({Arg("length", pt(50)), Arg("angle", Value::angle(Angle::degrees(90)))}, &layout_line_elem);
  ASSERT_TRUE(line);
  // The sine and cosine of 90 degrees are not exact in floating point, hence the tolerance.
  EXPECT_NEAR(line->height().pt.get(), 50, 1e-9);
  EXPECT_NEAR(shape0(*line).geometry.as_line().y.pt.get(), 50, 1e-9);
  auto to = lay<LineElem>({Arg("start", arr({pt(5), pt(5)})), Arg("end", arr({pt(35), pt(0)})), Arg("stroke", pt(2))},
                          &layout_line_elem);
  EXPECT_EQ(to->size(), Size::of(35, 5));
  EXPECT_EQ(shape0(*to).stroke->thickness, Abs::points(2));
}

}  // namespace
}  // namespace zarvo::test
