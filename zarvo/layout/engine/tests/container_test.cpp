/*
 * Checks padding, stacks, columns, repetition, hiding, transforms and pattern tiles by laying out
 * small pieces of markup and comparing the resulting frames. Many cases compare a text dump of the
 * whole frame tree, so a change in the dump's format breaks them along with a change in layout.
 * Others look at single positions, sizes or warnings. Each test makes its own harness, whose
 * tracer collects the warnings that some of them read back.
 */
#include "layout_harness.h"
#include "zarvo/layout/frame_record.h"
#include "zarvo/visualize/pattern.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/foundations/repr.h"

namespace zarvo::layout_test {
namespace {

// Expansion is off on both axes, so frames shrink to their content and the expected sizes show
// what the content took, not the region's size.
Regions one_region(double w, double h) { return Regions::one(Size::of(w, h), Axes<bool>{false, false}); }

// A failure becomes a string holding the first error's message, so one comparison serves for
// success and error alike. Frames of several regions follow one another in the result.
std::string dump(Laying& l, const std::string& markup, const Regions& regions) {
  auto frag = l.fragment(markup, regions);
  if (!frag) return "error: " + frag.error()[0].message.str();
  std::string out;
  for (const Frame& f : *frag) out += frame_dump(f);
  return out;
}

TEST(PadTest, PaddingSurroundsTheBody) {
  Laying l;
  // The percentage is of the padded height, not of the region: 18pt is the 90% left for the body,
  // so the whole is 20pt and the top padding 2pt. Across, 5 + 20 + 5 = 30pt.
  EXPECT_EQ(dump(l, "#pad(x: 5pt, top: 10%)[#v(0pt)#block(width: 20pt, height: 18pt)]", one_region(100, 100)),
            "frame 30pt × 20pt soft\n"
            "  (5pt, 2pt) group\n"
            "    frame 20pt × 18pt hard\n");
}

// A positional length pads all four sides; a named `rest` takes precedence and the positional
// one is used up without effect.
TEST(PadTest, PositionalPaddingIsEverySide) {
  Laying l;
  EXPECT_EQ(dump(l, "#pad(10pt)[#v(0pt)#block(width: 20pt, height: 18pt)]", one_region(100, 100)),
            "frame 40pt × 38pt soft\n"
            "  (10pt, 10pt) group\n"
            "    frame 20pt × 18pt hard\n");
  // The more specific `x` wins over `rest` on the left and right, which leaves `rest` to set the
  // top and bottom.
  EXPECT_EQ(l.code("let p = pad(rest: 1pt, 20pt, x: 2pt)[x]; (p.left, p.top, p.right, p.bottom)"),
            "(2pt, 1pt, 2pt, 1pt)");
}

TEST(PadTest, PaddingOfAWholeAxisStaysFinite) {
  Laying l;
  // Padding of 120% has no sensible solution: growing the 10pt body to suit would give 10 / (1 -
  // 1.2) = -50pt. Hence the checks that the width is finite and not negative.
  auto frag = l.fragment("#pad(left: 60%, right: 60%, block(width: 10pt, height: 10pt))", one_region(100, 100));
  ASSERT_TRUE(frag.has_value());
  const Frame& f = frag->front();
  EXPECT_TRUE(f.size().is_finite());
  EXPECT_GE(f.width().pt.get(), 0);
  ASSERT_FALSE(l.tracer.warnings().empty());
  EXPECT_EQ(l.tracer.warnings()[0].message.str(),
            "padding of 100% or more on one axis leaves no room for the content");
}

TEST(StackTest, ChildrenAlongTheDirection) {
  Laying l;
  // The explicit `h(1pt)` replaces the 5pt default before the last block, so the length is 10 + 5
  // + 20 + 1 + 10 = 46pt and that block starts at 36pt. The height is that of the tallest child.
  EXPECT_EQ(dump(l,
                 "#stack(dir: ltr, spacing: 5pt, block(width: 10pt, height: 4pt), block(width: 20pt, height: 6pt), "
                 "h(1pt), block(width: 10pt, height: 4pt))",
                 one_region(100, 100)),
            "frame 46pt × 6pt hard\n"
            "  (0pt, 0pt) group\n"
            "    frame 10pt × 4pt hard\n"
            "  (15pt, 0pt) group\n"
            "    frame 20pt × 6pt hard\n"
            "  (36pt, 0pt) group\n"
            "    frame 10pt × 4pt hard\n");
  // Bottom to top: the first child lowest.
  EXPECT_EQ(dump(l, "#stack(dir: btt, block(width: 10pt, height: 4pt), block(width: 10pt, height: 6pt))",
                 one_region(100, 100)),
            "frame 10pt × 10pt hard\n"
            "  (0pt, 6pt) group\n"
            "    frame 10pt × 4pt hard\n"
            "  (0pt, 0pt) group\n"
            "    frame 10pt × 6pt hard\n");
}

TEST(StackTest, InfiniteSpacingIsAnError) {
  Laying l;
  // A fraction of an unbounded width counts as zero, so this succeeds and the block stays at the
  // origin. The error needs horizontal expansion, as in the next case, where the frame itself
  // would be infinitely wide.
  EXPECT_EQ(dump(l, "#stack(dir: ltr, 1fr, block(width: 1pt, height: 1pt))",
                 Regions::one(Size{{abs_inf(), Abs::points(10)}}, Axes<bool>{false, false})),
            "frame 1pt × 1pt hard\n  (0pt, 0pt) group\n    frame 1pt × 1pt hard\n");
  EXPECT_EQ(dump(l, "#stack(block(width: 1pt, height: 1pt))",
                 Regions::one(Size{{abs_inf(), Abs::points(10)}}, Axes<bool>{true, false})),
            "error: stack spacing is infinite");
}

TEST(ColumnsTest, ColumnsSideBySide) {
  Laying l;
  // The first block leaves 40pt of the column's 100pt, too little for the unbreakable 60pt one,
  // which moves to the second column of the same region. That is why a single frame is expected.
  auto frag = l.fragment(
      "#columns(2, [#block(width: 100%, height: 60pt) #block(breakable: false, width: 100%, height: 60pt)])",
      Regions::repeat(Size::of(400, 100), Axes<bool>{false, false}));
  ASSERT_TRUE(frag.has_value()) << frag.error()[0].message.str();
  ASSERT_EQ(frag->size(), 1u);
  const Frame& out = frag->front();
  ASSERT_EQ(out.item_count(), 2u) << frame_dump(out);
  EXPECT_EQ(out.items()[0].pos.x.pt.get(), 0);
  // The columns are 192pt wide with a 16pt gutter: 2 × 192 + 16 = 400pt, and the second starts at
  // 192 + 16 = 208pt.
  EXPECT_EQ(out.items()[1].pos.x.pt.get(), 208);
  EXPECT_EQ(out.items()[1].item.as_group().frame.width().pt.get(), 192);
}

TEST(ColumnsTest, HugeCountsAreBounded) {
  Laying l;
  // An excessive count is cut down with a warning rather than refused, so the layout must still
  // succeed.
  auto frag = l.fragment("#columns(1000000000)[#block(height: 5pt)]", one_region(100, 100));
  ASSERT_TRUE(frag.has_value()) << frag.error()[0].message.str();
  ASSERT_FALSE(l.tracer.warnings().empty());
  EXPECT_EQ(l.tracer.warnings()[0].message.str(), "too many columns: at most 1000 are laid out");
  // Columns set on the page are requested through a set rule instead of the element, so the huge
  // count is tried there as well.
  auto page = l.document("#set page(columns: 1000000000, width: 100pt, height: 100pt)\nA");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->pages.size(), 1u);
}

TEST(RepeatTest, PiecesFillTheWidth) {
  Laying l;
  auto frag = l.fragment("#repeat(block(width: 30pt, height: 5pt))", one_region(100, 100));
  ASSERT_TRUE(frag.has_value());
  const Frame& out = frag->front();
  EXPECT_EQ(out.width().pt.get(), 100);
  ASSERT_EQ(out.item_count(), 3u);
  // Three 30pt pieces fit into 100pt and the 10pt left over is spread as two gaps of 5pt, which
  // puts the last piece at 2 × 30 + 2 × 5 = 70pt.
  EXPECT_NEAR(out.items()[2].pos.x.pt.get(), 70, 1e-9);
  // A piece of no width repeats nothing; an unbounded width is an error.
  auto none = l.fragment("#repeat(block(width: 0pt, height: 5pt))", one_region(100, 100));
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->front().item_count(), 0u);
  EXPECT_EQ(dump(l, "#repeat(block(width: 3pt, height: 5pt))",
                 Regions::one(Size{{abs_inf(), Abs::points(10)}}, Axes<bool>{false, false})),
            "error: repeat with no size restrictions");
}

TEST(HideTest, HiddenContentKeepsItsSpace) {
  Laying l;
  // Two blocks are nested so that the outer one's frame can be seen to survive while the inner one
  // vanishes from it.
  auto frag = l.fragment("#hide(block(block(width: 20pt, height: 10pt))) #block(width: 5pt, height: 5pt)", one_region(100, 100));
  ASSERT_TRUE(frag.has_value()) << frag.error()[0].message.str();
  const Frame& out = frag->front();
  // The hidden block keeps its place and size; what it held is gone.
  ASSERT_EQ(out.item_count(), 2u) << frame_dump(out);
  EXPECT_EQ(out.items()[0].item.as_group().frame.height().pt.get(), 10);
  EXPECT_EQ(out.items()[0].item.as_group().frame.item_count(), 0u);
  EXPECT_GT(out.items()[1].pos.y.pt.get(), 10);
}

TEST(LayoutDepthTest, NestingIsBounded) {
  Laying l;
  Content deep = l.eval("x");
  // The nesting is built directly as content, so no deeply nested markup has to be parsed before
  // the layout meets its limit.
  for (int i = 0; i < 100; ++i) deep = pack_block(deep);
  auto frag = layout_fragment(l.engine, deep, l.root, one_region(100, 100));
  ASSERT_FALSE(frag.has_value());
  EXPECT_EQ(frag.error()[0].message.str(), "maximum layout depth exceeded");
  EXPECT_EQ(frag.error()[0].hints[0].str(), "try to reduce the amount of nesting in your layout");
}

// Arguments and fields as the elements declare them.
TEST(ElementArgumentsTest, ReadAsDeclared) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      // `above` and `below` act through the constructor and set rules only.
      {"block(above: 3pt, below: 2pt)[x].fields()", "(body: [x])"},
      {"block(above: 3pt).has(\"above\")", "false"},
      {"repr(block(spacing: 3pt, width: 1pt))", "\"block(width: 1pt)\""},
      {"((left + top).x, (left + top).y, left.y, top.x)", "(left, top, none, none)"},
      // Literal units convert with the factors of the unit methods.
      {"((1cm).cm(), (1mm).mm(), 2.5cm == 70.86625pt, (10mm).pt())", "(1.0, 1.0, true, 28.3465)"},
      {"space", "space"},
  };
  for (const auto& [code, expected] : cases) {
    // A fresh harness for each case keeps one expression's state from reaching the next.
    Laying l;
    EXPECT_EQ(l.code(code), expected);
  }
}

}  // namespace
}  // namespace zarvo::layout_test

namespace zarvo::layout_test {
namespace {

TEST(TransformTest, AlignAndTransformsInAFlow) {
  Laying l;
  // Horizontal expansion is on here: the flow takes the full 100pt, and the 10pt block aligned
  // right starts at 90pt. Without it the frame would shrink to the block and the alignment would
  // not show.
  EXPECT_EQ(dump(l, "#align(right, block(width: 10pt, height: 5pt))", Regions::one(Size::of(100, 100), Axes<bool>{true, false})),
            "frame 100pt × 5pt soft\n"
            "  (90pt, 0pt) group\n"
            "    frame 10pt × 5pt hard\n");
  auto rotated = l.fragment("#v(0pt) #rotate(90deg, reflow: true, block(width: 100pt, height: 50pt))",
                            Regions::one(Size::of(200, 200), Axes<bool>{false, false}));
  ASSERT_TRUE(rotated.has_value()) << rotated.error()[0].message.str();
  // The zero spacing before the rotated block adds no item, so the first item is the rotated
  // group. With reflow, the 100pt × 50pt block takes up 50pt × 100pt; the comparison allows a
  // tolerance because the rotation goes through floating-point trigonometry.
  const Frame& group = rotated->front().items()[0].item.as_group().frame;
  EXPECT_NEAR(group.width().pt.get(), 50, 1e-9);
  EXPECT_NEAR(group.height().pt.get(), 100, 1e-9);
  auto moved = l.fragment("#v(0pt) #move(dx: 10pt, dy: 50%)[#v(0pt)#block(width: 10pt, height: 10pt)]",
                          Regions::one(Size::of(200, 300), Axes<bool>{false, false}));
  ASSERT_TRUE(moved.has_value()) << moved.error()[0].message.str();
  // The 50% is of the region's 300pt height, hence 150pt. The outer frame stays 10pt × 10pt, as a
  // move does not change the space taken in the flow.
  EXPECT_EQ(frame_dump(moved->front()),
            "frame 10pt × 10pt soft\n"
            "  (10pt, 150pt) group\n"
            "    frame 10pt × 10pt hard\n");
}

}  // namespace
}  // namespace zarvo::layout_test

namespace zarvo::layout_test {
namespace {

TEST(PatternTest, TilesAreLaidOutByTheEngine) {
  Laying m;
  auto v = eval_string(m.engine, "pattern(size: (10pt, 8pt))[#v(0pt)#block(width: 3pt, height: 3pt)]", EvalMode::Code,
                       nullptr, Span::detached(), test_file());
  ASSERT_TRUE(v.has_value()) << v.error()[0].message.str();
  // The representation gives the tile's size and stands in two dots for the rest, so this checks
  // that the tile was laid out without error, not what it holds.
  EXPECT_EQ(value_repr(*v).str(), "pattern((10pt, 8pt), ..)");
}

// A tile of a given size is that size, whatever its body takes: a 5pt square in a 10pt tile
// sits at the tile's top-left, and the tile (which the PDF writer draws and flips within its
// own box) is 10pt high, not the square's 5pt.
TEST(PatternTest, GivenSizeIsTheTilesFrame) {
  Laying m;
  auto v = eval_string(m.engine, "pattern(size: (10pt, 10pt))[#block(width: 5pt, height: 5pt, fill: red)]",
                       EvalMode::Code, nullptr, Span::detached(), test_file());
  ASSERT_TRUE(v.has_value()) << v.error()[0].message.str();
  const PatternData& data = pattern_data(*v);
  // The size is checked both in the pattern's own numbers and in the recorded frame, since the two
  // are stored separately.
  EXPECT_EQ(data.tile.width, 10);
  EXPECT_EQ(data.tile.height, 10);
  const Frame* tile = frame_of_record(data.tile.frame);
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->size(), Size::of(10, 10)) << frame_dump(*tile);
  const std::string dump = frame_dump(*tile);
  // The square sits at the top-left (the dump may write the origin as -0pt).
  EXPECT_NE(dump.find("0pt) shape Shape(geometry: Rect(5pt, 5pt)"), std::string::npos) << dump;
  // This also rules out a centred square: its offset of 2.5pt would end in the same text as one of
  // 5pt.
  EXPECT_EQ(dump.find("5pt) shape"), std::string::npos) << dump;
}

}  // namespace
}  // namespace zarvo::layout_test
