/*
 * Calls `panic`, `assert` and the type constructors and compares what comes back, flattened to one
 * string, with the expected text. `eq` and `ne` are read as members of the function value
 * `assert`, so their lookup is tested along with their behaviour. Error texts carry the place they
 * point at, which pins down the blamed argument as well as the message.
 */
#include <cmath>

#include "tests/test_util.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/library.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// A failure comes back as `error: message @where`, so successes and failures are compared alike.
// `call` blames the call as a whole, as for a missing argument, `arg0` the value of the first
// parameter, and `item1` the second passed entry, which no parameter took.
std::string call_fn(const Function& f, std::vector<Value> pos, std::vector<Named> named = {}) {
  return outcome(func_call(nullptr, nullptr, f, make_args(std::move(pos), std::move(named))));
}

TEST(Assert, PanicAndAssertions) {
  const Function panic = Function::native(panic_func());
  const Function assert_ = Function::native(assert_func());
  const Value assert_value = Value::func(assert_);
  const Function eq = member(assert_value, "eq").as_func();
  const Function ne = member(assert_value, "ne").as_func();
  EXPECT_EQ(call_fn(panic, {}), "error: panicked @call");
  EXPECT_EQ(call_fn(panic, {I(1), I(2)}), "error: panicked with: 1, 2 @call");
  EXPECT_EQ(call_fn(panic, {S("x")}), "error: panicked with: \"x\" @call");
  EXPECT_EQ(call_fn(panic, {}, {{"x", I(1)}}), "error: unexpected argument: x @item0");

  EXPECT_EQ(call_fn(assert_, {B(true)}, {{"message", S("m")}}), "none");
  EXPECT_EQ(call_fn(assert_, {B(false)}), "error: assertion failed @call");
  EXPECT_EQ(call_fn(assert_, {B(false)}, {{"message", S("math broke")}}), "error: assertion failed: math broke @call");
  EXPECT_EQ(call_fn(assert_, {}), "error: missing argument: condition @call");
  EXPECT_EQ(call_fn(assert_, {I(1)}), "error: expected boolean, found integer @arg0");

  EXPECT_EQ(call_fn(eq, {I(10), I(10)}), "none");
  // Equality works across number kinds: integer 1 equals float 1.0.
  EXPECT_EQ(call_fn(eq, {I(1), F(1.0)}), "none");
  EXPECT_EQ(call_fn(eq, {I(1), I(2)}), "error: equality assertion failed: value 1 was not equal to 2 @call");
  EXPECT_EQ(call_fn(eq, {I(1), I(2)}, {{"message", S("m")}}), "error: equality assertion failed: m @call");
  EXPECT_EQ(call_fn(eq, {I(1)}), "error: missing argument: right @call");
  EXPECT_EQ(call_fn(ne, {I(3), I(4)}), "none");
  EXPECT_EQ(call_fn(ne, {S("a"), S("a")}), "error: inequality assertion failed: value \"a\" was equal to \"a\" @call");
  // NaN is not equal to itself, so the inequality assertion holds even for two NaN operands.
  EXPECT_EQ(call_fn(ne, {F(NAN), F(NAN)}), "none");

  // The scope keeps its bindings in a fixed order, with `ne` at index 1.
  EXPECT_EQ(Function::native(assert_func()).native_desc()->scope.get().bindings()[1].name, "ne");
  EXPECT_EQ(value_repr(member(assert_value, "eq")), "eq");
}

TEST(Types, TypeFunctionConstructorsAndFields) {
  const Function type_fn = type_constructor(kTypeType)->as_func();
  const std::pair<Value, std::string> cases[] = {
      {I(12), "integer"},
      {F(14.7), "float"},
      {S("x"), "string"},
      {Value::content(pack_text(Str("x"))), "content"},
      {Value::type(kTypeType), "type"},
      {Value::func(type_fn), "function"},
      {Value::version(Version{1}), "version"},
      {Value::plugin(Rc<Record>()), "plugin"},
      {Value::module(module_new(Str("m"), scope_new())), "module"},
  };
  for (const auto& [v, expected] : cases) EXPECT_EQ(call_fn(type_fn, {v}), expected);
  EXPECT_EQ(call_fn(type_fn, {}), "error: missing argument: value @call");
  EXPECT_EQ(call_fn(type_fn, {I(1), I(2)}), "error: unexpected argument @item1");

  // The constructor converts rather than checks the kind: the string "5" becomes the integer 5.
  EXPECT_EQ(call_fn(type_constructor(kIntType)->as_func(), {S("5")}), "5");
  // Here the lookup itself fails, before there is any function to call.
  EXPECT_EQ(type_constructor(kNoneType).error(), "type none does not have a constructor");
  EXPECT_EQ(type_field(kStrType, "foo").error(), "type string does not contain field `foo`");
  EXPECT_EQ(value_repr(*type_field(kFloatType, "is-nan")), "is-nan");

  EXPECT_EQ(value_repr(Value::version(Version{0, 11, 1})), "version(0, 11, 1)");
  EXPECT_EQ(value_repr(Value::version(Version{1})), "version(1)");
}

}  // namespace
}  // namespace zarvo
