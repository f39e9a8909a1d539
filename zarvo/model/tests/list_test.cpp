// Bullet and numbered lists: construction and casts of their children, the marker chosen per
// nesting depth, the numbers handed to numbering functions and the labels of numbered items.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/foundations/standard_library.h"
#include "zarvo/model/lists.h"
#include "zarvo/model/list.h"

namespace zarvo {
namespace {

Value text_value(std::string_view s) { return Value::content(pack_text(Str(s))); }

// Builds a call's argument list with the named arguments ahead of the positional ones. Spans are
// detached, since no source text is involved.
Arguments positional(std::vector<Value> values, std::vector<std::pair<std::string, Value>> named = {}) {
  CowVec<ArgItem> items;
  for (auto& [name, v] : named) items.push_back(ArgItem{.span = Span::detached(), .name = Str(name), .value = std::move(v), .value_span = Span::detached()});
  for (Value& v : values) {
    items.push_back(ArgItem{.span = Span::detached(), .name = std::nullopt, .value = std::move(v), .value_span = Span::detached()});
  }
  return Arguments(Span::detached(), std::move(items));
}

// Runs an element's constructor and returns either its representation or "error: " with the first
// message, so that one expected string covers both outcomes.
std::string constructed(const ElementDescriptor& e, std::vector<Value> values,
                        std::vector<std::pair<std::string, Value>> named = {}) {
  Arguments args = positional(std::move(values), std::move(named));
  auto c = e.routines.construct(nullptr, args);
  if (!c) return "error: " + std::string(c.error()[0].message.view());
  return std::string(content_repr(*c).view());
}

// Each list kind holds its item kind in its scope, once this module has filled its places.
TEST(Lists, MemberScopes) {
  install_list_elements();
  const Library library = build_standard_library();
  // Looks the list kind up in the built library's global scope and writes each binding as its name
  // and the title of the element it holds.
  auto members = [&](std::string_view owner) {
    const Value& v = *module_scope(library.global).get(owner);
    std::vector<std::string> out;
    for (const Binding& b : v.as_func().element_desc()->scope.get().bindings()) {
      out.push_back(b.name.str() + "=" + std::string(b.value.as_func().element_desc()->title));
    }
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(members("list"), (V{"item=Bullet List Item"}));
  EXPECT_EQ(members("enum"), (V{"item=Numbered List Item"}));
  EXPECT_EQ(members("terms"), (V{"item=Term List Item"}));
}

TEST(Lists, ChildrenAreCastToItems) {
  // A pair is a number and a body for `enum` but a term and a description for `terms`. The
  // three-entry array must fail for both.
  Array two{Value::integer(4), Value::str(Str("four"))};
  Array three{Value::integer(1), Value::integer(2), Value::integer(3)};
  Array pair{Value::str(Str("T")), Value::str(Str("D"))};
  struct Case {
    const ElementDescriptor* elem;
    std::vector<Value> children;
    std::string expected;
  } cases[] = {
      {&ListElem::kElem, {text_value("a")}, "list(children: (item(body: [a]),))"},
      {&ListElem::kElem, {}, "list(children: ())"},
      {&EnumElem::kElem, {Value::array(two)}, "enum(children: (item(number: 4, body: [four]),))"},
      {&EnumElem::kElem, {Value::array(three)}, "error: array must contain exactly two entries"},
      {&TermsElem::kElem, {Value::array(pair)}, "terms(children: (item(term: [T], description: [D]),))"},
      {&TermsElem::kElem, {Value::str(Str("x"))}, "error: expected term item or array"},
      {&TermsElem::kElem, {Value::array(three)}, "error: array must contain exactly two entries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(constructed(*c.elem, c.children), c.expected);
  }
  // An empty marker array is refused at construction; a cycle needs at least one marker to pick
  // from.
  EXPECT_EQ(constructed(ListElem::kElem, {}, {{"marker", Value::array(Array{})}}),
            "error: array must contain at least one marker");
  EXPECT_EQ(constructed(EnumElem::kElem, {}, {{"start", Value::integer(-1)}}), "error: number must be at least zero");
}

TEST(Lists, MarkerCyclesThroughTheDepthsAndReadsBackAsOneOrMany) {
  const BulletMarker marker = default_bullet_marker();
  const StyleChain styles;
  // Three default markers are cycled by depth, so depth 3 wraps to 3 mod 3 = 0, the first bullet
  // again.
  const char* expected[] = {"\u2022", "\u2023", "\u2013", "\u2022"};
  for (std::uint64_t depth = 0; depth < 4; ++depth) {
    auto shown = bullet_marker_resolve(marker, nullptr, styles, depth);
    ASSERT_TRUE(shown);
    EXPECT_EQ(content_plain_text(*shown).view(), expected[depth]);
  }
  // Several markers read back as an array, a single one as bare content, matching the two forms a
  // user can write.
  EXPECT_TRUE(marker.into_value().is(Tag::Array));
  const BulletMarker one{CowVec<Content>{pack_text(Str("-"))}};
  EXPECT_TRUE(one.into_value().is(Tag::Content));
  // With one marker every depth gives the same one: 7 mod 1 = 0.
  EXPECT_EQ(content_plain_text(*bullet_marker_resolve(one, nullptr, styles, 7)).view(), "-");
}

TEST(Lists, NumbersBecomeIntegersThenFloats) {
  // 2^63 is one more than the largest signed integer, so it has to become a float instead of
  // turning negative.
  const std::uint64_t numbers[] = {1, std::uint64_t{1} << 63};
  const Arguments args = args_from_numbers(numbers, Span::detached());
  ASSERT_EQ(args.items.size(), 2u);
  EXPECT_TRUE(args.items[0].value.is(Tag::Int));
  EXPECT_EQ(args.items[0].value.as_int(), 1);
  EXPECT_TRUE(args.items[1].value.is(Tag::Float));
  EXPECT_TRUE(args_from_numbers({}, Span::detached()).items.empty());
}

// Returns the plain text of the row labels, or the single entry "error" if the rows cannot be
// built.
std::vector<std::string> labels(const EnumElem& e, const StyleChain& styles) {
  auto rows = enum_rows(e, nullptr, styles);
  std::vector<std::string> out;
  if (!rows) return {"error"};
  for (const EnumRow& row : *rows) out.emplace_back(content_plain_text(row.label).view());
  return out;
}

// A null number leaves the field unset, so the item takes the running count.
Content item(std::optional<std::int64_t> number) {
  EnumItemElem e;
  if (number) e.number.set(NonNegInt{*number});
  e.body = pack_text(Str("x"));
  return pack(std::move(e));
}

TEST(Lists, ExplicitNumbersSetTheRunningCount) {
  EnumElem e;
  // Three automatic items count 1, 2, 3. The explicit 2 resets the count, even backwards, 4 moves
  // it on, and the last item continues with 5.
  e.children = CowVec<Content>{item(std::nullopt), item(std::nullopt), item(std::nullopt), item(2), item(4),
                               item(std::nullopt)};
  const StyleChain styles;
  EXPECT_EQ(labels(e, styles), (std::vector<std::string>{"1.", "2.", "3.", "2.", "4.", "5."}));

  EnumElem from_max;
  // Counting starts at the largest signed integer, so the second and third numbers go beyond that
  // range. The test only requires that all three rows are still produced.
  from_max.start.set(NonNegInt{std::numeric_limits<std::int64_t>::max()});
  from_max.children = CowVec<Content>{item(std::nullopt), item(std::nullopt), item(std::nullopt)};
  auto rows = enum_rows(from_max, nullptr, styles);
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), 3u);
}

TEST(Lists, NestedPatternsCountWithTheirLevelsPiece) {
  EnumElem e;
  // At the top level only the first counting symbol is used, giving "(1)" and "(2)" without the
  // separator or the second symbol.
  e.numbering.set(Numbering{*numbering_pattern_from_str("(1.a)")});
  e.children = CowVec<Content>{item(std::nullopt), item(std::nullopt)};
  EXPECT_EQ(labels(e, StyleChain()), (std::vector<std::string>{"(1)", "(2)"}));
  // Inside an item numbered 3 the list counts with the second symbol.
  const Styles inside = Styles::of(enum_list::parents_property(3));
  const StyleChain chain = StyleChain().chain(inside);
  EXPECT_EQ(labels(e, chain), (std::vector<std::string>{"(a)", "(b)"}));
  // With `full` set, the parents' numbers come first: parent 3 and own count 1 fill "(1.a)" as
  // "(3.a)".
  e.full.set(true);
  EXPECT_EQ(labels(e, chain), (std::vector<std::string>{"(3.a)", "(3.b)"}));
}

}  // namespace
}  // namespace zarvo
