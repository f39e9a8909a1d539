// Whole compilations with the engine's layout: self-referring documents settle, deep nesting
// stays within the compile thread's stack, and documents that cannot settle say so.

#include "zarvo/driver/compile.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "compile_loop.h"
#include "zarvo/driver/engine_setup.h"
#include "compile_harness.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/layout/document_layout.h"
#include "zarvo/layout/frame_dump.h"
#include "zarvo/layout/par_hook.h"
#include "zarvo/text/font_set.h"
#include "zarvo/text/par_layout.h"
#include "zarvo/utils/memo.h"

namespace zarvo {
namespace {

using compile_test::Outcome;
using compile_test::run;
using compile_test::test_fonts;
using compile_test::DumpCase;
using compile_test::run_dump_cases;

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// The text of one page of the outcome.
std::string page_dump(const Outcome& out, std::size_t page) {
  const std::vector<Frame> frames = document_frames(out.result->paged);
  return page < frames.size() ? pages_dump(std::span<const Frame>(&frames[page], 1)) : "";
}

// The texts of the dump's text items, in order.
std::vector<std::string> dump_texts(const std::string& dump) {
  std::vector<std::string> out;
  for (std::size_t at = dump.find("text \""); at != std::string::npos; at = dump.find("text \"", at + 1)) {
    const std::size_t start = at + 6;
    const std::size_t end = dump.find('"', start);
    if (end == std::string::npos) break;
    out.push_back(dump.substr(start, end - start));
  }
  return out;
}

// The texts of one page, trimmed, without fill dots.
std::vector<std::string> page_texts(const Outcome& out, std::size_t page) {
  std::vector<std::string> texts;
  for (std::string t : dump_texts(page_dump(out, page))) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    if (t.find_first_not_of('.') == std::string::npos) continue;
    texts.push_back(t);
  }
  return texts;
}

std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at) ++n;
  return n;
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

// A compile that starts from the index of an earlier one: the same document settles in one
// layout; an edited or another document comes out as when compiled afresh.
TEST(Compile, StartIndexOfAnEarlierCompile) {
  const std::string contents = "#context for h in query(heading) [#h.body #h.location().page() \\ ]\n";
  const std::string book = contents + "= Intro\nHello.\n#pagebreak()\n= Middle\nText.\n#pagebreak()\n= End\n";
  const std::string moved = contents + "= Intro\nHello.\n#pagebreak()\n#pagebreak()\n= Middle\nText.\n= End\n";
  const std::string other = "#context counter(page).final().first()\n= Alone\n#pagebreak()\nMore.";
  struct Case {
    const char* name;
    const std::string* earlier;
    const std::string* now;
    std::size_t attempts;  // 0: as many as afresh, or more
  };
  for (const Case& c : {Case{"same document", &book, &book, 1}, Case{"a heading moved", &book, &moved, 0},
                        Case{"another document", &other, &book, 0}}) {
    Outcome earlier, fresh, started;
    run(earlier, *c.earlier);
    run(fresh, *c.now);
    ASSERT_TRUE(earlier.result && fresh.result) << c.name;
    CompileOptions options;
    options.start_index = earlier.result->introspector.get();
    options.start_handle = earlier.result->settled_handle;
    EXPECT_NE(options.start_handle, 0u) << c.name;
    run(started, *c.now, options);
    ASSERT_TRUE(started.result) << c.name << ": " << diagnostics_text(started.result.error());
    EXPECT_EQ(started.dump(), fresh.dump()) << c.name;
    if (c.attempts) {
      EXPECT_EQ(started.result->attempts, c.attempts) << c.name;
    }
    EXPECT_TRUE(started.tracer.warnings().empty()) << c.name;
  }
}

// A compile without a start index first sketches its `context` marginals (placed, not laid
// out): they are laid out once, with the index of the sketch, and the sketch is never the
// document, not even when nothing asked the index; nor is a sketched page run reused by a
// compile that starts from an index.
TEST(Compile, ContextMarginalsAreSketchedFirstAndLaidOutOnce) {
  struct Case {
    const char* name;
    const char* page;
    std::vector<std::string> first, second;  // what the two pages show
    std::size_t attempts;
  };
  const std::vector<Case> cases = {
      {"a context that asks nothing", "header: context [Fixed]", {"Fixed", "A"}, {"Fixed", "B"}, 2},
      {"the page of the header", "header: context [p#here().page()]", {"p1", "A"}, {"p2", "B"}, 2},
      {"the page number below", "footer: context counter(page).display(\"1\")", {"A", "1"}, {"B", "2"}, 2},
      {"a background", "background: context [Back]", {"Back", "A"}, {"Back", "B"}, 2},
      {"no context", "header: [Plain]", {"Plain", "A"}, {"Plain", "B"}, 1},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("#set page(") + c.page + ")\nA\n#pagebreak()\nB";
    Outcome cold, started;
    run(cold, text);
    ASSERT_TRUE(cold.result) << c.name << ": " << diagnostics_text(cold.result.error());
    EXPECT_FALSE(cold.result->paged.sketched) << c.name;
    EXPECT_EQ(cold.result->attempts, c.attempts) << c.name;
    EXPECT_EQ(page_texts(cold, 0), c.first) << c.name;
    EXPECT_EQ(page_texts(cold, 1), c.second) << c.name;
    CompileOptions options;
    options.start_index = cold.result->introspector.get();
    options.start_handle = cold.result->settled_handle;
    run(started, text, options);
    ASSERT_TRUE(started.result) << c.name;
    EXPECT_EQ(started.dump(), cold.dump()) << c.name;
    EXPECT_EQ(started.result->attempts, 1u) << c.name;
  }
}

std::uint64_t memo_hits(std::string_view cache) {
  for (const MemoStats& s : memo_stats())
    if (s.name == cache) return s.hits;
  return 0;
}

// Files the main file includes, evaluated ahead side by side: the includes reuse them, and the
// document (or its error) is the one compiled without.
TEST(Compile, IncludedFilesEvaluatedAhead) {
  struct Case {
    const char* name;
    const char* b;  // the second included file
    bool ok;
  };
  for (const Case& c : {Case{"two files", "Text of bryony.", true}, Case{"an error", "Text of #bryony.", false}}) {
    auto compile_with = [&](Outcome& out, std::span<const FileId> ahead) {
      MemoryWorld world;
      world.add_file("/main.zvo", Bytes::copy_of(std::string_view("#include \"/a.zvo\"\n#include \"/b.zvo\"\n")));
      world.add_file("/a.zvo", Bytes::copy_of(std::string_view("= Agrimony\nText of agrimony.")));
      world.add_file("/b.zvo", Bytes::copy_of(std::string_view(c.b)));
      world.add_file("/c.zvo", Bytes::copy_of(std::string_view("Never included.")));
      world.set_fonts(test_fonts());
      CompileOptions options;
      options.evaluate_ahead = ahead;
      out.result = compile(world, out.tracer, options);
    };
    const FileId files[] = {MemoryWorld::file_id("/a.zvo"), MemoryWorld::file_id("b.zvo"), MemoryWorld::file_id("/c.zvo")};
    const std::uint64_t hits = memo_hits("eval_source");
    Outcome ahead, plain;
    compile_with(ahead, files);
    if (c.ok) {
      EXPECT_GE(memo_hits("eval_source") - hits, 2u) << c.name;
    }
    compile_with(plain, {});
    ASSERT_EQ(ahead.result.has_value(), c.ok) << c.name;
    ASSERT_EQ(plain.result.has_value(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(ahead.dump(), plain.dump()) << c.name;
      EXPECT_NE(ahead.dump().find("agrimony"), std::string::npos);
    } else {
      EXPECT_EQ(diagnostics_text(ahead.result.error()), diagnostics_text(plain.result.error())) << c.name;
    }
  }
}

// A compile with every cache emptied first, and `work_ahead(on)` switching the work done ahead
// on other threads for its length (all of it is on again after): the frames, the warnings and
// the hits and misses of cache `cache`.
struct FreshCompile {
  std::string dump;
  std::vector<std::string> warnings;
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
};
FreshCompile compile_fresh(const std::string& source, std::string_view cache, void (*work_ahead)(bool), bool on) {
  const auto counts = [cache] {
    for (const MemoStats& m : memo_stats())
      if (m.name == cache) return std::pair{m.hits, m.misses};
    return std::pair{std::uint64_t{0}, std::uint64_t{0}};
  };
  install_engine();
  memo_evict(0);
  forget_paragraphs_laid_out_ahead();
  work_ahead(on);
  const auto before = counts();
  Outcome out;
  run(out, source);
  const auto after = counts();
  FreshCompile fresh{out.dump(), {}, after.first - before.first, after.second - before.second};
  lay_out_ahead(true);
  register_par_prefetch(&prefetch_paragraphs);
  EXPECT_TRUE(out.result) << diagnostics_text(out.result.error());
  for (const Diagnostic& d : out.tracer.warnings()) fresh.warnings.emplace_back(d.message.view());
  return fresh;
}

// The paragraphs of a flow are laid out ahead on other threads into the paragraph memo. The
// document must come out exactly as when every paragraph is laid out by the flow itself, its
// warnings (glyphs no font has) included.
TEST(Compile, ParagraphsLaidOutAheadGiveTheSameDocument) {
  std::string source =
      "#set page(width: 4in, height: 3in)\n#set par(justify: true)\n#set text(lang: \"en\")\n"
      "#set math.equation(numbering: \"(1)\")\n= Heading\n";
  // Enough paragraphs that the pool's workers, taking them in the flow's order, are well ahead
  // of the flow, which waits for those they are laying out. Inline and numbered block
  // equations are laid out ahead with them.
  constexpr int kParagraphs = 160;
  for (int p = 0; p < kParagraphs; ++p) {
    source += "Paragraph " + std::to_string(p) +
              " of the unchanging and considerably hyphenatable demonstration text, whose lines the "
              "optimising breaker balances";
    if (p % 7 == 3) source += " with a glyph nobody has: \\u{10FFFD}";
    if (p % 5 == 1) source += " #emph[and some emphasis] for another style";
    if (p % 4 == 2) source += " with $a^2 + b_k = (n (n+1)) / 2$ inline";
    source += ".\n\n";
    if (p % 6 == 5) source += "$ sum_(k=1)^n k^2 = (n (n+1) (2n+1)) / 6 $ <eq" + std::to_string(p) + ">\n\n";
    if (p % 12 == 11) source += "See @eq" + std::to_string(p - 6) + ".\n\n";
  }
  const auto prefetch = [](bool on) { register_par_prefetch(on ? &prefetch_paragraphs : nullptr); };
  const FreshCompile alone = compile_fresh(source, "layout_par", prefetch, false);
  const FreshCompile ahead = compile_fresh(source, "layout_par", prefetch, true);
  // Each paragraph is laid out once, by a worker or by the flow, never by both.
  EXPECT_EQ(ahead.misses, alone.misses);
  ASSERT_FALSE(alone.dump.empty());
  EXPECT_GT(alone.dump.find("Paragraph 159"), alone.dump.find("Paragraph 0"));
  EXPECT_EQ(ahead.dump, alone.dump);
  EXPECT_EQ(ahead.warnings, alone.warnings);
  EXPECT_FALSE(alone.warnings.empty()) << "the missing glyph is reported";
}

// The layout works ahead on other threads: the headers and footers of a run's later pages,
// with the locations foreseen from the first page's, and in a first layout the paragraphs of
// later runs. The document must come out exactly as when each page and each flow lays out its
// own: page numbers, queries of the marginals' own located elements, the warnings they give,
// and marginals that locate more on some pages than the first one did (foreseen wrong, and
// laid out again by their page).
TEST(Compile, WorkAheadGivesTheSameDocument) {
  std::string source =
      "#set page(width: 3in, height: 2in, numbering: \"1\",\n"
      "  header: context { let n = here().page(); [p#n of #counter(page).final().first() "
      "#metadata(\"head\") <head>]; if calc.rem(n, 5) == 0 [#metadata(\"extra\") <extra>] },\n"
      "  footer: context [#query(<head>).filter(h => h.location().page() < here().page()).len() "
      "\\u{10FFFD} #counter(heading).get().first()])\n";
  // Each chapter a run of pages of its own.
  for (int c = 0; c < 5; ++c) {
    source += "#page[\n= Chapter " + std::to_string(c) + "\n";
    for (int p = 0; p < 40; ++p)
      source += "Paragraph " + std::to_string(p) + " of chapter " + std::to_string(c) + ", some words to fill.\n\n";
    source += "#context [extras: #query(<extra>).len()]\n]\n";
  }
  // The flows' own work ahead is left out, so that the paragraphs found come from the runs'.
  const auto later_runs_only = [](bool on) {
    lay_out_ahead(on);
    register_par_prefetch(nullptr);
  };
  const FreshCompile alone = compile_fresh(source, "layout_content", &lay_out_ahead, false);
  const FreshCompile ahead = compile_fresh(source, "layout_content", &lay_out_ahead, true);
  const FreshCompile runs = compile_fresh(source, "layout_par", later_runs_only, true);
  EXPECT_EQ(runs.dump, alone.dump);
  EXPECT_EQ(runs.warnings, alone.warnings);
  ASSERT_FALSE(alone.dump.empty());
  EXPECT_NE(alone.dump.find("\"p12 of "), std::string::npos);
  EXPECT_NE(alone.dump.find("extras: "), std::string::npos);
  EXPECT_EQ(ahead.dump, alone.dump);
  EXPECT_EQ(ahead.warnings, alone.warnings);
  EXPECT_FALSE(alone.warnings.empty()) << "the missing glyph is reported";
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

// Work given to the compilation's thread runs there (a thread with the compilation's large
// stack, the same for one call after another) and what it throws reaches the caller.
TEST(Compile, WorkRunsOnTheCompileThread) {
  std::thread::id first, second;
  run_on_compile_thread([&] { first = std::this_thread::get_id(); });
  run_on_compile_thread([&] { second = std::this_thread::get_id(); });
  EXPECT_NE(first, std::this_thread::get_id());
  EXPECT_EQ(first, second);
  EXPECT_THROW(run_on_compile_thread([] { throw std::runtime_error("from the compile thread"); }), std::runtime_error);
  std::thread::id after;
  run_on_compile_thread([&] { after = std::this_thread::get_id(); });
  EXPECT_EQ(after, first);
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

TEST(Compile, HeadingsStepTheirCounterByLevel) {
  Outcome out;
  run(out,
      "#set heading(numbering: \"1.a\")\n= One\n== Sub\n== Next\n= Two\n= Plain <p>\n"
      "#context [at #counter(heading).get().len() #counter(heading).display()]\n"
      "#set heading(numbering: none)\n= Unnumbered\n#context [end #repr(counter(heading).get())]");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  const std::string dump = out.dump();
  for (const char* text : {"\"1\"", "\"1.a\"", "\"1.b\"", "\"2\"", "\"3\"", "\"at 1 3\"", "\"end (3,)\""}) {
    EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
  }
  // An unnumbered heading takes no step.
  EXPECT_EQ(dump.find("\"4\""), std::string::npos) << dump;
}

// Layout errors and overflow warnings point into the source, also when the frames or the
// flow that failed hold no position of their own.
TEST(Compile, LayoutDiagnosticsCarryASourcePosition) {
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"#block(width: calc.inf * 1pt, height: 1pt)", "cannot lay out content of infinite size"},
      {"#set page(height: 100pt)\n#block(height: 300pt, breakable: false)[x]",
       "content is taller than the region and overflows it"},
      {"#set page(height: auto)\n#block(height: 100%)[x]", "content is taller than the region and overflows it"},
      {"#set page(height: 50pt)\n#rect(height: 200pt)", "content is taller than the region and overflows it"},
  };
  for (const Case& c : cases) {
    Outcome out;
    run(out, c.source);
    std::vector<Diagnostic> all(out.tracer.warnings().begin(), out.tracer.warnings().end());
    if (!out.result) all.insert(all.end(), out.result.error().begin(), out.result.error().end());
    bool found = false;
    for (const Diagnostic& d : all) {
      EXPECT_FALSE(d.span.is_detached()) << c.source << ": " << d.message.view();
      found = found || d.message.view() == c.message;
    }
    EXPECT_TRUE(found) << c.source << "\n" << diagnostics_text(all);
  }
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

// The isolates that keep an inline formula left to right among right-to-left words steer the
// bidirectional order only: no glyph stands for them, so copied text holds none.
TEST(Compile, IsolatesAroundAFormulaDrawNothing) {
  for (const char* source : {"#set text(dir: rtl)\nمرحبا $a + b = c$ عالم", "مرحبا $a + b = c$ عالم"}) {
    SCOPED_TRACE(source);
    Outcome out;
    run(out, source);
    ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
    const std::string dump = out.dump();
    EXPECT_NE(dump.find(" text "), std::string::npos) << dump;
    EXPECT_EQ(dump.find("\u2066"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("\u2069"), std::string::npos) << dump;
  }
}

// An infinite size is refused where the document gives it, whichever argument or set rule
// it reaches and whatever its unit, before any layout could meet it.
TEST(Compile, InfiniteSizesAreRefusedAtTheirArgument) {
  const char* const inf = "calc.inf * 1pt";
  const char* const sources[] = {
      "#box(baseline: @)[a]", "#text(top-edge: @)[a]", "#set text(top-edge: @)\na", "#text(bottom-edge: @)[a]",
      "#page(margin: @)[a]", "#set page(margin: @)\na", "#table(inset: @)[a]", "#set table(inset: @)\n#table[a]",
      "#grid(inset: @)[a]", "#set grid(inset: @)\n#grid[a]", "#table(table.cell(inset: @)[a])",
      "#set table.cell(inset: @)\n#table[a]", "#grid(grid.cell(inset: @)[a])", "#set grid.cell(inset: @)\n#grid[a]",
      "#terms(indent: @)[/ a: b]", "#set terms(indent: @)\n/ a: b", "#terms(hanging-indent: @)[/ a: b]",
      "#set terms(hanging-indent: @)\n/ a: b", "#block(width: @)[a]", "#h(@)",
  };
  std::vector<std::pair<std::string, std::string>> cases;
  for (const char* source : sources) {
    std::string text(source);
    text.replace(text.find('@'), 1, inf);
    cases.emplace_back(std::move(text), inf);
  }
  cases.emplace_back("#box(baseline: 1e308pt * 10)[a]", "1e308pt * 10");
  cases.emplace_back("#box(baseline: calc.inf * 1em)[a]", "calc.inf * 1em");
  cases.emplace_back("#box(baseline: calc.inf * 1%)[a]", "calc.inf * 1%");
  for (const auto& [source, given] : cases) {
    SCOPED_TRACE(source);
    MemoryWorld world;
    world.add_file("/main.zvo", Bytes::copy_of(source));
    world.set_fonts(test_fonts());
    Tracer tracer;
    const SourceResult<Document> result = compile(world, tracer, {});
    ASSERT_FALSE(result);
    const Diagnostic& d = result.error().front();
    EXPECT_EQ(d.message.view(), "cannot lay out content of infinite size");
    const auto file = world.source(world.main());
    ASSERT_TRUE(file);
    const auto range = file->range(d.span);
    ASSERT_TRUE(range);
    EXPECT_EQ(source.substr(range->start, range->end - range->start), given);
  }
}

// A counter of headings or figures displays its numbers as the counted elements number
// themselves; other counters with "1.1".
TEST(Compile, CounterDisplaysUseTheNumberingOfWhatTheyCount) {
  struct Case {
    const char* source;
    const char* shown;
  };
  const Case cases[] = {
      {"#set figure(numbering: \"I\")\n#figure([a], caption: [A])\n#figure([b], caption: [B])\n"
       "#context [at #counter(figure).display()]",
       "\"at II\""},
      {"#set heading(numbering: \"A.\")\n= One\n= Two\n#context [at #counter(heading).display()]", "\"at B.\""},
      {"#set figure(numbering: none)\n#figure([a])\n#context [at #counter(figure).display()]", "\"at 0\""},
      {"#counter(\"x\").update((2, 3))\n#context [at #counter(\"x\").display()]", "\"at 2.3\""},
  };
  for (const Case& c : cases) {
    Outcome out;
    run(out, c.source);
    ASSERT_TRUE(out.result) << c.source << "\n" << diagnostics_text(out.result.error());
    EXPECT_NE(out.dump().find(c.shown), std::string::npos) << c.source << "\n" << out.dump();
  }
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
      {"#counter(\"x\").step(level: 9223372036854775807)", "counter level is too large (at most 256)"},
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

// A transform that reflows measures its body with a locator of its own: a labelled heading in a
// reflowed rotation keeps its location, and a query finds it on its page.
TEST(Compile, ReflowedTransformsKeepTheLocationsOfWhatTheyHold) {
  for (const char* transform : {"rotate(90deg, reflow: true)", "scale(50%, reflow: true)"}) {
    SCOPED_TRACE(transform);
    Outcome out;
    run(out, std::string("#set heading(numbering: \"1.\")\n#") + transform +
                 "[= Turned <turned>]\n"
                 "#context [found #query(<turned>).len() on #query(<turned>).first().location().page()]\n"
                 "#context [at #counter(heading).at(<turned>).first()]\n");
    ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
    const std::string dump = out.dump();
    EXPECT_NE(dump.find("\"found 1 on 1\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"at 1\""), std::string::npos) << dump;
  }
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

// An error a show rule's function raises inside the matched element's own text needs no trace
// point naming the element; one raised elsewhere gets one.
TEST(Compile, ShowTraceOnlyForErrorsOutsideTheElement) {
  struct Case {
    const char* source;
    bool traced;
  };
  const Case cases[] = {
      {"#show metadata: it => (it.value)()\n#metadata(() => 1 + \"a\")", false},
      {"#let f = () => 1 + \"a\"\n#show metadata: it => (it.value)()\n#metadata(f)", true},
      {"#show metadata: it => 1 + \"a\"\n#metadata(1)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Outcome out;
    run(out, c.source);
    ASSERT_FALSE(out.result);
    const Diagnostic& d = out.result.error()[0];
    EXPECT_EQ(d.message.view(), "cannot add integer and string");
    bool traced = false;
    for (const TracePoint& t : d.trace) traced = traced || t.what.view() == "show metadata";
    EXPECT_EQ(traced, c.traced);
  }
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

// A footnote that is all its paragraph or page holds is set once, its marker in the text and
// its entry at the foot, like one among words; an element around it is not taken for the note.
TEST(Compile, FootnoteAloneInItsParagraphIsSetOnce) {
  for (const char* source : {"#footnote[a]", "#footnote[a] <n>", "#strong[#footnote[a]]", "#block[#footnote[a]]",
                             "#heading[A #footnote[a]]", "#set page(header: [H])\n#footnote[a]"}) {
    Outcome out;
    run(out, source);
    ASSERT_TRUE(out.result) << source << "\n" << diagnostics_text(out.result.error());
    ASSERT_EQ(out.result->paged.pages.size(), 1u) << source;
    const std::string page = page_dump(out, 0);
    const std::size_t marker = page.find("\"\u00B9\"");
    ASSERT_NE(marker, std::string::npos) << source << "\n" << page;
    EXPECT_NE(page.find("\"\u00B9\"", marker + 1), std::string::npos) << source << "\n" << page;
    const std::size_t entry = page.find("\"a\"");
    ASSERT_NE(entry, std::string::npos) << source << "\n" << page;
    EXPECT_EQ(page.find("\"a\"", entry + 1), std::string::npos) << source << "\n" << page;
  }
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

TEST(CompileLists, NumbersContinueAfterNestedListsAndExplicitNumbers) {
  Outcome out;
  run(out, "+ a\n+ b\n  + x\n  + y\n+ c\n2. d\n4. e\n");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  std::vector<std::string> numbers;
  for (const std::string& t : dump_texts(out.dump())) {
    if (t.size() == 2 && t[1] == '.') numbers.push_back(t);
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"1.", "2.", "1.", "2.", "3.", "2.", "4."})) << out.dump();
}

TEST(CompileLists, BulletMarkersFollowTheDepthAndLabelsSitBeforeBodies) {
  Outcome out;
  run(out, "- outer\n  - inner\n- second\n");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  const std::vector<std::string> texts = dump_texts(out.dump());
  EXPECT_EQ(texts, (std::vector<std::string>{"\u2022", "outer", "\u2023", "inner", "\u2022", "second"})) << out.dump();

  Outcome failing;
  run(failing, "#list(marker: d => 1 / d)[a]");
  ASSERT_FALSE(failing.result);
  EXPECT_EQ(failing.result.error()[0].message.view(), "cannot divide by zero");
}

TEST(CompileLists, TermListsShowTermSeparatorAndDescription) {
  Outcome out;
  run(out, "#set terms(separator: [: ])\n/ Term: described\n");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  std::string joined;
  for (const std::string& t : dump_texts(out.dump())) joined += t;
  EXPECT_EQ(joined, "Term: described") << out.dump();
  // The list is inset by the hanging indent (2em at 11pt); the first line is pulled back by it.
  EXPECT_NE(out.dump().find("(22pt, 0pt) group"), std::string::npos) << out.dump();
  EXPECT_NE(out.dump().find("(-22pt, "), std::string::npos) << out.dump();
}

TEST(CompileQuotes, InlineQuotesAlternateAndBlockQuotesCarryTheirAttribution) {
  Outcome out;
  run(out, "#quote[a #quote[b #quote[c]]]\n\n#quote(block: true, attribution: [Plato])[wise]");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  std::string joined;
  for (const std::string& t : dump_texts(out.dump())) {
    for (char c : t) {
      if (c != ' ') joined += c;
    }
  }
  EXPECT_EQ(joined, "\u201ca\u2018b\u201cc\u201d\u2019\u201dwise\u2014Plato") << out.dump();
}

// Straight quotes become the quotes of the text's language and region, or the ones asked for;
// after a number they are primes, and a quote closes only before a space or punctuation.
TEST(CompileQuotes, SmartQuotesFollowTheLanguageAndTheSettings) {
  struct Case {
    std::string source;
    std::string expected;  // the line's text as the dump writes it
  };
  const Case cases[] = {
      {"\"Hallo\" 'du'", "\u201cHallo\u201d \u2018du\u2019"},
      {"#set text(lang: \"de\")\n\"Hallo\" 'du'", "\u201eHallo\u201c \u201adu\u2018"},
      {"#set text(lang: \"fr\")\n\"Salut\"", "\u00ab\\u{a0}Salut\\u{a0}\u00bb"},
      {"#set text(lang: \"de\", region: \"ch\")\n\"Hallo\" 'du'", "\u00abHallo\u00bb \u2039du\u203a"},
      {"#set text(lang: \"fr\")\n#set smartquote(alternative: true)\n\"Salut\"", "\u201cSalut\u201d"},
      {"#set smartquote(quotes: \"()\")\n\"a\"", "(a)"},
      {"#set smartquote(enabled: false)\n\"a\" 'b'", "\\\"a\\\" 'b'"},
      {"5'10\" tall, isn't he? \"Yes\".", "5\u203210\u2033 tall, isn\u2019t he? \u201cYes\u201d."},
  };
  for (const Case& c : cases) {
    Outcome out;
    run(out, c.source);
    ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
    EXPECT_NE(out.dump().find("text \"" + c.expected + "\" "), std::string::npos) << c.source << "\n" << out.dump();
  }
}

TEST(CompileLinks, LinkedTextCarriesLinkAreas) {
  Outcome out;
  run(out, "Go #link(\"https://a.org\")[here] now.\n");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  const std::string dump = out.dump();
  // The link area covers the linked text only.
  const std::size_t area = dump.find("meta link \"https://a.org\"");
  ASSERT_NE(area, std::string::npos) << dump;
  EXPECT_EQ(dump.find("meta link", area + 1), std::string::npos) << dump;
  EXPECT_NE(dump.find("text \"here\"", area), std::string::npos) << dump;
}

TEST(CompileHide, HiddenTextTakesItsPlaceWithoutBeingDrawn) {
  Outcome out;
  run(out, "Shown #hide[secret] shown.\n");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  EXPECT_EQ(out.dump().find("secret"), std::string::npos) << out.dump();
  std::string joined;
  for (const std::string& t : dump_texts(out.dump())) joined += t;
  EXPECT_EQ(joined, "Shown  shown.") << out.dump();
}

// Inline boxes carry the metadata around them: a link area over the box, and a hidden box
// keeps its place with nothing drawn.
TEST(CompileLinks, InlineBoxesGetTheirLinkAreaAndHide) {
  Outcome out;
  run(out, "#link(\"https://a.org\")[#box(width: 10pt, height: 5pt, fill: red)] and "
           "#hide[#box(width: 12pt, height: 5pt, fill: blue)] x");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  const std::string dump = out.dump();
  EXPECT_NE(dump.find("meta link \"https://a.org\" 10pt × 5pt"), std::string::npos) << dump;
  EXPECT_EQ(count_of(dump, "shape "), 1u) << dump;
  EXPECT_NE(dump.find("frame 12pt × 5pt hard\n"), std::string::npos) << dump;
}

TEST(CompileLinks, LabelTargetsMustExistOnce) {
  Outcome missing;
  run(missing, "#link(<nowhere>)[x]");
  ASSERT_FALSE(missing.result);
  EXPECT_EQ(missing.result.error()[0].message.view(), "label `<nowhere>` does not exist in the document");

  Outcome twice;
  run(twice, "#link(<t>)[x]\n= A <t>\n= B <t>");
  ASSERT_FALSE(twice.result);
  EXPECT_EQ(twice.result.error()[0].message.view(), "label `<t>` occurs multiple times in the document");

  Outcome once;
  run(once, "#link(<t>)[x]\n= A <t>");
  ASSERT_TRUE(once.result) << diagnostics_text(once.result.error());
}

TEST(CompileOutline, EntriesShowTheirRealPageNumbers) {
  Outcome out;
  run(out, "#outline()\n= Intro\nHello.\n#pagebreak()\n= Middle\n== Sub\n#pagebreak()\n= End\n");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  const std::vector<std::string> texts = page_texts(out, 0);
  const std::vector<std::string> expected{"Contents", "Intro", "1", "Middle", "2", "Sub", "2", "End", "3", "Intro",
                                          "Hello."};
  EXPECT_EQ(texts, expected) << out.dump();
}

TEST(CompileOutline, NestedEntriesAreIndentedAndDepthLeavesLevelsOut) {
  Outcome out;
  run(out,
      "#set heading(numbering: \"1.1\")\n#outline(title: none, depth: 2, indent: 2em, fill: none)\n"
      "= A\n== B\n=== C\n= D\n");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  const std::vector<std::string> texts = page_texts(out, 0);
  ASSERT_GE(texts.size(), 6u) << out.dump();
  const std::vector<std::string> entries(texts.begin(), texts.begin() + 6);
  EXPECT_EQ(entries, (std::vector<std::string>{"1 A", "1", "1.1 B", "1", "2 D", "1"})) << out.dump();
  // One ancestor: 2em (22pt) from the margin at 70.87pt; a top-level entry starts at the margin.
  const std::string dump = out.dump();
  EXPECT_NE(dump.find("(92.87pt, 92.49pt) text \"1.1 B\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("(70.87pt, 106.88pt) text \"2 D\""), std::string::npos) << dump;

  Outcome roman;
  run(roman, "#set page(numbering: \"i\")\n#outline(title: none, fill: none)\n#pagebreak()\n#pagebreak()\n= A\n");
  ASSERT_TRUE(roman.result) << diagnostics_text(roman.result.error());
  const std::vector<std::string> first_page = page_texts(roman, 0);
  ASSERT_GE(first_page.size(), 2u) << roman.dump();
  EXPECT_EQ(first_page[0], "A");
  EXPECT_EQ(first_page[1], "iii");

  Outcome german;
  run(german, "#set text(lang: \"de\")\n#outline()\n");
  ASSERT_TRUE(german.result) << diagnostics_text(german.result.error());
  EXPECT_EQ(page_texts(german, 0), (std::vector<std::string>{"Inhaltsverzeichnis"}));
}

TEST(CompileReferences, NumberedElementsShowSupplementAndNumber) {
  Outcome out;
  run(out,
      "#set heading(numbering: \"1.\")\n= A\n= B\n= C <c>\nSee @c, @c[Part] and #ref(<c>, supplement: none).\n");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  std::string joined;
  for (const std::string& t : dump_texts(out.dump())) joined += t;
  // The dump writes the no-break space as \u{a0}; each reference is one run of text.
  EXPECT_NE(joined.find("See Section\\u{a0}3, Part\\u{a0}3 and 3."), std::string::npos) << out.dump();
}

TEST(CompileReferences, UnreferenceableTargetsAreErrors) {
  struct Case {
    const char* source;
    const char* message;
  } cases[] = {
      {"= A <a>\n@a", "cannot reference heading without numbering"},
      {"#table[x] <t>\n@t", "cannot reference table directly, try putting it into a figure"},
      {"#metadata(1) <m>\n@m", "cannot reference metadata"},
      {"@nowhere", "label `<nowhere>` does not exist in the document"},
      {"#outline.entry(1, heading[A], [A], none, [1])", "heading must have a location"},
      {"#outline.entry(1, [A], [A], none, [1])", "cannot outline text"},
      {"#outline(target: <m>)\n#metadata(1) <m>", "cannot outline metadata"},
  };
  for (const Case& c : cases) {
    Outcome out;
    run(out, c.source);
    ASSERT_FALSE(out.result) << c.source;
    EXPECT_EQ(out.result.error()[0].message.view(), c.message) << c.source;
  }
  Outcome hinted;
  run(hinted, "= A <a>\n@a");
  ASSERT_FALSE(hinted.result);
  ASSERT_EQ(hinted.result.error()[0].hints.size(), 1u);
  EXPECT_EQ(hinted.result.error()[0].hints[0].view(), "you can enable heading numbering with `#set heading(numbering: \"1.\")`");
}

TEST(CompileReferences, FootnoteReferencesAreFurtherMarksOfTheirNote) {
  Outcome out;
  run(out, "Text#footnote[Note] <fn> again@fn.\n");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  std::size_t marks = 0;
  for (const std::string& t : dump_texts(out.dump())) marks += t == "\u00b9" ? 1 : 0;
  // Two marks in the text and the number of the one entry.
  EXPECT_EQ(marks, 3u) << out.dump();
}

TEST(CompileReferences, BibliographyKeysBecomeCitations) {
  MemoryWorld world;
  world.add_file("/main.zvo", Bytes::copy_of("See @knuth.\n#bibliography(\"refs.bib\")"));
  world.add_file("/refs.bib", Bytes::copy_of("@book{knuth, title={T}}\n"));
  world.set_fonts(test_fonts());
  Tracer tracer;
  auto result = compile(world, tracer);
  ASSERT_TRUE(result) << diagnostics_text(result.error());
  EXPECT_NE(pages_dump(document_frames(result->paged)).find("[1]"), std::string::npos);

  MemoryWorld both;
  both.add_file("/main.zvo", Bytes::copy_of("= K <knuth>\n@knuth\n#bibliography(\"refs.bib\")"));
  both.add_file("/refs.bib", Bytes::copy_of("@book{knuth, title={T}}\n"));
  both.set_fonts(test_fonts());
  Tracer tracer2;
  auto failed = compile(both, tracer2);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error()[0].message.view(), "label occurs in the document and its bibliography");
}

TEST(Compile, LocateWithAFunctionShowsItsResultAtItsOwnPlace) {
  Outcome out;
  run(out,
      "First\n#pagebreak()\n"
      "#locate(loc => [at #loc.page() of #counter(page).at(loc).first()])\n"
      "#locate((..args) => [args #args.pos().len()])\n"
      "#let f = loc => none\n#(locate(f).func == f)");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  const std::string dump = out.dump();
  for (const char* text : {"\"at 2 of 2\"", "\"args 1\"", "true\""}) {
    EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
  }
  // A location still resolves at once, and a string is no locatable selector.
  Outcome text;
  run(text, "#locate(\"x\")");
  ASSERT_FALSE(text.result);
  EXPECT_EQ(text.result.error()[0].message.view(), "text is not locatable");
}

// The same content, located as every page's header and once in the body, is an element of its
// own at each place: a page's header never takes the location the body's element or an earlier
// page's header was given, wherever the body's one stands.
TEST(Compile, LocatedHeaderRepeatedBesideTheSameBodyElementKeepsEveryElement) {
  struct Case {
    std::size_t body_page;
    const char* pages;
  };
  for (const Case& c : {Case{1, "1,1,2,3"}, Case{2, "1,2,2,3"}, Case{3, "1,2,3,3"}}) {
    std::string source =
        "#let mark = [#metadata(\"m\") <m>]\n"
        "#set page(height: 10em, header: mark,\n"
        "  footer: context query(<m>).map(m => str(m.location().page())).join(\",\"))\n";
    for (std::size_t page = 1; page <= 3; ++page) {
      if (page > 1) source += "#pagebreak()\n";
      source += page == c.body_page ? "Body #mark\n" : "Body\n";
    }
    Outcome out;
    run(out, source);
    ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
    for (std::size_t page = 0; page < 3; ++page) {
      const std::vector<std::string> texts = page_texts(out, page);
      ASSERT_FALSE(texts.empty());
      EXPECT_EQ(texts.back(), c.pages) << "mark in the body of page " << c.body_page << ", footer of page " << page + 1;
    }
  }
}

TEST(Compile, PageCounterUpdatesByFunctionNumberThePages) {
  Outcome out;
  run(out,
      "#set page(numbering: \"1\")\nA\n#counter(page).update(n => n + 10)\n#pagebreak()\n"
      "B #context counter(page).get().first()\n#pagebreak()\n#counter(page).update(n => (n * 2, 5))\nC");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  const auto& pages = out.result->paged.pages;
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].number, 11u);
  EXPECT_EQ(pages[1].number, 12u);
  EXPECT_EQ(pages[2].number, 26u);  // only the first level counts for pages
  // The footers show the numbers, and the counter reads the same number on the page.
  const std::string dump = out.dump();
  EXPECT_EQ(count_of(dump, "text \"11\""), 1u) << dump;
  EXPECT_EQ(count_of(dump, "text \"12\""), 2u) << dump;
  EXPECT_EQ(count_of(dump, "text \"26\""), 1u) << dump;

  // An update that leaves no level restarts the numbers at 1.
  Outcome empty;
  run(empty, "A\n#pagebreak()\n#counter(page).update(n => ())\nB\n#pagebreak()\nC");
  ASSERT_TRUE(empty.result) << diagnostics_text(empty.result.error());
  ASSERT_EQ(empty.result->paged.pages.size(), 3u);
  EXPECT_EQ(empty.result->paged.pages[1].number, 1u);
  EXPECT_EQ(empty.result->paged.pages[2].number, 2u);

  Outcome bad;
  run(bad, "#counter(page).update(n => \"x\")\nA");
  ASSERT_FALSE(bad.result);
  EXPECT_EQ(bad.result.error()[0].message.view(), "expected integer or array, found string");
}

TEST(Compile, CounterLevelsAreBounded) {
  const std::string too_large = "counter level is too large (at most 256)";
  for (const char* source : {"#counter(\"c\").step(level: 1000000000000)", "#counter(\"c\").update(range(257))",
                             "#counter(\"c\").update(n => range(100000))\n#context counter(\"c\").get()"}) {
    SCOPED_TRACE(source);
    Outcome out;
    run(out, source);
    ASSERT_FALSE(out.result);
    EXPECT_EQ(out.result.error()[0].message.view(), too_large);
  }
  Outcome deep;
  run(deep, "#counter(\"c\").step(level: 256)\n#context counter(\"c\").get().len()");
  ASSERT_TRUE(deep.result) << diagnostics_text(deep.result.error());
  EXPECT_NE(deep.dump().find("\"256\""), std::string::npos);
}

// Text never changes its face or vanishes without a word: an unknown family and characters
// that no font has are warnings, and the text is still set.
TEST(Compile, UnknownFamiliesAndMissingGlyphsWarn) {
  Outcome out;
  run(out, "#set text(font: (\"Nonexistent Family\", \"DejaVu Sans\"))\nHello\n\n"
           "#text(font: \"Linux Libertine\", fallback: false)[\xF4\x8F\xBF\xBD]");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  EXPECT_NE(out.dump().find("\"Hello\""), std::string::npos) << out.dump();
  std::string messages;
  for (const Diagnostic& w : out.tracer.warnings()) messages += std::string(w.message.view()) + "\n";
  EXPECT_EQ(count_of(messages, "unknown font family: nonexistent family\n"), 1u) << messages;
  EXPECT_EQ(count_of(messages, "unknown font family"), 1u) << messages;  // the alias name is known
  EXPECT_EQ(count_of(messages, "no font could be found for some characters"), 1u) << messages;
  EXPECT_EQ(out.tracer.warnings().size(), 2u) << messages;
}

// The old location argument of `final` names what it takes, a location first.
TEST(Compile, FinalRefusesWhatIsNoLocation) {
  const DumpCase cases[] = {
      {"#context counter(heading).final(1)", "expected location or none, found integer", true},
      {"#context state(\"s\").final(1)", "expected location or none, found integer", true},
      {"#context counter(heading).final(here()).first()", "text \"0\""},
  };
  run_dump_cases(cases);
}

// The text settings as paragraphs and text items carry them out.
TEST(CompileText, SettingsReachTheLines) {
  using Case = DumpCase;

  const Case cases[] = {
      {"#text(stroke: 0.5pt + red)[S]", "text \"S\" Linux Libertine O 11pt width 5.34pt stroked"},
      {"#set text(size: 20pt)\n#context [#((2em + 1pt).to-absolute())]", "text \"41pt\""},
      // A justified break draws nothing for the break itself and no font is missing for it.
      {"#set page(width: 200pt)\nSome words here #linebreak(justify: true) and more",
       "text \"Some words here\" Linux Libertine O 11pt width 152.38pt"},
      // `size` and `radius` exclude `width` and `height`, which are then left unread.
      {"#square(size: 10pt, width: 5pt)", "unexpected argument: width", true},
      {"#circle(radius: 10pt, height: 5pt)", "unexpected argument: height", true},
      {"#square(size: 6pt, fill: red)", "Rect(6pt, 6pt)"},
      {"#circle(radius: 2pt, fill: red)", "(4pt, 2pt)), CubicTo("},
      // Equations are set in the math font, inline on the line and as blocks.
      {"A $x$ b", "text \"𝑥\" New Computer Modern Math 11pt"},
      {"A\n\n$ x $\n\nb", "text \"𝑥\" New Computer Modern Math 11pt"},
  };
  run_dump_cases(cases);
}

// Track lists of grids and tables: a count that no grid could hold is refused at its argument
// before anything is allocated, as are the other values the track cast does not take.
TEST(Compile, TrackArgumentsAreCheckedAtTheirArgument) {
  struct Case {
    const char* columns;
    const char* message;
  };
  const Case cases[] = {
      {"100000000000", "too many tracks were specified"},
      {"0", "number must be positive"},
      {"-2", "number must be positive"},
      {"(1fr, \"a\")", "expected auto, relative length, or fraction, found string"},
      {"1.5", "expected auto, relative length, fraction, integer, or array, found float"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    Outcome out;
    run(out, std::string("#grid(columns: ") + c.columns + ")[a]");
    ASSERT_FALSE(out.result);
    EXPECT_EQ(out.result.error()[0].message.view(), c.message);
  }
  Outcome three;
  run(three, "#grid(columns: 3)[a][b][c]");
  ASSERT_TRUE(three.result) << diagnostics_text(three.result.error());
}

// Each compilation drops what the last few did not use, so the caches of a host that compiles
// again and again stay bounded; what is used again stays.
TEST(Compile, CachesDropWhatFewCompilationsUsed) {
  static Memo<int> unused("compile_test_unused");
  static Memo<int> used("compile_test_used");
  const Hash128 key = hash_of(std::string_view("entry"));
  (void)unused.call(key, [] { return 1; });
  (void)used.call(key, [] { return 2; });
  for (std::uint64_t i = 0; i <= kMemoMaxAge; ++i) {
    EXPECT_EQ(unused.stats().entries, 1u) << i;
    Outcome out;
    run(out, "Compilation " + std::to_string(i));
    ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
    EXPECT_EQ(used.call(key, [] { return 3; }), 2);  // still there, and used once more
  }
  EXPECT_EQ(unused.stats().entries, 0u);
  EXPECT_EQ(used.stats().entries, 1u);
}

TEST(Compile, NestedContainersLayOutOnceEachUpToTheDepthBound) {
  // Containers nested by a loop (no call or markup nesting): the page body, the flow's child
  // and 70 block bodies are 72 nested layouts, the bound; one more block is the depth error.
  // Each level is laid out a bounded number of times (an auto-width block measures its body
  // and then places it, and both meet the same inner layouts), so this finishes at once.
  auto nest = [](int depth, std::string_view wrap) {
    return "#let wrap(i, c) = " + std::string(wrap) + "\n#let c = [deep]\n#for i in range(" + std::to_string(depth) +
           ") { c = wrap(i, c) }\n#c";
  };
  Outcome within;
  run(within, nest(70, "block(c)"));
  ASSERT_TRUE(within.result) << diagnostics_text(within.result.error());
  EXPECT_NE(within.dump().find("\"deep\""), std::string::npos);
  Outcome beyond;
  run(beyond, nest(71, "block(c)"));
  ASSERT_FALSE(beyond.result);
  EXPECT_EQ(beyond.result.error()[0].message.view(), "maximum layout depth exceeded");
  // Boxes and blocks in turn, under a show rule.
  Outcome mixed;
  run(mixed, "#show block: it => it\n" + nest(30, "if calc.rem(i, 2) == 0 { block(c) } else { box(c) }"));
  ASSERT_TRUE(mixed.result) << diagnostics_text(mixed.result.error());
  EXPECT_NE(mixed.dump().find("\"deep\""), std::string::npos);
}

TEST(Compile, RawTextIsHighlightedLineByLine) {
  MemoryWorld world;
  world.add_file("/lang.sublime-syntax",
                 Bytes::copy_of("name: Mine\nfile_extensions: [mine]\nscope: source.mine\ncontexts:\n  main:\n"
                                "    - match: \\bkw\\b\n      scope: keyword\n"));
  world.add_file("/main.zvo", Bytes::copy_of("#set page(width: 4in, height: 3in)\n"
                                             "#show raw.line: it => [#it.number/#it.count #it.body]\n"
                                             "```c\nint x;\n\treturn 0;\n```\n"
                                             "#raw(\"kw other\", lang: \"mine\", syntaxes: \"lang.sublime-syntax\")"));
  world.set_fonts(test_fonts());
  Tracer tracer;
  auto result = compile(world, tracer);
  ASSERT_TRUE(result) << diagnostics_text(result.error());
  const std::string dump = pages_dump(document_frames(result->paged));
  // Each line through the show rule, the tab expanded, keywords in the theme's red.
  for (const char* text : {"\"1/2 \"", "\"int\"", "\"return\"", "\"kw\"", "DejaVu Sans Mono"})
    EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
  EXPECT_NE(dump.find("text \"int\" DejaVu Sans Mono 8.8pt width 15.89pt fill rgb(\"#d73a49\")"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("\"2/2   \""), std::string::npos) << dump;
  EXPECT_NE(dump.find("text \"kw\" DejaVu Sans Mono 8.8pt width 10.6pt fill rgb(\"#d73a49\")"), std::string::npos)
      << dump;

  MemoryWorld bad;
  bad.add_file("/t.tmTheme", Bytes::copy_of("<plist><dict>"));
  bad.add_file("/main.zvo", Bytes::copy_of("#raw(\"x\", theme: \"t.tmTheme\")"));
  bad.set_fonts(test_fonts());
  Tracer t2;
  auto failed = compile(bad, t2);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error()[0].message.view().starts_with("failed to parse theme file `t.tmTheme` ("))
      << failed.error()[0].message.view();
}

}  // namespace
}  // namespace zarvo

