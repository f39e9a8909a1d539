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

std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at) ++n;
  return n;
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

}  // namespace
}  // namespace zarvo

