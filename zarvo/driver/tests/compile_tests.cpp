// Whole compilations with the engine's layout: self-referring documents settle, deep nesting
// stays within the compile thread's stack, and documents that cannot settle say so.

#include "zarvo/driver/compile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "compile_loop.h"
#include "zarvo/driver/engine_setup.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/layout/par_hook.h"
#include "zarvo/text/par_layout.h"
#include "zarvo/utils/memo.h"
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

// The paragraphs of a flow are laid out ahead on other threads into the paragraph memo. The
// document must come out exactly as when every paragraph is laid out by the flow itself, its
// warnings (glyphs no font has) included.
TEST(Compile, ParagraphsLaidOutAheadGiveTheSameDocument) {
  std::string source =
      "#set page(width: 4in, height: 3in)\n#set par(justify: true)\n#set text(lang: \"en\")\n"
      "= Heading\n";
  for (int p = 0; p < 24; ++p) {
    source += "Paragraph " + std::to_string(p) +
              " of the unchanging and considerably hyphenatable demonstration text, whose lines the "
              "optimising breaker balances";
    if (p % 7 == 3) source += " with a glyph nobody has: \\u{10FFFD}";
    if (p % 5 == 1) source += " #emph[and some emphasis] for another style";
    source += ".\n\n";
  }
  const auto paragraph_hits = [] {
    for (const MemoStats& m : memo_stats())
      if (m.name == "layout_par") return m.hits;
    return std::uint64_t{0};
  };
  std::uint64_t hits[2] = {};
  const auto compile_once = [&](bool ahead) {
    install_engine();
    memo_evict(0);
    forget_paragraphs_laid_out_ahead();
    register_par_prefetch(ahead ? &prefetch_paragraphs : nullptr);
    const std::uint64_t before = paragraph_hits();
    Outcome out;
    run(out, source);
    hits[ahead] = paragraph_hits() - before;
    register_par_prefetch(&prefetch_paragraphs);
    std::vector<std::string> warnings;
    for (const Diagnostic& d : out.tracer.warnings()) warnings.emplace_back(d.message.view());
    return std::pair{out.dump(), warnings};
  };
  const auto alone = compile_once(false);
  const auto ahead = compile_once(true);
  EXPECT_GE(hits[1], hits[0] + 24) << "the flow found the paragraphs laid out";
  ASSERT_FALSE(alone.first.empty());
  EXPECT_GT(alone.first.find("Paragraph 23"), alone.first.find("Paragraph 0"));
  EXPECT_EQ(ahead.first, alone.first);
  EXPECT_EQ(ahead.second, alone.second);
  EXPECT_FALSE(alone.second.empty()) << "the missing glyph is reported";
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
