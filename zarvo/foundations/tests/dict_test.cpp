/*
 * Checks the dictionary type by two routes: its methods as they are called by name, and the C++
 * helpers used directly. The method table goes through `run`, which turns every result, error and
 * error position into one string, so a row is a plain text comparison. The other tests compare
 * reprs instead, and since a repr shows keys in stored order, they pin ordering along with
 * content. They also cover sharing between copies, the messages for leftover keys, building from
 * named arguments or a module, and the repr's length limit.
 */
#include "tests/test_util.h"
#include "zarvo/foundations/dictionary.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/library.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// Entries go in one by one in list order, which the order-sensitive repr checks below depend on.
Value dict_of(std::initializer_list<std::pair<const char*, Value>> entries) {
  Dict d;
  for (const auto& [k, v] : entries) d.insert(Str(k), v);
  return Value::dict(std::move(d));
}

// The method is looked up on the type, not on a value, so no receiver is bound: the dictionary
// must be the first positional argument. That is why a wrong receiver is reported at @arg0 and the
// key at @arg1.
std::string run(const char* func, std::vector<Value> args, std::vector<Named> named = {}) {
  const Value f = member(Value::type(kDictType), func);
  return outcome(func_call(nullptr, nullptr, f.as_func(), make_args(std::move(args), std::move(named))));
}

// `expected` holds either the repr of the result or "error: ", the message and " @" with the place
// the error points to.
struct Case {
  const char* func;
  std::vector<Value> args;
  std::vector<Named> named;
  std::string expected;
};

TEST(Dictionary, Methods) {
  const Value ab = dict_of({{"a", I(1)}, {"b", I(2)}});
  const Value a = dict_of({{"a", I(1)}});
  // The rows share `a` and `ab` but do not affect each other: one row inserts "b" into `a`, yet
  // the later removal of "b" from `a` still fails. A missing key or argument is reported at the
  // call, a badly typed one at that argument, a surplus one at its item. A default of none counts
  // as given, so `at` returns none instead of failing.
  const Case cases[] = {
      {"len", {ab}, {}, "2"},
      {"len", {Value::dict({})}, {}, "0"},
      {"at", {ab, S("b")}, {}, "2"},
      {"at", {a, S("b")}, {}, "error: dictionary does not contain key \"b\" and no default value was specified @call"},
      {"at", {a, S("b")}, {{"default", Value::none()}}, "none"},
      {"at", {a, S("a")}, {{"default", I(0)}}, "1"},
      {"at", {a, S("q\"\n")}, {}, "error: dictionary does not contain key \"q\\\"\\n\" and no default value was specified @call"},
      {"at", {a}, {}, "error: missing argument: key @call"},
      {"at", {a, I(1)}, {}, "error: expected string, found integer @arg1"},
      {"at", {Arr({}), S("a")}, {}, "error: expected dictionary, found array @arg0"},
      {"insert", {a, S("b"), I(2)}, {}, "none"},
      {"insert", {a, S("b")}, {}, "error: missing argument: value @call"},
      {"remove", {a, S("a")}, {}, "1"},
      {"remove", {a, S("b")}, {}, "error: dictionary does not contain key \"b\" @call"},
      {"remove", {a, S("b")}, {{"default", I(0)}}, "0"},
      {"keys", {ab}, {}, "(\"a\", \"b\")"},
      {"values", {ab}, {}, "(1, 2)"},
      {"pairs", {ab}, {}, "((\"a\", 1), (\"b\", 2))"},
      {"pairs", {Value::dict({})}, {}, "()"},
      {"keys", {ab, I(1)}, {}, "error: unexpected argument @item1"},
  };
  // All rows share this one assertion, so the method name is printed to tell which row failed.
  for (const Case& c : cases) EXPECT_EQ(run(c.func, c.args, c.named), c.expected) << c.func;
}

TEST(Dictionary, OrderAndCopyOnWrite) {
  Dict d = dict_of({{"a", I(1)}, {"b", I(2)}}).as_dict();
  const Dict shared = d;
  // Writing to an existing key replaces the value in place, so `a` stays first, while the copy
  // taken just before still reads 1.
  dict_insert(d, Str("a"), I(3));
  EXPECT_EQ(value_repr(Value::dict(d)), "(a: 3, b: 2)");
  EXPECT_EQ(value_repr(Value::dict(shared)), "(a: 1, b: 2)");
  EXPECT_EQ(value_repr(*dict_remove(d, "a", std::nullopt)), "3");
  // After a removal the same key counts as new and goes to the end, giving b, a instead of a, b.
  dict_insert(d, Str("a"), I(4));
  EXPECT_EQ(value_repr(Value::dict(d)), "(b: 2, a: 4)");
  EXPECT_EQ(dict_remove(d, "zz", std::nullopt).error(), "dictionary does not contain key \"zz\"");
  // A default stands in for the missing key without being stored, as the unchanged repr on the
  // next line shows.
  EXPECT_EQ(value_repr(*dict_remove(d, "zz", I(0))), "0");
  EXPECT_EQ(value_repr(Value::dict(d)), "(b: 2, a: 4)");

  // Assignments never create keys, and the error says how to add one.
  auto slot = dict_at_mut(d, "b");
  ASSERT_TRUE(slot);
  **slot = S("x");
  EXPECT_EQ(value_repr(Value::dict(d)), "(b: \"x\", a: 4)");
  const auto missing = dict_at_mut(d, "c");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "dictionary does not contain key \"c\"");
  ASSERT_EQ(missing.error().hints.size(), 1u);
  EXPECT_EQ(missing.error().hints[0], "use `insert` to add or update values");
  // The failed mutable lookup of "c" has left no empty slot behind.
  EXPECT_EQ(d.size(), 2u);

  EXPECT_EQ(value_repr(**dict_at(d, "a")), "4");
  EXPECT_EQ(dict_at(d, "q").error(), "dictionary does not contain key \"q\"");
  // Taking a value also removes its entry, so the same call fails the second time.
  EXPECT_EQ(value_repr(*dict_take(d, "a")), "4");
  EXPECT_EQ(dict_take(d, "a").error(), "dictionary does not contain key \"a\"");
}

TEST(Dictionary, LeftoverKeys) {
  const std::string_view valid[] = {"x", "y", "z"};
  const Value k1 = dict_of({{"a", I(1)}});
  const Value k2 = dict_of({{"a", I(1)}, {"b", I(1)}});
  const Value k3 = dict_of({{"a", I(1)}, {"b", I(1)}, {"c\"", I(1)}});
  // With nothing left over the check passes, even when a list of valid keys is supplied.
  EXPECT_TRUE(dict_finish(Dict(), valid));
  EXPECT_EQ(dict_finish(k1.as_dict(), std::nullopt).error(), "unexpected key \"a\"");
  EXPECT_EQ(dict_finish(k2.as_dict(), std::nullopt).error(), "unexpected keys \"a\" and \"b\"");
  // Keys appear exactly as stored, without escapes.
  EXPECT_EQ(dict_finish(k3.as_dict(), std::nullopt).error(), "unexpected keys \"a\", \"b\", and \"c\"\"");
  // A list of valid keys extends the message; it is joined by the same comma and "and" pattern as
  // the unexpected ones.
  EXPECT_EQ(dict_finish(k2.as_dict(), valid).error(),
            "unexpected keys \"a\" and \"b\", valid keys are \"x\", \"y\", and \"z\"");
}

TEST(Dictionary, NamedArgumentsConstructorAndCasts) {
  const Arguments args = make_args({I(0)}, {{"a", I(1)}, {"b", I(2)}, {"a", I(3)}});
  // The positional 0 is skipped. The repeated `a` takes its last value, 3, but keeps the place of
  // its first appearance. The next line shows that the arguments are read without being consumed.
  EXPECT_EQ(value_repr(Value::dict(dictionary_from_named_args(args))), "(a: 3, b: 2)");
  EXPECT_EQ(args.items.size(), 4u);

  const Value ctor = *type_constructor(kDictType);
  auto construct = [&](Value v) { return outcome(func_call(nullptr, nullptr, ctor.as_func(), make_args({std::move(v)}))); };
  EXPECT_EQ(construct(Value::module(sys_module(std::nullopt))), "(version: version(0, 11, 1), inputs: (:))");
  EXPECT_EQ(construct(dict_of({{"a", I(1)}})), "error: expected module, found dictionary @arg0");

  EXPECT_EQ(module_from_value(I(1)).error(), "expected module, found integer");
  EXPECT_EQ(gradient_from_value(S("x")).error(), "expected gradient, found string");

  // The type's scope lists the seven methods in their order.
  const char* names[] = {"len", "at", "insert", "remove", "keys", "values", "pairs"};
  const Scope& scope = kDictType.scope.get();
  // The size must match before the loop, which indexes the scope's bindings by position.
  ASSERT_EQ(scope.size(), std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(scope.bindings()[i].name, names[i]);
}

TEST(Dictionary, Repr) {
  // Keys shaped like identifiers print bare, hyphens and digits included; a key with a space and
  // the empty key need quotes.
  EXPECT_EQ(value_repr(dict_of({{"a", I(1)}, {"b c", I(2)}, {"", I(3)}, {"x-y_1", I(4)}})),
            "(a: 1, \"b c\": 2, \"\": 3, x-y_1: 4)");
  Dict big;
  // One entry more than the repr prints: k0 to k39 make 40 pairs, and k40 is replaced by the note
  // that 1 was omitted.
  for (int i = 0; i < 41; ++i) big.insert(Str("k" + std::to_string(i)), I(i));
  const Str repr = value_repr(Value::dict(big));
  EXPECT_NE(repr.view().find("k39: 39"), std::string_view::npos);
  EXPECT_EQ(repr.view().find("k40: 40"), std::string_view::npos);
  EXPECT_NE(repr.view().find(".. (1 pairs omitted)"), std::string_view::npos);
}

}  // namespace
}  // namespace zarvo
