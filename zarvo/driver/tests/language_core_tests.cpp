// The language core through whole documents, with every module installed: casts that refuse
// what they did not check, values, arguments and their messages, element descriptors and the
// evaluation of labels.

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "compile_harness.h"
#include "zarvo/driver/engine_setup.h"
#include "zarvo/eval/eval.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/foundations/scope_names.h"
#include "zarvo/foundations/standard_library.h"

namespace zarvo {
namespace {

using namespace compile_test;

// A source and the message of its first error.
struct ErrorCase {
  std::string_view source;
  std::string_view message;
};

std::string first_error(std::string_view source) {
  Outcome out;
  run(out, std::string(source));
  if (out.result) return "compiled";
  return std::string(out.result.error()[0].message.view());
}

void check_errors(std::initializer_list<ErrorCase> cases) {
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(std::string(c.source));
    EXPECT_EQ(first_error(c.source), c.message);
  }
}

// A value that is not an alignment is refused by every alignment setting with the setting's
// own description, never read as one (which once gave random results or crashed).
TEST(LanguageCoreCasts, AlignmentSettingsRefuseOtherValues) {
  check_errors({
      {"#figure([a], placement: 1)", "expected alignment, auto, or none, found integer"},
      {"#figure([a], placement: \"top\")", "expected alignment, auto, or none, found string"},
      {"#page(binding: 1)[]", "expected alignment or auto, found integer"},
      {"#{ set page(number-align: 1); 1 }", "expected alignment, found integer"},
      {"#set page(number-align: (1, 2))", "expected alignment, found array"},
      {"#figure.caption([a], position: 1)", "expected alignment, found integer"},
      {"#math.equation(number-align: \"x\")[$x$]", "expected alignment, found string"},
      {"#set math.equation(number-align: 5)", "expected alignment, found integer"},
      {"#set text(dir: 1)", "expected direction or auto, found integer"},
      {"#stack(dir: \"ltr\")[a]", "expected direction, found string"},
  });
  // The same document gives the same answer every time.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(first_error("#figure([a], placement: 1)"), "expected alignment, auto, or none, found integer");
  }
}

// A code expression and the repr of its value, through a whole compilation (the value is
// handed to `panic`, whose message carries the repr).
struct ValueCase {
  std::string_view code;
  std::string_view repr;
};

void check_values(std::initializer_list<ValueCase> cases) {
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(std::string(c.code));
    EXPECT_EQ(first_error("#panic(" + std::string(c.code) + ")"), "panicked with: " + std::string(c.repr));
  }
}

TEST(LanguageCoreValues, GradientsAndTilingsCompareByContent) {
  check_values({
      {"{ let g = gradient.linear(red, blue); g == g }", "true"},
      {"gradient.linear(red, blue) == gradient.linear(red, blue)", "true"},
      {"gradient.radial(red, blue, radius: 20%) == gradient.radial(red, blue, radius: 20%)", "true"},
      {"gradient.linear(red, blue) == gradient.linear(blue, red)", "false"},
      {"gradient.linear(red, blue) == gradient.linear(red, blue, angle: 10deg)", "false"},
      {"gradient.linear(red, blue) == gradient.radial(red, blue)", "false"},
      {"gradient.linear(red, blue) == gradient.conic(red, blue)", "false"},
      // A tile's frame knows where its content was written: the same body makes the same tile.
      {"{ let b = [a]; pattern(size: (5pt, 5pt), b) == pattern(size: (5pt, 5pt), b) }", "true"},
      {"{ let p = pattern(size: (5pt, 5pt))[a]; p == p }", "true"},
      {"pattern(size: (5pt, 5pt))[a] == pattern(size: (5pt, 5pt))[a]", "true"},
      {"pattern(size: (5pt, 5pt))[a] == pattern(size: (5pt, 5pt))[b]", "false"},
      {"{ let b = [a]; pattern(size: (5pt, 5pt), b) == pattern(size: (5pt, 5pt), spacing: (1pt, 1pt), b) }", "false"},
  });
}

// Values that share storage compare as copies do: a NaN is equal to nothing, wherever it is
// kept; and a container shared many times over is still compared once per pair it meets.
TEST(LanguageCoreValues, EqualityNeverDependsOnStorage) {
  check_values({
      {"{ let n = (calc.nan,); n == n }", "false"},
      {"{ let n = (calc.nan,); (n, n) == (n, n) }", "false"},
      {"{ let d = (a: calc.nan); d == d }", "false"},
      {"{ let n = (calc.nan,); n in (n,) }", "false"},
      {"{ let a = (1,); for _ in range(20) { a = (a, a) }; (a == a, a < a, a <= a) }", "(true, false, true)"},
      {"{ let a = (calc.nan,); for _ in range(20) { a = (a, a) }; a == a }", "false"},
  });
  EXPECT_EQ(first_error("#{ let n = (calc.nan,); n < n }"), "cannot compare NaN with NaN");
}

// An element function's scope imports like a module's (the elements live above the evaluator).
TEST(LanguageCoreValues, ElementScopesImport) {
  check_values({
      {"{ import grid: cell; cell }", "cell"},
      {"{ import figure: caption; caption == figure.caption }", "true"},
  });
}

TEST(LanguageCoreValues, CallsThroughTheTypeWorkOnACopy) {
  check_values({
      {"{ let a = (1, 2); let r = array.push(a, 3); (r, a) }", "(none, (1, 2))"},
      {"{ let a = (1, 2); let r = array.pop(a); (r, a) }", "(2, (1, 2))"},
      {"{ let a = (1, 2); array.insert(a, 0, 3); a }", "(1, 2)"},
      {"{ let a = (1, 2); let r = array.remove(a, 0); (r, a) }", "(1, (1, 2))"},
      {"{ let d = (a: 1); dictionary.insert(d, \"b\", 2); d }", "(a: 1)"},
      {"{ let d = (a: 1); let r = dictionary.remove(d, \"a\"); (r, d) }", "(1, (a: 1))"},
      // Methods on a variable change it.
      {"{ let a = (1, 2); a.push(3); a }", "(1, 2, 3)"},
      {"{ let a = (1, 2, 3); (a.pop(), a.remove(0), a) }", "(3, 1, (2,))"},
      {"{ let d = (a: 1); d.insert(\"b\", 2); (d.remove(\"a\"), d) }", "(1, (b: 2))"},
  });
}

// The mutating methods keep the collection's size known; the size limit still holds after
// any mix of them, and a removal brings the size down again.
TEST(LanguageCoreValues, MutatingMethodsKeepTheSizeLimit) {
  check_values({
      {"{ let a = (); for i in range(100) { a.push((i, i)); a.insert(0, i) }; for i in range(50) { let _ = a.pop(); "
       "let _ = a.remove(0) }; a.len() }",
       "100"},
      {"{ let d = (:); for i in range(100) { d.insert(str(i), (i,)) }; for i in range(60) { let _ = d.remove(str(i)) }; "
       "d.insert(\"1\", none); d.len() }",
       "41"},
      // What leaves the collection leaves its size: a million items in and out forty times over
      // stay far below the limit.
      {"{ let big = range(1000000); let a = (0,); for i in range(40) { a.push(big); let _ = a.pop(); "
       "a.insert(0, big); let _ = a.remove(0) }; a }",
       "(0,)"},
      {"{ let big = range(1000000); let d = (a: 0); for i in range(40) { d.insert(\"b\", big); d.insert(\"b\", big); "
       "let _ = d.remove(\"b\") }; d }",
       "(a: 0)"},
  });
  // Doubling an array inside a loop passes the limit whichever method grows it.
  check_errors({
      {"#{ let a = (1,); for i in range(40) { a.push(a) } }", "the resulting value is too large"},
      {"#{ let a = (1,); for i in range(40) { a.insert(0, a) } }", "the resulting value is too large"},
      {"#{ let d = (a: (1,)); for i in range(40) { d.insert(\"a\", (d.a, d.a)) } }", "the resulting value is too large"},
  });
}

TEST(LanguageCoreValues, ElementFunctionsAnswerTheSelectorMethods) {
  check_values({
      {"repr(heading.or())", "\"or(heading)\""},
      {"repr(heading.or(figure, \"text\", <lbl>))", "\"or(heading, figure, regex(\\\"text\\\"), <lbl>)\""},
      {"repr(heading.and(figure))", "\"and(heading, figure)\""},
      {"repr(heading.before(<x>))", "\"heading.before(<x>)\""},
      {"repr(heading.after(<x>, inclusive: false))", "\"heading.after(<x>, inclusive: false)\""},
  });
  check_errors({
      {"#heading.or(\"\")", "text selector is empty"},
      {"#selector(\"\")", "text selector is empty"},
      {"#heading.or(figure, foo: 1)", "unexpected argument: foo"},
      {"#heading.before(1)", "expected label, function, location, or selector, found integer"},
  });
}

// Where `angle` and `dir` are both given, only `angle` is read: the algorithm's reading, not the
// edge case that would take 45deg, so `dir` is left over and refused.
TEST(LanguageCoreValues, LinearGradientReadsDirOnlyWithoutAngle) {
  check_errors({{"#gradient.linear(red, blue, angle: 45deg, dir: ttb)", "unexpected argument: dir"}});
  check_values({{"gradient.linear(red, blue, dir: ttb).angle()", "90deg"}});
}

TEST(LanguageCoreArguments, TextTakesItsFillAndSizeByPosition) {
  check_errors({
      {"#set text(red)\n#context panic(text.fill)", "panicked with: rgb(\"#ff4136\")"},
      {"#set text(red, 14pt)\n#context panic((text.fill, text.size))", "panicked with: (rgb(\"#ff4136\"), 14pt)"},
      {"#set text(14pt, fill: blue)\n#context panic(text.size)", "panicked with: 14pt"},
      // A named fill wins; the positional colour beside it is left over.
      {"#{ set text(blue, fill: red); 1 }", "unexpected argument"},
      {"#text(blue, fill: red)[a]", "expected content, found color"},
  });
}

TEST(LanguageCoreArguments, PositionalArgumentsAndMessages) {
  // Positional arguments are dropped; the selector keeps its (empty) filter list, so it is not plain `heading`.
  check_values({{"repr(heading.where(1, 2))", "\"heading.where(:)\""},
                {"repr(heading.where(2, depth: 1))", "\"heading.where(depth: 1)\""}});
  check_errors({
      {"#image()", "missing argument: path to image file"},
      {"#quote(attribution: 1)[a]", "expected content, label, or none, found integer"},
      {"#set bibliography(title: 1)", "expected content, auto, or none, found integer"},
      {"#outline(title: 1)", "expected content, auto, or none, found integer"},
      {"#outline(indent: \"a\")", "expected boolean, relative length, function, auto, or none, found string"},
      {"#stack(spacing: \"a\")[a]", "expected relative length, fraction, or none, found string"},
      {"#gradient.radial(red, blue, focal-center: (50%,))", "ratio array must contain exactly two entries"},
      {"#gradient.radial(red, blue, center: (50%, 50%, 1%))", "ratio array must contain exactly two entries"},
  });
}

TEST(LanguageCoreEvaluation, LabelAfterAParagraphBreakAttachesBefore) {
  Outcome out;
  run(out, "#set heading(numbering: \"1.\")\n= Heading\n\n<a>\n\nSee @a.");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  EXPECT_NE(out.dump().find("Section"), std::string::npos) << out.dump();
}

// Every function of the library, with the qualified name it is bound under, found through the
// scopes of modules, types, functions and elements.
void collect_funcs(const Scope& scope, std::set<const void*>& seen, std::vector<const FuncDescriptor*>& out);
void collect_value(const Value& v, std::set<const void*>& seen, std::vector<const FuncDescriptor*>& out) {
  if (v.is(Tag::Module)) {
    const ModuleRecord* m = v.as_module().record();
    if (m && seen.insert(m).second) collect_funcs(m->scope, seen, out);
  } else if (v.is(Tag::Type)) {
    const TypeDescriptor& t = v.as_type();
    if (!seen.insert(&t).second) return;
    if (const FuncDescriptor* ctor = t.constructor.get()) collect_value(Value::func(Function::native(*ctor)), seen, out);
    collect_funcs(t.scope.get(), seen, out);
  } else if (v.is(Tag::Func)) {
    const Function& f = v.as_func();
    if (const FuncDescriptor* d = f.native_desc()) {
      if (!seen.insert(d).second) return;
      out.push_back(d);
      collect_funcs(d->scope.get(), seen, out);
    } else if (const ElementDescriptor* e = f.element_desc()) {
      if (seen.insert(e).second) collect_funcs(e->scope.get(), seen, out);
    }
  }
}
void collect_funcs(const Scope& scope, std::set<const void*>& seen, std::vector<const FuncDescriptor*>& out) {
  for (const Binding& b : scope.bindings()) collect_value(b.value, seen, out);
}

TEST(LanguageCoreDescriptors, ContextualMarksExactlyTheReadingFunctions) {
  install_engine();
  const Library& library = eval_library();
  std::set<const void*> seen;
  std::vector<const FuncDescriptor*> funcs;
  collect_funcs(library.global.record()->scope, seen, funcs);
  std::set<std::string> contextual;
  for (const FuncDescriptor* f : funcs) {
    if (f->contextual) contextual.insert(std::string(f->qualified_name));
  }
  EXPECT_EQ(contextual, (std::set<std::string>{"query", "here", "locate", "measure", "counter.get", "counter.at",
                                                "counter.final", "counter.display", "state.get", "state.at",
                                                "state.final"}));
  EXPECT_GT(funcs.size(), 200u);
}

TEST(LanguageCoreDescriptors, CounterMembersAndOptionalPositionals) {
  install_engine();
  const Library& library = eval_library();
  const Value* counter = library.global.record()->scope.get("counter");
  ASSERT_TRUE(counter && counter->is(Tag::Type));
  std::vector<std::string> names;
  for (const Binding& b : counter->as_type().scope.get().bindings()) names.push_back(b.name.str());
  EXPECT_EQ(names, (std::vector<std::string>{"get", "display", "at", "final", "step", "update"}));

  // `measure`'s styles and `counter.final`'s location may be left out; they default to none.
  const auto optional_param = [](const Value& func, std::string_view name) {
    SCOPED_TRACE(std::string(name));
    ASSERT_TRUE(func.is(Tag::Func) && func.as_func().native_desc());
    for (const ParamSpec& p : func.as_func().native_desc()->params.get()) {
      if (p.name != name) continue;
      EXPECT_TRUE(p.positional);
      EXPECT_FALSE(p.required);
      ASSERT_NE(p.default_value, nullptr);
      EXPECT_TRUE(p.default_value().is_none());
      return;
    }
    ADD_FAILURE() << "no parameter " << name;
  };
  optional_param(*library.global.record()->scope.get("measure"), "styles");
  optional_param(*type_field(counter->as_type(), "final"), "location");
}

// ---- the library as the modules complete it --------------------------------------------------

// The whole library, each module's names at their places (foundations' own test lists only
// the names it defines itself).
constexpr std::string_view kGlobalNames = R"(
bool int float str label bytes content array dictionary function arguments type module regex selector
datetime duration version plugin repr panic assert eval style calc sys
document ref link outline heading figure footnote quote cite bibliography enum list parbreak par table terms
emph strong numbering
text linebreak space smartquote sub super underline overline strike highlight raw lower upper smallcaps lorem
math
length angle ratio relative fraction direction alignment page pagebreak v h box block stack grid columns
colbreak place align pad repeat move scale rotate hide measure layout
color gradient pattern stroke image line rect square ellipse circle polygon path
location counter state metadata here query locate
read csv json toml yaml cbor xml
symbol sym emoji
black gray silver white navy blue aqua teal eastern purple fuchsia maroon red orange yellow olive green lime
luma oklab oklch rgb cmyk range
ltr rtl ttb btt start left center right end top horizon bottom
)";

// Everything before the general symbols.
constexpr std::string_view kMathNames = R"(
equation text lr mid attach scripts limits accent underline overline underbrace overbrace underbracket
overbracket cancel frac binom vec mat cases root class op primes
abs norm floor ceil round sqrt upright bold italic serif sans cal frak mono bb display inline script sscript
arccos arcsin arctan arg cos cosh cot coth csc csch ctg deg det dim exp gcd hom id im inf ker lg lim liminf
limsup ln log max min mod Pr sec sech sin sinc sinh sup tan tanh tg tr
dif Dif thin med thick quad wide
)";

TEST(LanguageCoreLibrary, EveryModuleTakesItsPlace) {
  install_engine();
  const Library& library = eval_library();
  const Scope& global = library.global.record()->scope;
  EXPECT_EQ(scope_names(global), name_words(kGlobalNames));
  std::vector<std::string> math = scope_names(library.math.record()->scope);
  ASSERT_GE(math.size(), 91u);
  math.resize(91);
  EXPECT_EQ(math, name_words(kMathNames));
  // The records bound are the modules' own, with their own member scopes.
  const auto members = [&](std::string_view owner) {
    const Function& f = global.get(owner)->as_func();
    const Scope& scope = f.element_desc() ? f.element_desc()->scope.get() : f.native_desc()->scope.get();
    return scope_names(scope);
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(members("grid"), (V{"cell", "hline", "vline", "header", "footer"}));
  EXPECT_EQ(members("table"), (V{"cell", "hline", "vline", "header", "footer"}));
  EXPECT_EQ(members("outline"), (V{"entry"}));
  EXPECT_EQ(members("footnote"), (V{"entry"}));
  EXPECT_EQ(members("figure"), (V{"caption"}));
  EXPECT_EQ(members("raw"), (V{"line"}));
  EXPECT_EQ(members("json"), (V{"decode", "encode"}));
  EXPECT_EQ(members("polygon"), (V{"regular"}));
  // The math module has underline and overline elements of its own.
  EXPECT_NE(global.get("underline")->as_func().element_desc(),
            library.math.record()->scope.get("underline")->as_func().element_desc());
  // The raw line is not the line of the visualize group.
  EXPECT_NE(global.get("line")->as_func().element_desc(),
            global.get("raw")->as_func().element_desc()->scope.get().get("line")->as_func().element_desc());
}

}  // namespace
}  // namespace zarvo
