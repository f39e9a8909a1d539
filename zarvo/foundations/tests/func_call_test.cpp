#include "zarvo/foundations/func_call.h"

#include "zarvo/foundations/args.h"
#include "zarvo/foundations/cast.h"
#include "tests/test_util.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// Subtracts its second positional argument from its first; reads nothing else.
SourceResult<Value> minus_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(a, args_expect(args, "a", int_from_value));
  ZARVO_TRY(b, args_expect(args, "b", int_from_value));
  return Value::integer(a - b);
}
const FuncDescriptor kMinus{.call = &minus_call, .name = "minus", .qualified_name = "test.minus"};

TEST(FuncCall, NativePartialAndMissingOwners) {
  const Function minus = Function::native(kMinus);
  EXPECT_EQ(outcome(func_call(nullptr, nullptr, minus, make_args({I(5), I(3)}))), "2");
  // Arguments left unread fail the call after it ran.
  EXPECT_EQ(outcome(func_call(nullptr, nullptr, minus, make_args({I(5), I(3)}, {{"x", I(1)}}))),
            "error: unexpected argument: x @item2");
  // Captured arguments come first.
  const Function partial = Function::partial(minus, make_args({I(10)}));
  EXPECT_EQ(outcome(func_call(nullptr, nullptr, partial, make_args({I(4)}))), "6");
  EXPECT_EQ(outcome(func_call(nullptr, nullptr, Function::partial(partial, make_args({I(1)})), make_args({}))), "9");
  // An element function before the content model installed its call is an error, not a crash.
  static const ElementDescriptor elem{.name = "widget", .qualified_name = "widget"};
  EXPECT_EQ(outcome(func_call(nullptr, nullptr, Function::element(elem), make_args({}))),
            "error: cannot call an element function here @detached");
}

}  // namespace
}  // namespace zarvo
