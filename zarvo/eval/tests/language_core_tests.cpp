// The language core case by case: parameters and their spread, places and field assignment,
// reads of element fields from styles, literals, operators and the invariant-condition check.

#include <gtest/gtest.h>

#include <string_view>

#include "eval_harness.h"
#include "zarvo/foundations/elements/context_elem.h"
#include "zarvo/foundations/repr.h"

namespace zarvo {
namespace {

using namespace eval_test;

// Each row gives code and the repr of its result. In f(1, 2, 3, 4), a takes 1 and b takes 4 from
// the end, which leaves (2, 3) for the spread. Of two arguments named x the later one wins, a
// default is evaluated when the closure is defined, so y = 2 comes too late, and a parameter may
// hide the closure's own name. A bare return keeps the value joined so far.
TEST(LanguageCore, ClosureParameters) {
  check_each(EvalMode::Code, {
      // A spread in the middle takes only what the parameters after it leave.
      {"{ let f(a, ..rest, b) = (a, rest, b); f(1, 2, 3, 4) }", "(1, (2, 3), 4)"},
      {"let f(a, ..rest, b) = rest; f(1, 2)", "()"},
      // The collected arguments hold the named items first, then the positional ones.
      {"let f(a, ..rest) = rest; f(1, 2, x: 3)", "(x: 3, 2)"},
      {"let f(..args) = args; f(1, x: 2)", "(x: 2, 1)"},
      {"let f(a, ..) = a; f(1, 2, x: 3)", "1"},
      {"let f(x: 1) = x; f(..(x: 2), x: 3)", "3"},
      {"let y = 1; let f(x: y) = x; y = 2; f()", "1"},
      {"let f(f) = f; f(2)", "2"},
      {"let f((a, b)) = a + b; f((1, 2))", "3"},
      {"let f() = { \"a\"; return }; f()", "\"a\""},
      // The body sees its captures only, library names among them.
      {"let f() = calc.abs(-2); f()", "2"},
      {"let f() = $x$; f().func()", "equation"},
  });
  // Error rows give the code, the message, the source text the error points at and, where there is
  // one, the hint. For f(a, ..rest, b) called with one argument, a takes it and b is reported
  // missing, since a spread may stay empty but b may not. Library names count as captures, so
  // assigning to calc is refused.
  check_each(EvalMode::Code, {
      {"let f(a, b) = a; f(1)", "missing argument: b", "f(1)"},
      {"let f(a, ..rest, b) = b; f(1)", "missing argument: b", "f(1)"},
      {"let f((a, b)) = a; f()", "missing argument: pattern parameter", "f()"},
      {"let f(x) = x; f(x: 1)", "the argument `x` is positional", "x: 1", "try removing `x:`"},
      {"let f() = { calc = 1 }; f()", "variables from outside the function are read-only and cannot be modified",
       "calc"},
  });
}

// In the swap (a, b) = (b, a) the right side is evaluated as a whole before anything is assigned;
// assigning one by one would give (2, 2).
TEST(LanguageCore, Destructuring) {
  check_each(EvalMode::Code, {
      {"let (a, ..rest) = (1,); rest", "()"},
      {"let (..rest) = (); rest", "()"},
      {"let (a, (b, c)) = (1, (2, 3)); (a, b, c)", "(1, 2, 3)"},
      {"let (x: y) = (x: 1); y", "1"},
      {"let (a, b) = (1, 2); (a, b) = (b, a); (a, b)", "(2, 1)"},
  });
  // The place of the error depends on the cause. Too few elements point at the part of the pattern
  // that got none, too many at the whole pattern. For (a, .., b) with one element the blame falls
  // on the spread, not on b.
  check_each(EvalMode::Code, {
      {"let (a, b, c) = (1, 2)", "not enough elements to destructure", "c"},
      {"let (a, .., b) = (1,)", "not enough elements to destructure", ".."},
      {"let (a, b) = (1, 2, 3)", "too many elements to destructure", "(a, b)"},
      {"let (a, b) = (a: 1)", "dictionary does not contain key \"b\"", "b"},
      {"let (_, b) = (a: 1)", "cannot destructure unnamed pattern from dictionary", "_"},
      {"let (a, b) = \"ab\"", "cannot destructure string", "(a, b)"},
      {"let a = 0; (1, a) = (1, 2)", "cannot mutate a temporary value", "1"},
      {"let a = 0; let b = 0; (a, b) = (1,); a", "not enough elements to destructure", "b"},
  });
}

// Values are copied on assignment as far as a program can see: after a.b.c = 1 the older binding
// still holds 0. A negative index counts from the end, so at(-1) sets the last of three elements.
// An assignment itself gives none.
TEST(LanguageCore, AssignmentTargets) {
  check_each(EvalMode::Code, {
      {"{ let d = (:); d.key = 1; d }", "(key: 1)"},
      {"let d = (a: 1, b: 2); d.a = 3; d.c = 4; d", "(a: 3, b: 2, c: 4)"},
      {"let x = 0; (x) = 1; x", "1"},
      {"let a = (1, 2, 3); a.at(-1) = 5; a.first() = 0; a", "(0, 2, 5)"},
      {"let a = (1, 2); a.last() += 1; a", "(1, 3)"},
      {"let d = (a: 1); d.at(\"a\") = 2; d", "(a: 2)"},
      {"let a = (b: (c: 0)); let old = a; a.b.c = 1; (a, old)", "((b: (c: 1)), (b: (c: 0)))"},
      {"let x = 0; (x = 1)", "none"},
  });
  // Plain d.key = 1 inserts a missing key, but the three rows with this hint need the key to
  // exist: a compound assignment reads the old value first, and so do the destructuring assignment
  // and at() insist on a key that is there.
  const std::string_view insert = "use `insert` to add or update values";
  // A target has to lead back to a variable. The results of s.len() and f(x) are temporaries, so
  // assigning into them is refused instead of being lost. at() used as a target takes no default,
  // although the error for it concerns the argument and not the index.
  check_each(EvalMode::Code, {
      {"let d = (:); d.a += 1", "dictionary does not contain key \"a\"", "d.a", insert},
      {"let d = (:); let x = 0; (d.a, x) = (1, 2)", "dictionary does not contain key \"a\"", "d.a", insert},
      {"let d = (:); d.at(\"a\") = 1", "dictionary does not contain key \"a\"", "d.at(\"a\")", insert},
      {"let l = 1pt; l.abs = 2pt", "fields on length are not yet mutable", "l",
       "try creating a new length with the updated field value instead"},
      {"let v = version(1, 2); v.minor = 3", "fields on version are not yet mutable", "v"},
      {"let n = 1; n.x = 1", "integer does not have accessible fields", "n"},
      {"let c = [a]; c.text = 1", "cannot mutate fields on content", "c"},
      {"(5).x = 1", "cannot mutate a temporary value", "5"},
      {"{ let a = (); a.first() = 5 }", "array is empty", "a.first()"},
      {"let d = (a: 1); d.first() = 5", "type dictionary has no method `first`", "d.first()"},
      {"let a = (1,); a.at(0, default: 1) = 2", "unexpected argument: default", "default: 1"},
      {"let a = (1, 2, 3); a.at(5) = 1", "array index out of bounds (index: 5, len: 3)", "a.at(5)"},
      {"let s = \"ab\"; s.len() = 1", "cannot mutate a temporary value", "s.len()"},
      {"let f(x) = (x,); let x = 1; f(x).at(0) = 1", "cannot mutate a temporary value", "f(x)"},
      {"let x = \"a\"; x += 1", "cannot add string and integer", "x += 1"},
      {"let x = 1; x.push(2)", "type integer has no method `push`", "push"},
  });
}

TEST(LanguageCore, FieldsReadFromStyles) {
  // strong.delta is looked up in the styles, so unlike the dictionary and version fields it has no
  // value outside a context.
  check_each(EvalMode::Code, {
      {"(a: 1).a", "1"},
      {"version(1, 2).minor", "2"},
      {"strong.delta", "can only be used when context is known", "delta",
       "try wrapping this in a `context` expression | the `context` expression should wrap everything that "
       "depends on this function"},
      {"(a: 1).b", "dictionary does not contain key \"b\"", "b"},
  });
  // Inside a context the read gives what the styles say (here: the default).
  Route root;
  Engine engine{nullptr, &root};
  // The result is only the context element; its body has not run yet. context_show below runs it
  // with the style chain, here an empty one, which leaves the default of 300.
  auto r = eval_string(engine, "context strong.delta", EvalMode::Code, nullptr, Span::detached(), test_file());
  ASSERT_TRUE(r);
  StyleChain chain;
  auto shown = context_show(&engine, r->as_content(), chain);
  ASSERT_TRUE(shown) << shown.error()[0].message.str();
  EXPECT_EQ(content_repr(*shown).str(), "[300]");
}

TEST(LanguageCore, Literals) {
  // A repeated key keeps its first position and takes the last value: b stays ahead of a and
  // becomes 3. Spreading none adds nothing.
  check_each(EvalMode::Code, {
      {"(sym.arrow: 1)", "(\"→\": 1)"},
      {"(b: 1, ..(b: 3, a: 2))", "(b: 3, a: 2)"},
      {"(a: 1, ..none)", "(a: 1)"},
      {"repr(context 1)", "\"context()\""},
      {"(context 1).fields()", "(:)"},
  });
  // The first row also has a key that is no string, yet the unknown variable is what gets
  // reported: an error in evaluating an entry comes before the complaint about keys.
  check_each(EvalMode::Code, {
      {"(1: 2, x: undefined)", "unknown variable: undefined", "undefined"},
      {"(a: 1, ..(1, 2))", "cannot spread array into dictionary", "..(1, 2)"},
  });
  // Every key that is no string is reported, each at its key.
  const Outcome keys = run("(1: 2, 3: 4)");
  ASSERT_FALSE(keys.ok);
  EXPECT_EQ(keys.errors, 2u);
  EXPECT_EQ(keys.under, "1");
  // Key 1 is wrong here as well, but the failing value ends the evaluation before the key errors
  // are handed out, so the count is 1 and not 2.
  EXPECT_EQ(run("(1: 2, x: undefined)").errors, 1u);
}

TEST(LanguageCore, Operators) {
  // 9007199254740993 is 2^53 + 1, which a double cannot hold; it rounds to 2^53, so the comparison
  // with the float is true. A type equals its long name, "integer" but not "int". In "false and x"
  // the unknown x is not evaluated, and an array that is a prefix of another is the smaller one.
  check_each(EvalMode::Code, {
      {"int in \"integer or float\"", "true"},
      {"str in (string: 1)", "true"},
      {"regex(\"b+\") in \"abbc\"", "true"},
      {"\"\" in \"abc\"", "true"},
      {"1 in (1.0,)", "true"},
      {"9007199254740993 == 9007199254740992.0", "true"},
      {"\"integer\" == int", "true"},
      {"\"int\" == int", "false"},
      {"(a: 1, b: 2) == (b: 2, a: 1)", "true"},
      {"\"Z\" < \"a\"", "true"},
      {"(1, 2) < (1, 2, 0)", "true"},
      {"false and x", "false"},
      {"none + 5", "5"},
      {"(a: 1) + none", "(a: 1)"},
      {"6 / 3", "2.0"},
      {"(1pt / calc.nan).pt()", "inf"},
      {"(10% + 0pt) / 5%", "2.0"},
      {"10% * 2pt", "0.2pt"},
      {"\"x\" + int", "\"xinteger\""},
      {"int + \"x\"", "\"integerx\""},
      {"(a: 1, b: 2) + (b: 3, c: 4)", "(a: 1, b: 3, c: 4)"},
  });
  // In (1, "a") < (1, 2) the first elements are equal, so the second pair decides: the message
  // names the element types while the error covers the whole comparison. Dividing "a" by 0 reports
  // the zero before the unfit type. The last row builds the smallest 64-bit integer, -2^63, whose
  // negation is one above the largest.
  check_each(EvalMode::Code, {
      {"+none", "cannot apply '+' to none", "+none"},
      {"-none", "cannot apply '-' to none", "-none"},
      {"-\"a\"", "cannot apply '-' to string", "-\"a\""},
      {"1 and true", "cannot apply 'and' to integer and boolean", "1 and true"},
      {"1 in none", "cannot apply 'in' to integer and none", "1 in none"},
      {"1 not in 2", "cannot apply 'not in' to integer and integer", "1 not in 2"},
      {"(1, \"a\") < (1, 2)", "cannot compare string and integer", "(1, \"a\") < (1, 2)"},
      {"1pt < 1em", "cannot compare 1pt with 1em", "1pt < 1em"},
      {"\"a\" / 0", "cannot divide by zero", "\"a\" / 0"},
      {"1.0 / 0.0", "cannot divide by zero", "1.0 / 0.0"},
      {"1em / 1pt", "cannot divide these two lengths", "1em / 1pt"},
      {"(1pt + 10%) / 1pt", "cannot divide relative length by length", "(1pt + 10%) / 1pt"},
      {"2pt * 2pt", "cannot multiply length with length", "2pt * 2pt"},
      {"\"ab\" * -1", "number must be at least zero", "\"ab\" * -1"},
      {"left + 1", "cannot add alignment and integer", "left + 1"},
      {"-(-9223372036854775807 - 1)", "value is too large", "-(-9223372036854775807 - 1)"},
  });
}

TEST(LanguageCore, InvariantConditions) {
  // The second loop has a condition that cannot change, but its body contains a return, so it is
  // accepted and ends in the first round.
  check_each(EvalMode::Code, {
      {"while false { }", "none"},
      {"let f() = { while true { if true { return 1 } } }; f()", "1"},
      {"for p in (a: 1) { (p,) }", "((\"a\", 1),)"},
  });
  // The first two conditions contain no variable, so they are refused as constant, even with a
  // method call or parentheses in them. The third reads x, which passes that check; the loop then
  // runs until it is stopped, and the error covers the loop instead of the condition.
  check_each(EvalMode::Code, {
      {"while \"a\".len() < 2 {}", "condition is always true", "\"a\".len() < 2"},
      {"while (1) < 2 {}", "condition is always true", "(1) < 2"},
      {"let x = 0; while (x) < 1 {}", "loop seems to be infinite", "while (x) < 1 {}"},
  });
}

}  // namespace
}  // namespace zarvo
