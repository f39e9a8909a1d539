// Whole compilations with the engine's layout: self-referring documents settle, deep nesting
// stays within the compile thread's stack, and documents that cannot settle say so.

#include "zarvo/driver/compile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "compile_loop.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/layout/frame_dump.h"
#include "zarvo/text/font_set.h"

namespace zarvo {
namespace {

std::shared_ptr<const FontSet> test_fonts() {
  static const std::shared_ptr<const FontSet> fonts = [] {
    auto set = std::make_shared<FontSet>();
    (void)set->add_dir("/usr/share/fonts/opentype/linux-libertine");
    (void)set->add_dir("/usr/share/fonts/truetype/dejavu");
    return std::shared_ptr<const FontSet>(std::move(set));
  }();
  return fonts;
}

struct Outcome {
  Tracer tracer;
  SourceResult<Document> result = std::unexpected(DiagList{});
  std::string dump() const { return result ? pages_dump(document_frames(result->paged)) : ""; }
};

void run(Outcome& out, std::string source) {
  MemoryWorld world;
  world.add_file("/main.zvo", Bytes::copy_of(source));
  world.set_fonts(test_fonts());
  out.result = compile(world, out.tracer);
}

TEST(Compile, ContentsListShowsEachHeadingsRealPage) {
  Outcome out;
  run(out,
      "#context for h in query(heading) [#h.body #h.location().page() \\ ]\n"
      "= Intro\nHello.\n#pagebreak()\n= Middle\nText.\n#pagebreak()\n= End\n"
      "#context [of #counter(page).final().first()]");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  EXPECT_LE(out.result->attempts, 3u);
  EXPECT_EQ(out.result->paged.pages.size(), 3u);
  const std::string dump = out.dump();
  for (const char* text : {"\"Intro 1\"", "\"Middle 2\"", "\"End 3\"", "\"of 3\""}) {
    EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
  }
  EXPECT_TRUE(out.tracer.warnings().empty());
}

TEST(Compile, DecorationsAreDrawnWithTheTextTheyMark) {
  Outcome out;
  run(out, "#set page(width: 3in, height: 1.5in)\n#underline[gypsy] #strike[struck] #highlight[marked] plain");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  const std::string dump = out.dump();
  const auto count = [&](std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = dump.find(what, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  // The underline of "gypsy" evades the descenders of g, y, p and y: three pieces. The strike
  // is one line; the highlight is a rectangle drawn beneath its text.
  EXPECT_EQ(count("geometry: Line("), 4u) << dump;
  EXPECT_EQ(count("geometry: Rect("), 1u) << dump;
  EXPECT_LT(dump.find("geometry: Rect("), dump.find("\"marked\"")) << dump;
  EXPECT_EQ(dump.find("fill: None, stroke: None"), std::string::npos) << dump;
}

TEST(Compile, ForwardReferencesAreDelayedUntilTheyResolve) {
  Outcome out;
  run(out, "#context [at #locate(<end>).page()]\n#pagebreak()\n#metadata(none) <end>");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  EXPECT_NE(out.dump().find("\"at 2\""), std::string::npos);

  Outcome missing;
  run(missing, "#context locate(<nowhere>)");
  ASSERT_FALSE(missing.result);
  EXPECT_EQ(missing.result.error()[0].message.view(), "label `<nowhere>` does not exist in the document");
}

TEST(Compile, SelfFeedingStateWarnsAndKeepsTheFifthLayout) {
  Outcome out;
  run(out, "#let s = state(\"n\", 0)\n#context s.update(s.final() + 1)\n#context [n #s.final()]");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  EXPECT_EQ(out.result->attempts, kMaxLayoutAttempts);
  ASSERT_EQ(out.tracer.warnings().size(), 1u);
  EXPECT_EQ(out.tracer.warnings()[0].message.view(), kNotConverged);
  EXPECT_EQ(out.tracer.warnings()[0].hints[0].view(), kNotConvergedHint);
}

TEST(Compile, DeepNestingStaysOnTheCompileThreadsStack) {
  // Blocks nested through calls and a show rule; beyond the layout bound an error, not a crash.
  // (Deeper nesting within the bound is slow in block layout today: each level costs twice the
  // one inside it.)
  const std::string nest =
      "#show block: it => it\n"
      "#let nest(n) = if n == 0 { [deep] } else { block(nest(n - 1)) }\n";
  Outcome within;
  run(within, nest + "#nest(12)");
  ASSERT_TRUE(within.result) << diagnostics_text(within.result.error());
  EXPECT_NE(within.dump().find("\"deep\""), std::string::npos);

  Outcome beyond;
  run(beyond, nest + "#nest(80)");
  ASSERT_FALSE(beyond.result);  // an error, not a crash
}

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

}  // namespace
}  // namespace zarvo
