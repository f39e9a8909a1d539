// Where a compilation's errors and warnings point: into the source at the argument or element
// that caused them, with a trace only where the error arose elsewhere.

#include "zarvo/driver/compile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "compile_harness.h"
#include "zarvo/driver/diagnostics.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/layout/document_layout.h"
#include "zarvo/text/text_item.h"

namespace zarvo {
namespace {

using compile_test::Outcome;
using compile_test::run;
using compile_test::test_fonts;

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

// A show rule whose recipe is a function of the library (no place of its own in the source)
// reports its errors at the element shown, or at the rule where the element has no place.
TEST(Compile, ShowRuleErrorsOfLibraryFunctionsHaveAPlace) {
  const char* const sources[] = {
      "#show heading: calc.abs\n= Title",
      "#show heading: panic\n= Title",
      "#show \"x\": panic\nx",
      "#show heading: it => calc.abs(it)\n= Title",
  };
  for (const char* source : sources) {
    Outcome out;
    run(out, source);
    ASSERT_FALSE(out.result) << source;
    for (const Diagnostic& d : out.result.error())
      EXPECT_FALSE(d.span.is_detached()) << source << ": " << diagnostics_text(out.result.error());
  }
}

// The span of the first glyph of the first text item found in the frame, depth first.
std::optional<Span> first_glyph_span(const Frame& frame) {
  for (const FrameEntry& e : frame.items()) {
    if (e.item.kind() == FrameItemKind::Group) {
      if (auto inner = first_glyph_span(e.item.as_group().frame)) return inner;
    } else if (const TextItem* text = text_item_if(e.item)) {
      if (!text->glyphs.empty()) return text->glyphs.front().span;
    }
  }
  return std::nullopt;
}

// The spans of many warnings are placed on their pages in one walk: each on the first page
// showing it, equal spans alike, a detached span or one on no page on none.
TEST(Compile, SpansArePlacedOnTheFirstPagesShowingThem) {
  Outcome out;
  run(out, "First page.\n#pagebreak()\nSecond page.\n#pagebreak()\nThird page.\n");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  const std::vector<Page>& pages = out.result->paged.pages;
  ASSERT_EQ(pages.size(), 3u);
  const std::optional<Span> first = first_glyph_span(pages[0].frame), third = first_glyph_span(pages[2].frame);
  ASSERT_TRUE(first && third);
  const Span unseen = *Span::from_number(*first->id(), first->number() + 100000);
  const std::vector<Span> spans{*third, *first, Span::detached(), *third, unseen};
  const std::vector<std::optional<std::size_t>> found = first_pages_showing(out.result->paged, spans);
  EXPECT_EQ(found, (std::vector<std::optional<std::size_t>>{3, 1, std::nullopt, 3, std::nullopt}));
  EXPECT_TRUE(first_pages_showing(out.result->paged, {}).empty());
}

// A compilation stopped at its time limit while show rules and counters were being realized
// says where it stood, not at the whole document (which has no place).
TEST(Compile, TimeLimitInRealizationHasAPlace) {
  CompileOptions options;
  options.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  Outcome out;
  run(out,
      "#let c = counter(\"x\")\n"
      "#c.update(n => { for i in range(100000) { for j in range(100000) { } }; n + 1 })\n"
      "#for i in range(3000) [#context { let v = c.get().first(); c.update(n => n + v + 1) }]\n",
      options);
  ASSERT_FALSE(out.result);
  for (const Diagnostic& d : out.result.error())
    EXPECT_FALSE(d.span.is_detached()) << diagnostics_text(out.result.error());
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
      "#set terms(hanging-indent: @)\n/ a: b", "#block(width: @)[a]", "#h(@)", "#set text(size: @)\na",
      "#text(size: @)[a]", "#text(@)[a]", "#set text(@)\na",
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
  // A size that is not a number is refused as an infinite one.
  for (const char* nan : {"calc.nan * 1pt", "1pt * calc.nan", "calc.nan * 1em"})
    for (const char* source : {"#text(size: @)[a]", "#set text(size: @)\na", "#h(@)", "#block(width: @)[a]"}) {
      std::string text(source);
      text.replace(text.find('@'), 1, nan);
      cases.emplace_back(std::move(text), nan);
    }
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

// A page's sides are bounded to what PDF readers take, and a page of no width is refused as one
// of no height is: a size given is refused at its argument, one a page of automatic size grows
// to (or one given in em) where the page is laid out.
TEST(Compile, PageSizesAreBoundedToWhatReadersTake) {
  const std::string cells = "#table(columns: 4, ..range(14000).map(str))\n";
  struct Case {
    std::string source;
    const char* message;
    const char* given;  // the text the error points at, when it is an argument
  };
  const Case cases[] = {
      {"#set page(width: 0pt)\nHello", "page width must not be zero", "0pt"},
      {"#set page(height: 0pt)\nHello", "page height must not be zero", "0pt"},
      {"#set page(height: 1e9pt)\nHello", "page height must be at most 14400pt (200in), the largest page PDF readers take",
       "1e9pt"},
      {"#page(width: 14401pt)[Hello]", "page width must be at most 14400pt (200in), the largest page PDF readers take",
       "14401pt"},
      {"#set page(width: 2000em)\nHello", "page is 22000pt wide, more than the 14400pt (200in) PDF readers take",
       nullptr},
      {"#set page(height: auto)\n" + cells, nullptr, nullptr},
      {"#set page(width: auto, flipped: true)\n" + cells, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.substr(0, 40));
    MemoryWorld world;
    world.add_file("/main.zvo", Bytes::copy_of(c.source));
    world.set_fonts(test_fonts());
    Tracer tracer;
    const SourceResult<Document> result = compile(world, tracer, {});
    ASSERT_FALSE(result);
    const Diagnostic& d = result.error().front();
    if (c.message) {
      EXPECT_EQ(d.message.view(), c.message);
    } else {
      // Grown with its content: the hint tells how to break it into pages.
      EXPECT_TRUE(d.message.view().starts_with("page is ")) << d.message.view();
      EXPECT_TRUE(d.message.view().ends_with(", more than the 14400pt (200in) PDF readers take")) << d.message.view();
      ASSERT_FALSE(d.hints.empty());
      EXPECT_TRUE(d.hints[0].view().starts_with("a page of automatic ")) << d.hints[0].view();
    }
    ASSERT_FALSE(d.span.is_detached());
    if (!c.given) continue;
    const auto file = world.source(world.main());
    ASSERT_TRUE(file);
    const auto range = file->range(d.span);
    ASSERT_TRUE(range);
    EXPECT_EQ(c.source.substr(range->start, range->end - range->start), c.given);
  }
  // The largest page readers take is written.
  Outcome out;
  run(out, "#set page(width: 14400pt, height: 14400pt)\nHello");
  EXPECT_TRUE(out.result) << diagnostics_text(out.result.error());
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

}  // namespace
}  // namespace zarvo
