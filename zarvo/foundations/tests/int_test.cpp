/*
 * Calls the integer type's methods as functions looked up on the type, so the receiver travels as
 * the first positional argument. A helper turns each result or error into one string, and the
 * table compares it with the expected text. The second test covers the constructor, then reads the
 * records behind the methods: their order in the type's scope and the parameters of two of them.
 */
#include "tests/test_util.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// The lookup is on the type value, not on an integer, so the first entry of `args` is the
// receiver. The vectors come in by value because the table's rows are const: they are copied here,
// then moved into the call.
std::string run(std::string_view method, std::vector<Value> args, std::vector<Named> named = {}) {
  return outcome(call(member(Value::type(kIntType), method), std::move(args), std::move(named)));
}

TEST(IntMethods, Table) {
  const struct {
    const char* method;
    std::vector<Value> args;
    std::vector<Named> named;
    const char* expected;
  } cases[] = {
      {"signum", {I(-5)}, {}, "-1"},
      {"signum", {I(0)}, {}, "0"},
      {"signum", {I(-3)}, {}, "-1"},
      {"bit-not", {I(4)}, {}, "-5"},
      {"bit-and", {I(128), I(192)}, {}, "128"},
      {"bit-or", {I(64), I(32)}, {}, "96"},
      {"bit-xor", {I(64), I(96)}, {}, "32"},
      {"bit-lshift", {I(33), I(2)}, {}, "132"},
      {"bit-lshift", {I(1), I(63)}, {}, "-9223372036854775808"},
      {"bit-lshift", {I(-1), I(3)}, {}, "-8"},
      {"bit-lshift", {I(1), I(64)}, {}, "error: the result is too large @call"},
      {"bit-lshift", {I(1), I(-1)}, {}, "error: number must be at least zero @arg1"},
      {"bit-lshift", {I(1), I(4294967296)}, {}, "error: number too large @arg1"},
      {"bit-rshift", {I(64), I(2)}, {}, "16"},
      {"bit-rshift", {I(-8), I(2)}, {}, "-2"},
      {"bit-rshift", {I(-8), I(2)}, {{"logical", B(true)}}, "4611686018427387902"},
      {"bit-rshift", {I(-8), I(100)}, {}, "-1"},
      {"bit-rshift", {I(-8), I(64)}, {{"logical", B(true)}}, "0"},
      {"bit-rshift", {I(8), I(63)}, {{"logical", B(true)}}, "0"},
      {"bit-rshift", {I(-1), I(1)}, {{"logical", B(true)}}, "9223372036854775807"},
      {"bit-rshift", {I(8), I(1)}, {{"logical", I(1)}}, "error: expected boolean, found integer @arg2"},
      {"bit-and", {I(5)}, {}, "error: missing argument: rhs @call"},
      {"bit-and", {I(5), I(1), I(2)}, {}, "error: unexpected argument @item2"},
      {"bit-and", {I(5), I(1)}, {{"x", I(2)}}, "error: unexpected argument: x @item2"},
      {"signum", {}, {}, "error: missing argument: self @call"},
      {"signum", {F(1.5)}, {}, "error: expected integer, found float @arg0"},
  };
  // An arithmetic right shift fills with the sign, so -8 by 100 gives -1. A logical one works on
  // the 64-bit pattern: -8 is 2^64 - 8, and a quarter of that is 4611686018427387902.
  for (const auto& c : cases) EXPECT_EQ(run(c.method, c.args, c.named), c.expected) << c.method;
}

TEST(IntType, ConstructorAndRecords) {
  const Value int_type = Value::type(kIntType);
  auto ctor = type_constructor(kIntType);
  ASSERT_TRUE(ctor);
  EXPECT_EQ(outcome(call(*ctor, {S("5")})), "5");
  EXPECT_EQ(outcome(call(*ctor, {})), "error: missing argument: value @call");
  EXPECT_EQ(outcome(call(*ctor, {Value::none()})),
            "error: expected integer, boolean, float, or string, found none @arg0");
  // Called through the type, the receiver is the first positional argument.
  EXPECT_EQ(outcome(call(member(int_type, "signum"), {I(-3)})), "-1");
  const Scope& scope = kIntType.scope.get();
  // An assertion rather than an expectation, since the loop below indexes seven bindings.
  ASSERT_EQ(scope.size(), 7u);
  EXPECT_TRUE(scope.marked());
  const char* names[] = {"signum", "bit-not", "bit-and", "bit-or", "bit-xor", "bit-lshift", "bit-rshift"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(scope.bindings()[i].name, names[i]);
  const ParamList& rshift = member(int_type, "bit-rshift").as_func().native_desc()->params.get();
  // The receiver takes index 0, so `logical` is at 2 and the operand of `bit-and` at 1.
  ASSERT_EQ(rshift.size(), 3u);
  EXPECT_EQ(rshift[2].name, "logical");
  EXPECT_TRUE(rshift[2].named);
  EXPECT_EQ(value_repr(rshift[2].default_value()), "false");
  EXPECT_EQ(member(int_type, "bit-and").as_func().native_desc()->params.get()[1].docs,
            "The right-hand operand of the bitwise AND.");
}

}  // namespace
}  // namespace zarvo
