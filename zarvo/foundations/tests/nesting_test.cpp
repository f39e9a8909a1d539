// Values nested far deeper than a call stack could follow recursively: a loop in a document
// can build them. Dropping, comparing, ordering, hashing and showing them must end normally.

#include <limits>

#include "tests/test_util.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/library.h"
#include "zarvo/foundations/ops.h"
#include "zarvo/foundations/value_hash.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

constexpr int kDepth = 300000;

// ((((leaf,),),),) with dictionaries at every third level.
Value nested(Value leaf) {
  Value v = std::move(leaf);
  for (int i = 0; i < kDepth; ++i) {
    if (i % 3 == 0) {
      Dict d;
      d.insert(Str("k"), std::move(v));
      v = Value::dict(std::move(d));
    } else {
      v = Value::array(Array{std::move(v)});
    }
  }
  return v;
}

TEST(Nesting, DeepValuesAreComparedHashedShownAndDropped) {
  const Value a = nested(I(1));
  const Value b = nested(I(1));
  const Value c = nested(I(2));
  EXPECT_TRUE(value_equal(a, b));
  EXPECT_FALSE(value_equal(a, c));
  EXPECT_EQ(value_hash128(a), value_hash128(b));
  EXPECT_NE(value_hash128(a), value_hash128(c));
  // The repr shows the outer levels and ".." for what lies deeper.
  const Str repr = value_repr(a);
  EXPECT_TRUE(repr.view().starts_with("(\n  (\n    (\n      k: (")) << repr.view().substr(0, 40);
  EXPECT_NE(repr.view().find(".."), std::string_view::npos);
  EXPECT_LT(repr.size(), 10000u);
}

TEST(Nesting, DeepArraysAreOrdered) {
  Value a = I(1), b = I(2);
  for (int i = 0; i < kDepth; ++i) {
    a = Value::array(Array{std::move(a)});
    b = Value::array(Array{std::move(b), I(0)});
  }
  EXPECT_EQ(*value_compare(a, a), std::strong_ordering::equal);
  EXPECT_EQ(*value_compare(a, b), std::strong_ordering::less);
  Value s = S("x");
  for (int i = 0; i < kDepth; ++i) s = Value::array(Array{std::move(s)});
  EXPECT_EQ(value_compare(a, s).error(), "cannot compare integer and string");
}

TEST(Nesting, SharedValuesShowWithinABudget) {
  // Forty levels of a pair that shares its halves hold 2^40 leaves.
  Value v = S(std::string(100, 'x'));
  for (int i = 0; i < 40; ++i) v = Value::array(Array{v, v});
  const Str repr = value_repr(v);
  EXPECT_LT(repr.size(), std::size_t{64} << 20);
  EXPECT_NE(repr.view().find(".."), std::string_view::npos);
  // The budget is per repr: the next one starts afresh.
  EXPECT_EQ(value_repr(Arr({I(1), I(2)})), "(1, 2)");
}

TEST(Nesting, LongChainsOfPartialApplication) {
  const Function max = member(Value::module(calc_module()), "max").as_func();
  Function f = max;
  for (int i = 0; i < kDepth; ++i) f = Function::partial(std::move(f), make_args({I(i % 1000)}));
  Function g = max;
  for (int i = 0; i < kDepth; ++i) g = Function::partial(std::move(g), make_args({I(i % 1000)}));
  EXPECT_TRUE(value_equal(Value::func(f), Value::func(g)));
  EXPECT_EQ(value_hash128(Value::func(f)), value_hash128(Value::func(g)));
  EXPECT_EQ(outcome(func_call(nullptr, nullptr, f, make_args({I(5000)}))), "5000");
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// Shared parts count as often as they occur, and a change of a collection forgets its size.
TEST(ExpandedSize, CountsSharedPartsAndFollowsChanges) {
  Array leaf{Value::integer(1), Value::integer(2)};
  const Value one = Value::array(leaf);
  EXPECT_EQ(value_expanded_size(one), 3u);
  Value doubled = Value::array(Array{one, one});
  EXPECT_EQ(value_expanded_size(doubled), 7u);
  for (int i = 0; i < 70; ++i) doubled = Value::array(Array{doubled, doubled});
  EXPECT_EQ(value_expanded_size(doubled), std::numeric_limits<std::uint64_t>::max());

  Value grown = Value::array(leaf);
  EXPECT_EQ(value_expanded_size(grown), 3u);
  grown.as_array_mut().push_back(Value::array(leaf));
  EXPECT_EQ(value_known_size(grown), 0u);
  EXPECT_EQ(value_expanded_size(grown), 6u);

  Dict d;
  d.insert(Str("a"), one);
  const Value dict = Value::dict(d);
  EXPECT_EQ(value_expanded_size(dict), 4u);
  d.insert(Str("b"), one);
  EXPECT_EQ(value_expanded_size(Value::dict(d)), 7u);
  EXPECT_EQ(value_expanded_size(dict), 4u);  // the first map is unchanged

  Content c = pack_text(Str("x"));
  for (int i = 0; i < 10; ++i) c = content_sequence(CowVec<Content>{c, c});
  EXPECT_EQ(content_expanded_size(c), 2047u);
}

}  // namespace
}  // namespace zarvo
