// Markup and formula syntax evaluated to elements: which fields each gets from the syntax, the
// scopes of their bodies, formula identifiers, and the warnings of empty emphasis.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval_harness.h"

namespace zarvo {
namespace {

using namespace eval_test;

TEST(EvalMarkup, ElementsFromMarkup) {
  check_each(EvalMode::Markup, {
      {"*a* _b_", "[(strong(body: [a]), [ ], emph(body: [b]))]"},
      {"=== Deep", "heading(depth: 3, body: [Deep])"},
      {"= Top", "heading(depth: 1, body: [Top])"},
      {"- x", "item(body: [x])"},
      {"12. y", "item(number: 12, body: [y])"},
      {"0. y", "item(number: 0, body: [y])"},
      {"+ z", "item(body: [z])"},
      {"/ Term: Desc", "item(term: [Term], description: [Desc])"},
      {"https://a.org/x", "link(dest: \"https://a.org/x\", body: [https://a.org/x])"},
      {"@intro", "ref(target: <intro>)"},
      {"@intro[See]", "ref(target: <intro>, supplement: [See])"},
      {"\"a", "[(smartquote(double: true), [a])]"},
      {"'", "smartquote(double: false)"},
      {"a \\\nb", "[([a], [ ], linebreak(), [ ], [b])]"},
      {"a\n\nb", "[([a], parbreak(), [b])]"},
      // Spaces inside both dollar signs make a block; one side only is inline.
      {"$ x $", "equation(block: true, body: [x])"},
      {"$x $", "equation(block: false, body: [x])"},
      {"$x$", "equation(block: false, body: [x])"},
  });
}

TEST(EvalMarkup, RawText) {
  check_each(EvalMode::Markup, {
      // Single backticks are never a block; the text keeps its line break.
      {"`a\nb`", "raw(text: \"a\\nb\", block: false)"},
      // Triple backticks make a block only where a trimmed part holds a line break.
      {"```rust x```", "raw(text: \"x\", block: false, lang: \"rust\")"},
      {"```\nx\n```", "raw(text: \"x\", block: true)"},
      {"```zvo\nlet a\nlet b\n```", "raw(text: \"let a\\nlet b\", block: true, lang: \"zvo\")"},
  });
}

TEST(EvalMarkup, BodiesOpenNoScopeButSupplementsDo) {
  check_each(EvalMode::Markup, {
      {"*#let a = \"k\"\n*#a", "[(strong(body: []), [k])]"},
      {"= #let h = \"H\"\n#h", "[(heading(depth: 1, body: []), [ ], [H])]"},
      {"- #let l = \"L\"\n#l", "[(item(body: []), [ ], [L])]"},
      {"@r[#let s = 1] #s", "unknown variable: s", "s"},
      // Errors in a body pass through unchanged.
      {"*#nope*", "unknown variable: nope", "nope"},
      {"@r[#nope]", "unknown variable: nope", "nope"},
  });
}

// Warnings go to the engine's tracer, which a file evaluation carries.
std::vector<Diagnostic> warnings_of(std::string_view text) {
  static const FileId id = *syntax::file_id_new(std::nullopt, syntax::project_path_new("/markup-warnings.zvo"));
  const syntax::SourceFile source = syntax::SourceFile::make(id, std::string(text));
  Route root;
  Engine engine{nullptr, &root};
  Tracer tracer;
  engine.tracer.emplace(tracer);
  auto module = eval_source(engine, source);
  EXPECT_TRUE(module.has_value()) << text;
  return tracer.warnings();
}

TEST(EvalMarkup, EmptyEmphasisWarns) {
  const auto strong = warnings_of("**");
  ASSERT_EQ(strong.size(), 1u);
  EXPECT_EQ(strong[0].severity, Severity::Warning);
  EXPECT_EQ(strong[0].message.str(), "no text within stars");
  ASSERT_EQ(strong[0].hints.size(), 1u);
  EXPECT_EQ(strong[0].hints[0].str(), "using multiple consecutive stars (e.g. **) has no additional effect");
  const auto emph = warnings_of("__");
  ASSERT_EQ(emph.size(), 1u);
  EXPECT_EQ(emph[0].message.str(), "no text within underscores");
  EXPECT_EQ(emph[0].hints[0].str(), "using multiple consecutive underscores (e.g. __) has no additional effect");
  // A space, or a statement, is something between the markers.
  EXPECT_TRUE(warnings_of("* *").empty());
  EXPECT_TRUE(warnings_of("*#let x = 1\n*").empty());
  EXPECT_TRUE(warnings_of("*a* _b_").empty());
  // The element is built all the same.
  check({"**", "strong(body: [])"}, EvalMode::Markup);
}

TEST(EvalMath, FormulaBodiesAndIdentifiers) {
  check_each(EvalMode::Markup, {
      {"$$", "equation(block: false, body: [])"},
      // One expression is the body itself, not a sequence of one.
      {"$a$", "equation(block: false, body: [a])"},
      // Bound names give their value, displayed where the formula shows it.
      {"#let xy = 5\n$xy$", "equation(block: false, body: [5])"},
      {"#let xy = [C]\n$xy$", "equation(block: false, body: [C])"},
      {"$pi$", "equation(block: false, body: [\u03C0])"},
      {"$xy$", "unknown variable: xy", "xy"},
      // A name of the global scope only is not seen from a formula.
      {"$emph$", "unknown variable: emph", "emph"},
      {"$a&=b$", "equation(\n  block: false,\n  body: [([a], align-point(), [=], [b])],\n)"},
  });
}

TEST(EvalMath, AttachmentsFractionsRootsAndGroups) {
  check_each(EvalMode::Markup, {
      {"$a_1^2$", "equation(\n  block: false,\n  body: attach(base: [a], t: [2], b: [1]),\n)"},
      {"$a^2$", "equation(block: false, body: attach(base: [a], t: [2]))"},
      {"$f'$", "equation(\n  block: false,\n  body: attach(base: [f], t: primes(count: 1)),\n)"},
      {"$1/2$", "equation(block: false, body: frac(num: [1], denom: [2]))"},
      {"$(a+1)/b$", "equation(\n  block: false,\n  body: frac(num: [([a], [+], [1])], denom: [b]),\n)"},
      {"$\u221Bx$", "equation(\n  block: false,\n  body: root(index: [3], radicand: [x]),\n)"},
      {"$\u221Cx$", "equation(\n  block: false,\n  body: root(index: [4], radicand: [x]),\n)"},
      {"$\u221Ax$", "equation(\n  block: false,\n  body: root(index: none, radicand: [x]),\n)"},
      {"$(a)$", "equation(block: false, body: lr(body: [([(], [a], [)])]))"},
      {"$[]$", "equation(block: false, body: lr(body: [([[], []])]))"},
      {"$(#nope)$", "unknown variable: nope", "nope"},
  });
}

TEST(EvalMath, CallsOfValuesThatAreNoFunctions) {
  check_each(EvalMode::Markup, {
      // A symbol whose character is an accent puts its combining form over the first argument.
      {"$arrow(x)$", "equation(\n  block: false,\n  body: accent(base: [x], accent: \"\\u{20d7}\"),\n)"},
      // Reached through a field access, the call is still in math.
      {"$arrow.l(a b)$",
       "equation(\n  block: false,\n  body: accent(base: [([a], [ ], [b])], accent: \"\\u{20d6}\"),\n)"},
      {"$hat(x, size: #50%)$",
       "equation(\n  block: false,\n  body: accent(base: [x], accent: \"\\u{302}\", size: 50%),\n)"},
      {"$accent(x, \"^\")$", "equation(\n  block: false,\n  body: accent(base: [x], accent: \"\\u{302}\"),\n)"},
      {"$arrow()$", "missing argument: base", "arrow()"},
      {"$hat(base: x)$", "the argument `base` is positional", "base: x"},
      {"$hat(x, y)$", "unexpected argument", "y"},
      {"$tilde(x, b: 1)$", "unexpected argument: b", "b: 1"},
      // Any other value is shown, then its arguments between scaled parentheses.
      {"$alpha(x, y,)$",
       "equation(\n  block: false,\n  body: [([\u03B1], lr(body: [([(], [x], [,], [y], [,], [)])]))],\n)"},
      {"$alpha(x, y: 1)$", "equation(\n  block: false,\n  body: [([\u03B1], lr(body: [([(], [x], [)])]))],\n)"},
      {"$alpha()$", "equation(\n  block: false,\n  body: [([\u03B1], lr(body: [([(], [)])]))],\n)"},
      {"$f(x)$", "equation(\n  block: false,\n  body: [([f], lr(body: [([(], [x], [)])]))],\n)"},
      // A type is not called in math either.
      {"#let ty = int\n$ty(x)$",
       "equation(\n  block: false,\n  body: [(\n    raw(text: \"integer\", block: false, lang: \"zvoc\"),\n    lr(body: [([(], [x], [)])]),\n  )],\n)"},
      {"$alpha(#1)$", "expected content, found integer", "1"},
      // A call written in code is no call in math, even inside a formula.
      {"$#sym.arrow(\"x\")$", "expected function, found symbol", "sym.arrow"},
  });
  check({"sym.alpha(1)", "expected function, found symbol", "sym.alpha"}, EvalMode::Code);
}

TEST(EvalMath, TextsInMathMode) {
  check({"a_1", "equation(block: false, body: attach(base: [a], b: [1]))"}, EvalMode::Math);
  // Primes and a subscript: the primes are the superscript.
  check({"f''_1", "equation(\n  block: false,\n  body: attach(base: [f], t: primes(count: 2), b: [1]),\n)"}, EvalMode::Math);
  check({"", "equation(block: false, body: [])"}, EvalMode::Math);
  check({"eval(\"x^2\", mode: \"math\")", "equation(block: false, body: attach(base: [x], t: [2]))"}, EvalMode::Code);
  check({"bad", "unknown variable: bad", "bad"}, EvalMode::Math);
}

}  // namespace
}  // namespace zarvo
