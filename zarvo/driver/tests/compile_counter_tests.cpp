// Whole compilations of counters: headings, figures and pages numbered as they count, and the
// depths of levels bounded.

#include "zarvo/driver/compile.h"

#include <gtest/gtest.h>

#include <string>

#include "compile_harness.h"
#include "zarvo/driver/diagnostics.h"

namespace zarvo {
namespace {

using compile_test::Outcome;
using compile_test::run;
using compile_test::dumps::count_of;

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

}  // namespace
}  // namespace zarvo
