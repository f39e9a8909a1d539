/*
 * Checks how paints are made from script values and that a stroke's hash depends on its thickness
 * and dash. Hashes are compared only with each other, so no particular hash value is pinned.
 */
#include "test_util.h"
#include "zarvo/utils/hash.h"
#include "zarvo/visualize/color.h"
#include "zarvo/visualize/fixed_stroke.h"

namespace zarvo::test {
namespace {

Hash128 stroke_hash(const FixedStroke& s) {
  Hasher h;
  HashSinkFor<Hasher> sink(h);
  s.hash_into(sink);
  return h.finish();
}

TEST(Paint, FromValuesAndIdentity) {
  auto red = paint_from_value(lookup("red"));
  ASSERT_TRUE(red);
  EXPECT_EQ(red->kind(), PaintKind::Solid);
  EXPECT_FALSE(*red == Paint());
  EXPECT_TRUE(Paint() == Paint::solid(make_luma(0, 1)));

  auto bad = paint_from_value(Value::integer(3));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().str(), "expected color, gradient, or pattern, found integer");
}

TEST(FixedStroke, DefaultsAndHashSeesEveryPart) {
  FixedStroke s;
  EXPECT_EQ(double(s.thickness.pt), 1.0);
  EXPECT_EQ(s.cap, LineCap::Butt);
  EXPECT_EQ(s.join, LineJoin::Miter);
  EXPECT_FALSE(s.dash);
  EXPECT_EQ(s.miter_limit, 4.0);
  // Each copy changes one part of the default stroke, so a hash that skipped that part would make
  // its pair equal. The last check shows the reverse, equal strokes hashing alike.
  FixedStroke dashed = s;
  dashed.dash = FixedDashPattern{{Abs::points(2)}, Abs::zero()};
  FixedStroke thick = s;
  thick.thickness = Abs::points(2);
  EXPECT_NE(stroke_hash(s), stroke_hash(dashed));
  EXPECT_NE(stroke_hash(s), stroke_hash(thick));
  EXPECT_EQ(stroke_hash(s), stroke_hash(FixedStroke{}));
}

}  // namespace
}  // namespace zarvo::test
