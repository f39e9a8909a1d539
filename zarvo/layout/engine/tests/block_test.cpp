#include "block_layout.h"
#include "layout_harness.h"
#include "zarvo/foundations/elements/flow.h"

namespace zarvo::layout_test {
namespace {

std::vector<double> heights(const Fragment& fragment) {
  std::vector<double> out;
  for (const Frame& f : fragment) out.push_back(f.height().pt.get());
  return out;
}

// A breakable block of fixed height is cut over the regions it passes through.
TEST(BlockTest, FixedHeightSplitsOverTheRegions) {
  struct Case {
    std::string name;
    double height;
    std::vector<Abs> backlog;
    std::optional<double> last;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"two regions", 250, {Abs::points(200)}, std::nullopt, {100, 150}},
      {"one region absorbs the rest", 250, {}, std::nullopt, {250}},
      {"repeated last region", 1000, {}, 300, {100, 300, 300, 300}},
  };
  for (const Case& c : cases) {
    Laying l;
    Regions r = Regions::one(Size::of(100, 100), Axes<bool>{false, false});
    r.backlog = c.backlog;
    if (c.last) r.last = Abs::points(*c.last);
    auto frag = l.fragment("#block(width: 10pt, height: " + std::to_string(c.height) + "pt)[#v(0pt)]", r);
    ASSERT_TRUE(frag.has_value()) << c.name;
    EXPECT_EQ(heights(*frag), c.expected) << c.name;
    for (const Frame& f : *frag) EXPECT_EQ(f.kind(), FrameKind::Hard) << c.name;
  }
}

TEST(BlockTest, SizesAndSpacingArguments) {
  Laying l;
  // An unbreakable block keeps one frame however tall; a given size is exact.
  auto tall = l.fragment("#block(breakable: false, width: 30pt, height: 300pt)",
                         Regions::repeat(Size::of(100, 100), Axes<bool>{false, false}));
  ASSERT_TRUE(tall.has_value());
  EXPECT_EQ(heights(*tall), (std::vector<double>{300}));
  EXPECT_EQ(tall->front().width().pt.get(), 30);
  // `spacing` stands for `above` and `below` where they are not given (weakness 4); the
  // explicit one wins with weakness 3.
  Content made = l.eval("#block(spacing: 2em, above: 1em)");
  const BlockElem* block = content_to<BlockElem>(made);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block::above.get(*block, l.root).weakness, 3);
  EXPECT_EQ(block::below.get(*block, l.root).weakness, 4);
  EXPECT_EQ(block::below.get(*block, l.root).amount, Spacing(Rel{Ratio{}, Length::ems(2)}));
  auto b = l.fragment("#block(width: 5pt, height: 5pt, spacing: 0pt) #block(width: 5pt, height: 5pt, above: 0pt)",
                      Regions::one(Size::of(100, 100), Axes<bool>{false, false}));
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->front().height().pt.get(), 10);
}

TEST(BoxTest, WidthsAndBaseline) {
  Laying l;
  const Regions r = Regions::one(Size::of(200, 100), Axes<bool>{false, false});
  // A fractional width outside a line is the whole base width; the baseline moves up by 40%.
  auto frame = layout_engine::box_layout(l.engine, l.eval("#box(width: 1fr, height: 50pt, baseline: 40%)"), l.root, r);
  ASSERT_TRUE(frame.has_value()) << frame.error()[0].message.str();
  EXPECT_EQ(frame->width().pt.get(), 200);
  EXPECT_EQ(frame->baseline_field(), std::optional<Abs>(Abs::points(30)));
  EXPECT_EQ(frame->kind(), FrameKind::Hard);
  auto natural = layout_engine::box_layout(l.engine, l.eval("#box[#v(0pt)#block(width: 7pt, height: 3pt)]"), l.root, r);
  ASSERT_TRUE(natural.has_value());
  EXPECT_EQ(natural->size(), Size::of(7, 3));
}

}  // namespace
}  // namespace zarvo::layout_test
