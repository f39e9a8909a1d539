#include "block_layout.h"
#include "layout_harness.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/visualize/elements/block_elems.h"
#include "zarvo/visualize/shape.h"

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

// The shapes a container drew beneath its body: position and size of each.
struct Drawn {
  Point pos;
  Size size;
  bool filled = false;
  bool stroked = false;
};
std::vector<Drawn> drawn(const Frame& frame) {
  std::vector<Drawn> out;
  for (const FrameEntry& e : frame.items()) {
    const Shape* shape = frame_item_shape(e.item);
    if (!shape) continue;
    out.push_back({e.pos, bounding_size(shape->geometry), shape->fill.has_value(), shape->stroke.has_value()});
  }
  return out;
}

TEST(BlockTest, FillStrokeInsetAndOutset) {
  Laying l;
  const Regions r = Regions::one(Size::of(100, 100), Axes<bool>{false, false});
  // The background is enlarged by the outset and starts at (-2pt, -2pt); the frame keeps its
  // size; the body is padded by the inset.
  auto frag = l.fragment("#block(width: 50pt, height: 20pt, fill: red, outset: 2pt, inset: 5pt)"
                         "[#block(width: 100%, height: 100%, fill: blue)]",
                         r);
  ASSERT_TRUE(frag.has_value()) << frag.error()[0].message.str();
  const Frame& block = frag->front();
  EXPECT_EQ(block.size(), Size::of(50, 20));
  // The background first, beneath the body; the body padded to 40pt × 10pt at (5pt, 5pt).
  const std::vector<Drawn> shapes = drawn(block);
  ASSERT_EQ(shapes.size(), 2u) << frame_dump(block);
  EXPECT_EQ(shapes[0].pos, Point::of(-2, -2));
  EXPECT_EQ(shapes[0].size, Size::of(54, 24));
  EXPECT_TRUE(shapes[0].filled);
  EXPECT_EQ(shapes[1].pos, Point::of(5, 5));
  EXPECT_EQ(shapes[1].size, Size::of(40, 10));

  // Nothing to draw: no shapes, and an all-zero inset leaves the body unwrapped.
  auto bare = l.fragment("#block(width: 50pt, height: 20pt, inset: 0pt, stroke: none)[#v(0pt)]", r);
  ASSERT_TRUE(bare.has_value());
  EXPECT_TRUE(drawn(bare->front()).empty());

  // Set rules fold per side: the inner rule's top stroke and the outer's other sides.
  auto folded = l.fragment(
      "#set block(stroke: 1pt)\n#set block(stroke: (top: 3pt))\n#block(width: 40pt, height: 10pt)", r);
  ASSERT_TRUE(folded.has_value());
  // Strokes of unequal widths are one outline: 3pt across the top, 1pt elsewhere.
  const std::string dump = frame_dump(folded->front());
  EXPECT_NE(dump.find("MoveTo(0.5pt, 1.5pt), LineTo(-0.5pt, -1.5pt), LineTo(40.5pt, -1.5pt)"), std::string::npos)
      << dump;
}

TEST(BlockTest, BrokenBlocksAreDecoratedPerFragment) {
  Laying l;
  Regions r = Regions::one(Size::of(100, 30), Axes<bool>{false, false});
  const std::vector<Abs> backlog{Abs::points(30), Abs::points(30)};
  r.backlog = backlog;
  // Each fragment gets its own background; a first fragment left empty (the body moved on
  // whole) gets none.
  auto frag = l.fragment("#block(width: 50pt, fill: blue)[#block(width: 10pt, height: 25pt)"
                         "#block(width: 10pt, height: 25pt)]",
                         r);
  ASSERT_TRUE(frag.has_value()) << frag.error()[0].message.str();
  ASSERT_GE(frag->size(), 2u);
  for (const Frame& piece : *frag) {
    ASSERT_EQ(drawn(piece).size(), 1u) << frame_dump(piece);
    EXPECT_EQ(drawn(piece)[0].size, piece.size());
  }
  // A clipped block: its body in a group with a clip path, the background outside it.
  auto clipped = l.fragment("#block(width: 20pt, height: 10pt, clip: true, fill: red)"
                            "[#block(width: 40pt, height: 40pt, fill: blue)]",
                            Regions::one(Size::of(100, 100), Axes<bool>{false, false}));
  ASSERT_TRUE(clipped.has_value());
  const Frame& c = clipped->front();
  ASSERT_EQ(c.item_count(), 2u) << frame_dump(c);
  EXPECT_EQ(c.items()[0].item.kind(), FrameItemKind::Shape);
  ASSERT_EQ(c.items()[1].item.kind(), FrameItemKind::Group);
  EXPECT_NE(clip_path_of(c.items()[1].item.as_group().clip_path), nullptr);
}

// An auto-width block is measured in one region before it is laid out; a body taller than
// that region still splits over the real ones, and the measurement warns of no overflow.
TEST(BlockTest, MeasuringATallBodyDoesNotWarn) {
  Laying l;
  Regions r = Regions::one(Size::of(100, 30), Axes<bool>{false, false});
  const std::vector<Abs> backlog{Abs::points(30), Abs::points(30)};
  r.backlog = backlog;
  auto frag = l.fragment("#block(fill: blue)[#block(width: 10pt, height: 25pt)#block(width: 10pt, height: 25pt)]", r);
  ASSERT_TRUE(frag.has_value()) << frag.error()[0].message.str();
  EXPECT_GE(frag->size(), 2u);
  EXPECT_TRUE(l.tracer.warnings().empty()) << l.tracer.warnings()[0].message.str();
}

TEST(BoxTest, InsetKeepsAGivenWidth) {
  Laying l;
  const Regions r = Regions::one(Size::of(200, 100), Axes<bool>{false, false});
  auto frame = layout_engine::box_layout(
      l.engine, l.eval("#box(width: 100pt, inset: 5pt, stroke: 1pt)[#block(width: 100%, height: 8pt)]"),
      l.root, r);
  ASSERT_TRUE(frame.has_value()) << frame.error()[0].message.str();
  EXPECT_EQ(frame->width().pt.get(), 100);
  EXPECT_EQ(frame->height().pt.get(), 18);
  const std::vector<Drawn> shapes = drawn(*frame);
  ASSERT_EQ(shapes.size(), 1u) << frame_dump(*frame);
  EXPECT_TRUE(shapes[0].stroked);
  EXPECT_EQ(shapes[0].size, Size::of(100, 18));
}

// The innermost frames (those holding no further frames), at their place in the whole.
void innermost(const Frame& frame, Point at, std::vector<std::pair<Point, Size>>& out) {
  for (const FrameEntry& e : frame.items()) {
    if (e.item.kind() != FrameItemKind::Group) continue;
    const Frame& f = e.item.as_group().frame;
    const std::size_t before = out.size();
    innermost(f, at + e.pos, out);
    if (out.size() == before) out.emplace_back(at + e.pos, f.size());
  }
}

// Em lengths resolve at the text size in force, and start and end follow the text direction
// (`dir`, else the language's).
TEST(BlockTest, LengthsAndDirectionsFollowTheTextSettings) {
  struct Case {
    std::string name;
    std::string markup;
    Point at;  // of the last innermost frame
    Size size;
  };
  const std::string rtl = "#set text(lang: \"he\")\n";
  const Case cases[] = {
      {"em sizes", "#set text(size: 20pt)\n#block(width: 2em, height: 1em)[#v(0pt)]", Point::of(0, 0), Size::of(40, 20)},
      {"em spacing", "#set text(size: 20pt)\n#v(1em)#block(width: 5pt, height: 5pt)[#v(0pt)]", Point::of(0, 20),
       Size::of(5, 5)},
      // Weak spacings are compared at their own text sizes: 1em at 30pt beats 20pt.
      {"weak spacing", "#block(width: 5pt, height: 5pt)[#v(0pt)]#{ set text(size: 30pt); v(1em, weak: true) }"
                       "#v(20pt, weak: true)#block(width: 5pt, height: 5pt)[#v(0pt)]",
       Point::of(0, 35), Size::of(5, 5)},
      {"block from the right", rtl + "#block(width: 50pt, height: 5pt)[#v(0pt)]", Point::of(50, 0), Size::of(50, 5)},
      {"explicit direction", "#set text(dir: rtl)\n#block(width: 50pt, height: 5pt)[#v(0pt)]", Point::of(50, 0),
       Size::of(50, 5)},
      {"place at the start", rtl + "#place(start, block(width: 10pt, height: 10pt)[#v(0pt)])", Point::of(90, 0),
       Size::of(10, 10)},
      // Two columns of 48pt with a 4pt gutter: the first is the right one.
      {"first column at the right", rtl + "#columns(2)[#block(width: 5pt, height: 5pt)[#v(0pt)]]", Point::of(95, 0),
       Size::of(5, 5)},
  };
  for (const Case& c : cases) {
    Laying l;
    auto frag = l.fragment(c.markup, Regions::one(Size::of(100, 100), Axes<bool>{true, false}));
    if (!frag.has_value()) {
      ADD_FAILURE() << c.name << ": " << frag.error()[0].message.str();
      continue;
    }
    std::vector<std::pair<Point, Size>> frames;
    innermost(frag->front(), Point{}, frames);
    if (frames.empty()) {
      ADD_FAILURE() << c.name << "\n" << frame_dump(frag->front());
      continue;
    }
    EXPECT_EQ(frames.back().first, c.at) << c.name << "\n" << frame_dump(frag->front());
    EXPECT_EQ(frames.back().second, c.size) << c.name;
  }
}

}  // namespace
}  // namespace zarvo::layout_test
