/*
 * Checks counters through tables of cases: a state is stepped in place, turned into an array
 * value, and its numbers are formatted with a numbering pattern. The last test goes from a type's
 * scope to the native descriptors of its methods and compares result types and parameter
 * documentation. The tests share no state.
 */
#include "zarvo/introspection/counter.h"
#include "zarvo/introspection/state.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace zarvo {
namespace {

TEST(CounterState, Stepping) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    CounterState state;
    std::size_t level;
    std::uint64_t amount;
    CounterState want;
  };
  // A step drops the levels below the one stepped: {2, 5, 7} at level 2 by 1 becomes {2, 6}, and
  // {4, 2} at level 1 loses its second level even for an amount of 0. Missing levels come in as 1,
  // so {2} at level 3 gives {2, 1, 1}, and the largest value stays put instead of wrapping to 0.
  const Case cases[] = {
      {{2, 5, 7}, 2, 1, {2, 6}},  {{2}, 3, 1, {2, 1, 1}},       {{}, 1, 1, {1}},
      {{4, 2}, 1, 0, {4}},        {{1, 4, 2}, 2, 1, {1, 5}},    {{kMax}, 1, 1, {kMax}},
  };
  for (const Case& c : cases) {
    CounterState s = c.state;
    counter_state_step(s, c.level, c.amount);
    EXPECT_EQ(s, c.want);
  }
  // A saturated level reads as a float.
  const Value array = counter_state_to_array({kMax, 3});
  EXPECT_TRUE(array.as_array()[0].is(Tag::Float));
  EXPECT_TRUE(array.as_array()[1].is(Tag::Int));
}

TEST(Numbering, PatternsFormatNumbers) {
  struct Case {
    const char* pattern;
    CounterState numbers;
    const char* want;
  };
  // Numbers beyond the pattern's own pieces reuse the last piece: "1.1" on {1, 2, 3} gives
  // "1.2.3". Letters go on after z, so 28 = 26 + 2 becomes "ab".
  const Case cases[] = {
      {"1.1", {1, 2, 3}, "1.2.3"}, {"1.", {4}, "4."},          {"a)", {28}, "ab)"},
      {"I", {1994}, "MCMXCIV"},     {"(i)", {4}, "(iv)"},       {"*", {7}, "**"},
      {"A.1", {2, 5}, "B.5"},       {"1", {0}, "0"},
  };
  for (const Case& c : cases) {
    auto pattern = numbering_pattern_from_str(c.pattern);
    ASSERT_TRUE(pattern.has_value()) << c.pattern;
    EXPECT_EQ(numbering_pattern_apply(*pattern, c.numbers).view(), c.want) << c.pattern;
  }
}

// What the methods describe of themselves: the types their results take, and the whole
// documentation of a parameter (not only its first sentence).
TEST(CounterState, MethodDescriptions) {
  const auto method = [](const TypeDescriptor& type, std::string_view name) {
    const Value* v = type.scope.get().get(name);
    return v ? v->as_func().native_desc() : nullptr;
  };
  const auto result_types = [](const FuncDescriptor* f) {
    std::vector<std::string> names;
    for (const InputAlt& alt : f->returns.get().alts) {
      // `alt.type` is read for the Type kind alone; other alternatives count as "any".
      names.push_back(alt.kind == InputAlt::Kind::Type ? std::string(alt.type->long_name) : "any");
    }
    return names;
  };
  const std::vector<std::string> numbers{"integer", "array"};
  for (const char* name : {"get", "at", "final"}) {
    const FuncDescriptor* f = method(kRealCounterType, name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(result_types(f), numbers) << name;
  }
  const FuncDescriptor* update = method(kRealStateType, "update");
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(result_types(update), std::vector<std::string>{"content"});
  EXPECT_TRUE(update->docs.starts_with("Update the value of the state."));
  const ParamList& params = update->params.get();
  // Ends the test when the count differs, since `params[1]` is read next.
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[1].docs,
            "If given a non function-value, sets the state to that value. If\n"
            "given a function, that function receives the previous state and has\n"
            "to return the new state.");
}

}  // namespace
}  // namespace zarvo
