#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/frame_fixture.h"
#include "tests/values_fixture.h"
#include "zarvo/foundations/content.h"
#include "zarvo/layout/auto_geometry.h"
#include "zarvo/layout/frame_dump.h"
#include "zarvo/layout/geometry.h"
#include "zarvo/layout/transform.h"
#include "zarvo/layout/transformed_frame.h"

namespace zarvo {
namespace {

Abs pt(double v) { return Abs::points(v); }

TEST(Geometry, FitToleranceAndRatios) {
  EXPECT_TRUE(fits(pt(10), pt(10.0000009)));
  EXPECT_FALSE(fits(pt(10), pt(10.000002)));
  EXPECT_EQ(ratio_of(Ratio::of(0.5), abs_inf()), pt(0));  // an infinite base counts as 0
  EXPECT_EQ(relative_to(RelAbs{Ratio::of(0.5), pt(3)}, pt(100)), pt(53));
  EXPECT_EQ(relative_to(RelAbs{Ratio::of(0.5), pt(3)}, abs_inf()), pt(3));
  // Zero em stays zero even at an infinite text size; 2em at 11pt is 22pt.
  EXPECT_EQ(resolve_em(Em::zero(), abs_inf()), pt(0));
  EXPECT_EQ(resolve_em(Em::of(2), pt(11)), pt(22));
  EXPECT_EQ(resolve_em(Em::of(2), abs_inf()), pt(0));
  // 1pt + 2em at 10pt is 21pt; with 50% of a 100pt base 71pt.
  const RelAbs r = resolve_rel(Rel{Ratio::of(0.5), Length{pt(1), Em::of(2)}}, pt(10));
  EXPECT_EQ(r.abs, pt(21));
  EXPECT_EQ(relative_to(r, pt(100)), pt(71));
}

TEST(Geometry, FloatToIntegerConversionsSaturate) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(saturating_i64(nan), 0);
  EXPECT_EQ(saturating_i64(inf), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(saturating_i64(-inf), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(saturating_i64(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(saturating_i64(-3.7), -3);
  EXPECT_EQ(saturating_u64(-5), 0u);
  EXPECT_EQ(saturating_u64(inf), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(saturating_u64(nan), 0u);
  EXPECT_EQ(saturating_count(1e30, 1000), 1000u);
  EXPECT_EQ(saturating_count(12.9, 1000), 12u);
}

TEST(Transform, ConstructorsAndComposition) {
  const Transform r = Transform::rotate(Angle::degrees(90));
  const Point p = r.apply(Point::of(10, 0));
  EXPECT_NEAR(p.x.pt.get(), 0, 1e-9);
  EXPECT_NEAR(p.y.pt.get(), 10, 1e-9);  // clockwise on the page: +x turns to +y
  const Transform t = Transform::translate(pt(5), pt(7)).then(Transform::scale(Ratio::of(2), Ratio::of(3)));
  EXPECT_EQ(t.apply(Point::of(1, 1)), Point::of(12, 24));
  // About an origin: the origin stays in place.
  const Point o = Point::of(50, 25);
  const Transform about = transform_about(r, o);
  const Point q = about.apply(o);
  EXPECT_NEAR(q.x.pt.get(), 50, 1e-9);
  EXPECT_NEAR(q.y.pt.get(), 25, 1e-9);
}

// The worked transform sizes: reflow sizes and the bounds a reflowing transform takes.
TEST(Transform, SizesTable) {
  struct Case {
    const char* what;
    Transform t;
    Size reflow;
    Size base;
    double w, h;
  };
  const Size body = Size::of(100, 50);
  const Size square = Size::of(100, 100);
  const Case cases[] = {
      {"scale 20% 40%", Transform::scale(Ratio::of(0.2), Ratio::of(0.4)),
       scale_reflow_size(Ratio::of(0.2), Ratio::of(0.4), body), body, 20, 20},
      {"scale -100% mirrors, same size", Transform::scale(Ratio::of(-1), Ratio::of(1)),
       scale_reflow_size(Ratio::of(-1), Ratio::of(1), body), body, 100, 50},
      {"rotate 90deg", Transform::rotate(Angle::degrees(90)), rotate_reflow_size(Angle::degrees(90), body), body, 50,
       100},
      // The far corner's image, not the rotated box: a square at 45 degrees is 0 wide.
      {"rotate 45deg square", Transform::rotate(Angle::degrees(45)),
       rotate_reflow_size(Angle::degrees(45), square), square, 0, 141.4213562},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(c.reflow.x.pt.get(), c.w, 1e-6);
    EXPECT_NEAR(c.reflow.y.pt.get(), c.h, 1e-6);
  }
  // The bounds of the transformed body about its centre match the reflow of scale and rotate.
  const TransformedBounds scaled =
      transformed_bounds(transform_about(Transform::scale(Ratio::of(0.2), Ratio::of(0.4)), Point::of(50, 25)), body);
  EXPECT_NEAR(scaled.size.x.pt.get(), 20, 1e-9);
  EXPECT_NEAR(scaled.size.y.pt.get(), 20, 1e-9);
  EXPECT_NEAR(scaled.min.x.pt.get(), 40, 1e-9);
  EXPECT_NEAR(scaled.min.y.pt.get(), 15, 1e-9);
  const TransformedBounds turned =
      transformed_bounds(transform_about(Transform::rotate(Angle::degrees(90)), Point::of(50, 25)), body);
  EXPECT_NEAR(turned.size.x.pt.get(), 50, 1e-9);
  EXPECT_NEAR(turned.size.y.pt.get(), 100, 1e-9);
}


// The rotate-with-reflow size is the image of the base's far corner under the rotation, as
// the language has always computed it; a document's layout depends on it, so it is pinned.
TEST(Transform, RotateReflowSizeIsPinned) {
  const Size base = Size::of(200, 100);
  const Size at30 = rotate_reflow_size(Angle::degrees(30), base);
  EXPECT_NEAR(at30.x.pt.get(), std::fabs(std::cos(M_PI / 6) * 200 - std::sin(M_PI / 6) * 100), 1e-9);
  EXPECT_NEAR(at30.y.pt.get(), std::fabs(std::sin(M_PI / 6) * 200 + std::cos(M_PI / 6) * 100), 1e-9);
  // Not the bounding box of the turned base (|cos|·w + |sin|·h wide).
  EXPECT_LT(at30.x.pt.get(), std::cos(M_PI / 6) * 200 + std::sin(M_PI / 6) * 100 - 1);
}

TEST(TransformedFrame, ReflowTakesTheTransformedBox) {
  const Axes<FixedAlignment> centre{FixedAlignment::Center, FixedAlignment::Center};
  Frame scaled = test::frame_with_texts(Size::of(100, 50), 1);
  transform_frame(scaled, Transform::scale(Ratio::of(0.2), Ratio::of(0.4)), centre, Reflow::Yes, Span::detached());
  EXPECT_EQ(scaled.size(), Size::of(20, 20));
  // The scaled body starts at the frame's top-left corner.
  const Transform& t = scaled.items()[0].item.as_group().transform;
  const Point corner = scaled.items()[0].pos + t.apply(Point{});
  EXPECT_NEAR(corner.x.pt.get(), 0, 1e-9);
  EXPECT_NEAR(corner.y.pt.get(), 0, 1e-9);

  Frame turned = test::frame_with_texts(Size::of(100, 50), 1);
  transform_frame(turned, Transform::rotate(Angle::degrees(90)), centre, Reflow::Yes, Span::detached());
  EXPECT_NEAR(turned.width().pt.get(), 50, 1e-9);
  EXPECT_NEAR(turned.height().pt.get(), 100, 1e-9);

  // Without reflow the size stays; about the top-left corner that corner stays put.
  Frame kept = test::frame_with_texts(Size::of(100, 50), 1);
  transform_frame(kept, Transform::rotate(Angle::degrees(30)), {FixedAlignment::Start, FixedAlignment::Start},
                  Reflow::No, Span::detached());
  EXPECT_EQ(kept.size(), Size::of(100, 50));
  EXPECT_EQ(kept.items()[0].item.as_group().transform.apply(Point{}), Point{});

  // A factor that blows the box up to an infinite size is an error, not a fault.
  Frame huge = test::frame_with_texts(Size::of(100, 50), 1);
  const auto blown =
      transform_frame(huge, Transform::scale(Ratio::of(1e308), Ratio::of(1e308)), centre, Reflow::Yes, Span::detached());
  ASSERT_FALSE(blown);
  EXPECT_EQ(std::string_view(blown.error().front().message), "cannot lay out content of infinite size");

  // An empty body changes nothing but, with reflow, its size.
  Frame empty = frame_new(Size::of(100, 50), FrameKind::Soft);
  transform_frame(empty, Transform::rotate(Angle::degrees(90)), centre, Reflow::Yes, Span::detached());
  EXPECT_FALSE(empty.has_items());
  EXPECT_NEAR(empty.width().pt.get(), 50, 1e-9);
}


TEST(Geometry, AutomaticPairs) {
  const Rel r{Ratio::of(0.5), Length{Abs::points(1), Em::of(2)}};
  const Axes<AutoOr<Rel>> pair{AutoOr<Rel>::custom(r), AutoOr<Rel>::automatic()};
  const auto smart = resolve_smart_rel_pair(pair, Abs::points(10));
  EXPECT_EQ(smart.x.get(), (RelAbs{Ratio::of(0.5), Abs::points(21)}));
  EXPECT_TRUE(smart.y.is_auto());
  const auto sized = resolve_rel_axes_relative_to(pair, Size::of(100, 100), Abs::points(10));
  EXPECT_EQ(sized.x.get(), Abs::points(71));
  EXPECT_TRUE(sized.y.is_auto());
}

TEST(Geometry, StackChildrenAsValues) {
  CowVec<StackChild> children;
  children.push_back(Spacing(Rel{Ratio::of(0), Length::ems(1)}));
  children.push_back(Spacing(Rel{Ratio::of(0.5), Length{}}));
  children.push_back(Spacing(Rel{Ratio::of(0.5), Length::points(1)}));
  children.push_back(Spacing(Fr::of(1)));
  children.push_back(content_empty());
  children.push_back(Spacing(Rel{Ratio::of(-0.0), Length{}}));
  const Array values = stack_children_to_array(children);
  ASSERT_EQ(values.size(), 6u);
  const Tag tags[] = {Tag::Length, Tag::Ratio, Tag::Relative, Tag::Fraction, Tag::Content, Tag::Length};
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i].tag(), tags[i]) << i;
  EXPECT_EQ(test::repr_of(values[0]), "1em");
  EXPECT_EQ(test::repr_of(values[2]), "50% + 1pt");
  EXPECT_EQ(test::repr_of(values[5]), "0pt");
}

}  // namespace
}  // namespace zarvo
