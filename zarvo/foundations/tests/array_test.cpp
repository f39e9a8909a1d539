/*
 * Checks the array methods mostly as a call from a document would reach them: the method is looked
 * up in the array type's scope, called with built arguments, and its result or error is turned
 * into one string. A table of such calls goes through one shared loop, while a few tests use the
 * C++ operations directly to see changes in place. The word after "@" in an expected error names
 * the place that is blamed: the call, one argument or the callback. The call counter and the
 * installed stop check are global, so a test has to reset the counter before it counts and take
 * the check out when done.
 */
#include <cmath>
#include <limits>

#include "tests/test_util.h"
#include "zarvo/foundations/args.h"
#include "zarvo/foundations/array.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/library.h"
#include "zarvo/foundations/ops.h"
#include "zarvo/foundations/stop_check.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Built on first use and then kept, so callbacks taken from it by different tests come from the
// same module.
const Value& calc() {
  static const Value module = Value::module(calc_module());
  return module;
}

// A calc function as a callback value with the test's function span.
Value calc_fn(std::string_view name) {
  // Takes the native record out of the member and wraps it again with kFuncSpan, so errors raised
  // for the callback show up as "@fn". This works for native functions only, since the record
  // pointer is dereferenced unchecked.
  return Value::func(Function::native(*member(calc(), name).as_func().native_desc(), Span::from_raw(kFuncSpan)));
}

// Callbacks of the tests' own: each counts its calls.
int g_calls = 0;
SourceResult<Value> is_two_call(Engine*, Context*, Arguments& args) {
  // Counts before the argument is read, so a call that goes on to fail is counted too.
  ++g_calls;
  ZARVO_TRY(v, args_expect(args, "value", any_value));
  // The tag is tested first so that as_int runs on integers only; a float 2.0 therefore answers
  // false.
  return Value::boolean(v.is(Tag::Int) && v.as_int() == 2);
}
// Fails on 3 with "boom", answers true below and false above.
SourceResult<Value> below_three_call(Engine*, Context*, Arguments& args) {
  ++g_calls;
  // Keeps the span along with the number, because the error for 3 is reported at the value and not
  // at the call.
  ZARVO_TRY(v, args_expect_spanned(args, "value", int_from_value));
  if (v.v == 3) return error_at(v.span, "boom");
  return Value::boolean(v.v < 3);
}
// Functions built from these records refer to them by address, so they live at namespace scope and
// outlast every test.
const FuncDescriptor kIsTwo{.call = &is_two_call, .name = "is-two", .qualified_name = "test.is-two"};
const FuncDescriptor kBelowThree{.call = &below_three_call, .name = "below-three", .qualified_name = "test.below-three"};
Value fn(const FuncDescriptor& desc) { return Value::func(Function::native(desc, Span::from_raw(kFuncSpan))); }

// One method call and its outcome. Since self is simply the first argument, an error about it is
// reported at "@arg0", and the first real argument is "@arg1".
struct Case {
  const char* func;
  std::vector<Value> args;  // self first
  std::vector<Named> named;
  std::string expected;  // repr, or "error: message @where"
};

// Engine and context are null, which the callbacks defined above can take because they ignore
// both. A callback that uses either one could not be run through here.
std::string run_one(const char* func, std::vector<Value> args, std::vector<Named> named) {
  const Value f = member(Value::type(kArrayType), func);
  return outcome(func_call(nullptr, nullptr, f.as_func(), make_args(std::move(args), std::move(named))));
}

// Uses EXPECT, so one failing row does not hide the rows after it. The message prints the
// positional arguments only; named ones have to be looked up in the table.
void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(run_one(c.func, c.args, c.named), c.expected)
        << c.func << " " << value_repr(Value::array(Array(c.args.begin(), c.args.end()))).str();
  }
}

// Builds 0 to n - 1 by hand, so tests of other methods do not depend on the range function being
// right.
Value range_of(std::int64_t n) {
  Array a;
  for (std::int64_t i = 0; i < n; ++i) a.push_back(I(i));
  return Value::array(std::move(a));
}

const Value kABC = Arr({S("a"), S("b"), S("c")});

// Keys go in as listed. The order shows in the printed form but not in equality, which the
// deduplication test relies on.
Value D(std::initializer_list<std::pair<const char*, Value>> entries) {
  Dict d;
  for (const auto& [key, value] : entries) d.insert(Str(key), value);
  return Value::dict(std::move(d));
}

// A negative index has the length added once: with three items, -1 becomes 2 and finds the last
// item, while -4 becomes -1 and is out of bounds. Errors quote the index as it was given. A
// default replaces a missing item only, so index 0 with a default of 0 still gives 1. Insertion
// accepts one position more than reading does, namely the length itself.
TEST(Array, IndexingAndElementOperations) {
  const Value a123 = Arr({I(1), I(2), I(3)});
  const Value e = Arr({});
  run({
      {"len", {a123}, {}, "3"},
      {"len", {e}, {}, "0"},
      {"first", {a123}, {}, "1"},
      {"last", {a123}, {}, "3"},
      {"first", {e}, {}, "error: array is empty @call"},
      {"last", {e}, {}, "error: array is empty @call"},
      {"pop", {e}, {}, "error: array is empty @call"},
      {"pop", {a123}, {}, "3"},
      {"at", {a123, I(-1)}, {}, "3"},
      {"at", {a123, I(3)}, {}, "error: array index out of bounds (index: 3, len: 3) and no default value was specified @call"},
      {"at", {a123, I(-4)}, {}, "error: array index out of bounds (index: -4, len: 3) and no default value was specified @call"},
      {"at", {a123, I(5)}, {{"default", I(0)}}, "0"},
      {"at", {a123, I(0)}, {{"default", I(0)}}, "1"},
      {"at", {a123, I(kMin)}, {}, "error: array index out of bounds (index: -9223372036854775808, len: 3) and no default value was specified @call"},
      {"at", {a123, I(kMax)}, {{"default", S("d")}}, "\"d\""},
      {"at", {a123}, {}, "error: missing argument: index @call"},
      {"at", {a123, S("x")}, {}, "error: expected integer, found string @arg1"},
      {"at", {a123, I(0), I(1)}, {}, "error: unexpected argument @item2"},
      {"at", {S("abc"), I(0)}, {}, "error: expected array, found string @arg0"},
      // Through the type's scope, `self` is a copy: the changed array is dropped.
      {"push", {a123, I(4)}, {}, "none"},
      {"push", {a123}, {}, "error: missing argument: value @call"},
      {"insert", {a123, I(-1), I(9)}, {}, "none"},
      {"insert", {a123, I(4), I(9)}, {}, "error: array index out of bounds (index: 4, len: 3) @call"},
      {"remove", {a123, I(-1)}, {}, "3"},
      {"remove", {a123, I(7)}, {{"default", Value::none()}}, "none"},
      {"remove", {a123, I(7)}, {}, "error: array index out of bounds (index: 7, len: 3) and no default value was specified @call"},
      {"contains", {a123, F(2.0)}, {}, "true"},
      {"contains", {a123, S("2")}, {}, "false"},
      {"contains", {a123}, {}, "error: missing argument: value @call"},
  });
}

TEST(Array, MutationInPlaceThroughTheOperations) {
  Array a = Array{I(1), I(2), I(3)};
  // Taken before the first change, so that the array has two handles when the insertion has to
  // write.
  const Array copy = a;
  // With three items -1 resolves to 2, and the new item goes in front of the one there, not at the
  // end.
  ASSERT_TRUE(array_insert(a, -1, I(9)));
  EXPECT_EQ(value_repr(Value::array(a)), "(1, 2, 9, 3)");
  EXPECT_EQ(value_repr(Value::array(copy)), "(1, 2, 3)");  // the other handle never sees a change
  ASSERT_TRUE(array_insert(a, 4, I(7)));                     // at the length: appends
  EXPECT_EQ(value_repr(Value::array(a)), "(1, 2, 9, 3, 7)");
  EXPECT_EQ(array_insert(a, 6, I(0)).error(), "array index out of bounds (index: 6, len: 5)");
  EXPECT_EQ(value_repr(Value::array(a)), "(1, 2, 9, 3, 7)");  // unchanged on failure
  // Here -1 is index 4, the last of five items, which takes the appended 7 out again.
  EXPECT_EQ(value_repr(*array_remove(a, -1, std::nullopt)), "7");
  // Out of bounds with a default: the default comes back and the array keeps its four items, so
  // the pop below still finds the 3.
  EXPECT_EQ(value_repr(*array_remove(a, 9, I(0))), "0");
  EXPECT_EQ(value_repr(*array_pop(a)), "3");
  array_push(a, S("x"));
  EXPECT_EQ(value_repr(Value::array(a)), "(1, 2, 9, \"x\")");
  // The message takes index and length as they are; -2 is not resolved against the length first.
  EXPECT_EQ(array_index_out_of_bounds_error(-2, 1), "array index out of bounds (index: -2, len: 1)");
}

// The end is exclusive, and a count serves as start + count when no end is given: start 1 with
// count 2 ends at 3 and yields the items at 1 and 2. If both are given the end wins, so count 1
// beside end 3 still yields two items. A start beyond the end gives an empty array, but either
// bound outside the array is an error.
TEST(Array, Slices) {
  const Value a = Arr({I(1), I(2), I(3), I(4)});
  run({
      {"slice", {a, I(1)}, {}, "(2, 3, 4)"},
      {"slice", {a, I(-2)}, {}, "(3, 4)"},
      {"slice", {a, I(1)}, {{"count", I(2)}}, "(2, 3)"},
      {"slice", {a, I(1), I(3)}, {{"count", I(1)}}, "(2, 3)"},
      {"slice", {a, I(1), Value::none()}, {{"count", I(1)}}, "(2,)"},
      {"slice", {a, I(3), I(1)}, {}, "()"},
      {"slice", {a, I(0), I(5)}, {}, "error: array index out of bounds (index: 5, len: 4) @call"},
      {"slice", {a, I(5)}, {}, "error: array index out of bounds (index: 5, len: 4) @call"},
      {"slice", {a, I(-5)}, {}, "error: array index out of bounds (index: -5, len: 4) @call"},
      // The start is checked first; a wrapping start + count is resolved like any index.
      {"slice", {a, I(9), I(10)}, {}, "error: array index out of bounds (index: 9, len: 4) @call"},
      {"slice", {a, I(1)}, {{"count", I(kMax)}}, "error: array index out of bounds (index: -9223372036854775808, len: 4) @call"},
      {"slice", {a, I(0), S("x")}, {}, "error: expected integer or none, found string @arg2"},
  });
}

TEST(Array, ConstructorAndCasts) {
  run({
      {"len", {}, {}, "error: missing argument: self @call"},
  });
  const Value ctor = *type_constructor(kArrayType);
  // Sends one value through the constructor the way a call would. It always passes an argument, so
  // the call without any is spelled out at the end of the test.
  auto construct = [&](Value v) {
    return outcome(func_call(nullptr, nullptr, ctor.as_func(), make_args({std::move(v)})));
  };
  EXPECT_EQ(construct(Value::bytes(Bytes::copy_of("AB"))), "(65, 66)");
  // Bytes have to be read as unsigned: 0xff is 255, where a signed char could make it -1.
  EXPECT_EQ(construct(Value::bytes(Bytes::copy_of("\xff"))), "(255,)");
  EXPECT_EQ(construct(Value::version(Version{1, 2})), "(1, 2)");
  EXPECT_EQ(construct(Value::version(Version{})), "()");
  EXPECT_EQ(construct(Arr({I(1)})), "(1,)");
  EXPECT_EQ(construct(S("AB")), "error: expected array, bytes, or version, found string @arg0");
  EXPECT_EQ(outcome(func_call(nullptr, nullptr, ctor.as_func(), make_args({}))), "error: missing argument: value @call");
}

// Predicates must return a boolean; abs returns an integer, which is refused at the callback
// instead of being taken as true. On an empty array the callback never runs, so abs goes unnoticed
// there: any gives false, all gives true, and fold gives back its initial value.
TEST(Array, CallbackMethods) {
  const Value a = Arr({I(1), I(2), I(3)});
  const Value e = Arr({});
  run({
      {"find", {a, calc_fn("even")}, {}, "2"},
      {"find", {a, fn(kIsTwo)}, {}, "2"},
      {"find", {Arr({I(1), I(3)}), calc_fn("even")}, {}, "none"},
      {"position", {a, fn(kIsTwo)}, {}, "1"},
      {"position", {Arr({I(1), I(1), I(2)}), fn(kIsTwo)}, {}, "2"},
      {"position", {a, calc_fn("abs")}, {}, "error: expected boolean, found integer @fn"},
      {"find", {a}, {}, "error: missing argument: searcher @call"},
      {"find", {a, I(1)}, {}, "error: expected function, found integer @arg1"},
      {"filter", {a, calc_fn("odd")}, {}, "(1, 3)"},
      {"filter", {a, calc_fn("abs")}, {}, "error: expected boolean, found integer @fn"},
      {"map", {Arr({I(-1), F(-2.5)}), calc_fn("abs")}, {}, "(1, 2.5)"},
      {"map", {Arr({I(1), S("x")}), calc_fn("abs")},
       {},
       "error: expected integer, float, length, angle, ratio, or fraction, found string @fn"},
      {"any", {a, calc_fn("even")}, {}, "true"},
      {"any", {Arr({I(1), I(3)}), calc_fn("even")}, {}, "false"},
      {"all", {a, calc_fn("even")}, {}, "false"},
      {"all", {Arr({I(2), I(4)}), calc_fn("even")}, {}, "true"},
      {"any", {e, calc_fn("abs")}, {}, "false"},
      {"all", {e, calc_fn("abs")}, {}, "true"},
      {"all", {a, calc_fn("abs")}, {}, "error: expected boolean, found integer @fn"},
      {"fold", {a, I(0), calc_fn("max")}, {}, "3"},
      {"fold", {e, S("init"), calc_fn("abs")}, {}, "\"init\""},
      // A folder that takes one argument fails with its own leftover check.
      {"fold", {a, I(0), calc_fn("abs")}, {}, "error: unexpected argument @fn"},
      {"fold", {a, I(0)}, {}, "error: missing argument: folder @call"},
  });
}

// The results alone would not show needless calls, so the calls are counted. In (1, 2, 3, 4) the 2
// comes second, and a search for it must end after two calls.
TEST(Array, CallbacksStopAtTheFirstAnswerOrError) {
  const Value a = Arr({I(1), I(2), I(3), I(4)});
  struct Counted {
    const char* func;
    Value self;
    std::string expected;
    int calls;
  };
  const Counted cases[] = {
      {"find", Arr({}), "none", 0},
      {"position", Arr({}), "none", 0},
      {"any", a, "true", 2},
      {"find", a, "2", 2},
  };
  for (const Counted& c : cases) {
    // The counter is global and keeps its value from the previous row, so it is cleared before
    // each run.
    g_calls = 0;
    EXPECT_EQ(run_one(c.func, {c.self, fn(kIsTwo)}, {}), c.expected) << c.func;
    EXPECT_EQ(g_calls, c.calls) << c.func;
  }
  // `all` stops at the first false (for 3, which fails) and `filter` at the error on 3.
  g_calls = 0;
  // The answers are true for 1 and false for 4. Going on to 3 would turn the result into the error
  // "boom" and the count into 3.
  EXPECT_EQ(run_one("all", {Arr({I(1), I(4), I(3)}), fn(kBelowThree)}, {}), "false");
  EXPECT_EQ(g_calls, 2);
  g_calls = 0;
  EXPECT_EQ(run_one("filter", {a, fn(kBelowThree)}, {}), "error: boom @fn");
  EXPECT_EQ(g_calls, 3);
  g_calls = 0;
  // Items 1 and 2 are mapped before 3 fails. Their results are dropped with the error, and 4 is
  // never passed in.
  EXPECT_EQ(run_one("map", {a, fn(kBelowThree)}, {}), "error: boom @fn");
  EXPECT_EQ(g_calls, 3);
}

TEST(Array, PartialApplicationAsCallback) {
  // `calc.pow.with(2)` maps exponents to powers of two.
  const Function pow = member(calc(), "pow").as_func();
  // The bound 2 comes before the arguments of the call, so each item lands in the exponent: 3
  // gives 2 to the power of 3, which is 8.
  const Value pow2 = Value::func(Function::partial(pow, make_args({I(2)}), Span::from_raw(kFuncSpan)));
  EXPECT_EQ(run_one("map", {Arr({I(0), I(3), I(10)}), pow2}, {}), "(1, 8, 1024)");
}

// The default stands for an empty array only and is not added in: (1) with default 10 sums to 1.
// Items combine by the same rules as the operators, so arrays concatenate and a length plus a
// ratio gives "10% + 1pt", and operator errors are reported at the call. For join, the last
// separator replaces the one before the final item, so with two items it is the only one used.
// Joining nothing gives none.
TEST(Array, Reductions) {
  const Value a = Arr({I(1), I(2), I(3)});
  const Value e = Arr({});
  run({
      {"sum", {a}, {}, "6"},
      {"sum", {e}, {{"default", I(0)}}, "0"},
      {"sum", {Arr({I(1)})}, {{"default", I(10)}}, "1"},
      {"sum", {e}, {}, "error: cannot calculate sum of empty array with no default @call"},
      {"sum", {Arr({I(1), S("a")})}, {}, "error: cannot add integer and string @call"},
      {"sum", {Arr({I(kMax), I(1)})}, {}, "error: value is too large @call"},
      {"sum", {Arr({Pt(1), Value::ratio(Ratio::of(0.1))})}, {}, "10% + 1pt"},
      {"sum", {Arr({Arr({I(1)}), Arr({I(2)})})}, {}, "(1, 2)"},
      {"product", {Arr({I(2), F(1.5), I(3)})}, {}, "9.0"},
      {"product", {e}, {}, "error: cannot calculate product of empty array with no default @call"},
      {"product", {Arr({Pt(2), Pt(2)})}, {}, "error: cannot multiply length with length @call"},
      {"join", {kABC, S(", ")}, {{"last", S(" and ")}}, "\"a, b and c\""},
      {"join", {Arr({S("a"), S("b")}), S(", ")}, {{"last", S(" and ")}}, "\"a and b\""},
      {"join", {Arr({S("a")}), S(", ")}, {}, "\"a\""},
      {"join", {e, S(", ")}, {}, "none"},
      {"join", {kABC}, {}, "\"abc\""},
      {"join", {Arr({I(1), I(2)})}, {}, "error: cannot join integer with integer @call"},
      {"join", {Arr({Arr({I(1)}), Arr({I(2)})}), Arr({I(0)})}, {}, "(1, 0, 2)"},
  });
}

// Each separator ends a piece, so n separators give n + 1 pieces: (1, 0, 2, 0) splits at 0 into
// three, the last one empty, and an empty array gives one empty piece. Zipping ends with the
// shortest array. Enumerating from kMax works for one item, because only a second one needs an
// index past the range. Exact chunks drop a short tail, such as the lone 4 of five items in pairs.
TEST(Array, Transformations) {
  run({
      {"enumerate", {kABC}, {{"start", I(1)}}, "((1, \"a\"), (2, \"b\"), (3, \"c\"))"},
      {"enumerate", {Arr({I(1), I(2)})}, {{"start", I(kMax)}}, "error: array index is too large @call"},
      {"enumerate", {Arr({I(1)})}, {{"start", I(kMax)}}, "((9223372036854775807, 1),)"},
      {"zip", {Arr({I(1), I(2)}), Arr({I(10), I(20), I(30)})}, {}, "((1, 10), (2, 20))"},
      {"zip", {Arr({I(1), I(2)})}, {}, "((1,), (2,))"},
      {"zip", {Arr({I(1), I(2)}), Arr({I(3), I(4)}), Arr({I(5)})}, {}, "((1, 3, 5),)"},
      {"zip", {Arr({I(1), I(2)}), Arr({I(3)})}, {{"strict", B(true)}}, "error: unexpected argument: strict @item2"},
      {"zip", {Arr({I(1)}), I(3)}, {}, "error: expected array, found integer @arg1"},
      {"zip", {Arr({I(1)}), I(3), S("x")}, {}, "error: expected array, found integer @arg1"},
      {"flatten", {Arr({I(1), Arr({I(2), Arr({I(3), Arr({})})}), Arr({})})}, {}, "(1, 2, 3)"},
      {"rev", {kABC}, {}, "(\"c\", \"b\", \"a\")"},
      {"split", {Arr({I(1), I(0), I(2), I(0)}), I(0)}, {}, "((1,), (2,), ())"},
      {"split", {Arr({I(0)}), I(0)}, {}, "((), ())"},
      {"split", {Arr({}), I(0)}, {}, "((),)"},
      {"split", {Arr({I(1), F(0.0), I(0)}), I(0)}, {}, "((1,), (), ())"},
      {"intersperse", {Arr({I(1), I(2), I(3)}), I(0)}, {}, "(1, 0, 2, 0, 3)"},
      {"intersperse", {Arr({}), I(0)}, {}, "()"},
      {"chunks", {range_of(5), I(2)}, {}, "((0, 1), (2, 3), (4,))"},
      {"chunks", {range_of(5), I(2)}, {{"exact", B(true)}}, "((0, 1), (2, 3))"},
      {"chunks", {range_of(5), I(0)}, {}, "error: number must be positive @arg1"},
      {"chunks", {range_of(2), I(kMax)}, {}, "((0, 1),)"},
      {"chunks", {range_of(2), I(kMax)}, {{"exact", B(true)}}, "()"},
      {"chunks", {Arr({}), I(3)}, {}, "()"},
  });
}

// With abs as key, (-2, 1, 2, -1, 1.0) has the keys 2, 1, 2, 1, 1, so the three items of key 1
// come first in their old order, then -2 and 2. Deduplication keeps the first item of each group
// and returns the item, not its key: (-1, 2, 1, -2) becomes (-1, 2). NaN is not equal to itself,
// so both copies stay.
TEST(Array, SortingAndDeduplication) {
  run({
      {"sorted", {Arr({I(3), I(1), I(2)})}, {}, "(1, 2, 3)"},
      {"sorted", {Arr({S("b"), S("B"), S("a")})}, {}, "(\"B\", \"a\", \"b\")"},
      // Stable: equal keys keep their order.
      {"sorted", {Arr({I(-2), I(1), I(2), I(-1), F(1.0)})}, {{"key", calc_fn("abs")}}, "(1, -1, 1.0, -2, 2)"},
      {"sorted", {Arr({I(1), S("a")})}, {}, "error: cannot compare string and integer @call"},
      {"sorted", {Arr({I(1), S("x")})}, {{"key", calc_fn("abs")}},
       "error: expected integer, float, length, angle, ratio, or fraction, found string @fn"},
      {"sorted", {Arr({})}, {}, "()"},
      {"dedup", {Arr({I(1), I(1), I(2), I(3), I(1)})}, {}, "(1, 2, 3)"},
      {"dedup", {Arr({I(1), F(1.0)})}, {}, "(1,)"},
      {"dedup", {Arr({I(-1), I(2), I(1), I(-2)})}, {{"key", calc_fn("abs")}}, "(-1, 2)"},
      {"dedup", {Arr({F(NAN), F(NAN)})}, {}, "(NaN, NaN)"},
      // Values of different kinds that are equal all the same are found as duplicates.
      {"dedup",
       {Arr({I(2), I(0), F(-0.0), F(2.0), S("string"), Value::type(kStrType), Pt(1), Value::relative(Rel{Ratio{}, Length::points(1)}),
             Value::ratio(Ratio::of(0.5)), Value::relative(Rel{Ratio::of(0.5), Length{}}), Pt(0), Value::ratio(Ratio{}),
             Value::relative(Rel{})})},
       {},
       "(2, 0, \"string\", 1pt, 50%, 0pt, 0%)"},
      {"dedup", {Arr({Arr({I(1), S("a")}), Arr({F(1.0), S("a")}), Arr({I(1)}), Arr({Arr({I(1)})}), Arr({Arr({F(1.0)})})})},
       {},
       "((1, \"a\"), (1,), ((1,),))"},
      {"dedup", {Arr({D({{"a", I(1)}, {"b", I(2)}}), D({{"b", F(2.0)}, {"a", I(1)}}), D({{"a", I(2)}})})}, {},
       "((a: 1, b: 2), (a: 2))"},
  });
}

// Deduplicating, sorting and flattening long arrays meet the check of the time limit; a
// check that says stop ends them with its error.
TEST(Array, LongLoopsStopWhenTheWorkMustStop) {
  // Says stop every time it is asked, so a method gets through only if it never asks.
  install_stop_check([](const Engine*, Span span) -> std::optional<DiagList> {
    return DiagList{diagnostic_error_from_string(span, "evaluation took too long")};
  });
  // One input has to suit all three methods: the items are distinct for dedup, comparable for
  // sorted, and arrays themselves for flatten.
  Array nested;
  for (int i = 0; i < 100000; ++i) nested.push_back(Arr({I(i)}));
  for (const char* method : {"dedup", "sorted", "flatten"}) {
    EXPECT_EQ(run_one(method, {Value::array(nested)}, {}), "error: evaluation took too long @call") << method;
  }
  // The check is global. It has to go before the run below, which is expected to succeed, and
  // before other tests.
  install_stop_check(nullptr);
  // A search backwards from position 0 can match at the very start only, so npos means the outcome
  // does not begin with "error". The full text would list 100000 items.
  EXPECT_EQ(run_one("dedup", {Value::array(nested)}, {}).rfind("error", 0), std::string::npos);
}

// Equality of values that share their parts takes time in what is stored, not in what the
// sharing spells out: 2^60 leaves would never be compared one by one.
TEST(Array, EqualityOfSharedPartsMeetsEachPairOnce) {
  // Every round stores one new array that holds the previous one twice, so 60 rounds keep 61
  // arrays that stand for 2^60 leaves. Two calls share no storage with each other, so comparing
  // handles cannot settle the equality.
  auto doubled = [](Value leaf) {
    Value v = Arr({std::move(leaf)});
    for (int i = 0; i < 60; ++i) v = Value::array(Array{v, v});
    return v;
  };
  EXPECT_TRUE(value_equal(doubled(I(1)), doubled(F(1.0))));
  EXPECT_FALSE(value_equal(doubled(I(1)), doubled(I(2))));
  // A pair met again in another place still decides: here the second halves differ.
  const Value a = doubled(I(1));
  // The left half is the same array in both places, but its partners differ: the first is equal,
  // the second is not. Remembering only that the left array had been compared would wrongly give
  // true.
  EXPECT_FALSE(value_equal(Value::array(Array{a, a}), Value::array(Array{doubled(I(1)), doubled(I(3))})));
}

TEST(Array, SortingSurvivesAnInconsistentOrder) {
  // NaN compares with nothing: every comparison with it fails and counts as equal, which makes
  // the order inconsistent. The sort still ends and reports the first failure.
  Array items;
  // Index 0 is NaN and index 1 is 100 - 1 = 99.0, so the first two items already cannot be
  // compared. Every seventh item after that is NaN too, which spreads failures over the whole
  // sort.
  for (int i = 0; i < 100; ++i) items.push_back(i % 7 == 0 ? F(NAN) : F(100 - i));
  const std::string out = run_one("sorted", {Value::array(items)}, {});
  // Later comparisons fail as well, with other numbers in the message; naming 99.0 shows that the
  // first failure was kept.
  EXPECT_EQ(out, "error: cannot compare 99.0 with NaN @call");
}

TEST(Array, Ranges) {
  // Called from its own record instead of through an array, because range takes no self.
  const Value range = Value::func(Function::native(array_range_func()));
  auto r = [&](std::vector<Value> pos, std::vector<Named> named = {}) {
    return outcome(func_call(nullptr, nullptr, range.as_func(), make_args(std::move(pos), std::move(named))));
  };
  EXPECT_EQ(r({I(5)}), "(0, 1, 2, 3, 4)");
  EXPECT_EQ(r({I(2), I(5)}), "(2, 3, 4)");
  // The end is exclusive in the direction of the step: 20 is left out here, while an end of 21
  // lets it in. The step stays 1 unless given, so counting from 5 to 2 without one yields nothing.
  EXPECT_EQ(r({I(20)}, {{"step", I(4)}}), "(0, 4, 8, 12, 16)");
  EXPECT_EQ(r({I(21)}, {{"step", I(4)}}), "(0, 4, 8, 12, 16, 20)");
  EXPECT_EQ(r({I(5), I(2)}, {{"step", I(-1)}}), "(5, 4, 3)");
  EXPECT_EQ(r({I(5), I(2)}), "()");
  // The next value, kMax - 2 + 5, does not fit in 64 bits. The loop has to end there instead of
  // wrapping round to a negative number and going on.
  EXPECT_EQ(r({I(kMax - 2), I(kMax)}, {{"step", I(5)}}), "(9223372036854775805,)");
  EXPECT_EQ(r({I(kMax - 2), I(kMax)}), "(9223372036854775805, 9223372036854775806)");
  EXPECT_EQ(r({I(kMin + 1), I(kMin)}, {{"step", I(-1)}}), "(-9223372036854775807,)");
  EXPECT_EQ(r({}), "error: missing argument: end @call");
  // The step follows one positional argument, so it is item 1 of the call, and the error points
  // there.
  EXPECT_EQ(r({I(5)}, {{"step", I(0)}}), "error: number must not be zero @arg1");
  EXPECT_EQ(r({I(1), I(2), I(3)}), "error: unexpected argument @item2");
  EXPECT_EQ(r({I(3)}, {{"stop", I(3)}}), "error: unexpected argument: stop @item1");
  // Sizes a document chooses are bounded.
  EXPECT_EQ(r({I(kMax)}), "error: the array would have more than 16777216 items @call");
  // The bound applies to the number of items, not to the distance covered. Nearly the whole 64-bit
  // range is spanned, yet only three values come out: kMin, kMin + kMax = -1, and -1 + kMax;
  // another step would overflow.
  EXPECT_EQ(r({I(kMin), I(kMax)}, {{"step", I(kMax)}}), "(-9223372036854775808, -1, 9223372036854775806)");
  // The array type's `range` is the record the global scope binds.
  EXPECT_EQ(member(Value::type(kArrayType), "range").as_func().native_desc(), &array_range_func());
}

TEST(Array, FlattenIsBoundedAndIterative) {
  // A nesting far deeper than any call stack would allow recursion to survive.
  Value deep = Arr({I(7)});
  // Each round wraps the array in one more level, with the 7 at the bottom as the only item that
  // is not an array.
  for (int i = 0; i < 200000; ++i) deep = Value::array(Array{std::move(deep)});
  EXPECT_EQ(run_one("flatten", {deep}, {}), "(7,)");
  // Sharing makes a small value with an enormous number of nested items; the walk is refused.
  Value wide = Arr({});
  // 40 rounds store 41 arrays but spell out 2^40 innermost ones. All of those are empty, so a
  // bound on the flattened output would never trigger; the nested arrays visited have to count
  // too.
  for (int i = 0; i < 40; ++i) wide = Value::array(Array{wide, wide});
  EXPECT_EQ(run_one("flatten", {wide}, {}), "error: cannot flatten an array of more than 16777216 nested items @call");
}

// The number may stand on either side of the array. A negative one is refused as a number, a huge
// one by the length it would lead to.
TEST(Array, RepetitionIsBounded) {
  EXPECT_EQ(value_repr(*op_mul(Arr({I(1), I(2)}), I(2))), "(1, 2, 1, 2)");
  EXPECT_EQ(value_repr(*op_mul(I(0), Arr({I(1)}))), "()");
  EXPECT_EQ(op_mul(Arr({I(1)}), I(-1)).error(), "number must be at least zero");
  EXPECT_EQ(op_mul(Arr({I(1)}), I(kMax)).error(), "cannot repeat this array 9223372036854775807 times");
  // Neither factor is large alone: 8192 times 4096 items makes 33554432, over the limit of
  // 16777216.
  EXPECT_EQ(op_mul(I(1 << 13), range_of(1 << 12)).error(), "cannot repeat this array 8192 times");
}

// The three dict builders follow insertion order, so position i in the keys, the values and the
// pairs belongs to the same entry.
TEST(Array, Builders) {
  Dict d;
  d.insert(Str("a"), I(1));
  d.insert(Str("b"), S("x"));
  EXPECT_EQ(value_repr(Value::array(dict_pairs_array(d))), "((\"a\", 1), (\"b\", \"x\"))");
  EXPECT_EQ(value_repr(Value::array(dict_keys_array(d))), "(\"a\", \"b\")");
  EXPECT_EQ(value_repr(Value::array(dict_values_array(d))), "(1, \"x\")");
  EXPECT_EQ(value_repr(Value::array(dict_pairs_array(Dict()))), "()");
  const Str fonts[] = {Str("libertinus serif"), Str("noto")};
  EXPECT_EQ(value_repr(str_list_into_value(fonts)), "(\"libertinus serif\", \"noto\")");
  const Arguments one = single_number_list(3, Span::from_raw(kFuncSpan));
  EXPECT_EQ(args_repr(one), "(3)");
  // The span handed in ends up on the value, so an error about the number can point at its source.
  EXPECT_EQ(one.items[0].value_span.raw(), kFuncSpan);
  // 2^63 is one more than the largest signed 64-bit integer, so the number becomes a float; the 3
  // above fits and stays an integer.
  EXPECT_EQ(args_repr(single_number_list(std::uint64_t{1} << 63, Span::detached())), "(9.223372036854776e18)");
}

// Pins the order of the scope as well as its contents. Adding, removing or moving a method means
// changing this list too.
TEST(Array, TypeRecord) {
  const Scope& scope = kArrayType.scope.get();
  const char* names[] = {"len",  "first",    "last",  "at",     "push",      "pop",    "insert", "remove",
                         "slice", "contains", "find",  "position", "range",   "filter", "map",    "enumerate",
                         "zip",  "fold",     "sum",   "product", "any",      "all",    "flatten", "rev",
                         "split", "join",    "intersperse", "chunks", "sorted", "dedup"};
  // Has to stop the test on a mismatch, because the loop below indexes the bindings by position in
  // the list.
  ASSERT_EQ(scope.size(), std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(scope.bindings()[i].name, names[i]);
  const ParamList& slice = member(Value::type(kArrayType), "slice").as_func().native_desc()->params.get();
  ASSERT_EQ(slice.size(), 4u);
  // After self and start comes the end, which may be left out and then counts as none. That is why
  // passing none explicitly is accepted in the slice tests.
  EXPECT_TRUE(slice[2].positional && !slice[2].required);
  EXPECT_EQ(value_repr(slice[2].default_value()), "none");
  // The count has no default value in its record, unlike the end, so there is nothing to call for
  // it.
  EXPECT_TRUE(slice[3].named && !slice[3].default_value);
  const ParamList& zip = member(Value::type(kArrayType), "zip").as_func().native_desc()->params.get();
  // Only self and the variadic rest are declared, which fits the zip test where a named "strict"
  // is refused as unexpected.
  ASSERT_EQ(zip.size(), 2u);
  EXPECT_TRUE(zip[1].variadic);
  EXPECT_EQ(zip[1].name, "others");
  EXPECT_EQ(value_repr(*type_constructor(kArrayType)), "array");
}

}  // namespace
}  // namespace zarvo
