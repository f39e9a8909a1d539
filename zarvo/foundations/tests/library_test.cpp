// The standard library: the global and math names in order (golden lists), categories,
// constants, the two bindings of the math module, and the library hash.

#include <algorithm>
#include <set>

#include "tests/test_util.h"
#include "zarvo/foundations/alignment.h"
#include "zarvo/foundations/category.h"
#include "zarvo/foundations/elements/model.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/scope_names.h"
#include "zarvo/foundations/standard_library.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/foundations/symbol_tables.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

std::vector<std::string> names_of(const Scope& s) { return scope_names(s); }

// This library's own names in the order they stand in, with no module above it installed: the
// places of the others are left out until their modules fill them (the driver's tests check
// the whole library).
constexpr std::string_view kGlobalNames = R"(
bool int float str label bytes content array dictionary function arguments type module regex selector
datetime duration version plugin repr panic assert eval style calc sys
document ref link heading parbreak emph strong
text space raw lower upper
math
length angle ratio relative fraction direction alignment
color gradient pattern stroke
location here
symbol sym emoji
black gray silver white navy blue aqua teal eastern purple fuchsia maroon red orange yellow olive green lime
range
ltr rtl ttb btt start left center right end top horizon bottom
)";

// Everything before the general symbols: the text element, shared with the global scope.
constexpr std::string_view kMathNames = R"(
text
)";

// Built on first use and shared by the tests here, hence const. A test that needs other inputs or
// styles builds its own library instead of changing this one.
const Library& library() {
  static const Library lib = build_standard_library();
  return lib;
}
const Scope& global() { return module_scope(library().global); }
const Scope& math() { return module_scope(library().math); }

TEST(Library, GlobalNamesInOrder) {
  const auto expected = name_words(kGlobalNames);
  // Checks the golden list itself before it is compared, so a word lost or doubled while editing
  // it shows up as a wrong count.
  ASSERT_EQ(expected.size(), 86u);
  EXPECT_EQ(names_of(global()), expected);
  EXPECT_EQ(library().global.name(), "global");
  EXPECT_TRUE(global().marked());
  // The scope itself carries no category, although many of its bindings do.
  EXPECT_EQ(global().category(), nullptr);
}

TEST(Library, MathNamesInOrder) {
  auto expected = name_words(kMathNames);
  ASSERT_EQ(expected.size(), 1u);
  // The symbol names are read from the symbol module, not from a golden list. This test therefore
  // proves that they follow `text` in the module's own order; the next one pins their number and
  // two of the names.
  for (const std::string& s : names_of(module_scope(sym_module()))) expected.push_back(s);
  EXPECT_EQ(names_of(math()), expected);
  EXPECT_EQ(library().math.name(), "math");
  EXPECT_TRUE(math().marked());
  // Categories are compared by address, so an equal name on another object would not do. `text` is
  // filed under math here too, although the binding is shared with the global scope.
  for (const Binding& b : math().bindings()) EXPECT_EQ(b.category, &kMathCategory) << b.name.str();
  const auto names = names_of(math());
  // A set drops repeats, so the sizes agree only when no symbol has the name of another entry.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

TEST(Library, MathModuleHoldsTheGeneralSymbols) {
  EXPECT_EQ(module_scope(sym_module()).size(), 233u);
  // The 233 general symbols plus `text`, which holds index 0; the first symbol is therefore at
  // index 1.
  EXPECT_EQ(math().size(), 234u);
  EXPECT_EQ(names_of(math())[1], "wj");
  EXPECT_EQ(names_of(math()).back(), "dotless");
}

TEST(Library, CategoriesByGroup) {
  // Tells a binding without a category ("none") from a name that is not bound at all ("missing"),
  // so a removed global cannot pass for an uncategorized one.
  auto category_of = [](std::string_view name) {
    for (const Binding& b : global().bindings()) {
      if (b.name == name) return b.category ? b.category->name : std::string_view("none");
    }
    return std::string_view("missing");
  };
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"bool", "foundations"}, {"sys", "foundations"}, {"strong", "model"},     {"heading", "model"},
      {"raw", "text"},         {"upper", "text"},      {"space", "text"},      {"math", "none"},        {"alignment", "layout"},
      {"stroke", "visualize"}, {"pattern", "visualize"}, {"location", "introspection"},
      {"here", "introspection"}, {"symbol", "symbols"}, {"emoji", "symbols"},
      {"black", "none"},       {"range", "none"},      {"ltr", "none"},         {"bottom", "none"},
  };
  for (const auto& [name, category] : cases) EXPECT_EQ(category_of(name), category) << name;
  EXPECT_EQ(library_categories().size(), 9u);
}

TEST(Library, Constants) {
  EXPECT_EQ(global().get("gray")->as_color().space, 0);  // luma
  EXPECT_EQ(global().get("navy")->as_color().space, 3);  // RGB
  // The second component is 220/255, about 0.8627451. The comparison allows for float rounding.
  EXPECT_FLOAT_EQ(global().get("yellow")->as_color().components[1], 0.8627451f);
  EXPECT_EQ(value_repr(*global().get("horizon")), "horizon");
  EXPECT_EQ(value_repr(*global().get("btt")), "btt");
  EXPECT_EQ(value_type(*global().get("start")).name, "alignment");
  // The shared library is built without inputs, so `sys.inputs` is an empty dictionary rather than
  // a missing field.
  EXPECT_TRUE(module_field(global().get("sys")->as_module(), "inputs").value().as_dict().empty());
}

TEST(Library, HashDependsOnNamesAndValues) {
  const Library again = build_standard_library();
  // Two separate builds must hash alike, so the digest may not depend on addresses or on anything
  // else that differs between builds.
  EXPECT_EQ(library_hash(library()), library_hash(again));
  Dict inputs;
  inputs.insert(Str("mode"), S("draft"));
  EXPECT_NE(library_hash(library()), library_hash(build_standard_library(inputs)));
  // A default style entry changes the digest.
  Library styled = build_standard_library();
  Styles styles;
  styles.set(heading::outlined.property(false));
  // The style list is turned into a value to get at its record, which the library's `styles` field
  // then shares. The change is made on a library of its own, leaving the shared one as the basis
  // for comparison.
  const Value held = styles.into_value();
  styled.styles = Rc<Record>::share(held.record());
  EXPECT_NE(library_hash(styled), library_hash(library()));
}

// `eval` is this library's own; the evaluator above it supplies what it calls.
TEST(Library, EvalWithoutAnEvaluatorSaysSo) {
  EXPECT_EQ(outcome(call(*global().get("eval"), {S("1 + 1")})),
            "error: `eval` is not yet available in this build @call");
}

TEST(Library, MemberScopes) {
  auto members = [](std::string_view owner) {
    const Value& v = *global().get(owner);
    // Elements and native functions keep their scopes in different descriptors, so the form has to
    // be checked before either is read.
    const Scope& scope =
        v.as_func().form() == Function::Form::Element ? v.as_func().element_desc()->scope.get() : v.as_func().native_desc()->scope.get();
    std::vector<std::string> out;
    for (const Binding& b : scope.bindings()) {
      const Function& f = b.value.as_func();
      out.push_back(b.name.str() + "=" +
                    std::string(f.form() == Function::Form::Element ? f.element_desc()->title : f.native_desc()->title));
    }
    return out;
  };
  using V = std::vector<std::string>;
  // The raw line is the text module's.
  EXPECT_EQ(members("raw"), V{});
  EXPECT_EQ(members("assert"), (V{"eq=Assert Equal", "ne=Assert Not Equal"}));
  EXPECT_TRUE(global().get("assert")->as_func().native_desc()->scope.get().marked());
  // The mark does not depend on having members: the scope of `raw` was found empty above and is
  // marked all the same.
  EXPECT_TRUE(global().get("raw")->as_func().element_desc()->scope.get().marked());
  EXPECT_FALSE(global().get("heading")->as_func().element_desc()->scope.get().marked());
}


TEST(Library, ParameterLists) {
  auto params = [](std::string_view name) -> const ParamList& {
    const Value& v = *global().get(name);
    const Function& f = v.as_func();
    return f.form() == Function::Form::Element ? f.element_desc()->params.get() : f.native_desc()->params.get();
  };
  // Writes a parameter as its name, a letter for each flag that is set (positional, named,
  // variadic, required, settable) and its default. `level N S =auto` is thus a named, settable
  // parameter that falls back to `auto`. The default is a function that may be absent, so it is
  // tested before it is called.
  auto flags = [](const ParamSpec& p) {
    std::string out(p.name);
    out += p.positional ? " P" : "";
    out += p.named ? " N" : "";
    out += p.variadic ? " V" : "";
    out += p.required ? " R" : "";
    out += p.settable ? " S" : "";
    if (p.default_value) out += " =" + value_repr(p.default_value()).str();
    return out;
  };
  auto all = [&](std::string_view name) {
    std::vector<std::string> out;
    for (const ParamSpec& p : params(name)) out.push_back(flags(p));
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(all("panic"), (V{"values P V R"}));
  // No alternatives in the return type: `panic` gives no value back.
  EXPECT_TRUE(global().get("panic")->as_func().native_desc()->returns.get().alts.empty());
  EXPECT_EQ(all("eval"), (V{"source P R", "mode N =\"code\"", "scope N =(:)"}));
  // `body` is positional and required but has no S, which is why a set rule cannot give it.
  EXPECT_EQ(all("heading"), (V{"level N S =auto", "depth N S =1", "offset N S =0", "numbering N S =none",
                               "supplement N S =auto", "outlined N S =true", "bookmarked N S =auto", "body P R"}));
  const ParamList& axis = kAlignmentType.scope.get().get("axis")->as_func().native_desc()->params.get();
  // The receiver is listed as an ordinary required positional parameter, which is what lets a
  // method be called through its type.
  EXPECT_EQ(flags(axis[0]), "self P R");
  EXPECT_TRUE(axis[0].docs.empty());
}

}  // namespace
}  // namespace zarvo
