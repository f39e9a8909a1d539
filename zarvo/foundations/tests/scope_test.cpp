// Scopes, the insertion rule, scope stacks with their lookup rules and messages, the define
// operations and modules.

#include "tests/test_util.h"
#include "zarvo/foundations/category.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/scope_define.h"
#include "zarvo/foundations/scope_stack.h"
#include "zarvo/foundations/standard_library.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// Gives the names in the order the scope holds its bindings, so that tests can check positions as
// well as presence.
std::vector<std::string> names_of(const Scope& s) {
  std::vector<std::string> out;
  for (const Binding& b : s.bindings()) out.push_back(b.name.str());
  return out;
}

const Library& library() {
  // Built once on the first call and then shared by the tests. It is const, so no test can change
  // what another sees, and it lives until the program ends, so its address stays valid for the
  // stacks that take it.
  static const Library lib = build_standard_library();
  return lib;
}

TEST(Scope, InsertionRule) {
  Scope s;
  // The category applies to definitions made from here until it is reset or changed. So b, defined
  // after the reset, has none, and a first gets the text category and later the model one.
  scope_set_category(s, kTextCategory);
  s.define(Str("a"), I(1));
  scope_reset_category(s);
  s.define(Str("b"), I(2));
  scope_define_captured(s, "c", I(3), BindingKind::CapturedByFunction);
  scope_set_category(s, kModelCategory);
  s.define(Str("a"), I(4));  // replaced in place: new value, category and kind
  s.define(Str("c"), I(5));  // a captured binding redefined becomes normal
  // Redefining a and c must not move them to the end: both keep their first position.
  EXPECT_EQ(names_of(s), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(value_repr(*s.get("a")), "4");
  EXPECT_EQ(s.bindings()[0].category, &kModelCategory);
  EXPECT_EQ(s.bindings()[1].category, nullptr);
  EXPECT_EQ(s.bindings()[2].kind, BindingKind::Normal);
  EXPECT_TRUE(scope_get_mut(s, "c").value() != nullptr);
  EXPECT_EQ(s.get("z"), nullptr);
  // A missing name is a success holding a null pointer; the error state is reserved for bindings
  // that exist but are read-only. Callers have to check both.
  EXPECT_EQ(scope_get_mut(s, "z").value(), nullptr);
}

TEST(Scope, CapturedBindingsAreReadOnly) {
  Scope s;
  scope_define_captured(s, "f", I(1), BindingKind::CapturedByFunction);
  scope_define_captured(s, "c", I(2), BindingKind::CapturedByContext);
  EXPECT_EQ(value_repr(*s.get("f")), "1");  // reading succeeds
  // The message depends on the kind of capture, which is why the two bindings are defined with
  // different kinds.
  EXPECT_EQ(scope_get_mut(s, "f").error().message,
            "variables from outside the function are read-only and cannot be modified");
  EXPECT_EQ(scope_get_mut(s, "c").error().message,
            "variables from outside the context expression are read-only and cannot be modified");
  EXPECT_TRUE(scope_get_mut(s, "c").error().hints.empty());
}

TEST(ScopeStack, LookupThroughEnclosingScopesAndLibrary) {
  ScopeStack stack(&library());
  stack.current().define(Str("x"), I(1));
  stack.enter();
  stack.current().define(Str("x"), I(2));
  stack.current().define(Str("y"), I(3));
  EXPECT_EQ(lookup_outcome(stack.get("x")), "2");
  EXPECT_EQ(lookup_outcome(stack.get("heading")), "heading");
  // Depth counts the entered scopes only: after one enter it is 1, and the bottom scope is not
  // included.
  EXPECT_EQ(stack.depth(), 1u);
  stack.exit();
  EXPECT_EQ(lookup_outcome(stack.get("x")), "1");
  EXPECT_EQ(lookup_outcome(stack.get("y")), "error: unknown variable: y");
  // The extra hint belongs to names with a hyphen, which can be part of an identifier; a plain
  // unknown name such as y gets none.
  EXPECT_EQ(lookup_outcome(stack.get("a-b")),
            "error: unknown variable: a-b | if you meant to use subtraction, try adding spaces around the minus sign");
}

TEST(ScopeStack, Assignment) {
  ScopeStack stack(&library());
  // A name found only in the library can be read but not assigned. Once a scope defines the same
  // name, that binding hides the library's and takes the assignment.
  EXPECT_EQ(assign_outcome(stack, "heading", I(1)), "error: cannot mutate a constant: heading");
  stack.current().define(Str("heading"), I(0));
  EXPECT_EQ(assign_outcome(stack, "heading", I(1)), "ok");
  EXPECT_EQ(lookup_outcome(stack.get("heading")), "1");

  // The innermost scope that binds the name decides, even over a normal outer binding.
  stack.current().define(Str("v"), I(1));
  stack.enter();
  scope_define_captured(stack.current(), "v", I(1), BindingKind::CapturedByContext);
  // The outer v is normal and could be assigned, yet the search stops at the captured v in the
  // inner scope and fails there.
  EXPECT_EQ(assign_outcome(stack, "v", I(2)),
            "error: variables from outside the context expression are read-only and cannot be modified");
  stack.current().define(Str("v"), I(7));  // a `let` makes it normal
  EXPECT_EQ(assign_outcome(stack, "v", I(8)), "ok");
  stack.exit();
  // The 8 went into the inner v, which is gone after exit, so the outer one still holds 1.
  EXPECT_EQ(lookup_outcome(stack.get("v")), "1");
}

// With no library behind it, the stack knows only the captured bindings. Assigning to heading is
// therefore an unknown variable here and not a constant, as it is with the library.
TEST(ScopeStack, ClosureStackWithoutBase) {
  Scope captured;
  scope_define_captured(captured, "n", I(1), BindingKind::CapturedByFunction);
  ScopeStack stack(nullptr, captured);
  EXPECT_EQ(assign_outcome(stack, "n", I(2)), "error: variables from outside the function are read-only and cannot be modified");
  EXPECT_EQ(assign_outcome(stack, "heading", I(2)), "error: unknown variable: heading");
  EXPECT_EQ(lookup_outcome(stack.get("heading")), "error: unknown variable: heading");
}

// EXPECT_DEATH runs the statement in a child process and matches its error output, so the abort
// does not end the test run. The bottom scope was never entered and cannot be left.
TEST(ScopeStackDeathTest, ExitWithoutEnter) {
  ScopeStack stack;
  EXPECT_DEATH(stack.exit(), "no pushed scope");
}

TEST(ScopeDefine, ValuesOfEachOperation) {
  Scope s = scope_new_marked();
  scope_define_type(s, kRelativeType);
  // Takes the first binding in the integer type's scope, which the expected names below require to
  // be signum. Adding another function ahead of it there would break this test.
  scope_define_func(s, kIntType.scope.get().bindings()[0].value.as_func().native_desc()->name,
                    kIntType.scope.get().bindings()[0].value.as_func());
  scope_define_alignment(s, "a", align_both(HAlign::Left, VAlign::Top));
  scope_define_direction(s, "d", Direction::Btt);
  scope_define_symbol(s, "sym", Symbol::single(U'α'));
  scope_define_module(s, module_new(Str("mod"), scope_new()));
  EXPECT_EQ(names_of(s), (std::vector<std::string>{"relative", "signum", "a", "d", "sym", "mod"}));
  // The type is bound under its short name only; the long name is not a second key.
  EXPECT_EQ(s.get("relative length"), nullptr);
  EXPECT_EQ(value_repr(*s.get("a")), "left + top");
  EXPECT_EQ(value_repr(*s.get("d")), "btt");
  EXPECT_EQ(value_repr(*s.get("sym")), "\"α\"");
  // A function stored by a define operation carries no source position.
  EXPECT_EQ(s.get("signum")->as_func().span().raw(), Span::kDetached);
  for (const Binding& b : s.bindings()) EXPECT_EQ(b.kind, BindingKind::Normal);
}

TEST(Module, ContentAndCopyOnWrite) {
  Scope s;
  s.define(Str("x"), I(1));
  const Module m = module_new(Str("calc"), std::move(s));
  EXPECT_EQ(content_repr(module_content(m)), content_repr(content_empty()));
  EXPECT_EQ(module_field(m, "x").value().as_int(), 1);
  EXPECT_EQ(module_field(m, "y").error(), "module `calc` does not contain `y`");

  // Another holder keeps its content when one handle gets new content.
  const Module changed = module_with_content(m, pack_text(Str("hi")));
  // The change went to a copy of the module, since m still held the original. The scope came
  // along: x is found through the changed module too.
  EXPECT_EQ(content_repr(module_content(m)), content_repr(content_empty()));
  EXPECT_EQ(content_repr(module_content(changed)), content_repr(pack_text(Str("hi"))));
  EXPECT_EQ(module_field(changed, "x").value().as_int(), 1);

  // The only holder gives back the stored record itself; a shared one a second handle.
  Module only = module_with_content(module_new(Str("m"), scope_new()), pack_text(Str("a")));
  // The handle is taken before the module is moved from. It adds a holder to the element record,
  // not to the module, so the module itself still has a single holder when it is consumed.
  const Rc<ElementRecord> stored = module_content(only).record_handle();
  const Content taken = module_into_content(std::move(only));
  EXPECT_TRUE(Rc<ElementRecord>::ptr_eq(taken.record_handle(), stored));
  // Passing the const module copies the handle, so two holders exist during the call. The content
  // must then stay in place for the other one, and both results point to the same record.
  const Content shared = module_into_content(changed);
  EXPECT_TRUE(Rc<ElementRecord>::ptr_eq(shared.record_handle(), module_content(changed).record_handle()));
}

}  // namespace
}  // namespace zarvo
