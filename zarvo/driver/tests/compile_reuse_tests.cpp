// Compilations that reuse what an earlier one laid out: the reused parts must read as they
// would laid out afresh.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "compile_harness.h"
#include "zarvo/driver/diagnostics.h"
#include "zarvo/layout/document_layout.h"
#include "zarvo/layout/par_hook.h"
#include "zarvo/text/par_layout.h"
#include "zarvo/utils/memo.h"
#include "zarvo/utils/reclaim.h"

namespace zarvo {
namespace {

using compile_test::Outcome;
using compile_test::run;

// Headers and footers are cached by their content, which is the same on every page: each
// page's entry must still be the one whose page and counters it read.
TEST(CompileReuse, HeadersAndFootersKeepTheirOwnPageWhenReused) {
  const std::string source =
      "#set page(height: 120pt, width: 200pt,\n"
      "  header: context [Head #counter(page).display() of #counter(page).final().first()],\n"
      "  footer: context { if calc.odd(here().page()) [odd] else [even] })\n"
      "#for i in range(5) [Body #i #pagebreak(weak: true)]\n";
  Outcome first;
  run(first, source);
  ASSERT_TRUE(first.result.has_value());
  Outcome again;
  run(again, source);
  ASSERT_TRUE(again.result.has_value());
  EXPECT_EQ(again.dump(), first.dump());
  const std::string dump = again.dump();
  for (const char* expected : {"Head 1 of 5", "Head 3 of 5", "Head 5 of 5"})
    EXPECT_NE(dump.find(expected), std::string::npos) << expected << "\n" << dump;
}

// Runs of pages are reused whole, headers and footers included: after a run grows by a page,
// the runs after it show their new numbers, and those before it the new page count, as laid
// out afresh.
TEST(CompileReuse, PageRunsShowNewNumbersAfterARunGrows) {
  const std::string setup =
      "#set page(height: 120pt, width: 200pt,\n"
      "  header: context [Page #counter(page).display() of #counter(page).final().first()],\n"
      "  footer: context [#here().page()])\n";
  auto book = [&](const char* first, const char* last) {
    return setup + first + "\n#set page(margin: 20pt)\nSecond\n#set page(margin: 21pt)\n" + last + "\n";
  };
  const std::string before = book("First", "Third");
  for (const std::string& after : {book("First\n#pagebreak()\nGrown", "Third"), book("First", "Third\n#pagebreak()\nGrown")}) {
    Outcome earlier, reused, started, fresh;
    run(earlier, before);
    run(reused, after);
    ASSERT_TRUE(earlier.result.has_value());
    // As an export does: the first layout reads the index the earlier compile settled with.
    run(earlier, before);
    CompileOptions from_earlier;
    from_earlier.start_index = earlier.result->introspector.get();
    from_earlier.start_handle = earlier.result->settled_handle;
    run(started, after, from_earlier);
    memo_evict(0);
    run(fresh, after);
    ASSERT_TRUE(reused.result && started.result && fresh.result) << after;
    EXPECT_EQ(reused.dump(), fresh.dump()) << after;
    EXPECT_EQ(started.dump(), fresh.dump()) << after;
    for (const char* expected : {"Page 1 of 4", "Page 4 of 4"})
      EXPECT_NE(reused.dump().find(expected), std::string::npos) << expected << "\n" << reused.dump();
  }
}

std::uint64_t cache_misses(std::string_view name) {
  for (const MemoStats& s : memo_stats())
    if (s.name == name) return s.misses;
  return 0;
}
std::uint64_t cache_hits(std::string_view name) {
  for (const MemoStats& s : memo_stats())
    if (s.name == name) return s.hits;
  return 0;
}
std::uint64_t paragraph_layouts() { return cache_misses("layout_par"); }

// Every read of a counter or a state in an attempt shares one computation of its sequence,
// which runs again only when the index it queried answers otherwise.
TEST(CompileReuse, CounterAndStateSequencesAreComputedOncePerIndex) {
  const std::string source =
      "#let c = counter(\"seq-test\")\n#let s = state(\"seq-test\", 0)\n"
      "#for i in range(20) [#c.step() #s.update(x => x + 1) #context [#c.get().first()/#s.get()] ]\n";
  const std::uint64_t counters = cache_misses("counter_sequence"), states = cache_misses("state_sequence");
  Outcome out;
  run(out, source);
  ASSERT_TRUE(out.result.has_value()) << diagnostics_text(out.result.error());
  EXPECT_NE(out.dump().find("20/20"), std::string::npos) << out.dump();
  // One sequence per attempt whose index differs from the previous one's: far fewer than the
  // forty reads of each attempt.
  EXPECT_LE(cache_misses("counter_sequence") - counters, 3u);
  EXPECT_LE(cache_misses("state_sequence") - states, 3u);
}

// A helper that every page's header calls (as a book's running heads do) reads the index many
// times; those reads are kept once, shared by the headers' cache entries. An edit of another
// file that only the helper's reads see (every mark one page later) reaches every page's
// header, and the document reads as laid out afresh.
TEST(CompileReuse, AnEditReadThroughASharedHeaderHelperReachesEveryPage) {
  const std::string main =
      "#let marked-pages() = query(<mark>).map(m => m.location().page())\n"
      "#set page(height: 120pt, width: 200pt,\n"
      "  header: context [Page #here().page() first mark on #marked-pages().first()])\n"
      "#include \"/marks.zvo\"\n";
  auto compile_with = [&](Outcome& out, const std::string& lead) {
    MemoryWorld world;
    world.add_file("/main.zvo", Bytes::copy_of(main));
    world.add_file("/marks.zvo",
                   Bytes::copy_of(lead + "#for i in range(24) [#metadata(i) <mark> Body #i #pagebreak(weak: true)]\n"));
    world.set_fonts(compile_test::test_fonts());
    out.result = compile(world, out.tracer, {});
  };
  auto count = [](const std::string& dump, std::string_view word) {
    std::size_t n = 0;
    for (std::size_t at = dump.find(word); at != std::string::npos; at = dump.find(word, at + 1)) ++n;
    return n;
  };
  Outcome earlier, edited, fresh;
  compile_with(earlier, "");
  compile_with(edited, "Preface #pagebreak()\n");
  memo_evict(0);
  compile_with(fresh, "Preface #pagebreak()\n");
  ASSERT_TRUE(earlier.result.has_value());
  ASSERT_TRUE(edited.result.has_value());
  ASSERT_TRUE(fresh.result.has_value());
  const std::size_t pages = edited.result->paged.pages.size();
  EXPECT_GE(pages, 25u);
  EXPECT_EQ(count(earlier.dump(), "first mark on 1"), earlier.result->paged.pages.size());
  EXPECT_EQ(count(edited.dump(), "first mark on 2"), pages) << edited.dump();
  EXPECT_NE(edited.dump().find("Page 17 first mark on 2"), std::string::npos) << edited.dump();
  EXPECT_EQ(edited.dump(), fresh.dump());
}

// A header of the same text on every page is located anew on each; its paragraph is still
// laid out once, and each page shows it.
TEST(CompileReuse, HeaderTextIsLaidOutOnceForAllPages) {
  const std::string source =
      "#set page(height: 120pt, width: 200pt,\n"
      "  header: context align(right)[#text(size: 9pt)[Quillwort running head]])\n"
      "#for i in range(6) [Quillwort body #i #pagebreak(weak: true)]\n";
  // Every run and flow lays out its own: laid out on other threads, a paragraph that the layout
  // reaches while a worker is at it is laid out twice, by both, and the count would vary.
  register_par_prefetch(nullptr);
  lay_out_runs_side_by_side(false);
  const std::uint64_t before = paragraph_layouts();
  Outcome out;
  run(out, source);
  lay_out_runs_side_by_side(true);
  register_par_prefetch(&prefetch_paragraphs);
  ASSERT_TRUE(out.result.has_value());
  EXPECT_EQ(paragraph_layouts() - before, 7u);  // six bodies and the header
  const std::string dump = out.dump();
  std::size_t heads = 0;
  for (std::size_t at = dump.find("running head"); at != std::string::npos; at = dump.find("running head", at + 1)) ++heads;
  EXPECT_EQ(heads, 6u) << dump;
}


// Equations of math alone are laid out once and reused; their numbers, and equations holding
// contextual content or under a show rule that makes content, follow an edit as laid out afresh.
TEST(CompileReuse, ReusedEquationsReadAsLaidOutAfresh) {
  const std::string setup =
      "#set page(width: 200pt, height: 150pt)\n#set math.equation(numbering: \"(1)\")\n";
  const std::string body =
      "Inline $a^2 + b_k$ and $x + #context counter(math.equation).get().first()$ and $a + #box[b]$.\n"
      "$ sum_(k=1)^n k = (n (n+1)) / 2 $ <sum>\n"
      "See @sum. #for i in range(6) [Line #i with $y_#i$. $ y_#i = #i x $ ]\n"
      "#show math.frac: it => [(#it)]\n$ a / b $\n";
  const std::string before = setup + body;
  const std::string edited = setup + "$ z = 1 $\n#show math.sum: set text(fill: red)\n" + body;
  Outcome first, repeated;
  run(first, before);
  ASSERT_TRUE(first.result.has_value());
  const std::uint64_t blocks = cache_misses("layout_equation_block");
  const std::uint64_t inlines = cache_misses("layout_equation_inline");
  run(repeated, before);
  ASSERT_TRUE(repeated.result.has_value());
  EXPECT_EQ(repeated.dump(), first.dump());
  EXPECT_EQ(cache_misses("layout_equation_block"), blocks);
  EXPECT_EQ(cache_misses("layout_equation_inline"), inlines);

  Outcome reused, fresh;
  run(reused, edited);
  memo_evict(0);
  run(fresh, edited);
  ASSERT_TRUE(reused.result && fresh.result);
  EXPECT_EQ(reused.dump(), fresh.dump());
  EXPECT_NE(reused.dump(), first.dump());
}

// Equation numbers read the counter. The first attempt reads the index foreseen from the
// realization, which counts the equations as the pages will: the document is laid out once,
// each number's text once. A read the foreseen index cannot answer (a page) still takes a
// second attempt, which shows the right page. Three flow items are too few to be laid out
// ahead, so every count is exact.
TEST(CompileReuse, NumberedEquationsSettleInOneAttemptAPageReadInTwo) {
  const std::string numbered =
      "#set page(width: 200pt, height: 300pt)\n#set math.equation(numbering: \"(1)\")\n"
      "Sorrel text with $a^2 + b_k$ inline.\n\n$ x = (1 + y) / 2 $\n\n$ sum_(k=1)^n k^2 = z $\n";
  {
    memo_evict(0);
    const std::uint64_t attempts = cache_misses("layout_pages"), pars = paragraph_layouts();
    const std::uint64_t blocks = cache_misses("layout_equation_block");
    const std::uint64_t numbered_blocks = cache_misses("layout_equation_numbered");
    const std::uint64_t inlines = cache_misses("layout_equation_inline");
    Outcome out;
    run(out, numbered);
    ASSERT_TRUE(out.result.has_value()) << diagnostics_text(out.result.error());
    const std::string dump = out.dump();
    for (const char* number : {"text \"(1)\"", "text \"(2)\""}) EXPECT_NE(dump.find(number), std::string::npos) << dump;
    EXPECT_EQ(out.result->attempts, 1u);
    EXPECT_EQ(cache_misses("layout_pages") - attempts, 1u);
    // The paragraph; the two numbers are laid out with their blocks, once each.
    EXPECT_EQ(paragraph_layouts() - pars, 1u);
    EXPECT_EQ(cache_misses("layout_equation_block") - blocks, 2u);
    EXPECT_EQ(cache_misses("layout_equation_numbered") - numbered_blocks, 2u);
    EXPECT_EQ(cache_misses("layout_equation_inline") - inlines, 1u);
  }
  {
    memo_evict(0);
    Outcome out;
    run(out, numbered + "#pagebreak()\nOn page #context here().page() after $y$ (#context counter(math.equation).get().first()).\n");
    ASSERT_TRUE(out.result.has_value()) << diagnostics_text(out.result.error());
    const std::string dump = out.dump();
    const std::size_t page = dump.find("text \"On page \"");
    ASSERT_NE(page, std::string::npos) << dump;
    EXPECT_EQ(dump.find("text \"2\"", page), dump.find("text", page + 1)) << dump;
    EXPECT_EQ(out.result->attempts, 2u);
  }
}

// Numbered equations among enough flow items are laid out ahead on every attempt, their
// numbers read from that attempt's index: each shows its own count (not the sketch's), in
// order, as do references to them, and with a numbering function (laid out by the flow alone).
TEST(CompileReuse, NumbersOfEquationsLaidOutAheadShowTheirCounts) {
  for (const char* numbering : {"\"(1)\"", "n => [(#n)]"}) {
    std::string source = "#set page(width: 200pt, height: 300pt)\n#set math.equation(numbering: ";
    source += std::string(numbering) + ")\n";
    for (int i = 0; i < 12; ++i) source += "Some words.\n\n$ x^2 = y $ <e" + std::to_string(i) + ">\n\n";
    source += "See @e11.\n";
    memo_evict(0);
    Outcome out;
    run(out, source);
    ASSERT_TRUE(out.result.has_value()) << diagnostics_text(out.result.error());
    const std::string dump = out.dump();
    std::size_t at = 0;
    for (int i = 1; i <= 12; ++i) {
      const std::string number = "text \"(" + std::to_string(i) + ")\"";
      const std::size_t found = dump.find(number, at);
      ASSERT_NE(found, std::string::npos) << numbering << ": " << number << "\n" << dump;
      EXPECT_EQ(dump.find(number, found + 1), std::string::npos) << numbering << ": " << number << "\n" << dump;
      at = found;
    }
    const std::size_t ref = dump.find("text \"Equation\\u{a0}");
    ASSERT_NE(ref, std::string::npos) << dump;
    EXPECT_NE(dump.substr(ref, dump.find('"', ref + 6) - ref).find("12"), std::string::npos) << numbering << "\n" << dump;
  }
}

// The text of the item after `label` in the dump (`text "P"` gives what follows P).
std::string text_after(const std::string& dump, std::string_view label) {
  const std::string mark = "text \"" + std::string(label) + "\"";
  const std::size_t at = dump.find(mark);
  if (at == std::string::npos) return "";
  const std::size_t open = dump.find("text \"", at + mark.size());
  if (open == std::string::npos) return "";
  const std::size_t from = open + 6;
  return dump.substr(from, dump.find('"', from) - from);
}

// Equations equal but for their place (laid out ahead, reused on the next attempt, memoised with
// the paragraphs that hold them, their numbers' text laid out once for all) keep their own: each
// its location, number, references and links; an edit of one lays that one out again and leaves
// the others as they were.
TEST(CompileReuse, EqualEquationsKeepTheirOwnPlaceAndAnEditChangesOnlyIt) {
  const auto document = [](std::string_view last_inline, std::string_view second_block) {
    std::string s = "#set page(width: 200pt, height: 300pt, margin: 10pt)\n#set math.equation(numbering: \"(1)\")\n";
    for (int i = 0; i < 3; ++i) s += "Same $a^2 + b$ here.\n\n";
    s += "Same " + std::string(last_inline) + " here.\n\n$ x^2 = y $ <p>\n\n" + std::string(second_block) + " <q>\n\n";
    s += "#link(\"https://example.org\")[$ x^2 = y $]\n\n";
    s += "See @p and @q, #link(<q>)[there]. #context [P #locate(<p>).position().y Q #locate(<q>).position().y]\n";
    return s;
  };
  const std::string before = document("$a^2 + b$", "$ x^2 = y $");
  Outcome first;
  run(first, before);
  ASSERT_TRUE(first.result.has_value()) << diagnostics_text(first.result.error());
  const std::string dump = first.dump();
  for (const char* expected : {"text \"(1)\"", "text \"(2)\"", "Equation\\u{a0}1", "Equation\\u{a0}2"})
    EXPECT_NE(dump.find(expected), std::string::npos) << expected << "\n" << dump;
  // The number of the equation in a link links too, its layout shared or not.
  const std::size_t third = dump.find("text \"(3)\"");
  ASSERT_NE(third, std::string::npos) << dump;
  const std::size_t line = dump.rfind('\n', dump.rfind('\n', third) - 1);
  EXPECT_NE(dump.substr(line, third - line).find("meta link \"https://example.org\""), std::string::npos) << dump;
  const std::string p = text_after(dump, "P"), q = text_after(dump, " Q ");
  EXPECT_FALSE(p.empty());
  EXPECT_NE(p, q) << dump;
  std::size_t marks = 0;
  for (std::size_t at = dump.find("meta elem equation"); at != std::string::npos; at = dump.find("meta elem equation", at + 1))
    ++marks;
  Outcome repeated;
  run(repeated, before);
  ASSERT_TRUE(repeated.result.has_value());
  EXPECT_EQ(repeated.dump(), dump);

  // One inline and one block equation edited: those two are laid out again, nothing else (each
  // once, or twice where the flow meets the work ahead on it).
  const std::uint64_t blocks = cache_misses("layout_equation_block");
  const std::uint64_t inlines = cache_misses("layout_equation_inline");
  const std::string edited = document("$a^2 + c$", "$ x^3 = y $");
  Outcome reused, fresh;
  run(reused, edited);
  ASSERT_TRUE(reused.result.has_value());
  for (const std::uint64_t laid_out :
       {cache_misses("layout_equation_block") - blocks, cache_misses("layout_equation_inline") - inlines}) {
    EXPECT_GE(laid_out, 1u);
    EXPECT_LE(laid_out, 2u);
  }
  const std::string after = reused.dump();
  EXPECT_EQ(text_after(after, "P"), p);
  EXPECT_EQ(text_after(after, " Q "), q);
  EXPECT_NE(after.find("text \"𝑐\""), std::string::npos) << after;
  EXPECT_NE(after.find("text \"3\""), std::string::npos) << after;
  std::size_t after_marks = 0;
  for (std::size_t at = after.find("meta elem equation"); at != std::string::npos; at = after.find("meta elem equation", at + 1))
    ++after_marks;
  EXPECT_EQ(after_marks, marks);
  memo_evict(0);
  run(fresh, edited);
  ASSERT_TRUE(fresh.result.has_value());
  EXPECT_EQ(after, fresh.dump());
}

std::uint64_t realizations() { return cache_misses("realize_document"); }

// A document is realized once: the attempt after the sketch, and a later compilation of the
// same source, take that realization while nothing it read answers otherwise. Its located
// elements keep their places in the locator's counts (the mark it located and those the boxes
// locate in layout, the same content, must each be found on its own page), its delayed errors
// are reported again, and the pages read as laid out afresh.
TEST(CompileReuse, TheRealizationServesTheNextAttemptAndARecompile) {
  struct Case {
    const char* source;
    bool fails;
  };
  const Case cases[] = {
      {"#let mark = [#metadata(\"m\") <m>]\n"
       "#set page(height: 120pt, width: 200pt, footer: context [marks on "
       "#query(<m>).map(m => str(m.location().page())).join(\",\") of #counter(page).final().first()])\n"
       "= Opening\nText #box[#mark boxed].\n#pagebreak()\nSecond page, #mark with a mark.\n#pagebreak()\n"
       "= Closing\nMore, #box[#mark boxed].\n",
       false},
      {"#set page(footer: context counter(page).display())\n#show heading: it => panic(\"late\")\n= A\nB\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    memo_evict(0);
    const std::uint64_t misses = realizations(), hits = cache_hits("realize_document");
    Outcome first, again, fresh;
    run(first, c.source);
    ASSERT_EQ(first.result.has_value(), !c.fails);
    EXPECT_EQ(realizations() - misses, 1u);
    EXPECT_GE(cache_hits("realize_document") - hits, 1u);
    run(again, c.source);
    EXPECT_EQ(realizations() - misses, 1u);
    memo_evict(0);
    run(fresh, c.source);
    if (c.fails) {
      ASSERT_FALSE(again.result.has_value());
      ASSERT_FALSE(fresh.result.has_value());
      EXPECT_EQ(diagnostics_text(again.result.error()), diagnostics_text(first.result.error()));
      EXPECT_EQ(diagnostics_text(fresh.result.error()), diagnostics_text(first.result.error()));
      continue;
    }
    ASSERT_TRUE(again.result && fresh.result);
    EXPECT_EQ(first.dump(), fresh.dump());
    EXPECT_EQ(again.dump(), fresh.dump());
    EXPECT_NE(fresh.dump().find("marks on 1,2,3 of 3"), std::string::npos) << fresh.dump();
  }
  // A compilation keeps the realization it used and lets go of those of earlier contents.
  Outcome edited;
  run(edited, std::string(cases[0].source) + "Edited.\n");
  ASSERT_TRUE(edited.result.has_value());
  std::size_t kept = 0;
  for (const MemoStats& s : memo_stats())
    if (s.name == "realize_document") kept = s.entries;
  EXPECT_EQ(kept, 1u);
}

// Show rules that read the index (a `context` in a rule's output asking a counter and a state,
// a reference) or a file make the realization depend on the answers: an attempt whose index
// answers otherwise realizes again, and so does a compilation whose file changed. The pages
// read as laid out with no cache at all.
TEST(CompileReuse, ARealizationThatReadTheIndexOrAFileIsMadeAgainWhenTheyChange) {
  const std::string source =
      "#set page(height: 200pt, width: 200pt)\n#set heading(numbering: \"1.\")\n"
      "#let seen = state(\"seen\", 0)\n"
      "#show heading: it => [#it.body: #context counter(heading).final().first() in all, "
      "#context seen.final() seen, #read(\"/note.txt\")]\n"
      "= One <one>\n#seen.update(n => n + 1)\n= Two\n#seen.update(n => n + 1)\nSee @one.\n= Three\n";
  auto compile_with = [&](Outcome& out, const char* note) {
    MemoryWorld world;
    world.add_file("/main.zvo", Bytes::copy_of(source));
    world.add_file("/note.txt", Bytes::copy_of(std::string_view(note)));
    world.set_fonts(compile_test::test_fonts());
    out.result = compile(world, out.tracer, {});
  };
  memo_evict(0);
  const std::uint64_t misses = realizations();
  Outcome first, again, edited, fresh;
  compile_with(first, "inked");
  ASSERT_TRUE(first.result.has_value()) << diagnostics_text(first.result.error());
  // The sketch's index knows no heading: the attempt after it realizes again.
  EXPECT_GE(realizations() - misses, 2u);
  for (const char* expected : {"text \"3\"", "in all", "text \"2\"", "seen", "inked", "Section"})
    EXPECT_NE(first.dump().find(expected), std::string::npos) << expected << "\n" << first.dump();
  const std::uint64_t settled = realizations();
  compile_with(again, "inked");
  ASSERT_TRUE(again.result.has_value());
  EXPECT_EQ(realizations(), settled);
  EXPECT_EQ(again.dump(), first.dump());
  compile_with(edited, "blotted");
  ASSERT_TRUE(edited.result.has_value());
  EXPECT_GT(realizations(), settled);
  memo_evict(0);
  compile_with(fresh, "blotted");
  ASSERT_TRUE(fresh.result.has_value());
  EXPECT_EQ(edited.dump(), fresh.dump());
  EXPECT_NE(edited.dump().find("blotted"), std::string::npos) << edited.dump();
}

// A compilation that lets the syntax trees go once its files are evaluated lays out the same
// pages: functions of an imported file run in show rules and in `context` during layout, and
// an included chapter's warning still names its place. Its parse cache is empty afterwards,
// and a later compilation that reuses the evaluation parses the files again and gives the same.
TEST(CompileReuse, SyntaxTreesLetGoAfterEvaluationChangeNoPage) {
  const std::string lib =
      "#let shout(body) = context [#upper(body) on page #here().page() of #counter(page).final().first()]\n";
  const std::string chapter = "= Two\nThe second #text(font: \"No Such Face\")[chapter].\n";
  const std::string main =
      "#import \"/lib.zvo\": shout\n#set page(height: 120pt, width: 200pt, footer: context shout[foot])\n"
      "#show heading: it => shout(it.body)\n= One\nFirst.\n#pagebreak()\n#include \"/chapter.zvo\"\n";
  auto compile_with = [&](Outcome& out, CompileOptions::ParsedFiles parsed) {
    MemoryWorld world;
    world.add_file("/main.zvo", Bytes::copy_of(main));
    world.add_file("/lib.zvo", Bytes::copy_of(lib));
    world.add_file("/chapter.zvo", Bytes::copy_of(chapter));
    world.set_fonts(compile_test::test_fonts());
    CompileOptions options;
    options.parsed_files = parsed;
    out.result = compile(world, out.tracer, options);
  };
  const auto parsed_entries = [] {
    for (const MemoStats& s : memo_stats())
      if (s.name == "parse_source") return s.entries;
    return std::size_t{0};
  };
  memo_evict(0);
  Outcome kept;
  compile_with(kept, CompileOptions::ParsedFiles::Keep);
  ASSERT_TRUE(kept.result.has_value()) << diagnostics_text(kept.result.error());
  EXPECT_EQ(parsed_entries(), 3u);
  memo_evict(0);
  Outcome forgot, again;
  compile_with(forgot, CompileOptions::ParsedFiles::ForgetAfterEvaluation);
  ASSERT_TRUE(forgot.result.has_value()) << diagnostics_text(forgot.result.error());
  drain_dropped();  // the trees go on the helper thread
  EXPECT_EQ(parsed_entries(), 0u);
  EXPECT_EQ(forgot.dump(), kept.dump());
  for (const char* expected : {"ONE", "TWO", "on page 2 of 2", "FOOT"})
    EXPECT_NE(forgot.dump().find(expected), std::string::npos) << expected << "\n" << forgot.dump();
  ASSERT_FALSE(kept.tracer.warnings().empty());
  ASSERT_EQ(forgot.tracer.warnings().size(), kept.tracer.warnings().size());
  for (std::size_t i = 0; i < kept.tracer.warnings().size(); ++i) {
    EXPECT_EQ(forgot.tracer.warnings()[i].message.view(), kept.tracer.warnings()[i].message.view());
    EXPECT_EQ(forgot.tracer.warnings()[i].span, kept.tracer.warnings()[i].span);
  }
  const std::uint64_t evaluated = cache_hits("eval_source");
  compile_with(again, CompileOptions::ParsedFiles::Keep);
  ASSERT_TRUE(again.result.has_value());
  EXPECT_GT(cache_hits("eval_source"), evaluated);
  EXPECT_EQ(parsed_entries(), 3u);
  EXPECT_EQ(again.dump(), kept.dump());
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

using compile_test::Outcome;
using compile_test::run;

std::vector<std::string> warning_texts(const Outcome& out) {
  std::vector<std::string> texts;
  for (const Diagnostic& d : out.tracer.warnings()) texts.push_back(diagnostics_text(DiagList{d}));
  return texts;
}

// A compilation that starts from the last one's index reports the warnings of the version it
// compiles: after a version whose long heading overflowed the contents box that lists it, the
// heading shortened warns as a cold compile of it does, of nothing.
TEST(CompileReuse, WarningsAreThoseOfTheVersionCompiled) {
  const auto version = [](const std::string& heading) {
    return "#set page(width: 200pt, height: 200pt)\n"
           "#context block(breakable: false, width: 60pt, height: auto)[#query(heading).map(h => h.body).join()]\n"
           "#pagebreak()\n= " + heading + "\nBody.\n";
  };
  const std::string overflowing = version(
      "A heading so long that its entry cannot fit into the narrow box of contents on this small page at all, "
      "whatever happens to it, however the lines are broken, and it goes on and on and on and on and on and on");
  const std::string shortened = version("A heading");
  Outcome first;
  run(first, overflowing);
  ASSERT_TRUE(first.result);
  ASSERT_EQ(warning_texts(first).size(), 1u);
  CompileOptions from_first;
  from_first.start_index = first.result->introspector.get();
  from_first.start_handle = first.result->settled_handle;
  Outcome second;
  run(second, shortened, from_first);
  ASSERT_TRUE(second.result);
  memo_evict(0);
  Outcome cold;
  run(cold, shortened);
  ASSERT_TRUE(cold.result);
  EXPECT_EQ(warning_texts(cold), std::vector<std::string>{});
  EXPECT_EQ(warning_texts(second), warning_texts(cold));
}

}  // namespace
}  // namespace zarvo
