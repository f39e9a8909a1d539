// Whole compilations of the document's structure: lists, quotes, links, hidden text, the
// outline, references and citations, and the document's metadata.

#include "zarvo/driver/compile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compile_harness.h"
#include "zarvo/driver/engine_setup.h"
#include "zarvo/driver/diagnostics.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/layout/document_layout.h"
#include "zarvo/layout/frame_dump.h"

namespace zarvo {
namespace {

using compile_test::Outcome;
using compile_test::run;
using compile_test::test_fonts;
using compile_test::dumps::dump_texts;
using compile_test::dumps::page_texts;
using compile_test::dumps::count_of;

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

// An outline pasted from a word processor nests twelve levels deep, beyond the bound of grids
// in grids: it lays out; one more level, or a grid among the lists past the grids' bound, is
// refused at its place.
TEST(CompileLists, OutlinesOfTwelveLevelsLayOut) {
  const auto outline = [](int levels, const std::string& inner) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += std::string(2 * i, ' ') + "- level " + std::to_string(i) + "\n";
    return s + std::string(2 * levels, ' ') + inner + "\n";
  };
  Outcome twelve;
  run(twelve, outline(12, "deep"));
  ASSERT_TRUE(twelve.result) << diagnostics_text(twelve.result.error());
  EXPECT_EQ(count_of(twelve.dump(), "level"), 12u) << twelve.dump();
  for (const auto& [source, message] :
       {std::pair{outline(13, "deep"), "maximum list nesting depth exceeded"},
        std::pair{outline(10, "#grid[x]"), "maximum grid nesting depth exceeded"}}) {
    Outcome refused;
    run(refused, source);
    ASSERT_FALSE(refused.result) << source;
    const Diagnostic& d = refused.result.error()[0];
    EXPECT_EQ(d.message.view(), message);
    EXPECT_FALSE(d.span.is_detached());
  }
}

// An outline `levels` deep with `items` items of `words` words a level, the last item of each
// level holding the next one.
std::string outline_source(int levels, int items, int words) {
  std::string s = "Before.\n\n";
  for (int level = 0; level < levels; ++level) {
    for (int i = 0; i < items; ++i) {
      s += std::string(2 * level, ' ') + "- ";
      for (int w = 0; w < words; ++w) s += i + 1 == items ? "deep " : "word ";
      s += "\n";
    }
  }
  return s + "\nAfter.\n";
}

// A nested list many levels deep lays every level out, the deepest text included, and ends
// with what follows it. (How often its paragraphs are laid out is bench/deep_outline_bench's.)
TEST(CompileLists, NestedListsLayEveryLevelOut) {
  for (const int levels : {4, 8, 12}) {
    SCOPED_TRACE(levels);
    Outcome out;
    run(out, outline_source(levels, 3, 30));
    ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
    EXPECT_GE(count_of(out.dump(), "deep deep"), static_cast<std::size_t>(levels));
    EXPECT_EQ(count_of(out.dump(), "After."), 1u);
  }
}

// The lowest text baseline of a frame, its groups' offsets added.
double lowest_baseline(const Frame& frame, double dy = 0) {
  double lowest = -1;
  for (const FrameEntry& e : frame.items()) {
    const double y = dy + e.pos.y.pt.get();
    if (e.item.kind() == FrameItemKind::Group) {
      lowest = std::max(lowest, lowest_baseline(e.item.as_group().frame, y));
    } else if (e.item.kind() == FrameItemKind::Text) {
      lowest = std::max(lowest, y);
    }
  }
  return lowest;
}

// A nested list taller than a page breaks where its lines reach the bottom margin, on every
// page, and says nothing of content overflowing a region.
TEST(CompileLists, NestedListsTallerThanAPageStayInTheTextBlock) {
  Outcome out;
  run(out, "#set page(width: 300pt, height: 400pt, margin: 50pt)\n" + outline_source(6, 8, 20));
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  const std::vector<Page>& pages = out.result->paged.pages;
  ASSERT_GT(pages.size(), 4u);
  for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_LE(lowest_baseline(pages[i].frame), 350.0) << "page " << i + 1;
  for (const Diagnostic& w : out.tracer.warnings()) ADD_FAILURE() << w.message.view();
  EXPECT_EQ(count_of(out.dump(), "After."), 1u) << out.dump();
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

}  // namespace
}  // namespace zarvo
