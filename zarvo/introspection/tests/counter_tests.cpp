#include "zarvo/introspection/counter.h"

#include <gtest/gtest.h>

#include <limits>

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

}  // namespace
}  // namespace zarvo
