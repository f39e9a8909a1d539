// Whole compilations with the engine's layout: self-referring documents settle, deep nesting
// stays within the compile thread's stack, and documents that cannot settle say so.

#include "zarvo/driver/compile.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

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
// The text of one page of the outcome.
std::string page_dump(const Outcome& out, std::size_t page) {
  const std::vector<Frame> frames = document_frames(out.result->paged);
  return page < frames.size() ? pages_dump(std::span<const Frame>(&frames[page], 1)) : "";
}

TEST(Compile, HeadingsStepTheirCounterByLevel) {
  Outcome out;
  run(out,
      "#set heading(numbering: \"1.a\")\n= One\n== Sub\n== Next\n= Two\n= Plain <p>\n"
      "#context [at #counter(heading).get().len() #counter(heading).display()]\n"
      "#set heading(numbering: none)\n= Unnumbered\n#context [end #counter(heading).get()]");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  const std::string dump = out.dump();
  for (const char* text : {"\"1\"", "\"1.a\"", "\"1.b\"", "\"2\"", "\"3\"", "\"at 1 3\"", "\"end (3,)\""}) {
    EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
  }
  // An unnumbered heading takes no step.
  EXPECT_EQ(dump.find("\"4\""), std::string::npos) << dump;
}

// Each level of a counter holds a number, so a very deep heading or step would take memory
// without end: both are refused with an error.
TEST(Compile, HeadingLevelsAndCounterDepthsAreBounded) {
  struct Case {
    const char* source;
    std::string_view message;
  };
  const Case cases[] = {
      {"#heading(level: 300)[Deep]", "heading level must be at most 256"},
      {"#set heading(offset: 9223372036854775807)\n== Beyond", "heading level must be at most 256"},
      {"#counter(\"x\").step(level: 9223372036854775807)", "counter level must be at most 256"},
  };
  for (const Case& c : cases) {
    Outcome out;
    run(out, c.source);
    ASSERT_FALSE(out.result) << c.source;
    EXPECT_EQ(out.result.error()[0].message.view(), c.message) << c.source;
  }
  Outcome deepest;
  run(deepest, "#set heading(numbering: \"1.1\")\n#heading(level: 256)[Deep]");
  ASSERT_TRUE(deepest.result) << diagnostics_text(deepest.result.error());
}

TEST(Compile, FiguresAreNumberedByKind) {
  Outcome out;
  run(out,
      "#figure([A], caption: [first])\n#figure(table([x]), caption: [tab])\n"
      "#figure([B], caption: [second])\n#figure(table([y]), caption: [tab two])\n"
      "#figure([C], kind: \"poem\", supplement: [Poem], caption: [verse])");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  const std::string dump = out.dump();
  for (const char* text : {"Figure\\u{a0}1: first", "Table\\u{a0}1: tab", "Figure\\u{a0}2: second",
                           "Table\\u{a0}2: tab two", "Poem\\u{a0}1: verse"}) {
    EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
  }

  // A supplement function receives the element of the figure's kind; none leaves the number
  // out although the figure is still counted.
  Outcome supplements;
  run(supplements,
      "#figure(box(table([x])), supplement: it => [T-#repr(it.func())], caption: [first])\n"
      "#figure(table([y]), supplement: none, caption: [second])\n#figure(table([z]), caption: [third])");
  ASSERT_TRUE(supplements.result) << diagnostics_text(supplements.result.error());
  const std::string with = supplements.dump();
  for (const char* text : {"T-table\\u{a0}1: first", "\"second\"", "Table\\u{a0}3: third"}) {
    EXPECT_NE(with.find(text), std::string::npos) << text << "\n" << with;
  }

  Outcome custom;
  run(custom, "#figure([C], kind: \"poem\", caption: [verse])");
  ASSERT_FALSE(custom.result);
  EXPECT_EQ(custom.result.error()[0].message.view(), "please specify the figure's supplement");
}

TEST(Compile, FootnotesAreNumberedAndPlacedOnThePageOfTheirReference) {
  Outcome out;
  run(out,
      "#set page(width: 3in, height: 3in)\n"
      "First#footnote[Alpha]\n#pagebreak()\nSecond#footnote[Beta] again#footnote(<beta>)\n"
      "and#footnote[Gamma] <beta>\n#pagebreak()\nLast#footnote[Delta]");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  ASSERT_EQ(out.result->paged.pages.size(), 3u);
  const std::string first = page_dump(out, 0), second = page_dump(out, 1), third = page_dump(out, 2);
  // Entries are set at 0.85 of the text size.
  EXPECT_NE(first.find("\"Alpha\" Linux Libertine O 9.35pt"), std::string::npos) << first;
  EXPECT_EQ(first.find("\"Beta\""), std::string::npos) << first;
  EXPECT_NE(second.find("\"Beta\""), std::string::npos) << second;
  EXPECT_NE(second.find("\"Gamma\""), std::string::npos) << second;
  EXPECT_NE(third.find("\"Delta\""), std::string::npos) << third;
  // A reference to another footnote shows that one's number and takes no number of its own:
  // the marker and the entry of the last footnote both show 4.
  const auto count = [](const std::string& dump, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = dump.find(what, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  EXPECT_EQ(count(second, "\"\u00B3\""), 3u) << second;
  EXPECT_EQ(count(third, "\"\u2074\""), 2u) << third;
}

// A footnote whose label chain comes back to itself is an error at the footnote, not an
// endless walk.
TEST(Compile, FootnoteThatRefersBackToItselfIsAnError) {
  for (const char* source : {"Text#footnote(<a>) <a>", "A#footnote(<b>) <a> B#footnote(<a>) <b>"}) {
    Outcome out;
    run(out, source);
    ASSERT_FALSE(out.result) << source;
    EXPECT_EQ(out.result.error()[0].message.view(), "footnote refers to itself through its labels") << source;
  }
  Outcome heading;
  run(heading, "= Title <h>\nText#footnote(<h>)");
  ASSERT_FALSE(heading.result);
  EXPECT_EQ(heading.result.error()[0].message.view(), "referenced element should be a footnote");
  // An entry written by hand holds a footnote that was never laid out.
  Outcome entry;
  run(entry, "Text #footnote.entry[x]");
  ASSERT_FALSE(entry.result);
  EXPECT_EQ(entry.result.error()[0].message.view(), "footnote entry must have a location");
}

// The document's date travels with its other metadata: none asks for no date at all.
TEST(Compile, DocumentDateIsKept) {
  Outcome none, automatic;
  run(none, "#set document(title: [A *bold* title], date: none)\nText");
  run(automatic, "Text");
  ASSERT_TRUE(none.result) << diagnostics_text(none.result.error());
  ASSERT_TRUE(automatic.result) << diagnostics_text(automatic.result.error());
  EXPECT_EQ(none.result->paged.info.title, std::optional<Str>(Str("A bold title")));
  ASSERT_TRUE(none.result->paged.info.date.is_custom());
  EXPECT_FALSE(none.result->paged.info.date.get().has_value());
  EXPECT_TRUE(automatic.result->paged.info.date.is_auto());
}

}  // namespace
}  // namespace zarvo
