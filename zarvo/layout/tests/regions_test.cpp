#include <gtest/gtest.h>

#include "zarvo/layout/height_reads.h"
#include "zarvo/layout/regions.h"

namespace zarvo {
namespace {

Abs pt(double v) { return Abs::points(v); }

TEST(Regions, OneAndRepeat) {
  Regions one = Regions::one(Size::of(100, 200), {false, false});
  one.size.y = pt(0);
  EXPECT_FALSE(one.is_full());  // no progress possible: never full
  EXPECT_TRUE(one.in_last());
  one.next();
  EXPECT_EQ(one.size.y, pt(0));

  Regions rep = Regions::repeat(Size::of(100, 200), {true, true});
  rep.size.y = pt(0.0000005);
  EXPECT_TRUE(rep.is_full());
  rep.next();
  EXPECT_EQ(rep.size.y, pt(200));
  EXPECT_EQ(rep.full, pt(200));
  EXPECT_TRUE(rep.in_last());
  EXPECT_EQ(rep.base(), Size::of(100, 200));
}

TEST(Regions, BacklogThenLast) {
  const Abs heights[] = {pt(300), pt(400)};
  Regions r = Regions::one(Size::of(100, 200), {false, false});
  r.backlog = heights;
  r.last = pt(500);
  const std::vector<Size> sizes = r.first_sizes(5);
  ASSERT_EQ(sizes.size(), 5u);
  EXPECT_EQ(sizes[1].y, pt(300));
  EXPECT_EQ(sizes[4].y, pt(500));
  r.next();
  r.next();
  EXPECT_EQ(r.size.y, pt(400));
  EXPECT_FALSE(r.in_last());
  r.next();
  EXPECT_EQ(r.size.y, pt(500));
  EXPECT_EQ(r.full, pt(500));
  EXPECT_TRUE(r.in_last());
}

TEST(Regions, MapShrinksEveryHeightIntoTheBuffer) {
  const Abs heights[] = {pt(300)};
  Regions r = Regions::repeat(Size::of(100, 200), {true, false});
  r.backlog = heights;
  r.root = true;
  std::vector<Abs> buffer;
  const Regions m = r.map(buffer, [](Size s) { return Size{{s.x - pt(10), s.y - pt(20)}}; });
  EXPECT_EQ(m.size, Size::of(90, 180));
  EXPECT_EQ(m.full, pt(180));
  ASSERT_EQ(m.backlog.size(), 1u);
  EXPECT_EQ(m.backlog[0], pt(280));
  EXPECT_EQ(m.last, pt(180));
  EXPECT_FALSE(m.root);
}

TEST(Regions, Columns) {
  const Abs heights[] = {pt(300)};
  Regions r = Regions::one(Size::of(100, 200), {false, true});
  r.backlog = heights;
  std::vector<Abs> buffer;
  const Regions c = column_regions(r, 3, pt(5), buffer);
  EXPECT_EQ(c.size.x, pt(30));
  const Abs expected[] = {pt(200), pt(200), pt(300), pt(300), pt(300)};
  EXPECT_TRUE(std::equal(c.backlog.begin(), c.backlog.end(), std::begin(expected), std::end(expected)));
  EXPECT_TRUE(c.expand.x);
  EXPECT_TRUE(c.expand.y);
}

TEST(Regions, FixedHeightBlocks) {
  std::vector<Abs> buffer;
  Regions r = Regions::repeat(Size::of(100, 200), {false, false});
  r.size.y = pt(100);
  const Regions block = fixed_height_regions(r, pt(250), buffer);
  EXPECT_EQ(block.size.y, pt(100));
  ASSERT_EQ(block.backlog.size(), 1u);
  EXPECT_EQ(block.backlog[0], pt(150));
  EXPECT_FALSE(block.last);

  // The remainder of a height taller than all regions goes to the last piece.
  const Regions one = fixed_height_regions(Regions::one(Size::of(100, 80), {false, false}), pt(250), buffer);
  EXPECT_EQ(one.size.y, pt(250));
  EXPECT_TRUE(one.backlog.empty());
}

// Margins that eat the page leave a repeated height of zero or less: the walk stops at once
// instead of appending pieces for ever, and the whole height lands in the first piece.
TEST(Regions, FixedHeightWalkEndsWhenTheRepeatedHeightIsNotPositive) {
  std::vector<Abs> buffer;
  for (double last : {0.0, -20.0}) {
    Regions r = Regions::repeat(Size::of(100, last), {false, false});
    const Regions block = fixed_height_regions(r, pt(250), buffer);
    EXPECT_TRUE(block.backlog.empty());
    EXPECT_EQ(block.size.y, pt(250));
  }
  // A tiny positive height is walked, but never past the cap.
  Regions tiny = Regions::repeat(Size::of(100, 1e-3), {false, false});
  const Regions capped = fixed_height_regions(tiny, pt(1e9), buffer);
  EXPECT_EQ(capped.backlog.size() + 1, kMaxFixedHeightRegions);
}

// A mark reaches the innermost watch and, when that ends, the one around it; a watch started
// after a mark, or beside a marked one, has seen nothing.
TEST(HeightReadWatch, MarksReachTheInnermostWatchAndThoseAroundIt) {
  mark_height_read();  // no watch: nothing to tell
  HeightReadWatch outer;
  {
    const HeightReadWatch clean;
    EXPECT_FALSE(clean.read());
  }
  EXPECT_FALSE(outer.read());
  {
    const HeightReadWatch inner;
    mark_height_read();
    EXPECT_TRUE(inner.read());
    EXPECT_FALSE(outer.read());
  }
  EXPECT_TRUE(outer.read());
  const HeightReadWatch later;
  EXPECT_FALSE(later.read());
}

}  // namespace
}  // namespace zarvo
