/*
 * Checks how values and dictionaries turn into four-sided and four-cornered settings and back, and
 * how corner geometry follows from box size, radii and strokes. The conversion tests build their
 * input with the fixture helpers, then compare either the parsed sides or the exact error text.
 * The geometry tests feed sizes in points to the control point functions and compare coordinates,
 * with y growing downwards from the top-left of the box. No test shares state with another, so
 * each can be changed or run alone.
 */
#include <gtest/gtest.h>

#include "tests/values_fixture.h"
#include "zarvo/layout/corner_geometry.h"
#include "zarvo/layout/sides.h"

namespace zarvo {
namespace {

using test::dict_of;
using test::error_of;
using test::pt_value;
using test::rel_pt;
using test::repr_of;

// P and U fill the optional cells of the tables. Sides are listed left, top, right, bottom;
// corners top-left, top-right, bottom-right, bottom-left.
std::optional<Rel> P(double v) { return rel_pt(v); }
constexpr std::nullopt_t U = std::nullopt;

TEST(Sides, KeyPrecedence) {
  struct Case {
    const char* what;
    Value value;
    RelSides expected;
  };
  // In the first row x gives 2 to left and right, then left replaces its own side with 5, while
  // top and bottom stay unset. In the second, y beats rest on top and bottom only.
  const Case cases[] = {
      {"x then left", dict_of({{"x", pt_value(2)}, {"left", pt_value(5)}}), {P(5), U, P(2), U}},
      {"rest then y", dict_of({{"rest", pt_value(1)}, {"y", pt_value(3)}}), {P(1), P(3), P(1), P(3)}},
      {"empty dictionary", dict_of({}), {U, U, U, U}},
      {"one value", pt_value(4), {P(4), P(4), P(4), P(4)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = rel_sides_from_value(c.value);
    // Leaves the test on a failed cast, because the next line dereferences the result.
    ASSERT_TRUE(got) << error_of(got);
    EXPECT_EQ(*got, c.expected);
  }
}

TEST(Sides, Errors) {
  // The valid keys are listed when a known key stands beside the unknown one; with "size" alone
  // the message ends after naming it.
  EXPECT_EQ(error_of(rel_sides_from_value(dict_of({{"left", pt_value(1)}, {"size", pt_value(1)}}))),
            "unexpected key \"size\", valid keys are \"left\", \"top\", \"right\", \"bottom\", \"x\", \"y\", and "
            "\"rest\"");
  EXPECT_EQ(error_of(rel_sides_from_value(dict_of({{"size", pt_value(1)}}))), "unexpected key \"size\"");
  EXPECT_EQ(error_of(rel_sides_from_value(Value::str(Str("x")))), "expected relative length or dictionary, found string");
  // A failed entry cast ends the reading at that key.
  EXPECT_EQ(error_of(rel_sides_from_value(dict_of({{"left", Value::boolean(true)}}))),
            "expected relative length, found boolean");
}

TEST(Sides, IntoValue) {
  EXPECT_EQ(repr_of(sides_into_value(RelSides::splat(P(5)))), "5pt");
  // The text "5pt" does not show the kind of value, so the tag is checked as well.
  EXPECT_EQ(sides_into_value(RelSides::splat(P(5))).tag(), Tag::Relative);
  // One differing side is enough to give up the single value and write every side that is set.
  EXPECT_EQ(repr_of(sides_into_value({P(1), P(1), P(1), P(2)})), "(left: 1pt, top: 1pt, right: 1pt, bottom: 2pt)");
  // Four unset sides are equal too, yet they give an empty dictionary and not a single value.
  EXPECT_EQ(repr_of(sides_into_value({U, U, U, U})), "(:)");
  EXPECT_EQ(repr_of(sides_into_value({P(1), U, U, U})), "(left: 1pt)");
}

TEST(Corners, KeyPrecedence) {
  struct Case {
    const char* what;
    Value value;
    RelCorners expected;
  };
  // Top beats left at the top-left corner, so left only decides bottom-left. In the last row the
  // corner key is entered before the side key and still wins, so entry order does not decide.
  const Case cases[] = {
      {"top over left", dict_of({{"top", pt_value(4)}, {"left", pt_value(2)}}), {P(4), P(4), U, P(2)}},
      {"own corner over rest", dict_of({{"rest", pt_value(1)}, {"bottom-left", pt_value(0)}}),
       {P(1), P(1), P(1), P(0)}},
      {"corner over side", dict_of({{"top-right", pt_value(9)}, {"top", pt_value(3)}}), {P(3), P(9), U, U}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = rel_corners_from_value(c.value);
    ASSERT_TRUE(got) << error_of(got);
    EXPECT_EQ(*got, c.expected);
  }
  EXPECT_EQ(error_of(rel_corners_from_value(dict_of({{"rest", pt_value(1)}, {"x", pt_value(1)}}))),
            "unexpected key \"x\", valid keys are \"top-left\", \"top-right\", \"bottom-right\", \"bottom-left\", "
            "\"left\", \"top\", \"right\", \"bottom\", and \"rest\"");
  EXPECT_EQ(repr_of(corners_into_value({P(1), U, U, P(2)})), "(top-left: 1pt, bottom-left: 2pt)");
}

TEST(Sides, ResolveEmParts) {
  // The em part is resolved against the 10pt font size: 1 + 2 × 10 = 21pt. The ratio is kept for
  // later, and an unset side stays unset.
  const RelSides s{Rel{Ratio::of(0.5), Length{Abs::points(1), Em::of(2)}}, U, P(3), U};
  const auto r = sides_resolve(s, Abs::points(10));
  EXPECT_EQ(r.left, (RelAbs{Ratio::of(0.5), Abs::points(21)}));
  EXPECT_EQ(r.top, std::nullopt);
  EXPECT_EQ(r.right, (RelAbs{Ratio::of(0), Abs::points(3)}));
}

// Worked clamping examples: r = ratio × 2m + length, at most m.
TEST(CornerGeometry, RadiusClampingTable) {
  struct Case {
    const char* what;
    Size size;
    double half;  // stroke half thickness on every side
    RelAbs radius;
    double expected;
  };
  // The 18 in the fourth row fixes m: half the shorter side plus the half stroke is 60 / 2 + 2 =
  // 32, and 0.25 × 64 + 2 = 18. The limit works upwards only, so −3 is left as it is.
  const Case cases[] = {
      {"50% of 100x40", Size::of(100, 40), 0, {Ratio::of(0.5), {}}, 20},
      {"100% capped", Size::of(100, 40), 0, {Ratio::of(1.0), {}}, 20},
      {"25% of 100x60", Size::of(100, 60), 0, {Ratio::of(0.25), {}}, 15},
      {"25% + 2pt with 4pt strokes", Size::of(100, 60), 2, {Ratio::of(0.25), Abs::points(2)}, 18},
      {"10pt with 4pt strokes", Size::of(100, 60), 2, {Ratio::of(0), Abs::points(10)}, 10},
      {"negative passes through", Size::of(100, 60), 0, {Ratio::of(0), Abs::points(-3)}, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Abs m = corner_max_radius(c.size, Sides<Abs>::splat(Abs::points(c.half)));
    const Corners<Abs> r = clamp_corner_radii(Corners<RelAbs>::splat(c.radius), m);
    EXPECT_EQ(r.top_left, Abs::points(c.expected));
    EXPECT_EQ(r.bottom_left, Abs::points(c.expected));
  }
}

TEST(CornerGeometry, PointsOfTheCorners) {
  const Size size = Size::of(100, 60);
  const auto corners = corners_control_points(size, Corners<Abs>::splat(Abs::points(10)),
                                              Sides<Abs>::splat(Abs::points(2)), Corners<bool>::splat(true));
  const CornerControlPoints& tl = corners[0];
  // The given 10pt is the radius of the outer arc. Each 2pt half stroke takes off 2, giving 8 on
  // the outline and 6 on the inner edge, all around the centre (8, 8).
  EXPECT_EQ(corner_inner_radius(tl), Abs::points(6));
  EXPECT_EQ(corner_outline_radius(tl), Abs::points(8));
  EXPECT_EQ(corner_point(tl, CornerPoint::InnerStart), Point::of(2, 8));  // where the clip path starts
  EXPECT_EQ(corner_point(tl, CornerPoint::OutlineStart), Point::of(0, 8));
  EXPECT_EQ(corner_point(tl, CornerPoint::OutlineEnd), Point::of(8, 0));
  // Rotated to the other corners.
  EXPECT_EQ(corner_point(corners[1], CornerPoint::OutlineEnd), Point::of(100, 8));
  // Corners are indexed clockwise from top-left and each arc runs clockwise, so bottom-right ends
  // on the bottom edge at 100 − 8 = 92.
  EXPECT_EQ(corner_point(corners[2], CornerPoint::OutlineEnd), Point::of(92, 60));
  EXPECT_EQ(corner_point(corners[3], CornerPoint::OutlineEnd), Point::of(0, 52));
  // The split of a corner between equal strokes lies on the diagonal, on the outer arc.
  const Point mid = corner_point(tl, CornerPoint::OuterMid);
  EXPECT_NEAR(mid.x.pt.get(), mid.y.pt.get(), 1e-9);
  const double dx = mid.x.pt.get() - 8, dy = mid.y.pt.get() - 8;  // P = (r − b, r − a)
  // The distance from the centre (8, 8) is the outer radius, so its square is 10 × 10.
  EXPECT_NEAR(dx * dx + dy * dy, 100, 1e-9);
  // The side lookups: top-left's side after is the top, before is the left.
  const Sides<Abs> uneven{Abs::points(1), Abs::points(2), Abs::points(3), Abs::points(4)};
  // Four different thicknesses keep a mixed-up side from matching by chance.
  const auto u = corners_control_points(size, Corners<Abs>{}, uneven, Corners<bool>{});
  EXPECT_EQ(u[0].stroke_after, Abs::points(2));
  EXPECT_EQ(u[0].stroke_before, Abs::points(1));
  EXPECT_EQ(u[3].stroke_after, Abs::points(1));
  EXPECT_EQ(u[3].stroke_before, Abs::points(4));
}

TEST(CornerGeometry, QuarterArcControlPoints) {
  const auto c = arc_control_points(Point::of(0, 10), Point::of(10, 10), Point::of(10, 0));
  // The usual factor for a cubic Bézier quarter circle, about 0.5523, times the radius 10. The
  // control points therefore lie near (0, 4.477) and (4.477, 0).
  const double k = 4.0 / 3.0 * (std::sqrt(2.0) - 1) * 10;
  EXPECT_NEAR(c[0].x.pt.get(), 0, 1e-9);
  EXPECT_NEAR(c[0].y.pt.get(), 10 - k, 1e-9);
  EXPECT_NEAR(c[1].x.pt.get(), 10 - k, 1e-9);
  EXPECT_NEAR(c[1].y.pt.get(), 0, 1e-9);
}

TEST(CornerGeometry, OutsetBox) {
  const auto box = outset_box(Size::of(100, 50), Sides<RelAbs>::splat({Ratio::of(0), Abs::points(5)}));
  EXPECT_EQ(box.pos, Point::of(-5, -5));
  EXPECT_EQ(box.size, Size::of(110, 60));
  // A ratio is taken of the box's own extent: 0.1 × 200 = 20 on each side, so the width grows to
  // 240.
  const auto rel = outset_box(Size::of(200, 50), Sides<RelAbs>::splat({Ratio::of(0.1), Abs::zero()}));
  EXPECT_EQ(rel.pos.x, Abs::points(-20));
  EXPECT_EQ(rel.size.x, Abs::points(240));
}

}  // namespace
}  // namespace zarvo
