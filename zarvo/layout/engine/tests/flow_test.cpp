/*
 * Lays out small pieces of markup in regions 100pt high and checks the frames that the flow
 * produces. Each test makes its own `Laying`, so a deadline set or a warning recorded in one
 * doesn't reach the next. Markup mostly goes through `fragment`, with a single region or an
 * endless repeat of equal ones, while two tests assemble content by hand and enter layout
 * directly. The outcome is then read as a full dump, as item positions or as item counts, after an
 * assertion that layout succeeded or failed as expected.
 */
#include <chrono>

#include "flow_layout.h"
#include "layout_harness.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/visualize/elements/block_elems.h"

namespace zarvo::layout_test {
namespace {

// Both axes are told not to expand, so a frame shrinks to its content: blocks 50pt and 40pt wide
// give a 50pt frame, not a 100pt one. There is no second region to move content into.
Regions one_region(double w, double h) { return Regions::one(Size::of(w, h), Axes<bool>{false, false}); }

TEST(FlowTest, FixedBlocksStackWithSpacing) {
  Laying l;
  // The zero `below` and `above` remove the blocks' own spacing, leaving just the explicit 10pt:
  // 30 + 10 + 20 = 60pt, with the second block at 40pt.
  auto frag = l.fragment("#block(width: 50pt, height: 30pt, below: 0pt) #v(10pt) #block(width: 40pt, height: 20pt, above: 0pt)",
                         one_region(100, 100));
  // The streamed text is evaluated on failure only, so `error()` isn't touched when a value is
  // present.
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

namespace zarvo::layout_test {
namespace {

// The vertical positions of the top-level items of a frame.
std::vector<double> item_ys(const Frame& frame) {
  std::vector<double> out;
  for (const FrameEntry& e : frame.items()) out.push_back(e.pos.y.pt.get());
  return out;
}

TEST(FlowTest, FractionalSpacingTakesTheLeftOverHeight) {
  Laying l;
  // The fraction takes 100 - 30 - 20 = 50pt, which puts the second block at 80pt and fills the
  // region even though the frame isn't told to expand.
  auto one = l.fragment("#block(width: 10pt, height: 30pt) #v(1fr) #block(width: 10pt, height: 20pt)",
                        one_region(100, 100));
  ASSERT_TRUE(one.has_value()) << one.error()[0].message.str();
  EXPECT_EQ(one->front().height().pt.get(), 100);
  EXPECT_EQ(item_ys(one->front()), (std::vector<double>{0, 80}));
  // 1fr and 2fr share the left-over 70pt as 1 : 2.
  auto two = l.fragment(
      "#block(width: 10pt, height: 10pt) #v(1fr) #block(width: 10pt, height: 10pt) #v(2fr) "
      "#block(width: 10pt, height: 10pt)",
      one_region(100, 100));
  ASSERT_TRUE(two.has_value());
  const auto ys = item_ys(two->front());
  ASSERT_EQ(ys.size(), 3u);
  // The first gap is 70 / 3, about 23.33pt, so the second block sits near 33.33pt. The blocks'
  // default spacing must take no room beside a fraction, or this position would shift.
  EXPECT_NEAR(ys[1], 10 + 70.0 / 3, 1e-9);
  EXPECT_NEAR(ys[2], 90, 1e-9);
}

TEST(FlowTest, RelativeSpacingIsOfTheRegionAsEntered) {
  Laying l;
  // Half of the full 100pt is 50pt, so the second block lands at 40 + 50 = 90pt. Measured against
  // the 60pt still free, it would land at 70pt.
  auto frag = l.fragment("#block(width: 10pt, height: 40pt, below: 0pt) #v(50%) #block(width: 10pt, height: 5pt, above: 0pt)",
                         one_region(100, 100));
  ASSERT_TRUE(frag.has_value());
  EXPECT_EQ(item_ys(frag->front()), (std::vector<double>{0, 90}));
}

TEST(FlowTest, WeakSpacingCollapsesAtRegionEdges) {
  Laying l;
  struct Case {
    std::string markup;
    double height;
  };
  // Weak spacing vanishes before the first block and after the last, leaving 20pt. Ordinary
  // spacing survives at both edges: 10 + 20 + 10 = 40pt.
  const Case cases[] = {
      {"#v(10pt, weak: true) #block(width: 10pt, height: 20pt, above: 0pt)", 20},
      {"#block(width: 10pt, height: 20pt, below: 0pt) #v(10pt, weak: true)", 20},
      {"#v(10pt) #block(width: 10pt, height: 20pt, above: 0pt) #v(10pt)", 40},
  };
  for (const Case& c : cases) {
    auto frag = l.fragment(c.markup, one_region(100, 100));
    ASSERT_TRUE(frag.has_value()) << c.markup;
    EXPECT_EQ(frag->front().height().pt.get(), c.height) << c.markup;
  }
}

TEST(FlowTest, TopFloatPushesTheFlowDown) {
  Laying l;
  // The clearance separates the float from the flow: 40 + 15 = 55pt is where the block starts, and
  // its 10pt bring the frame to 65pt.
  auto frag = l.fragment(
      "#place(top, float: true, clearance: 15pt, block(width: 10pt, height: 40pt)) "
      "#block(width: 10pt, height: 10pt)",
      one_region(100, 100));
  ASSERT_TRUE(frag.has_value()) << frag.error()[0].message.str();
  EXPECT_EQ(frame_dump(frag->front()),
            "frame 10pt × 65pt soft\n"
            "  (0pt, 0pt) group\n"
            "    frame 10pt × 40pt hard\n"
            "  (0pt, 55pt) group\n"
            "    frame 10pt × 10pt hard\n");
}

TEST(FlowTest, FloatsQueueBehindOneThatWaits) {
  Laying l;
  Regions regions = Regions::repeat(Size::of(100, 100), Axes<bool>{false, false});
  // The first block leaves 30pt, too little for the 50pt float but enough for the 5pt one.
  auto frag = l.fragment(
      "#block(width: 10pt, height: 70pt) "
      "#place(bottom, float: true, clearance: 0pt, block(width: 10pt, height: 50pt)) "
      "#place(bottom, float: true, clearance: 0pt, block(width: 10pt, height: 5pt))",
      regions);
  ASSERT_TRUE(frag.has_value()) << frag.error()[0].message.str();
  ASSERT_EQ(frag->size(), 2u);
  // The small float would fit the first region, but waits behind the large one.
  EXPECT_EQ(frag->at(0).item_count(), 1u);
  EXPECT_EQ(frag->at(1).item_count(), 2u);
}

TEST(FlowTest, PlacementErrors) {
  Laying l;
  // Leaving the alignment out fails just like `horizon`, so a float must name `auto`, `top` or
  // `bottom` explicitly.
  const std::pair<std::string, std::string> cases[] = {
      {"#place(float: true, block(height: 5pt))", "floating placement must be `auto`, `top`, or `bottom`"},
      {"#place(horizon, float: true, block(height: 5pt))", "floating placement must be `auto`, `top`, or `bottom`"},
      {"#place(auto, block(height: 5pt))", "automatic positioning is only available for floating placement"},
  };
  for (const auto& [markup, message] : cases) {
    auto frag = l.fragment(markup, one_region(100, 100));
    ASSERT_FALSE(frag.has_value()) << markup;
    EXPECT_EQ(frag.error()[0].message.str(), message);
  }
}

TEST(FlowTest, StickyBlockMovesWithTheParagraphAfterIt) {
  Laying l;
  // The style makes the heading sticky. The 75pt block leaves 25pt, enough for the heading's own
  // 10pt but not for the paragraph's two lines as well, so the heading must leave with them.
  Content heading = content_styled(pack_block(l.eval("#block(width: 10pt, height: 10pt)")),
                                   Style(block::sticky.property(true)));
  Content body = content_sequence(CowVec<Content>{l.eval("#block(width: 10pt, height: 75pt)"), heading,
                                                  l.eval("\n\nSome paragraph text.")});
  auto frag = layout_fragment(l.engine, body, l.root, Regions::repeat(Size::of(100, 100), Axes<bool>{false, false}));
  ASSERT_TRUE(frag.has_value()) << frag.error()[0].message.str();
  ASSERT_EQ(frag->size(), 2u) << frame_dump(frag->at(0));
  EXPECT_EQ(frag->at(0).item_count(), 1u) << frame_dump(frag->at(0)) << frame_dump(frag->at(1));  // the 75pt block alone
  // The heading, then the paragraph's two lines.
  EXPECT_EQ(frag->at(1).item_count(), 3u) << frame_dump(frag->at(1));
}

// Time that runs out as a region ends is reported at the content being laid out.
TEST(FlowTest, TimeRunningOutAsARegionEndsNamesTheContentLaidOut) {
  Laying l;
  const std::string_view text = "(v(10pt), v(20pt))";
  // Evaluating with the test file's id gives the elements spans that can later be resolved against
  // `text`.
  auto children = eval_string(l.engine, text, EvalMode::Code, nullptr, Span::detached(), test_file());
  ASSERT_TRUE(children && children->is(Tag::Array));
  CowVec<Content> items;
  for (const Value& v : children->as_array()) items.push_back(v.as_content());
  // Set after evaluation and already past, so the time limit is hit in layout.
  l.engine.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  auto frag = layout_engine::flow_layout(l.engine, pack(FlowElem{std::move(items)}), l.root, one_region(100, 100));
  ASSERT_FALSE(frag.has_value());
  const Diagnostic& d = frag.error()[0];
  EXPECT_EQ(d.message.str(), "layout took too long");
  const auto range = text_span_range(text, EvalMode::Code, test_file(), d.span);
  ASSERT_TRUE(range) << "the error names no place";
  // The second spacing is the last child handled before the region ends, so the error must point
  // there and not at the first.
  EXPECT_EQ(text.substr(range->start, range->end - range->start), "v(20pt)");
}

TEST(FlowTest, ColumnBreakNeedsAFollowingRegion) {
  Laying l;
  // With nowhere to go, the break is ignored and both blocks share one frame; with repeated
  // regions the same markup gives two.
  auto single = l.fragment("#block(width: 10pt, height: 10pt) #colbreak() #block(width: 10pt, height: 10pt)",
                           one_region(100, 100));
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(single->size(), 1u);
  auto repeated = l.fragment("#block(width: 10pt, height: 10pt) #colbreak() #block(width: 10pt, height: 10pt)",
                             Regions::repeat(Size::of(100, 100), Axes<bool>{false, false}));
  ASSERT_TRUE(repeated.has_value());
  EXPECT_EQ(repeated->size(), 2u);
}

TEST(FlowTest, UnbreakableBlockTallerThanEveryRegionOverflowsTheLast) {
  Laying l;
  auto frag = l.fragment("#v(0pt) #block(breakable: false, width: 10pt, height: 300pt)",
                         Regions::repeat(Size::of(100, 100), Axes<bool>{false, false}));
  ASSERT_TRUE(frag.has_value());
  // A fresh region is as good as it gets: the block stays there, cut to the region's size.
  ASSERT_EQ(frag->size(), 1u);
  // The frame keeps the region's 100pt although its block is 300pt high. Moving on would gain
  // nothing, as each later region is equally high.
  EXPECT_EQ(frag->at(0).height().pt.get(), 100);
  EXPECT_EQ(frag->at(0).item_count(), 1u);
  // Overflow is a warning on the tracer, not a layout error; the check also guards the index
  // below.
  ASSERT_FALSE(l.tracer.warnings().empty());
  EXPECT_EQ(l.tracer.warnings()[0].message.str(), "content is taller than the region and overflows it");
}

}  // namespace
}  // namespace zarvo::layout_test
