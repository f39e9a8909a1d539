// Methods that change an array or dictionary in its place, and the element accessors that are
// assigned to.

#include "tests/test_util.h"
#include "zarvo/foundations/inplace.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// Errors that concern the call as a whole carry this span, which outcome prints as @call. Errors
// about one argument show that argument's position instead.
constexpr Span kAt = Span::from_raw(kCallSpan);

// Takes place by reference, so changes pile up from one call to the next and the order of the
// lines within a test matters.
std::string run(Value& place, std::string_view method, std::vector<Value> positional, std::vector<Named> named = {}) {
  return outcome(value_call_mutating_method(place, method, make_args(std::move(positional), std::move(named)), kAt));
}

Value dict_ab() {
  Dict d;
  d.insert(Str("a"), I(1));
  d.insert(Str("b"), I(2));
  return Value::dict(std::move(d));
}

TEST(InPlace, ArrayMethods) {
  Value a = Arr({I(1), I(2), I(3)});
  const Value other = a;  // another holder keeps its items
  // A negative index counts from the end of the old array: -1 with three items means index 2, so 9
  // lands before the 3.
  EXPECT_EQ(run(a, "insert", {I(-1), I(9)}), "none");
  EXPECT_EQ(value_repr(a), "(1, 2, 9, 3)");
  // An index equal to the length is allowed and appends. The array now has five items, so index 6
  // in the next call is out of bounds.
  EXPECT_EQ(run(a, "insert", {I(4), I(0)}), "none");
  EXPECT_EQ(run(a, "insert", {I(6), I(0)}), "error: array index out of bounds (index: 6, len: 5) @call");
  EXPECT_EQ(run(a, "remove", {I(-1)}), "0");
  // The default is returned only because index 7 does not exist. Passing none counts as giving a
  // default, unlike leaving it out as in the next call.
  EXPECT_EQ(run(a, "remove", {I(7)}, {{"default", Value::none()}}), "none");
  EXPECT_EQ(run(a, "remove", {I(7)}),
            "error: array index out of bounds (index: 7, len: 4) and no default value was specified @call");
  EXPECT_EQ(run(a, "pop", {}), "3");
  EXPECT_EQ(value_repr(a), "(1, 2, 9)");
  EXPECT_EQ(value_repr(other), "(1, 2, 3)");

  // Missing arguments name the parameter; a leftover one fails after the change is made.
  EXPECT_EQ(run(a, "insert", {}), "error: missing argument: index @call");
  EXPECT_EQ(run(a, "insert", {I(0)}), "error: missing argument: value @call");
  EXPECT_EQ(run(a, "insert", {S("0"), I(1)}), "error: expected integer, found string @arg0");
  // The 4 is already appended when the leftover 5 raises the error, so the array keeps it.
  EXPECT_EQ(run(a, "push", {I(4), I(5)}), "error: unexpected argument @item1");
  EXPECT_EQ(value_repr(a), "(1, 2, 9, 4)");

  Value empty = Arr({});
  EXPECT_EQ(run(empty, "pop", {}), "error: array is empty @call");
  EXPECT_EQ(value_repr(empty), "()");
}

TEST(InPlace, DictionaryMethods) {
  Value d = dict_ab();
  const Value other = d;
  EXPECT_EQ(run(d, "insert", {S("c"), I(3)}), "none");
  // A symbol works as a key, and overwriting keeps the entry's position, so a stays in front.
  EXPECT_EQ(run(d, "insert", {Value::symbol(Symbol::single(U'a')), I(0)}), "none");
  EXPECT_EQ(value_repr(d), "(a: 0, b: 2, c: 3)");
  // The default is handed back without being stored under x.
  EXPECT_EQ(run(d, "remove", {S("x")}, {{"default", I(0)}}), "0");
  EXPECT_EQ(run(d, "remove", {S("x")}), "error: dictionary does not contain key \"x\" @call");
  EXPECT_EQ(run(d, "remove", {S("b")}), "2");
  EXPECT_EQ(value_repr(d), "(a: 0, c: 3)");
  EXPECT_EQ(value_repr(other), "(a: 1, b: 2)");
  EXPECT_EQ(run(d, "insert", {I(1), I(1)}), "error: expected string, found integer @arg0");
}

// The calls carry arguments, yet the error names the method and not an unexpected argument, so the
// lookup comes before any reading. Mutating methods and accessors are separate sets: first is
// unknown to one and push to the other.
TEST(InPlace, UnknownMethodsReadNothing) {
  Value s = S("abc");
  EXPECT_EQ(run(s, "push", {I(1)}), "error: type string has no method `push` @call");
  Value a = Arr({I(1)});
  EXPECT_EQ(run(a, "first", {}), "error: type array has no method `first` @call");
  EXPECT_EQ(run(a, "Push", {I(1)}), "error: type array has no method `Push` @call");
  // An accessor yields a slot pointer, not a Value, so its error is rewrapped in the result type
  // that outcome accepts.
  EXPECT_EQ(outcome(SourceResult<Value>(std::unexpected(
                value_call_access_method(a, "push", make_args({I(1)}), kAt).error()))),
            "error: type array has no method `push` @call");
  Value d = dict_ab();
  EXPECT_EQ(run(d, "push", {I(1)}), "error: type dictionary has no method `push` @call");
}

// An accessor returns a pointer into the container, and assigning through it changes the item.
// Storage shared with another holder must be split off before the pointer is handed out, or other
// would change as well.
TEST(InPlace, AccessorsHandOutSlots) {
  Value a = Arr({I(1), I(2), I(3)});
  const Value other = a;
  auto slot = value_call_access_method(a, "at", make_args({I(-1)}), kAt);
  ASSERT_TRUE(slot);
  **slot = I(30);
  *value_call_access_method(a, "first", make_args({}), kAt).value() = I(10);
  EXPECT_EQ(value_repr(a), "(10, 2, 30)");
  EXPECT_EQ(value_repr(other), "(1, 2, 3)");
  // Drops the slot on success and renders the error otherwise, so each case is a single string
  // comparison.
  auto fails = [&](Value& place, std::string_view method, std::vector<Value> positional) {
    auto r = value_call_access_method(place, method, make_args(std::move(positional)), kAt);
    return r ? std::string("ok") : outcome(SourceResult<Value>(std::unexpected(r.error())));
  };
  EXPECT_EQ(fails(a, "at", {I(3)}), "error: array index out of bounds (index: 3, len: 3) @call");
  // With three items the valid indices run from -3 to 2, so both 3 and -4 fail, and the message
  // shows the index as given.
  EXPECT_EQ(fails(a, "at", {I(-4)}), "error: array index out of bounds (index: -4, len: 3) @call");
  EXPECT_EQ(fails(a, "at", {I(0), I(1)}), "error: unexpected argument @item1");
  Value empty = Arr({});
  EXPECT_EQ(fails(empty, "last", {}), "error: array is empty @call");

  Value d = dict_ab();
  *value_call_access_method(d, "at", make_args({S("b")}), kAt).value() = I(20);
  EXPECT_EQ(value_repr(d), "(a: 1, b: 20)");
  // Assigning through at cannot create a key: the lookup fails, the hint points to insert, and the
  // dictionary is left as it was.
  const auto missing = value_call_access_method(d, "at", make_args({S("z")}), kAt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().front().message, "dictionary does not contain key \"z\"");
  ASSERT_EQ(missing.error().front().hints.size(), 1u);
  EXPECT_EQ(missing.error().front().hints[0], "use `insert` to add or update values");
  EXPECT_EQ(value_repr(d), "(a: 1, b: 20)");
}

}  // namespace
}  // namespace zarvo
