/*
 * Runs short source texts through the evaluator and compares the repr of the value, or the first
 * error's message, with a fixed expectation. Most tests are tables handed to check(), where a
 * third text turns a case into an error case and names the source expected under its span. Where a
 * test needs the content value, the styles or the hints themselves, it builds a Route and an
 * Engine and calls eval_string directly. Each call of run() starts with a fresh engine, so
 * bindings of one case do not reach the next. Two tests run on threads with a chosen stack size to
 * pin down call depth and thread reuse.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "eval_harness.h"
#include "zarvo/eval/compile_budget.h"
#include "zarvo/eval/eval.h"
#include "zarvo/foundations/elements/context_elem.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/syntax/file_id.h"

namespace zarvo {
namespace {

using namespace eval_test;

// These rows have no third text, so each must evaluate without an error. `false and 1` and `true
// or 1` pass although 1 is no boolean, because the left side already decides; OperatorErrors has
// the counterparts where the right side is looked at. Dividing integers gives a float, so 7 / 2 is
// 3.5, and the statements of a block are joined, with none leaving the other value as it is.
TEST(EvalCode, LiteralsAndOperators) {
  const Case cases[] = {
      {"1 + 1", "2"},
      {"none", "none"},
      {"(1, 2) + (3,)", "(1, 2, 3)"},
      {"\"a\" + \"b\"", "\"ab\""},
      {"7 - 10", "-3"},
      {"7 / 2", "3.5"},
      {"2 * 3.5", "7.0"},
      {"-(3)", "-3"},
      {"2pt - 1pt", "1pt"},
      {"1 == 1.0", "true"},
      {"(1, 2) != (1, 2)", "false"},
      {"1 < 2 and 2 <= 2", "true"},
      {"\"b\" in \"abc\"", "true"},
      {"2 not in (1, 3)", "true"},
      {"\"k\" in (k: 1)", "true"},
      {"false and 1", "false"},
      {"true or 1", "true"},
      {"not false", "true"},
      {"(a: 1, \"b c\": 2)", "(a: 1, \"b c\": 2)"},
      {"(..(1, 2), ..none, 3)", "(1, 2, 3)"},
      {"(a: 1, ..(b: 2))", "(a: 1, b: 2)"},
      {"(1, 2, 3).len()", "3"},
      {"calc.abs(-2)", "2"},
      {"\"abc\".len()", "3"},
      {"str(12) + \"!\"", "\"12!\""},
      {"type(1) == int", "true"},
      {"{ \"a\"; \"b\" }", "\"ab\""},
      {"{ none; 1 }", "1"},
  };
  for (const Case& c : cases) check(c, EvalMode::Code);
}

// The third text pins the span to the part at fault. A failed join points at the second value, and
// a write to a temporary points at `range(3)` rather than at the whole assignment.
// 9223372036854775807 is the largest signed 64-bit integer, so adding 1 must be an error and not
// wrap around.
TEST(EvalCode, OperatorErrors) {
  const Case cases[] = {
      {"1 + \"a\"", "cannot add integer and string", "1 + \"a\""},
      {"1 / 0", "cannot divide by zero", "1 / 0"},
      {"none - 1", "cannot subtract integer from none", "none - 1"},
      {"+\"a\"", "cannot apply unary '+' to string", "+\"a\""},
      {"not 1", "cannot apply 'not' to integer", "not 1"},
      {"true and 1", "cannot apply 'and' to boolean and integer", "true and 1"},
      {"1 or 2", "cannot apply 'or' to integer and integer", "1 or 2"},
      {"1 in (a: 1)", "cannot apply 'in' to integer and dictionary", "1 in (a: 1)"},
      {"\"a\" < 1", "cannot compare string and integer", "\"a\" < 1"},
      {"{ 1; 2 }", "cannot join integer with integer", "2"},
      {"9223372036854775807 + 1", "value is too large", "9223372036854775807 + 1"},
      {"x", "unknown variable: x", "x"},
      {"(..1,)", "cannot spread integer into array", "..1"},
      {"range(3).at(1) = 5", "cannot mutate a temporary value", "range(3)"},
  };
  for (const Case& c : cases) check(c, EvalMode::Code);
}

TEST(EvalCode, BindingsAndDestructuring) {
  // The swap needs the whole right side evaluated before the first name is written: (b, a) is (2,
  // 1) by then, and writing a early would give (2, 2). Pushing to b leaves a at (1, 2), so a
  // binding behaves as a copy. A `let` in an inner block hides the outer x without changing it.
  const Case cases[] = {
      {"let x = 2; x * 3", "6"},
      {"let x; x", "none"},
      {"let (a, b) = (1, 2); a + b", "3"},
      {"let (a, .., b) = (1, 2, 3, 4); (a, b)", "(1, 4)"},
      {"let (a, ..rest) = (1, 2, 3); rest", "(2, 3)"},
      {"let (_, b) = (1, 2); b", "2"},
      {"let (a, b: c) = (a: 1, b: 2); (a, c)", "(1, 2)"},
      {"let (a, ..r) = (a: 1, b: 2, c: 3); r", "(b: 2, c: 3)"},
      {"let (a, b) = (1, 2); (a, b) = (b, a); (a, b)", "(2, 1)"},
      {"let x = 1; x += 2; x", "3"},
      {"let a = (1, 2); a.push(3); a", "(1, 2, 3)"},
      {"let a = (1, 2); a.at(0) = 5; a", "(5, 2)"},
      {"let d = (a: 1); d.a = 2; d.insert(\"b\", 3); d", "(a: 2, b: 3)"},
      {"let a = (1, 2); let b = a; b.push(3); a", "(1, 2)"},
      {"let x = 1; { let x = 2 }; x", "1"},
  };
  for (const Case& c : cases) check(c, EvalMode::Code);
  // A missing element is reported at the first name left without a value, and a surplus one at the
  // whole pattern. Parentheses around one name, as in `let (x) = 1`, do not destructure, so that
  // row gets past its first statement and fails at `(a, b)`.
  const Case errors[] = {
      {"let (a, b) = (1,)", "not enough elements to destructure", "b"},
      {"let (a,) = (1, 2)", "too many elements to destructure", "(a,)"},
      {"let (a: b) = (1, 2)", "cannot destructure named pattern from an array", "a: b"},
      {"let (x) = 1; let (a, b) = 5", "cannot destructure integer", "(a, b)"},
      {"let (c,) = (a: 1)", "dictionary does not contain key \"c\"", "c"},
      {"let x = 1; x.push(2)", "type integer has no method `push`", "push"},
      {"(1, 2).push(3)", "cannot mutate a temporary value", "(1, 2)"},
      {"calc = 1", "cannot mutate a constant: calc", "calc"},
  };
  for (const Case& c : errors) check(c, EvalMode::Code);
}

TEST(EvalCode, ConditionalsAndLoops) {
  // A loop joins the values of its turns, so the dictionary row gives "a1" and "b2" as one string,
  // while integers fail to join on the second turn. In the last row 2 is skipped and the loop ends
  // at 4, before the push, which leaves 0, 1 and 3.
  const Case cases[] = {
      {"if 1 < 2 { \"yes\" } else { \"no\" }", "\"yes\""},
      {"if false { 1 }", "none"},
      {"if false { 1 } else if true { 2 } else { 3 }", "2"},
      {"for x in (1, 2, 3) { x }", "cannot join integer with integer"},
      {"let s = 0; for x in range(5) { s += x }; s", "10"},
      {"for (k, v) in (a: 1, b: 2) { k + repr(v) }", "\"a1b2\""},
      {"for c in \"ab\" { c + \"-\" }", "\"a-b-\""},
      // Grapheme clusters: a flag of two regional indicators and a letter with a combining
      // accent are one item each.
      {"let n = (); for c in \"\\u{1F1E9}\\u{1F1EA}e\\u{301}x\" { n.push(c.len()) }; n", "(8, 3, 1)"},
      {"let i = 0; while i < 3 { i += 1 }; i", "3"},
      {"while true { break }", "none"},
      {"let out = (); for x in range(6) { if x == 2 { continue }; if x == 4 { break }; out.push(x) }; out", "(0, 1, 3)"},
  };
  for (const Case& c : cases) {
    // The integer loop is the one row here that must fail, and check() takes a case without a span
    // text for a success. The span is therefore added here. The row is found by the start of its
    // source, so another row with the same start would be treated as an error too.
    if (c.source.starts_with("for x in (1, 2, 3)")) {
      check({c.source, c.expected, "{ x }"}, EvalMode::Code);
    } else {
      check(c, EvalMode::Code);
    }
  }
  // A condition built from constants alone is refused as always true unless the body can leave the
  // loop, as `while true { break }` above does. A condition that reads a variable gets the other
  // message, and its span is the whole loop. The last three rows are jumps with nothing around
  // them to leave.
  const Case errors[] = {
      {"if 1 { 2 }", "expected boolean, found integer", "1"},
      {"for x in 5 { }", "cannot loop over integer", "5"},
      {"for (a, b) in \"ab\" { }", "cannot destructure values of string", "(a, b)"},
      {"while true { }", "condition is always true", "true"},
      {"while 1 < 2 { }", "condition is always true", "1 < 2"},
      {"while true { continue }", "condition is always true", "true"},
      {"let x = 0; while x < 5 { }", "loop seems to be infinite", "while x < 5 { }"},
      {"break", "cannot break outside of loop", "break"},
      {"continue", "cannot continue outside of loop", "continue"},
      {"return 1", "cannot return outside of function", "return 1"},
  };
  for (const Case& c : errors) check(c, EvalMode::Code);
}

// Imports from values: modules, and the scopes of types and of built-in functions.
TEST(EvalCode, ImportsFromValues) {
  // `import m` binds the module under its own name, calc, and not under m, so it replaces the 1
  // bound just before. The star import likewise replaces the earlier abs. Including a built-in
  // module gives empty content, as it has none to show.
  const Case cases[] = {
      {"import calc: abs, pow as p; (abs(-2), p(2, 3))", "(2, 8)"},
      {"import calc as c; c.abs(-4)", "4"},
      {"let m = calc; let calc = 1; import m; calc.abs(-3)", "3"},
      {"let abs = 5; import calc: *; abs(-1)", "1"},
      {"import str: from-unicode; from-unicode(97)", "\"a\""},
      {"import assert: eq; eq(1, 1)", "none"},
      {"include calc", "[]"},
  };
  for (const Case& c : cases) check(c, EvalMode::Code);
  // Binding arguments with `with` does not change what a function is, so `f.with(1)` is refused
  // like f itself. In the last row abs resolves, and the error points at the one name that does
  // not.
  const Case errors[] = {
      {"let f(x) = x; import f: a", "cannot import from user-defined functions", "f"},
      {"let f(x, y) = x; import f.with(1): a", "cannot import from user-defined functions", "f.with(1)"},
      {"import 5", "expected path, module, function, or type, found integer", "5"},
      {"include 5", "expected path or module, found integer", "5"},
      {"include calc.abs", "expected path or module, found function", "calc.abs"},
      {"import calc: abs, nope", "unresolved import", "nope"},
  };
  for (const Case& c : errors) check(c, EvalMode::Code);
}

TEST(EvalCode, ClosuresAndCalls) {
  // A closure keeps the values its outer names had when it was made, so setting x to 2 afterwards
  // still gives 1. The last two rows compare closures made in different turns: in `(b: x)` the b
  // is only a key, so nothing is captured and they are equal, while `b + x` captures 1 in one and
  // 2 in the other.
  const Case cases[] = {
      {"let f(x) = x + 1; f(2)", "3"},
      {"let f(x, y: 10) = x + y; (f(1), f(1, y: 2))", "(11, 3)"},
      {"let f(..args) = args; f(1, x: 2)", "(x: 2, 1)"},
      {"let f = (x) => x * 2; f(4)", "8"},
      {"let f(x) = { if x > 2 { return \"big\" }; \"small\" }; (f(1), f(5))", "(\"small\", \"big\")"},
      {"let fib(n) = if n < 2 { n } else { fib(n - 1) + fib(n - 2) }; fib(15)", "610"},
      {"let x = 1; let f() = x; x = 2; f()", "1"},
      {"let g(a, b) = a - b; g(..(5, 2))", "3"},
      {"let f(x) = x; f(..(x: 1))", "the argument `x` is positional"},
      {"(1, 2, 3).map(x => x * 2)", "(2, 4, 6)"},
      {"let d = (f: x => x); (d.f)(3)", "3"},
      {"let f() = { let (a, b) = (1, 2); a + b }; f()", "3"},
      // What a closure captures: outer names it reads before binding them itself.
      {"let y = 1; let f() = { let z = y; let y = 3; z + y }; f()", "4"},
      {"let x = 1; let f(x) = { x = x + 1; x }; f(5)", "6"},
      {"let a = 1; let f() = () => a; a = 2; f()()", "1"},
      {"let fs = (); for b in (1, 2) { fs.push(x => (b: x).len()) }; fs.at(0) == fs.at(1)", "true"},
      {"let fs = (); for b in (1, 2) { fs.push(x => b + x) }; fs.at(0) == fs.at(1)", "false"},
  };
  for (const Case& c : cases) {
    // As in the loop table, the one failing row gets its span here, since without it check() would
    // expect a value. The error is reported at the spread argument and not at the parameter.
    if (c.expected.starts_with("the argument")) {
      check({c.source, c.expected, "..(x: 1)"}, EvalMode::Code);
    } else {
      check(c, EvalMode::Code);
    }
  }
  // A missing argument is reported at the whole call, an unexpected one at the argument itself.
  // The endless recursion is reported at the inner call `f(n + 1)`, where the limit is met, and
  // not at the outer `f(0)`.
  const Case errors[] = {
      {"let f(x) = x; f()", "missing argument: x", "f()"},
      {"let f() = 1; f(2)", "unexpected argument", "2"},
      {"let x = 0; let f() = { x += 1 }; f()", "variables from outside the function are read-only and cannot be modified", "x"},
      {"1(2)", "expected function, found integer", "1"},
      {"let d = (f: x => x); d.f(3)", "type dictionary has no method `f`", "f"},
      {"let f(..a) = a; f(..5)", "cannot spread integer", "..5"},
      {"let f() = { break }; f()", "cannot break outside of loop", "break"},
      {"let f(n) = f(n + 1); f(0)", "maximum function call depth exceeded", "f(n + 1)"},
  };
  for (const Case& c : errors) check(c, EvalMode::Code);
}

TEST(EvalCode, ArgumentsAreEvaluatedOnce) {
  // A module member called through field access: the argument's side effect happens once.
  check({"let a = (); let r = calc.abs({ a.push(1); -1 }); (r, a.len())", "(1, 1)"}, EvalMode::Code);
  // The argument also writes to a, so it has to run before a is taken for the outer push. It puts
  // 0 in first, and its value 1 follows.
  check({"let a = (); a.push({ a.push(0); 1 }); a", "(0, 1)"}, EvalMode::Code);
}

// The count is asserted before the hint is read, so an error without hints ends the test instead
// of reading past the list.
TEST(EvalCode, MethodHints) {
  Route root;
  Engine engine{nullptr, &root};
  auto r = eval_string(engine, "let d = (f: x => x); d.f(3)", EvalMode::Code, nullptr, Span::detached(), test_file());
  ASSERT_FALSE(r.has_value());
  ASSERT_EQ(r.error()[0].hints.size(), 1u);
  EXPECT_EQ(r.error()[0].hints[0].view(),
            "to call the function stored in the dictionary, surround the field access with parentheses, e.g. `(dict.f)(..)`");
}

// A name with a hyphen is one identifier, so `a-b` is not a subtraction, and the hint must come
// for reading and for assigning alike. Just the number of hints is pinned, not their wording. Both
// texts share one engine, so the first failure must leave it usable.
TEST(EvalCode, UnknownVariableHints) {
  Route root;
  Engine engine{nullptr, &root};
  for (std::string_view text : {"a-b", "a-b = 1"}) {
    auto r = eval_string(engine, text, EvalMode::Code, nullptr, Span::detached(), test_file());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error()[0].message.view(), "unknown variable: a-b");
    ASSERT_EQ(r.error()[0].hints.size(), 1u) << text;
  }
}

// The text sees the names given through `scope`: with x as 4, `x * 2` gives 8. The recursive case
// passes f on in the same way, so that each evaluated text can call it again.
TEST(EvalCode, EvalFunctionRunsInsideTheCallersRoute) {
  check({"eval(\"1 + 2\")", "3"}, EvalMode::Code);
  check({"eval(\"x * 2\", scope: (x: 4))", "8"}, EvalMode::Code);
  // A syntax error in the text is reported at the text given to the call.
  check({"eval(\"1 +\")", "expected expression", "\"1 +\""}, EvalMode::Code);
  // Recursion through `eval` meets the call-depth limit instead of exhausting the stack.
  const Outcome o = run("let f() = eval(\"f()\", scope: (f: f)); f()");
  ASSERT_FALSE(o.ok);
  EXPECT_EQ(o.message, "maximum function call depth exceeded");
}

// Each size is far too large to build: 100 million elements twice, then 200 billion bytes of text.
// Only the refusal is checked, so the bounds and their messages can change without touching this
// test.
TEST(EvalCode, SizesAreBounded) {
  const Outcome big = run("range(100000000)");
  EXPECT_FALSE(big.ok);
  const Outcome repeat = run("(1,) * 100000000");
  EXPECT_FALSE(repeat.ok);
  const Outcome text = run("\"ab\" * 100000000000");
  EXPECT_FALSE(text.ok);
}

// The successful cases look for fragments of the repr, which leaves its exact layout free.
TEST(EvalMarkup, TextAndEmbeddedCode) {
  const Outcome o = run("Hello #(1 + 2) world", EvalMode::Markup);
  ASSERT_TRUE(o.ok) << o.message;
  EXPECT_NE(o.repr.find("Hello"), std::string::npos);
  EXPECT_NE(o.repr.find("3"), std::string::npos);
  const Outcome let = run("#let x = \"A\"\n#x and #x", EvalMode::Markup);
  ASSERT_TRUE(let.ok) << let.message;
  EXPECT_NE(let.repr.find("A"), std::string::npos);
  // The binding belongs to the content block in brackets and ends with it, so the y after the
  // block is unknown.
  const Outcome scoped = run("#[#let y = 1] #y", EvalMode::Markup);
  EXPECT_FALSE(scoped.ok);
  EXPECT_EQ(scoped.message, "unknown variable: y");
}

TEST(EvalRules, SetAndShowRules) {
  // The condition is decided before the arguments are looked at: `bogus` is an error in a plain
  // rule but goes unnoticed with `if false`. In `show raw: set raw(..) if false` the condition
  // belongs to the inner set rule, so the show rule still applies and styles the empty rest. A
  // function made with `raw.with` no longer counts as an element function for set rules.
  const Case cases[] = {
      // A rule styles the rest of its block, and a line end after it gives no space.
      {"[#set raw(lang: \"py\")]", "styled(child: [], ..)"},
      {"[a #set raw(lang: \"py\")\nb]", "[([a], [ ], styled(child: [b], ..))]"},
      {"{ set raw(block: true); \"s\" }", "styled(child: [s], ..)"},
      {"[#set raw(lang: \"py\") if false]", "[]"},
      {"[#set raw(bogus: 1) if false]", "[]"},
      {"[#set raw(lang: \"py\") if 1]", "expected boolean, found integer", "1"},
      {"[#let f = x => x\n#set f(lang: 1)]", "only element functions can be used in set rules", "f"},
      {"[#let g = raw.with(\"a\")\n#set g(lang: 1)]", "only element functions can be used in set rules", "g"},
      {"[#set raw(bogus: 1)]", "unexpected argument: bogus", "bogus: 1"},
      {"[#set raw(1)]", "unexpected argument", "1"},
      {"(set raw(lang: \"a\"))", "set is only allowed directly in code and content blocks", "set raw(lang: \"a\")"},
      {"let x = show raw: none", "show is only allowed directly in code and content blocks", "show raw: none"},
      // Show rules: without a selector the rest is transformed at once.
      {"[#show: it => [(#it)]\nb]", "[([(], [b], [)])]"},
      {"[#show: none\nb]", "[]"},
      {"[#show raw: set raw(lang: \"c\")\nb]", "styled(child: [b], ..)"},
      {"[#show raw: set raw(lang: \"c\") if false]", "styled(child: [], ..)"},
      {"[#show \"a\": \"b\"]", "styled(child: [], ..)"},
      {"[#show regex(\"a\"): none]", "styled(child: [], ..)"},
      {"[#show selector(<l>).or(raw): none]", "styled(child: [], ..)"},
      {"[#show selector(regex(\"a\")).or(raw): none]", "this selector cannot be used with show", "selector(regex(\"a\")).or(raw)"},
      {"[#show selector(raw).before(<l>): none]", "this selector cannot be used with show", "selector(raw).before(<l>)"},
      {"[#show raw: 5]", "expected content or function, found integer", "5"},
      {"[#show 5: none]", "expected symbol, string, label, function, regex, or selector, found integer", "5"},
      // An empty filter list is still a filter list.
      {"selector(raw) == raw.where()", "false"},
      {"raw.where() == raw.where()", "true"},
      {"raw.where()", "raw.where(:)"},
  };
  for (const Case& c : cases) check(c, EvalMode::Code);
}

// Both properties come from one rule, so each must point at the whole rule and not at its own
// argument.
TEST(EvalRules, PropertiesCarryTheSpanOfTheirRule) {
  const std::string_view text = "[#set raw(lang: \"py\", block: true)]";
  Route root;
  Engine engine{nullptr, &root};
  auto r = eval_string(engine, text, EvalMode::Code, nullptr, Span::detached(), test_file());
  ASSERT_TRUE(r);
  // The content of the brackets is the styled element itself, because the rule is the first thing
  // in it; otherwise this cast would give null.
  const auto* styled = content_to<StyledElem>(r->as_content());
  ASSERT_TRUE(styled);
  ASSERT_EQ(styled->styles.size(), 2u);
  for (const StyleEntry& entry : styled->styles.entries()) {
    // std::get throws if an entry holds something other than a property, which also fails the
    // test.
    const auto& property = std::get<Property>(entry.style);
    ASSERT_TRUE(property.span);
    auto range = text_span_range(text, EvalMode::Code, test_file(), *property.span);
    ASSERT_TRUE(range);
    EXPECT_EQ(text.substr(range->start, range->end - range->start), "set raw(lang: \"py\", block: true)");
  }
}

// A label goes to the element before it. Of two in a row the later one stays, and one with nothing
// before it leaves the following text unlabelled. In the dash case the children are the escaped
// sign, a space and the dash, so the dash, two hyphens in the source, is at index 2.
TEST(EvalRules, LabelsSpacesAndSymbols) {
  const Case cases[] = {
      {"[x <l>].children.first().label", "<l>"},
      {"[x <l> <m>].children.first().label", "<m>"},
      {"[<l> x].children.first().has(\"label\")", "false"},
      {"[#1 b].children.at(1).func()", "space"},
      {"[\\#]", "[#]"},
      {"[\\# --].children.at(2)", "[–]"},
      {"[#1 <l>].children.first().label", "<l>"},
  };
  for (const Case& c : cases) check(c, EvalMode::Code);
}

// Evaluating a context expression only makes an element and does not run its body, which is why
// the undefined name in the second case raises no error.
TEST(EvalRules, ContextExpressionsRunWhenShown) {
  const Case cases[] = {
      {"{ let x = 1; context x }.func()", "context"},
      {"(context undefined-name).func()", "context"},
  };
  for (const Case& c : cases) check(c, EvalMode::Code);

  // Does both steps: evaluates the text to an element, then runs its body against an empty style
  // chain. Errors of either step come back the same way. The text must evaluate to content, since
  // the result is taken as such unchecked.
  auto show = [](std::string_view text) -> SourceResult<Content> {
    Route root;
    Engine engine{nullptr, &root};
    auto r = eval_string(engine, text, EvalMode::Code, nullptr, Span::detached(), test_file());
    if (!r) return std::unexpected(r.error());
    StyleChain chain;
    return context_show(&engine, r->as_content(), chain);
  };
  // The body still reads the x of its block after that block has ended. The sum 2 comes back as
  // content, hence the brackets in the repr.
  auto shown = show("{ let x = 1; context x + 1 }");
  ASSERT_TRUE(shown);
  EXPECT_EQ(content_repr(*shown).str(), "[2]");
  // Names captured from outside are read-only in the body, as they are in a function, but the
  // message has to speak of a context expression.
  auto write = show("{ let x = 1; context { x = 2 } }");
  ASSERT_FALSE(write);
  EXPECT_NE(write.error()[0].message.str().find("context expression"), std::string::npos)
      << write.error()[0].message.str();
  auto located = show("context here()");
  ASSERT_FALSE(located);  // nothing placed the element yet
}

// Evaluation of 80 nested calls must fit on a small thread: deep recursion moves to fresh
// stack segments.
TEST(EvalCode, CallDepthOnASmallStack) {
  // Carries the results out of the callback, which gets nothing but a plain pointer. The
  // assertions then run on the test's own thread, after the call has returned.
  struct Job {
    Outcome ok, too_deep;
  } job;
  run_with_large_stack(
      [](void* p) {
        auto* j = static_cast<Job*>(p);
        // f(79) calls itself down to f(0), which makes 80 nested calls and is the deepest that
        // passes. f(80) needs 81 and must fail at the inner call. Both sides are checked, so
        // moving the limit by one in either direction breaks the test.
        j->ok = run("let f(n) = if n == 0 { 0 } else { 1 + f(n - 1) }; f(79)");
        j->too_deep = run("let f(n) = if n == 0 { 0 } else { 1 + f(n - 1) }; f(80)");
      },
      &job, std::size_t{256} << 10);
  // The stack is 256 << 10 bytes, or 256 KiB. If the evaluator did not move to fresh segments,
  // running out would crash the process rather than fail an assertion.
  ASSERT_TRUE(job.ok.ok) << job.ok.message;
  EXPECT_EQ(job.ok.repr, "79");
  ASSERT_FALSE(job.too_deep.ok);
  EXPECT_EQ(job.too_deep.message, "maximum function call depth exceeded");
  EXPECT_EQ(job.too_deep.under, "f(n - 1)");
}

// A kept large stack serves one call after another on the same thread (not the caller's), with
// the stack asked for and the caller's compile budget; a call made while the kept threads are
// busy, as deep as the nesting goes, gets a thread of its own.
TEST(EvalCode, KeptLargeStacks) {
  // 8 << 20 is 8388608 bytes, or 8 MiB.
  constexpr std::size_t kStack = std::size_t{8} << 20;
  struct Seen {
    std::thread::id thread;
    std::size_t stack = 0;
    const CompileBudget* budget = nullptr;
  };
  const auto look = [](void* p) {
    Seen& seen = *static_cast<Seen*>(p);
    seen.thread = std::this_thread::get_id();
    pthread_attr_t attr;
    // Asks the running thread for its real attributes, a GNU extension. If that fails, the size
    // stays 0 and the comparison with kStack below reports it. The attribute object is destroyed
    // only when it was filled.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &seen.stack);
      pthread_attr_destroy(&attr);
    }
    seen.budget = current_compile_budget();
  };
  CompileBudget budget;
  Seen first, second;
  {
    // The budget is current on this thread while the scope lasts, so both calls must be made
    // inside it. The kept thread has to see the same object, which is why the addresses are
    // compared below and not the contents.
    const CompileBudgetScope scope(budget);
    run_on_kept_large_stack(look, &first, kStack);
    run_on_kept_large_stack(look, &second, kStack);
  }
  EXPECT_NE(first.thread, std::this_thread::get_id());
  EXPECT_EQ(first.thread, second.thread);
  // At least the size asked for, because the system may round a stack up.
  EXPECT_GE(first.stack, kStack);
  EXPECT_EQ(first.budget, &budget);
  EXPECT_EQ(second.budget, &budget);

  // Ten calls, each made from inside the one before.
  struct Nest {
    // Each level records its thread and then counts itself before deciding whether to go deeper.
    // The tenth raises depth to 10 and stops, so there are ten entries. The outer levels wait for
    // the inner call meanwhile, so the shared vector needs no lock.
    int depth = 0;
    std::vector<std::thread::id> threads;
    static void down(void* p) {
      Nest& n = *static_cast<Nest*>(p);
      n.threads.push_back(std::this_thread::get_id());
      if (++n.depth < 10) run_on_kept_large_stack(&Nest::down, p, kStack);
    }
  } nest;
  run_on_kept_large_stack(&Nest::down, &nest, kStack);
  ASSERT_EQ(nest.threads.size(), 10u);
  // std::unique finds only neighbouring duplicates, so the ids are sorted first. Getting end()
  // back means that no thread served two levels. Reusing one that waits on an inner call would
  // leave both stuck.
  std::sort(nest.threads.begin(), nest.threads.end());
  EXPECT_EQ(std::unique(nest.threads.begin(), nest.threads.end()), nest.threads.end());
}

// 2000 pairs of parentheses around a single 1 are valid in form, so only their depth can make this
// fail. A plain error is the wanted result, as unbounded recursion would use up the stack.
TEST(EvalCode, DeepExpressionsStayBounded) {
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "(";
  deep += "1";
  for (int i = 0; i < 2000; ++i) deep += ")";
  const Outcome o = run(deep);
  EXPECT_FALSE(o.ok);  // the parser's nesting bound
}

}  // namespace
}  // namespace zarvo
