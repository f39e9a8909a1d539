// Equations compiled from markup: what they set where, what they count and reference, and
// what they refuse.

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "compile_harness.h"
#include "zarvo/driver/diagnostics.h"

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
      {"#set text(fill: red)\n$x + a_(i j)$", "text \"𝑗\" New Computer Modern Math 7.7pt width 3.64pt fill rgb(\"#ff4136\")"},
      // A number is the math font's digits, the point included.
      {"$12.5$", "text \".\" New Computer Modern Math 11pt"},
      // Styled alphabets.
      {"$bb(R) cal(F) bold(A)$", "text \"ℝ\""},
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
  };
  run_cases(cases);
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

}  // namespace
}  // namespace zarvo::compile_test
