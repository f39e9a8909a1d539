#include "layout_harness.h"

namespace zarvo::layout_test {
namespace {

Regions one_region(double w, double h) { return Regions::one(Size::of(w, h), Axes<bool>{false, false}); }

TEST(FlowTest, FixedBlocksStackWithSpacing) {
  Laying l;
  auto frag = l.fragment("#block(width: 50pt, height: 30pt, below: 0pt) #v(10pt) #block(width: 40pt, height: 20pt, above: 0pt)",
                         one_region(100, 100));
  ASSERT_TRUE(frag.has_value()) << frag.error()[0].message.str();
  EXPECT_EQ(frame_dump(frag->front()),
            "frame 50pt × 60pt soft\n"
            "  (0pt, 0pt) group\n"
            "    frame 50pt × 30pt hard\n"
            "  (0pt, 40pt) group\n"
            "    frame 40pt × 20pt hard\n");
}

}  // namespace
}  // namespace zarvo::layout_test
