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

TEST(Compile, LayoutAndMeasureSeeTheSpaceGiven) {
  Outcome out;
  run(out,
      "#set page(width: 200pt, height: 300pt, margin: 10pt)\n"
      "#block(height: 100pt)\n"
      "#layout(size => [w #size.width h #size.height])\n"
      "#context { let m = measure(block(width: 30pt, height: 12pt)); [m #m.width #m.height] }\n"
      "#box(width: 50pt, layout(size => [in #size.width]))");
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
  EXPECT_EQ(unbounded.result.error()[0].message.view(), "cannot expand into infinite height");
  EXPECT_FALSE(unbounded.result.error()[0].span.is_detached());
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
      "t #s.thickness #s.paint #(stroke(1pt + red) == 1pt + red)\n"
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

}  // namespace
}  // namespace zarvo
