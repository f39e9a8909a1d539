// Whole compilations of page and container layout: grids beside paragraphs, aligned content,
// the space `layout` and `measure` see, page sizes and margins, strokes and decoded images.

#include "zarvo/driver/compile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_harness.h"
#include "zarvo/driver/diagnostics.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/layout/document_layout.h"

namespace zarvo {
namespace {

using compile_test::Outcome;
using compile_test::run;
using compile_test::test_fonts;

// Grids and tables in a compiled document: the print document's drop cap stands beside its
// paragraph, a table's cells side by side; a resolution error raised in another file is traced
// to the grid, one in the grid's own text is not.
TEST(Compile, GridDropCapStandsBesideItsParagraph) {
  Outcome out;
  run(out,
      "#set page(width: 5in, height: 4in)\n#set par(justify: true)\n"
      "#let dropcap(letter, body) = grid(columns: (auto, 1fr), column-gutter: 0.1em, align: top + start,\n"
      "  box(text(size: 3em, fill: rgb(\"#a35e40\"), weight: 400)[#letter]), par(first-line-indent: 0pt, body))\n"
      "#dropcap[O][nce upon a time the harbour lay quiet under the fog, and the gulls were still. She walked on "
      "past the chandlery and the rope walk, down to where the boats were drawn up on the shingle.]\n\n"
      "After.\n\n#table(columns: 2, [Cee], [Dee])");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  struct Placed {
    std::string repr;
    double x, y;
  };
  std::vector<Placed> texts;
  const auto walk = [&](const auto& self, const Frame& frame, Point at) -> void {
    for (const FrameEntry& e : frame.items()) {
      const Point p = at + e.pos;
      if (e.item.kind() == FrameItemKind::Group) self(self, e.item.as_group().frame, p);
      if (e.item.kind() == FrameItemKind::Text) {
        texts.push_back({std::string(std::string_view(e.item.payload().ops->repr(e.item.payload()))), p.x.pt.get(),
                         p.y.pt.get()});
      }
    }
  };
  const std::vector<Frame> pages = document_frames(out.result->paged);
  ASSERT_EQ(pages.size(), 1u);
  walk(walk, pages[0], Point{});
  const auto find = [&](std::string_view start) -> const Placed* {
    for (const Placed& t : texts) {
      if (t.repr.starts_with(start)) return &t;
    }
    return nullptr;
  };
  const Placed* letter = find("\"O\"");
  const Placed* first = find("\"nce");
  const Placed* after = find("\"After.\"");
  ASSERT_TRUE(letter && first && after) << out.dump();
  const double letter_width = std::stod(letter->repr.substr(letter->repr.find("width ") + 6));
  // Every line of the paragraph starts right of the letter, the first above the letter's
  // baseline (the letter is three lines of text tall), and all of them above what follows.
  std::size_t lines = 0;
  double last_y = 0;
  for (const Placed& t : texts) {
    if (&t == letter || t.y >= after->y) continue;
    EXPECT_GT(t.x, letter->x + letter_width) << t.repr;
    if (t.y > last_y) ++lines;
    last_y = std::max(last_y, t.y);
  }
  EXPECT_GE(lines, 3u);
  EXPECT_LT(first->y, letter->y);
  EXPECT_NEAR(after->x, letter->x, 1e-6);
  const Placed* c = find("\"Cee\"");
  const Placed* d = find("\"Dee\"");
  ASSERT_TRUE(c && d) << out.dump();
  EXPECT_EQ(c->y, d->y);
  EXPECT_GT(d->x, c->x + 10);
  EXPECT_GT(c->y, after->y);

  const auto traced_to_grid = [](const SourceResult<Document>& result) {
    if (result) return false;
    for (const TracePoint& t : result.error()[0].trace) {
      if (t.what.view() == "grid") return true;
    }
    return false;
  };
  MemoryWorld world;
  world.add_file("/lib.zvo", Bytes::copy_of(std::string("#let shade(x, y) = if y == 1 { 1 + \"a\" } else { none }")));
  world.add_file("/main.zvo", Bytes::copy_of(std::string("#import \"lib.zvo\": shade\n#grid(fill: shade, [a], [b])")));
  world.set_fonts(test_fonts());
  Tracer tracer;
  const SourceResult<Document> elsewhere = compile(world, tracer);
  ASSERT_FALSE(elsewhere);
  EXPECT_TRUE(traced_to_grid(elsewhere)) << diagnostics_text(elsewhere.error());
  Outcome own;
  run(own, "#grid(columns: 2, grid.cell(x: 5)[a])");
  ASSERT_FALSE(own.result);
  EXPECT_EQ(own.result.error()[0].message.view(), "cell could not be placed at invalid column 5");
  EXPECT_FALSE(traced_to_grid(own.result));
}

// The vertical position of the first text item showing `text`, from a frame dump (-1: none).
double text_y(const std::string& dump, const std::string& text) {
  const std::size_t at = dump.find("text \"" + text + "\"");
  if (at == std::string::npos) return -1;
  const std::size_t line = dump.rfind('\n', at) + 1;
  return std::stod(dump.substr(dump.find(", ", line) + 2));
}

// Fractional spacing fills what its region leaves over, so content aligned in that region has
// no room left to move in: it spans the region from its top to its bottom and stays inside.
TEST(Compile, AlignedContentStaysInARegionFilledByFractionalSpacing) {
  for (const char* align : {"horizon", "bottom", "top"}) {
    SCOPED_TRACE(align);
    Outcome out;
    run(out, std::string("#set page(width: 200pt, height: 300pt, margin: 0pt)\n#block(height: 100pt)[#align(") + align +
                 ")[r1 #v(1fr) r1b]]\nafter");
    ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
    const std::string dump = out.dump();
    EXPECT_LT(text_y(dump, "r1"), 15) << dump;
    EXPECT_GT(text_y(dump, "r1b"), 85) << dump;
    EXPECT_LE(text_y(dump, "r1b"), 100) << dump;
    EXPECT_GT(text_y(dump, "after"), 100) << dump;
  }
}

TEST(Compile, LayoutAndMeasureSeeTheSpaceGiven) {
  Outcome out;
  run(out,
      "#set page(width: 200pt, height: 300pt, margin: 10pt)\n"
      "#block(height: 100pt)\n"
      "#layout(size => [w #repr(size.width) h #repr(size.height)])\n"
      "#context { let m = measure(block(width: 30pt, height: 12pt)); [m #repr(m.width) #repr(m.height)] }\n"
      "#box(width: 50pt, layout(size => [in #repr(size.width)]))");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  const std::string dump = out.dump();
  // The full height of the region, not what is left of it.
  for (const char* text : {"\"w 180pt h 280pt\"", "\"m 30pt 12pt\"", "\"in 50pt\""}) {
    EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
  }
  Outcome outside;
  run(outside, "#measure([x])");
  ASSERT_FALSE(outside.result);
  EXPECT_EQ(outside.result.error()[0].message.view(), "can only be used when context is known");
  // Content that would fill the unbounded region of a measurement is an error in the document.
  Outcome unbounded;
  run(unbounded, "#context measure(layout(size => block(width: 5pt, height: size.height)[x]))");
  ASSERT_FALSE(unbounded.result);
  EXPECT_EQ(unbounded.result.error()[0].message.view(), "cannot lay out content of infinite size");
  EXPECT_FALSE(unbounded.result.error()[0].span.is_detached());
}

// The page margin reads back what the rules gave: a side no rule set is left out, not shown as
// auto; a later rule keeps the sides it does not name.
TEST(Compile, PageMarginReadsBackTheSidesGiven) {
  Outcome out;
  run(out,
      "#set page(margin: (top: 1pt))\n#context [m #repr(page.margin)]\n"
      "#set page(margin: (left: 2pt))\n#context [n #repr(page.margin)]\n");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  const std::string dump = out.dump();
  EXPECT_NE(dump.find("\"m (top: 1pt)\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"n (top: 1pt, left: 2pt)\""), std::string::npos) << dump;
}

TEST(Compile, PapersStrokesAndDecodedImages) {
  struct Case {
    std::string source;
    double width, height;  // of the first page
  };
  const Case cases[] = {
      {"#set page(\"a7\")\nx", 74 * 2.83465, 105 * 2.83465},
      {"#set page(paper: \"a7\", height: 100pt)\nx", 74 * 2.83465, 100},
      {"#page(\"us-business-card\", flipped: true)[x]", 50.8 * 2.83465, 88.9 * 2.83465},
  };
  for (const Case& c : cases) {
    Outcome out;
    run(out, c.source);
    ASSERT_TRUE(out.result) << c.source << ": " << diagnostics_text(out.result.error());
    const Size size = document_frames(out.result->paged).front().size();
    EXPECT_NEAR(size.x.pt.get(), c.width, 1e-6) << c.source;
    EXPECT_NEAR(size.y.pt.get(), c.height, 1e-6) << c.source;
  }
  Outcome strokes;
  run(strokes,
      "#set page(width: 200pt, height: 100pt)\n"
      "#let s = stroke(thickness: 2pt, dash: \"dashed\")\n"
      "t #repr(s.thickness) #repr(s.paint) #repr(stroke(1pt + red) == 1pt + red)\n"
      "#image.decode(\"<svg xmlns='http://www.w3.org/2000/svg' width='10' height='20'/>\", width: 30pt)");
  ASSERT_TRUE(strokes.result) << diagnostics_text(strokes.result.error());
  const std::string dump = strokes.dump();
  EXPECT_NE(dump.find("\"t 2pt auto true\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("30pt × 60pt"), std::string::npos) << dump;
  for (const char* bad : {"#stroke(red, thickness: 2pt)", "#stroke(thickness: \"2pt\")", "#image.decode(1)"}) {
    Outcome out;
    run(out, bad);
    EXPECT_FALSE(out.result) << bad;
  }
}

}  // namespace
}  // namespace zarvo
