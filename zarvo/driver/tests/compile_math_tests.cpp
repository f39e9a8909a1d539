// Equations compiled from markup: what they set where, what they count and reference, and
// what they refuse.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "compile_harness.h"
#include "zarvo/driver/diagnostics.h"
#include "zarvo/layout/document_layout.h"
#include "zarvo/math/equation.h"
#include "zarvo/text/par_layout.h"
#include "zarvo/text/text_item.h"
#include "zarvo/utils/memo.h"

namespace zarvo::compile_test {
namespace {

using Case = DumpCase;
constexpr auto run_cases = [](std::span<const Case> cases) { run_dump_cases(cases); };

TEST(CompileMath, TextInMath) {
  const Case cases[] = {
      // A single letter is the math font's italic form; a word is upright text of the font.
      {"$x$", "text \"𝑥\" New Computer Modern Math 11pt"},
      {"$\"xy\"$", "text \"xy\" New Computer Modern Math 11pt"},
      {"$upright(x)$", "text \"x\" New Computer Modern Math 11pt"},
      // Superscripts shrink by the font's script percentage, their scripts once more.
      {"$a^2$", "text \"2\" New Computer Modern Math 7.7pt"},
      {"$a^(b^c)$", "text \"𝑐\" New Computer Modern Math 5.5pt"},
      // The same beside other pieces, where a part takes its parent's glyph style at its own
      // size: scripts, fraction parts and a root's index shrink, the paint stays.
      {"$a^2 + b$", "text \"2\" New Computer Modern Math 7.7pt"},
      {"$x + a^(b^c)$", "text \"𝑐\" New Computer Modern Math 5.5pt"},
      {"$x + 1/2$", "text \"2\" New Computer Modern Math 7.7pt"},
      {"$ x + 1/2 $", "text \"2\" New Computer Modern Math 11pt"},
      {"$x + root(3, y)$", "text \"3\" New Computer Modern Math 5.5pt"},
      {"$x + sqrt(y)$", "text \"𝑦\" New Computer Modern Math 11pt"},
      // Glyphs side by side on one baseline, of one font, size and paint, are one text item.
      {"#set text(fill: red)\n$x + a_(i j)$", "text \"𝑖𝑗\" New Computer Modern Math 7.7pt width 6.75pt fill rgb(\"#ff4136\")"},
      // A number is the math font's digits, the point included.
      {"$12.5$", "text \"12.5\" New Computer Modern Math 11pt width 19.56pt"},
      // Styled alphabets.
      {"$bb(R) cal(F) bold(A)$", "text \"ℝℱ𝑨\""},
      {"$bold(A)$", "text \"𝑨\""},
      {"$bold(upright(A))$", "text \"𝐀\""},
      {"$frak(g)$", "text \"𝔤\""},
      // Operators between letters are spaced as binary operators and relations.
      {"#set page(margin: 0pt)\n$a + b$", "(8.26pt, 7.51pt) text \"+\""},
  };
  run_cases(cases);
}

TEST(CompileMath, EquationsAndTheirNumbers) {
  const Case cases[] = {
      // An unnumbered block equation is as wide as its line, centred.
      {"#set page(width: 100pt, height: auto, margin: 0pt)\n$ x $", "(46.85pt, "},
      // A numbered one spans the region, its number at the end.
      {"#set page(width: 100pt, height: auto, margin: 0pt)\n#set math.equation(numbering: \"(1)\")\n$ x $",
       "(85.94pt, 7.51pt) text \"(1)\""},
      {"#set page(width: 100pt, height: auto, margin: 0pt)\n"
       "#set math.equation(numbering: \"(1)\", number-align: left)\n$ x $",
       "(0pt, 7.51pt) text \"(1)\""},
      // Only numbered block equations count.
      {"#set math.equation(numbering: \"(1)\")\n$x$\n\n#math.equation(block: true, numbering: none)[z]\n\n$ w $",
       "text \"(1)\""},
      // References name the equation in the document's language.
      {"#set math.equation(numbering: \"1\")\n$ x $ <e>\n@e", "text \"Equation\\u{a0}1\""},
      {"#set text(lang: \"de\")\n#set math.equation(numbering: \"1\")\n$ x $ <e>\n@e", "text \"Gleichung\\u{a0}1\""},
      {"#set text(lang: \"el\")\n#set math.equation(numbering: \"1\")\n$ x $ <e>\n@e", "text \"Εξίσωση\\u{a0}1\""},
      {"#set text(lang: \"uk\")\n#set math.equation(numbering: \"1\")\n$ x $ <e>\n@e", "text \"Рівняння\\u{a0}1\""},
      {"#set math.equation(numbering: \"1\", supplement: none)\n$ x $ <e>\n@e", "text \"1\""},
      // The outline of equations lists the numbered ones.
      {"#set math.equation(numbering: \"1\")\n#outline(target: math.equation)\n$ x $", "text \"Equation\\u{a0}1\""},
      // An equation held in a variable joins the formula it is used in.
      {"#let e = $r^2$\n$pi #e$", "text \"𝑟\""},
  };
  run_cases(cases);
}

TEST(CompileMath, InlineEquationsBreakAfterOperators) {
  Outcome out;
  run(out, "#set page(width: 60pt, height: auto, margin: 0pt)\nA $a + b = c + d$ end.");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  const std::string dump = out.dump();
  // The first line ends after the relation; the second holds the rest and the text after it.
  const std::size_t eq = dump.find("text \"=\"");
  const std::size_t second = dump.find("group", eq);
  ASSERT_NE(eq, std::string::npos) << dump;
  ASSERT_NE(second, std::string::npos) << dump;
  EXPECT_NE(dump.find("text \"𝑐\"", second), std::string::npos) << dump;
  EXPECT_NE(dump.find("text \" end.\"", second), std::string::npos) << dump;
}

TEST(CompileMath, RefusedWithAClearError) {
  const std::string apostrophes(300, '\'');
  const std::string many_primes = "$a" + apostrophes + "$";
  const Case cases[] = {
      {"#math.equation(block: true, number-align: center)[x]",
       "expected `start`, `left`, `right`, or `end`, found center", true},
      {"#math.equation(block: true, number-align: 1pt)[x]", "expected alignment, found length", true},
      {"#figure([a], caption: figure.caption(position: 1pt)[c])", "expected alignment, found length", true},
      {"#show math.equation: set text(font: \"DejaVu Sans Mono\", fallback: false)\n$x$",
       "current font does not support math", true},
      {"$f^#math.primes(1000)$", "number of primes is too large (at most 256)", true},
      {many_primes.c_str(), "number of primes is too large (at most 256)", true},
      // Content nested deeper than any formula is refused, not laid out on an ever deeper stack.
      {"#let c = [x]\n#for i in range(400) { c = math.attach(c, t: [2]) }\n$#c$", "maximum math nesting depth exceeded",
       true},
      {"$#math.bold()$", "missing argument: body", true},
      {"$#math.abs[x][y]$", "unexpected argument", true},
      {"$#math.inline[x][true]$", "unexpected argument", true},
      // A binomial needs a lower index.
      {"$binom(n)$", "missing argument: lower", true},
  };
  run_cases(cases);
}

// A block equation too wide for its number beside it has the number on a line of its own
// below it, at the region's end; one with room keeps it on its line. Neither is warned of.
TEST(CompileMath, NumberWithoutRoomGoesBelowItsEquation) {
  const std::string setup = "#set page(width: 12cm, height: auto)\n#set math.equation(numbering: \"(1)\")\n";
  // The baseline of the number's text and of the equation's first glyph, from the frame dump.
  auto baselines = [](const std::string& dump, const std::string& glyph) {
    auto y_of = [&](const std::string& text) {
      const std::size_t at = dump.find("text \"" + text + "\"");
      if (at == std::string::npos) return -1.0;
      const std::size_t line = dump.rfind('\n', at) + 1;
      const std::size_t comma = dump.find(", ", line);
      return std::stod(dump.substr(comma + 2));
    };
    return std::pair{y_of("(1)"), y_of(glyph)};
  };
  Outcome wide;
  run(wide, setup +
                "$ a + b - c times d = e, quad a < b <= c, quad -x, quad x := y, quad f: A -> B, quad sin(x) dot.c 2 $ "
                "<wide>\n");
  ASSERT_TRUE(wide.result) << diagnostics_text(wide.result.error());
  EXPECT_TRUE(wide.tracer.warnings().empty());
  const auto [wide_number, wide_glyph] = baselines(wide.dump(), "𝑎");
  ASSERT_GT(wide_glyph, 0) << wide.dump();
  EXPECT_GT(wide_number, wide_glyph + 5) << wide.dump();
  Outcome narrow;
  run(narrow, setup + "$ a + b = c $\n");
  ASSERT_TRUE(narrow.result) << diagnostics_text(narrow.result.error());
  EXPECT_TRUE(narrow.tracer.warnings().empty());
  const auto [narrow_number, narrow_glyph] = baselines(narrow.dump(), "𝑎");
  ASSERT_GT(narrow_glyph, 0) << narrow.dump();
  EXPECT_LT(narrow_number, narrow_glyph + 4) << narrow.dump();
}

TEST(CompileMath, MissingMathFontNamesTheEmbeddedFamily) {
  Outcome out;
  run(out, "#show math.equation: set text(font: \"DejaVu Sans Mono\", fallback: false)\n$x$");
  ASSERT_FALSE(out.result);
  ASSERT_FALSE(out.result.error()[0].hints.empty());
  EXPECT_NE(std::string(out.result.error()[0].hints[0].view()).find("New Computer Modern Math"), std::string::npos);
}

// Show rules reach the parts of a formula, however far out of it they were set: the chain a
// part is laid out in has the formula's own links innermost, the rule further out.
TEST(CompileMath, ShowRulesOnPartsOfFormulas) {
  const Case cases[] = {
      // What the rules give is math again: their letters are the math font's italics.
      {"#show math.frac: it => [F]\n$ a/b $", "text \"𝐹\""},
      {"#show math.root: it => [R]\n#[#set text(size: 12pt)\n#block[Here $sqrt(x)^2$ inline]]", "text \"𝑅\""},
      {"#[#show math.attach: it => [A]\n#set math.equation(numbering: \"(1)\")\n#[$ x_1 + 1/2 $]]", "text \"𝐴\""},
      // A text rule reaches the letters; a rule set on content inside the formula, its parts.
      {"#[#show \"x\": \"y\"\n$x + sqrt(x)$]", "text \"𝑦\""},
      {"$c + #[#show math.root: [W]\n$sqrt(a)$] + d$", "text \"𝑊\""},
  };
  run_cases(cases);
}

// Every construct of the core lays out; the functions build what they stand for.
TEST(CompileMath, ConstructsAndFunctions) {
  const Case cases[] = {
      {"$ sum_(i=1)^n i $", "text \"∑\""},
      {"$ sqrt(x) + root(3, y) + binom(n, k) + frac(a, b) $", "text \"√\""},
      {"$ underbrace(a + b, \"n\") + overbracket(x, y) + underline(x) + overline(y) $", "text \"⏟\""},
      {"$ limits(A)_1^2 + scripts(sum)_1^2 + display(a) + script(b) + sscript(c) $", "text \"𝐴\""},
      {"$ f' + g'''''' + a &= b \\ c &= d $", "text \"′\""},
      {"#repr(math.round[x])", "text \"⌊\""},
      {"#repr(math.sqrt[x])", "root(radicand: [x])"},
      {"#repr(math.binom[a][b][c])", "binom(upper: [a], lower: ([b], [c]))"},
      {"#repr(math.underbrace[a][b])", "underbrace(body: [a], annotation: [b])"},
      {"#repr(math.abs(size: 150%)[x])", "lr(size: 150%, body:"},
  };
  run_cases(cases);
}

// The text items of a page, its groups' included, in the order they are drawn.
void text_items_of(const Frame& frame, std::vector<const TextItem*>& out) {
  for (const FrameEntry& e : frame.items()) {
    if (e.item.kind() == FrameItemKind::Group) text_items_of(e.item.as_group().frame, out);
    if (const TextItem* text = text_item_if(e.item)) out.push_back(text);
  }
}

// A run of glyphs side by side is one text item, up to a bound that keeps every glyph's offsets
// in its item's text within their 16 bits: a long number is several items, and each glyph
// points into its own item's text.
TEST(CompileMath, LongGlyphRunsSplitAtTheirBound) {
  Outcome out;
  run(out, "#set page(width: auto)\n$" + std::string(2100, '7') + "$");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  std::vector<const TextItem*> items;
  for (const Frame& page : document_frames(out.result->paged)) text_items_of(page, items);
  std::vector<std::size_t> sizes;
  for (const TextItem* item : items) {
    sizes.push_back(item->glyphs.size());
    EXPECT_EQ(item->text.view(), std::string(item->glyphs.size(), '7'));
    std::size_t at = 0;
    for (const Glyph g : item->glyphs) {
      EXPECT_EQ(g.range_start, at);
      EXPECT_EQ(g.range_end, at + 1);
      ++at;
    }
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1024, 1024, 52}));
}

}  // namespace
}  // namespace zarvo::compile_test

namespace zarvo::compile_test {
namespace {

// Where two frames first differ (empty when they are alike): sizes, baselines, kinds, item
// positions and kinds, nested groups, and the records of text, shapes and images by their own
// equality (a text item's glyphs, offsets, font and paint).
std::string frame_difference(const Frame& a, const Frame& b, const std::string& at) {
  if (!(a.size() == b.size()) || a.baseline_field() != b.baseline_field() || a.kind() != b.kind() ||
      a.item_count() != b.item_count())
    return at + ": frames of another size, baseline, kind or item count";
  for (std::size_t i = 0; i < a.item_count(); ++i) {
    const FrameEntry& x = a.items()[i];
    const FrameEntry& y = b.items()[i];
    const std::string here = at + "/" + std::to_string(i);
    if (!(x.pos == y.pos) || x.item.kind() != y.item.kind() || !(x.item.size() == y.item.size()))
      return here + ": items of another position, kind or size";
    switch (x.item.kind()) {
      case FrameItemKind::Group: {
        const GroupItem& g = x.item.as_group();
        const GroupItem& h = y.item.as_group();
        if (!(g.transform == h.transform) || static_cast<bool>(g.clip_path) != static_cast<bool>(h.clip_path))
          return here + ": groups of another transform or clip";
        if (std::string d = frame_difference(g.frame, h.frame, here); !d.empty()) return d;
        break;
      }
      case FrameItemKind::Text:
      case FrameItemKind::Shape:
      case FrameItemKind::Image: {
        const Record& r = x.item.payload();
        const Record& s = y.item.payload();
        if (r.ops != s.ops || !r.ops->equals || !r.ops->equals(r, s)) return here + ": unequal records";
        break;
      }
      case FrameItemKind::Meta: break;  // compared by the dump
    }
  }
  return "";
}

struct NumberedCompile {
  Outcome out;
  std::uint64_t content_layouts = 0;  // misses of the content layout's memo
};

void compile_numbered(NumberedCompile& c, const std::string& source, bool directly) {
  const auto misses = [] {
    for (const MemoStats& m : memo_stats())
      if (m.name == "layout_content") return m.misses;
    return std::uint64_t{0};
  };
  memo_evict(0);
  forget_paragraphs_laid_out_ahead();
  math::lay_out_numbers_directly(directly);
  const std::uint64_t before = misses();
  run(c.out, source);
  c.content_layouts = misses() - before;
  math::lay_out_numbers_directly(true);
}

// A block equation's number of plain text is laid out straight into its frame, without the
// realization and the flow of the general path: the frames must be those the general path
// makes, wherever the direct path is taken, and the general path must be taken where the
// direct one would differ.
TEST(CompileMath, NumbersLaidOutDirectlyAsInGeneral) {
  struct Case {
    const char* name;
    const char* source;  // before three numbered equations
    bool direct;         // whether the numbers take the direct path
  };
  const Case cases[] = {
      {"pattern", "#set math.equation(numbering: \"(1)\")\n", true},
      {"roman", "#set math.equation(numbering: \"i.\")\n", true},
      {"letters and brackets", "#set math.equation(numbering: \"[a]\")\n", true},
      {"words", "#set math.equation(numbering: \"Eq. 1\")\n", true},
      {"cjk", "#set math.equation(numbering: \"(一)\")\n", true},
      {"number left", "#set math.equation(numbering: \"(1)\", number-align: left)\n", true},
      {"number top", "#set math.equation(numbering: \"(1)\", number-align: top)\n", true},
      {"number bottom left", "#set math.equation(numbering: \"(1)\", number-align: left + bottom)\n", true},
      {"aligned right", "#set math.equation(numbering: \"(1)\")\n#set align(right + bottom)\n", true},
      {"text styles", "#set math.equation(numbering: \"(1)\")\n#set text(fill: red, size: 14pt, tracking: 1pt, "
                      "baseline: 1pt, stroke: 0.3pt + blue)\n", true},
      {"paragraph styles", "#set math.equation(numbering: \"(1)\")\n#set par(justify: true, leading: 2em, "
                           "first-line-indent: 2em, hanging-indent: 1em)\n", true},
      {"styles of the equation",
       "#set math.equation(numbering: \"(1)\")\n#show math.equation: set text(fill: blue, font: \"DejaVu Sans\")\n"
       "#show heading: set text(fill: red)\n", true},
      {"right to left", "#set math.equation(numbering: \"(1)\")\n#set text(lang: \"ar\")\n", true},
      {"right to left text", "#set math.equation(numbering: \"معادلة 1\")\n#set text(dir: rtl)\n", true},
      {"function of a string", "#set math.equation(numbering: n => \"<\" + str(n) + \">\")\n", true},
      // Content a function makes is laid out in general.
      {"function of content", "#set math.equation(numbering: n => [*(#n)*])\n", false},
      // So is a number that rules on text or paragraphs may change.
      {"text rule", "#set math.equation(numbering: \"(1)\")\n#show \"2\": set text(fill: red)\n", false},
      {"paragraph rule", "#set math.equation(numbering: \"(1)\")\n#show par: set par(leading: 3em)\n", false},
      {"a rule that makes content", "#set math.equation(numbering: \"(1)\")\n#show math.equation: it => [#it]\n",
       false},
      // A number broken over two or three lines is one frame of the paragraph's.
      {"broken number", "#set page(width: 100pt, margin: 10pt)\n#set math.equation(numbering: \"(1) see the text here\")\n",
       true},
      // And one that the flow would set otherwise: fractional block spacing fills the region,
      // and a paragraph of more frames than one.
      {"fractional spacing", "#set math.equation(numbering: \"(1)\")\n#set block(above: 1fr)\n", false},
      {"number of many lines",
       "#set page(width: 100pt, margin: 10pt)\n#set math.equation(numbering: \"(1) see the text here, there, "
       "then the text here, there, then the end\")\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = std::string("#set page(height: 300pt)\n") + c.source +
                               "Text.\n$ a + b $\n$ x^2 $ <second>\n= Heading\n$ sum_k k $\nSee @second.\n";
    NumberedCompile general, direct;
    compile_numbered(general, source, false);
    compile_numbered(direct, source, true);
    ASSERT_TRUE(general.out.result) << diagnostics_text(general.out.result.error());
    ASSERT_TRUE(direct.out.result) << diagnostics_text(direct.out.result.error());
    const std::vector<Frame> a = document_frames(general.out.result->paged);
    const std::vector<Frame> b = document_frames(direct.out.result->paged);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t p = 0; p < a.size(); ++p) EXPECT_EQ(frame_difference(a[p], b[p], "page " + std::to_string(p + 1)), "");
    EXPECT_EQ(direct.out.dump(), general.out.dump());
    EXPECT_EQ(direct.out.tracer.warnings().size(), general.out.tracer.warnings().size());
    // Each number the general path lays out is one more layout of content.
    if (c.direct) {
      EXPECT_GE(general.content_layouts, direct.content_layouts + 3);
    } else {
      EXPECT_EQ(general.content_layouts, direct.content_layouts);
    }
  }
}

}  // namespace
}  // namespace zarvo::compile_test
