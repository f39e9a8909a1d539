// The math elements that formula markup makes, called as functions and configured by set
// rules (their argument rules and the repr of what they build), their tables, and the math
// module of the standard library, with the lookups that go to it, once this module has filled
// its places.

#include <gtest/gtest.h>

#include <string>

#include "tests/test_util.h"
#include "zarvo/foundations/element_check.h"
#include "zarvo/foundations/elements/model.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/scope_stack.h"
#include "zarvo/foundations/standard_library.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/math/math_base.h"
#include "zarvo/math/math_elements.h"
#include "zarvo/math/math_elems.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

Value T(std::string_view s) { return Value::content(pack_text(Str(s))); }

TEST(MathMarkup, MathElements) {
  check_constructs({
      {&AttachElem::kElem, {T("a")}, {{"t", T("2")}, {"b", Value::none()}}, "attach(base: [a], t: [2], b: none)"},
      {&AttachElem::kElem, {}, {}, "error: missing argument: base @call"},
      {&FracElem::kElem, {T("1"), T("2")}, {}, "frac(num: [1], denom: [2])"},
      {&FracElem::kElem, {T("1")}, {}, "error: missing argument: denom @call"},
      // The index is the first positional argument that is content or none.
      {&RootElem::kElem, {T("3"), T("x")}, {}, "root(index: [3], radicand: [x])"},
      {&RootElem::kElem, {Value::none(), T("x")}, {}, "root(index: none, radicand: [x])"},
      {&RootElem::kElem, {T("x")}, {}, "error: missing argument: radicand @call"},
      {&PrimesElem::kElem, {I(2)}, {}, "primes(count: 2)"},
      {&PrimesElem::kElem, {I(-1)}, {}, "error: number must be at least zero @arg0"},
      {&LrElem::kElem, {T("("), T("x"), T(")")}, {}, "lr(body: [([(], [,], [x], [,], [)])])"},
      {&LrElem::kElem, {T("x")}, {{"size", Value::ratio(Ratio::of(1.5))}}, "lr(size: 150%, body: [x])"},
      {&LrElem::kElem, {}, {}, "lr(body: [])"},
      {&LrElem::kElem, {I(1), I(2)}, {}, "error: expected content, found integer @arg0"},
      {&AlignPointElem::kElem, {}, {}, "align-point()"},
      {&MidElem::kElem, {T("|")}, {}, "mid(body: [|])"},
      {&MidElem::kElem, {}, {}, "error: missing argument: body @call"},
      {&ClassElem::kElem, {S("relation"), T("x")}, {}, "class(class: \"relation\", body: [x])"},
      {&ClassElem::kElem, {S("large"), T("x")}, {}, "class(class: \"large\", body: [x])"},
      {&ClassElem::kElem, {}, {}, "error: missing argument: class @call"},
      {&ClassElem::kElem, {S("vary")}, {}, "error: missing argument: body @call"},
      {&ClassElem::kElem, {S("alphabetic"), T("x")}, {},
       "error: expected \"normal\", \"punctuation\", \"opening\", \"closing\", \"fence\", \"large\", \"relation\", "
       "\"unary\", \"binary\", or \"vary\" @arg0"},
  });
  // Classes have no settings: a set rule reads nothing.
  Arguments class_args = make_args({S("relation")});
  EXPECT_TRUE(ClassElem::kElem.routines.set(nullptr, class_args)->empty());
  EXPECT_EQ(class_args.items.size(), 1u);
  // A set rule gives every root an index, read from the first positional argument.
  Arguments args = make_args({T("3")});
  const Styles styles = *RootElem::kElem.routines.set(nullptr, args);
  ASSERT_EQ(styles.entries().size(), 1u);
  EXPECT_TRUE(args.items.empty());
}

TEST(MathMarkup, Accents) {
  const Value strong = Value::content(pack(StrongElem{Settable<std::int64_t>(), pack_text(Str("a"))}));
  // Spacing marks and the combining mark itself all end up in the combining form.
  check_constructs({
      {&AccentElem::kElem, {T("x"), S("^")}, {}, "accent(base: [x], accent: \"\\u{302}\")"},
      {&AccentElem::kElem, {T("x"), S("\u02C6")}, {}, "accent(base: [x], accent: \"\\u{302}\")"},
      {&AccentElem::kElem, {T("x"), S("\u0302")}, {}, "accent(base: [x], accent: \"\\u{302}\")"},
      {&AccentElem::kElem, {T("x"), Value::symbol(Symbol::single(U'\u2192'))}, {}, "accent(base: [x], accent: \"\\u{20d7}\")"},
      {&AccentElem::kElem, {T("x"), T("~")}, {}, "accent(base: [x], accent: \"\\u{303}\")"},
      // A mark outside the table is kept as it is.
      {&AccentElem::kElem, {T("x"), S("x")}, {}, "accent(base: [x], accent: \"x\")"},
      {&AccentElem::kElem, {T("x"), S("^")}, {{"size", Value::ratio(Ratio::of(2.0))}},
       "accent(base: [x], accent: \"\\u{302}\", size: 200%)"},
      {&AccentElem::kElem, {T("x"), S("xy")}, {}, "error: expected exactly one character @arg1"},
      {&AccentElem::kElem, {T("x"), S("")}, {}, "error: expected exactly one character @arg1"},
      {&AccentElem::kElem, {T("x"), strong}, {}, "error: expected text @arg1"},
      {&AccentElem::kElem, {T("x"), Value::none()}, {}, "error: expected text @arg1"},
      {&AccentElem::kElem, {T("x"), I(1)}, {}, "error: expected string or content, found integer @arg1"},
      {&AccentElem::kElem, {T("x")}, {}, "error: missing argument: accent @call"},
      {&AccentElem::kElem, {}, {}, "error: missing argument: base @call"},
  });
  // The combining-accent table, row by row: every character of a row maps to the row's form.
  const std::pair<std::u32string, char32_t> table[] = {
      {U"\u0060\u0300", 0x0300},         {U"\u00B4\u0301", 0x0301},       {U"\u005E\u02C6\u0302", 0x0302},
      {U"\u007E\u02DC\u223C\u0303", 0x0303}, {U"\u00AF\u0304", 0x0304},       {U"\u002D\u203E\u2212\u0305", 0x0305},
      {U"\u02D8\u0306", 0x0306},         {U"\u002E\u02D9\u22C5\u0307", 0x0307}, {U"\u00A8\u0308", 0x0308},
      {U"\u2218\u25CB\u030A", 0x030A},   {U"\u02DD\u030B", 0x030B},       {U"\u02C7\u030C", 0x030C},
      {U"\u21BC\u20D0", 0x20D0},         {U"\u21C0\u20D1", 0x20D1},       {U"\u2190\u20D6", 0x20D6},
      {U"\u2192\u27F6\u20D7", 0x20D7},   {U"\u20DB", 0x20DB},             {U"\u20DC", 0x20DC},
      {U"\u2194\u27F7\u20E1", 0x20E1},
  };
  for (const auto& [chars, form] : table) {
    for (char32_t c : chars) {
      EXPECT_EQ(accent_combining_form(c), form) << std::hex << static_cast<std::uint32_t>(c);
    }
  }
  EXPECT_EQ(combining_accent(U'\u27F6'), U'\u20D7');
  EXPECT_EQ(combining_accent(U'\u20DC'), U'\u20DC');
  // U+0309 is a combining mark but no accent: it is kept, and is not an accent character.
  EXPECT_EQ(combining_accent(U'\u0309'), U'\u0309');
  EXPECT_FALSE(accent_combining_form(U'\u0309'));
  EXPECT_FALSE(accent_combining_form(U'x'));

  // The size shows as a field only once it is set on the element.
  const Content plain = pack_accent(pack_text(Str("x")), U'\u0302');
  EXPECT_FALSE(content_has_field(plain, "size"));
  EXPECT_EQ(value_repr(*content_field_by_name(plain, "accent")).str(), "\"\\u{302}\"");
  EXPECT_TRUE(content_has_field(pack_accent(pack_text(Str("x")), U'\u0302', AutoOr<Rel>()), "size"));

  // A set rule reads only the size, and every accent without its own size takes it.
  Arguments args = make_args({T("y")}, {{"size", Value::length(Length::ems(2))}});
  const Styles styles = *AccentElem::kElem.routines.set(nullptr, args);
  ASSERT_EQ(styles.entries().size(), 1u);
  EXPECT_EQ(args.items.size(), 1u);
  const StyleChain chain = StyleChain().chain(styles);
  EXPECT_EQ(value_repr(FieldOps<AutoOr<Rel>>::into(accent::size.get(*content_to<AccentElem>(plain), chain))).str(), "2em");
  EXPECT_EQ(value_repr(FieldOps<AutoOr<Rel>>::into(accent::size.get(*content_to<AccentElem>(plain), StyleChain()))).str(), "auto");
}

TEST(MathMarkup, ElementTablesHold) {
  for (const ElementDescriptor* e : {&OpElem::kElem, &EquationElem::kElem, &AttachElem::kElem,
                                     &PrimesElem::kElem, &FracElem::kElem, &RootElem::kElem, &LrElem::kElem,
                                     &AlignPointElem::kElem, &MidElem::kElem, &ClassElem::kElem, &AccentElem::kElem}) {
    for (const std::string& fault : element_table_faults(*e)) ADD_FAILURE() << fault;
  }
}

// ---- the math module of the standard library --------------------------------------------------

const Library& library() {
  static const Library lib = (install_math_elements(), build_standard_library());
  return lib;
}
const Scope& global() { return module_scope(library().global); }
const Scope& math() { return module_scope(library().math); }

TEST(MathLibrary, MathIsBoundTwiceAndTextIsShared) {
  const Value& bound = *global().get("math");
  EXPECT_TRUE(bound.as_module().same_body(library().math));
  EXPECT_EQ(value_repr(module_field(bound.as_module(), "frac").value()), value_repr(*math().get("frac")));
  EXPECT_EQ(global().get("text")->as_func().element_desc(), math().get("text")->as_func().element_desc());
}

TEST(MathLibrary, MathContents) {
  auto shown = [](std::string_view name) { return value_repr(*math().get(name)).str(); };
  EXPECT_EQ(shown("lim"), "op(text: [lim], limits: true)");
  EXPECT_EQ(shown("sin"), "op(text: [sin], limits: false)");
  EXPECT_EQ(shown("liminf"), "op(text: [lim\u2009inf], limits: true)");
  // The 41 operators, with attachments as limits or as scripts; each holds its own setting.
  const std::vector<std::string_view> with_limits{"det", "gcd", "inf", "lim", "liminf", "limsup", "max", "min", "Pr", "sup"};
  const std::vector<std::string_view> with_scripts{
      "arccos", "arcsin", "arctan", "arg", "cos", "cosh", "cot", "coth", "csc", "csch", "ctg",
      "deg",    "dim",    "exp",    "hom", "id",  "im",   "ker", "lg",   "ln",  "log",  "mod",
      "sec",    "sech",   "sin",    "sinc", "sinh", "tan", "tanh", "tg",  "tr"};
  EXPECT_EQ(with_limits.size() + with_scripts.size(), 41u);
  for (const auto& [names, limits] : {std::pair{&with_limits, true}, std::pair{&with_scripts, false}}) {
    for (std::string_view name : *names) {
      SCOPED_TRACE(name);
      const auto* value = math().get(name);
      ASSERT_TRUE(value);
      const OpElem* op = content_to<OpElem>(value->as_content());
      ASSERT_TRUE(op);
      ASSERT_TRUE(op->limits.is_set());
      EXPECT_EQ(*op->limits.get(), limits);
    }
  }
  EXPECT_EQ(shown("thin"), "h(amount: 0.17em)");
  EXPECT_EQ(shown("wide"), "h(amount: 2em)");
  const Content& thick = math().get("thick")->as_content();
  EXPECT_DOUBLE_EQ(std::get<Rel>(content_to<HElem>(thick)->amount).abs.em.v.get(), 5.0 / 18.0);
  EXPECT_FALSE(content_to<HElem>(thick)->weak.is_set());
  EXPECT_EQ(shown("dif"), "[(\n  h(amount: 0.17em, weak: true),\n  styled(child: [d], ..),\n)]");
  // The upright letter: the equation's italic setting, false.
  const Content& dif = math().get("Dif")->as_content();
  const StyledElem* styled = nullptr;
  for (const Content& child : content_to<SequenceElem>(dif)->children) {
    if (content_to<StyledElem>(child)) styled = content_to<StyledElem>(child);
  }
  ASSERT_NE(styled, nullptr);
  const StyleChain outer;
  const StyleChain chain = outer.chain(styled->styles);
  EXPECT_EQ(equation::italic.get(chain), AutoOr<bool>::custom(false));
  // The values are shared handles to the stored content.
  const Value again = *math().get("lim");
  EXPECT_TRUE(Rc<ElementRecord>::ptr_eq(again.as_content().record_handle(),
                                        math().get("lim")->as_content().record_handle()));
}

TEST(ScopeStack, MathIdentifiersUseTheMathScope) {
  ScopeStack stack(&library());
  EXPECT_EQ(lookup_outcome(stack.get_in_math("frac")), "frac");
  EXPECT_EQ(lookup_outcome(stack.get("frac")), "error: unknown variable: frac");
  EXPECT_EQ(lookup_outcome(stack.get_in_math("heading")), "error: unknown variable: heading");
  // Assignment never asks the math scope.
  EXPECT_EQ(assign_outcome(stack, "frac", I(1)), "error: unknown variable: frac");
}

}  // namespace
}  // namespace zarvo
