// The syntactic test behind "condition is always true".

#include <gtest/gtest.h>

#include <string>

#include "zarvo/foundations/invariant.h"
#include "zarvo/syntax/ast.h"
#include "zarvo/syntax/parser.h"

namespace zarvo {
namespace {

TEST(Invariant, VariablesAnywhereMakeAnExpressionVariant) {
  const struct {
    const char* code;
    bool invariant;
  } cases[] = {
      {"true", true},
      {"1 < 2", true},
      {"(1)", true},
      {"\"abc\".len() > 2", true},
      {"\"a,b\".split(\",\")", true},
      {"x < 10", false},
      {"(x)", false},
      {"x.len() > 0", false},
      {"calc.abs(1) == 1", false},   // the callee is a name
      {"\"a\".at(0, default: 1)", false},  // a named argument's name is an identifier
      {"(a: 1).len() == 1", false},  // so is a bare dictionary key
      {"(\"a\": 1).len() == 1", true},
      {"not false and (1, 2).len() == 2", true},
      {"f(1)", false},
  };
  for (const auto& c : cases) {
    const syntax::SyntaxNode root = syntax::parse_code(c.code);
    EXPECT_EQ(expression_is_invariant(syntax::first_expr_child(root).node()), c.invariant) << c.code;
  }
}

TEST(Invariant, DeepTreesAndErrorNodes) {
  const std::size_t depth = syntax::kMaxParseDepth / 4;
  EXPECT_TRUE(expression_is_invariant(syntax::parse_code(std::string(depth, '(') + "1" + std::string(depth, ')'))));
  EXPECT_FALSE(expression_is_invariant(syntax::parse_code(std::string(depth, '(') + "x" + std::string(depth, ')'))));
  // Past the nesting bound the rest is one error node, a leaf: nothing reachable varies.
  EXPECT_TRUE(expression_is_invariant(syntax::parse_code(std::string(3000, '-') + "x")));
}

}  // namespace
}  // namespace zarvo
