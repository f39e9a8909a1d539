// Whole compilations of text: its settings reach the lines, decorations and raw text are drawn
// with it, and missing families and glyphs are told.

#include "zarvo/driver/compile.h"

#include <gtest/gtest.h>

#include <string>

#include "compile_harness.h"
#include "zarvo/driver/diagnostics.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/layout/document_layout.h"
#include "zarvo/layout/frame_dump.h"
#include "zarvo/visualize/image.h"

namespace zarvo {
namespace {

using compile_test::Outcome;
using compile_test::run;
using compile_test::test_fonts;
using compile_test::DumpCase;
using compile_test::run_dump_cases;
using compile_test::dumps::count_of;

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

// The isolates that keep an inline formula left to right among right-to-left words steer the
// bidirectional order only: no glyph stands for them, so copied text holds none.
TEST(Compile, IsolatesAroundAFormulaDrawNothing) {
  for (const char* source : {"#set text(dir: rtl)\nمرحبا $a + b = c$ عالم", "مرحبا $a + b = c$ عالم"}) {
    SCOPED_TRACE(source);
    Outcome out;
    run(out, source);
    ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
    const std::string dump = out.dump();
    EXPECT_NE(dump.find(" text "), std::string::npos) << dump;
    EXPECT_EQ(dump.find("\u2066"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("\u2069"), std::string::npos) << dump;
  }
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

// A character that no font has is warned of at the text that holds it, also where a rule made
// the text or the paragraph begins with something else.
TEST(Compile, MissingGlyphsAreWarnedOfInPlace) {
  const std::pair<const char*, const char*> cases[] = {
      {"#set text(fallback: false)\n#box[a] \u4e2d\u6587", "\u4e2d\u6587"},
      {"#set text(fallback: false)\n#show \"x\": \"\u4e2d\"\nx y", nullptr},
      {"#set text(fallback: false)\n#smallcaps[\u4e2d] b", nullptr},
  };
  for (const auto& [source, at] : cases) {
    SCOPED_TRACE(source);
    MemoryWorld world;
    world.add_file("/main.zvo", Bytes::copy_of(source));
    world.set_fonts(test_fonts());
    Tracer tracer;
    ASSERT_TRUE(compile(world, tracer, {}));
    ASSERT_EQ(tracer.warnings().size(), 1u);
    const Diagnostic& w = tracer.warnings()[0];
    EXPECT_TRUE(w.message.view().starts_with("no font could be found for some characters"));
    ASSERT_FALSE(w.span.is_detached());
    if (at == nullptr) continue;
    const auto range = world.source(world.main())->range(w.span);
    ASSERT_TRUE(range);
    EXPECT_EQ(std::string_view(source).substr(range->start, range->end - range->start), at);
  }
}

// The text settings as paragraphs and text items carry them out.
TEST(CompileText, SettingsReachTheLines) {
  using Case = DumpCase;

  const Case cases[] = {
      {"#text(stroke: 0.5pt + red)[S]", "text \"S\" Linux Libertine O 11pt width 5.34pt stroked"},
      {"#set text(size: 20pt)\n#context [#((2em + 1pt).to-absolute())]", "text \"41pt\""},
      // A justified break draws nothing for the break itself and no font is missing for it.
      {"#set page(width: 200pt)\nSome words here #linebreak(justify: true) and more",
       "text \"Some words here\" Linux Libertine O 11pt width 152.38pt"},
      // `size` and `radius` exclude `width` and `height`, which are then left unread.
      {"#square(size: 10pt, width: 5pt)", "unexpected argument: width", true},
      {"#circle(radius: 10pt, height: 5pt)", "unexpected argument: height", true},
      {"#square(size: 6pt, fill: red)", "Rect(6pt, 6pt)"},
      {"#circle(radius: 2pt, fill: red)", "(4pt, 2pt)), CubicTo("},
      // Equations are set in the math font, inline on the line and as blocks.
      {"A $x$ b", "text \"𝑥\" New Computer Modern Math 11pt"},
      {"A\n\n$ x $\n\nb", "text \"𝑥\" New Computer Modern Math 11pt"},
  };
  run_dump_cases(cases);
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

// The first image of a frame, groups searched depth first.
const Image* first_image(const Frame& frame) {
  for (const FrameEntry& e : frame.items()) {
    if (const Image* image = frame_item_image(e.item)) return image;
    if (e.item.kind() == FrameItemKind::Group)
      if (const Image* inner = first_image(e.item.as_group().frame)) return inner;
  }
  return nullptr;
}

// Text in an SVG picture in a script that neither its family nor the document's font has is
// set in the font the book picks for it; the rest keeps the document's font.
TEST(CompileText, PictureTextIsSetInAFontThatCoversIt) {
  Outcome out;
  run(out, "#image.decode(\"<svg xmlns='http://www.w3.org/2000/svg' width='120' height='40'>"
           "<text x='10' y='30' font-family='NoSuchFamily'>\\u{645}\\u{631}\\u{62D}\\u{628}\\u{627}</text>"
           "<text x='70' y='30' font-family='NoSuchFamily'>Hi</text></svg>\")");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  const std::vector<Frame> pages = document_frames(out.result->paged);
  ASSERT_FALSE(pages.empty());
  const Image* image = first_image(pages.front());
  ASSERT_TRUE(image && image->kind() == ImageKind::Svg);
  auto pdf = svg_render_pdf(image->as_svg());
  ASSERT_TRUE(pdf) << pdf.error().view();
  EXPECT_NE(pdf->find("DejaVuSans"), std::string::npos);
  EXPECT_NE(pdf->find("LinLibertine"), std::string::npos);
}

// Text of an SVG picture that no font of the book has is warned of at the picture, as the
// document's own text is; text that a font covers gives no warning.
TEST(CompileText, PictureTextThatNoFontHasWarns) {
  for (const bool covered : {false, true}) {
    SCOPED_TRACE(covered ? "covered" : "not covered");
    const std::string source = std::string("Before #image.decode(\"<svg xmlns='http://www.w3.org/2000/svg' width='120' "
                                           "height='40'><text x='10' y='30'>") +
                               (covered ? "Hi" : "\\u{4e2d}\\u{6587} Hi") + "</text></svg>\")";
    MemoryWorld world;
    world.add_file("/main.zvo", Bytes::copy_of(source));
    world.set_fonts(test_fonts());
    Tracer tracer;
    ASSERT_TRUE(compile(world, tracer, {}));
    if (covered) {
      EXPECT_TRUE(tracer.warnings().empty()) << tracer.warnings()[0].message.view();
      continue;
    }
    ASSERT_EQ(tracer.warnings().size(), 1u);
    const Diagnostic& w = tracer.warnings()[0];
    EXPECT_EQ(w.message.view(), "no font could be found for some characters: \u4e2d\u6587");
    const auto range = world.source(world.main())->range(w.span);
    ASSERT_TRUE(range);
    EXPECT_TRUE(std::string_view(source).substr(range->start).starts_with("image.decode(")) << range->start;
  }
}

}  // namespace
}  // namespace zarvo
