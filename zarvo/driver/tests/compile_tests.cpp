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

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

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

TEST(CompileBibliography, TitleFollowsTheLanguageAndEntriesAreTheCitedKeys) {
  MemoryWorld world;
  world.add_file("/main.zvo", Bytes::copy_of("#set text(lang: \"de\")\n#cite(<b>)\n#bibliography(\"refs.bib\")"));
  world.add_file("/refs.bib", Bytes::copy_of("@book{a, title={A}}\n@article{b, title={B}}\n"));
  world.set_fonts(test_fonts());
  Tracer tracer;
  auto result = compile(world, tracer);
  ASSERT_TRUE(result) << diagnostics_text(result.error());
  const std::string dump = pages_dump(document_frames(result->paged));
  EXPECT_NE(dump.find("Bibliographie"), std::string::npos) << dump;
  EXPECT_NE(dump.find("[1]"), std::string::npos) << dump;
}

}  // namespace
}  // namespace zarvo
