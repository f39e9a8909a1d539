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
