#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_util.h"
#include "zarvo/syntax/debug.h"
#include "zarvo/syntax/parser.h"

namespace zarvo::syntax {
namespace {

using K = SyntaxKind;

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::size_t count_message(const SyntaxNode& root, std::string_view message) {
  std::size_t n = 0;
  for (const SyntaxError& e : root.errors()) n += e.message == message;
  return n;
}

TEST(Parser, EntryPointsOnEmptyText) {
  EXPECT_EQ(debug_sexpr(parse_markup("")), "Markup[]");
  EXPECT_EQ(debug_sexpr(parse_code("")), "Code[]");
  EXPECT_EQ(debug_sexpr(parse_math("")), "Math[]");
}

TEST(Parser, MathRootLeavesOutTrailingTrivia) {
  SyntaxNode root = parse_math("x  // note");
  EXPECT_EQ(root.full_text(), "x");
}

TEST(Parser, IsIdent) {
  EXPECT_TRUE(is_ident("a-b_c"));
  EXPECT_TRUE(is_ident("_x"));
  EXPECT_TRUE(is_ident("\u00E9t\u00E9"));
  EXPECT_FALSE(is_ident(""));
  EXPECT_FALSE(is_ident("1a"));
  EXPECT_FALSE(is_ident("-a"));
  EXPECT_FALSE(is_ident("a.b"));
}

// Closures whose defaults are closures: each parenthesis is first taken for a dictionary and
// parsed again as parameters. With the memo the work stays linear; without it this would
// take 2^60 passes.
TEST(Parser, ReparsedParenthesesAreMemoised) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "(a" + std::to_string(i) + ": ";
  text += "1";
  for (int i = 0; i < 60; ++i) text += ") => x";
  SyntaxNode root = parse_code(text);
  EXPECT_EQ(root.full_text(), text);
  EXPECT_FALSE(root.erroneous());
  EXPECT_EQ(root.children()[0].kind(), K::Closure);
}

std::size_t tree_depth(const SyntaxNode& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const SyntaxNode*, std::size_t>> stack{{&root, 1}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, depth);
    for (const SyntaxNode& child : node->children()) stack.emplace_back(&child, depth + 1);
  }
  return deepest;
}

struct DeepCase {
  const char* name;
  std::string text;
  bool code;
};

// Input nested far beyond the bound: the parser turns the too-deep part into one error node,
// keeps every byte, and needs only a small stack for the parse, the walks and the teardown.
TEST(Parser, NestingBeyondTheBoundIsAnErrorNotACrash) {
  const std::size_t n = 100000;
  const DeepCase cases[] = {
      {"code blocks", repeat("{", n) + repeat("}", n), true},
      {"parentheses", repeat("(", n) + "1" + repeat(")", n), true},
      {"content blocks", "#" + repeat("[#", n) + repeat("]", n), false},
      {"unary operators", repeat("-", n) + "1", true},
      {"assignments", repeat("a = ", n) + "1", true},
      {"closures", repeat("x => ", n) + "1", true},
      {"else-if chains", "if a {}" + repeat(" else if a {}", n), true},
      {"strong and emphasis", repeat("*a _b ", n), false},
      {"math attachments", "$" + repeat("x^", n) + "y$", false},
      {"math groups", "$" + repeat("(", n) + repeat(")", n) + "$", false},
      {"destructuring", "let " + repeat("(", n) + "x" + repeat(")", n) + " = 1", true},
      {"list items", repeat("- ", n) + "x", false},
      {"call chains", "#f" + repeat("(x)[y]", n), false},
      {"field chains", "#{x" + repeat("\n.y", n) + "}", false},
      {"sums", "1" + repeat(" + 1", n), true},
      {"set targets", "set a" + repeat(".b", n) + "()", true},
      {"math fractions", "$" + repeat("a/", n) + "b$", false},
      {"math factorials", "$n" + repeat("!", n) + "$", false},
      {"math fields", "$ab" + repeat(".cd", n) + "$", false},
      {"math primes", "$f" + repeat("'^2", n) + "$", false},
  };
  for (const DeepCase& c : cases) {
    testing::run_with_stack(512 * 1024, [&] {
      SyntaxNode root = c.code ? parse_code(c.text) : parse_markup(c.text);
      EXPECT_EQ(root.full_text(), c.text) << c.name;
      EXPECT_EQ(testing::check_invariants(root), "") << c.name;
      std::size_t too_deep = count_message(root, kTooDeepMessage);
      if (std::string_view(c.name) == "list items") {
        EXPECT_EQ(too_deep, 0u) << c.name;  // "- - x": only the first marker starts an item
      } else {
        // One error where the bound is reached (a few when it is reached inside arguments).
        EXPECT_GE(too_deep, 1u) << c.name;
        EXPECT_LE(too_deep, 4u) << c.name;
      }
      EXPECT_TRUE(root.numberize(1, Span::kNumberMin, Span::kNumberEnd)) << c.name;
      // The tree is as shallow as the recursion was, so that walks elsewhere may recurse.
      EXPECT_LE(tree_depth(root), 4 * kMaxParseDepth) << c.name;
    });
  }
}

TEST(Parser, TheBoundLeavesRealisticNestingAlone) {
  std::string text = "#" + repeat("f(", 60) + "[*a _b_ c*]" + repeat(")", 60) + " $" + repeat("(", 40) + "x" +
                     repeat(")", 40) + "$";
  SyntaxNode root = parse_markup(text);
  EXPECT_FALSE(root.erroneous()) << debug_tree(root);
}

TEST(Parser, TooDeepRegionEndsAtTheEnclosingCloser) {
  // The over-deep group is one error node; the text after its enclosing group parses again.
  std::string text = repeat("(", 300) + repeat(")", 300) + "\nlet y = 2";
  SyntaxNode root = parse_code(text);
  EXPECT_EQ(root.full_text(), text);
  EXPECT_EQ(count_message(root, kTooDeepMessage), 1u);
  EXPECT_EQ(root.children().back().kind(), K::LetBinding);
  for (const SyntaxError& e : root.errors()) EXPECT_EQ(e.message, kTooDeepMessage);
}

TEST(Parser, ReparsedPatternsAndParametersNearTheBoundDoNotAssumeTheirEnd) {
  // A group that reaches the nesting bound is cut at one place when read as an expression
  // and at another when read again as a pattern or as parameters; the "=" or "=>" that the
  // first reading found is then missing for the second. That is an error, not a crash.
  const std::string group = "((" + repeat("{", 13) + ":" + repeat("{", 24) + "(((((" + repeat("{", 80) +
                            "le>{{([))))d)";
  for (const std::string& text : {group + "=", group + "=>1"}) {
    SyntaxNode root = parse_code(text);
    EXPECT_EQ(root.full_text(), text);
    EXPECT_TRUE(root.erroneous());
  }
}

// A formula met again is given the tree its first parse made: whatever surrounds it, the
// tree of a text after a paragraph of the same formulas is the tree of that text alone.
TEST(Parser, AFormulaMetAgainParsesAsItsFirst) {
  const std::string seen = "Seen $x^2 + y$ and $ x^2 + y $ and $a$ and $(a$ here.\n\n";
  const std::string cases[] = {
      "A $x^2 + y$. And $x^2 + y$$x^2 + y$, $x^2 + y$: term",
      "A *$x^2 + y$* and _$ x^2 + y $_ and $x^2 + y$_b_ and $a$'s",
      "A #[$x^2 + y$] and #box[*$ x^2 + y $*] and #let f = $x^2 + y$; #f",
      "A $x^2 + y // comment\n$ and $x^2 + y$ // comment",
      "A $x^2 + #y$ and $x^2 + #y$ and $\"$\"$ and $\"$\"$ and $x^2 + y and no close",
      "A $(a$ b$ and $a$b$ and $a$ $a$",
      "- $x^2 + y$\n  $x^2 + y$\n- $a$\n\n/ $a$: $x^2 + y$",
      // Near the bound of nesting, where the formula's own depth takes it past the bound.
      "A " + repeat("#[", 84) + "$x^2 + y$ $a$" + repeat("]", 84),
      "A " + repeat("#[", 85) + "$x^2 + y$ $a$" + repeat("]", 85),
      "A " + repeat("#[", 300) + "$x^2 + y$" + repeat("]", 300),
  };
  const std::size_t before = parse_markup(seen).children().size();
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    const SyntaxNode alone = parse_markup(text);
    const SyntaxNode after = parse_markup(seen + text);
    ASSERT_EQ(after.children().size(), before + alone.children().size());
    for (std::size_t i = 0; i < alone.children().size(); ++i)
      EXPECT_EQ(debug_sexpr(after.children()[before + i]), debug_sexpr(alone.children()[i]));
  }
}

}  // namespace
}  // namespace zarvo::syntax
