// Whole compilations of documents that look at themselves: contents lists, references, located
// elements and queries settle on their real pages, a compile may start from an earlier one's
// index, and documents that cannot settle say so.

#include "zarvo/driver/compile.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "compile_harness.h"
#include "compile_loop.h"
#include "zarvo/driver/diagnostics.h"
#include "zarvo/utils/memo.h"

namespace zarvo {
namespace {

using compile_test::Outcome;
using compile_test::run;
using compile_test::DumpCase;
using compile_test::run_dump_cases;
using compile_test::dumps::page_texts;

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

// A compile from an earlier index gives what a cold compile gives, even where the earlier index
// leads elsewhere: a document with two self-consistent layouts after a longer version of it
// (an extra page once the count reaches three), and a document that never settles, compiled
// again in one process (the same pages, and the warning at the same place).
TEST(Compile, AStartIndexNeverChangesTheResult) {
  const std::string extra = "#context { if counter(page).final().first() >= 3 [#pagebreak() An extra page] }\n";
  const std::string flips = "#context { if calc.odd(counter(page).final().first()) [#pagebreak() Flip] }\nText.\n";
  struct Case {
    const char* name;
    std::string earlier, now;
  };
  const Case cases[] = {
      {"two layouts, after a longer version", "A\n#pagebreak()\nB\n#pagebreak()\nC\n" + extra,
       "A\n#pagebreak()\nB\n" + extra},
      {"a layout that never settles, again", flips, flips},
  };
  const auto warnings = [](const Outcome& out) {
    std::vector<std::pair<std::string, std::uint64_t>> list;
    for (const Diagnostic& d : out.tracer.warnings()) list.emplace_back(std::string(d.message.view()), d.span.raw());
    return list;
  };
  for (const Case& c : cases) {
    Outcome earlier, started, cold;
    run(earlier, c.earlier);
    ASSERT_TRUE(earlier.result) << c.name;
    CompileOptions options;
    options.start_index = earlier.result->introspector.get();
    options.start_handle = earlier.result->settled_handle;
    run(started, c.now, options);
    memo_evict(0);
    run(cold, c.now);
    ASSERT_TRUE(started.result && cold.result) << c.name;
    EXPECT_EQ(started.result->paged.pages.size(), cold.result->paged.pages.size()) << c.name;
    EXPECT_EQ(started.dump(), cold.dump()) << c.name;
    EXPECT_EQ(warnings(started), warnings(cold)) << c.name;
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

// The warning of a document that cannot settle points into the call whose reads keep changing.
TEST(Compile, UnsettledLayoutWarnsAtTheSelfFeedingCall) {
  struct Case {
    const char* source;
    const char* call;  // the warning's span lies inside it
  };
  const Case cases[] = {
      {"Intro.\n#let s = state(\"n\", 0)\n#context s.update(s.final() + 1)\n#context [n #s.final()]",
       "s.update(s.final() + 1)"},
      {"#let c = counter(\"x\")\nFirst.\n\n#context c.update(c.final().first() + 1)\n", "c.update(c.final().first() + 1)"},
      {"#let c = counter(\"x\")\n= A\n#context if calc.even(c.final().first()) { c.step() }\n= B\n",
       "if calc.even(c.final().first()) { c.step() }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    MemoryWorld world;
    world.add_file("/main.zvo", Bytes::copy_of(c.source));
    world.set_fonts(compile_test::test_fonts());
    Tracer tracer;
    const auto out = compile(world, tracer);
    ASSERT_TRUE(out) << diagnostics_text(out.error());
    ASSERT_EQ(tracer.warnings().size(), 1u);
    const Diagnostic& d = tracer.warnings()[0];
    EXPECT_EQ(d.message.view(), kNotConverged);
    const auto file = world.source(world.main());
    ASSERT_TRUE(file);
    const auto range = file->range(d.span);
    ASSERT_TRUE(range);
    const std::size_t call = file->text().find(c.call);
    ASSERT_NE(call, std::string::npos);
    EXPECT_GE(range->start, call);
    EXPECT_LE(range->end, call + std::string_view(c.call).size());
    EXPECT_LT(range->start, range->end);
  }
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

// The old location argument of `final` names what it takes, a location first.
TEST(Compile, FinalRefusesWhatIsNoLocation) {
  const DumpCase cases[] = {
      {"#context counter(heading).final(1)", "expected location or none, found integer", true},
      {"#context state(\"s\").final(1)", "expected location or none, found integer", true},
      {"#context counter(heading).final(here()).first()", "text \"0\""},
  };
  run_dump_cases(cases);
}

}  // namespace
}  // namespace zarvo
