// The argument readers: what each takes out of the list, what it leaves, and where its errors
// stand; the finishing check, the counted take of positional items and the printed form.

#include "tests/test_util.h"
#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/cast_named.h"
#include "zarvo/foundations/content.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// The list as "value" for positional and "name: value" for named items, in order.
std::string items_of(const Arguments& args) { return args_repr(args).str(); }

// "message @where [hints]" of a one-diagnostic error.
std::string error_of(const DiagList& diags) {
  // substr throws if the text has fewer than seven characters. Hints are read from the first
  // diagnostic only, so errors with several are checked field by field instead.
  std::string out = outcome(SourceResult<Value>(std::unexpected(diags))).substr(7);
  for (const Str& hint : diags.front().hints) out += " [" + hint.str() + "]";
  return out;
}

template <class T>
std::string error_of(const SourceResult<T>& r) {
  // Reading error() of a success is undefined, so a success gives "ok" and a test that expected a
  // failure shows a plain mismatch.
  return r ? "ok" : error_of(r.error());
}

// Arguments in the written order: positional values and named ones interleaved.
struct Item {
  const char* name;  // null for a positional item
  Value value;
};
Arguments args_of(std::initializer_list<Item> items) {
  // Errors with no single item to blame, such as a missing argument, are expected at this span,
  // printed as @call.
  Arguments args(Span::from_raw(kCallSpan));
  std::size_t i = 0;
  for (const Item& item : items) {
    std::optional<Str> name;
    if (item.name) name = Str(item.name);
    // The item and its value get different spans, printed as @item0 and @arg0, so a test can tell
    // which of the two an error points at. The number is the place in the written list, named
    // items included, and does not change when other items are removed.
    args.items.push_back(ArgItem{item_span(i), name, item.value, value_span(i)});
    ++i;
  }
  return args;
}

// A cast that fails for whatever it is given, with a message to which some readers are expected to
// add hints.
StrResult<Value> denied(Value) { return fail("file not found (access denied)"); }

TEST(ArgsNamed, LastOccurrenceWinsAndEveryOneIsRemoved) {
  Arguments args = args_of({{"x", I(1)}, {nullptr, I(7)}, {"x", I(2)}});
  // One read removes both occurrences of x, at places 0 and 2, and returns the later. The second
  // read below finds none, which is an empty optional and not an error.
  EXPECT_EQ(*args_named<std::int64_t>(args, "x"), 2);
  EXPECT_EQ(items_of(args), "(7)");
  EXPECT_EQ(*args_named<std::int64_t>(args, "x"), std::nullopt);

  // The first failing occurrence fails the read, even when a later one is valid.
  Arguments bad_first = args_of({{"digits", S("a")}, {"digits", I(2)}});
  // The read ends at the failed occurrence. That one is already gone from the list, while the
  // valid one after it stays.
  EXPECT_EQ(error_of(args_named<std::int64_t>(bad_first, "digits")), "expected integer, found string @arg0");
  EXPECT_EQ(items_of(bad_first), "(digits: 2)");
  Arguments bad_last = args_of({{"digits", I(1)}, {"digits", S("a")}});
  // Here the valid occurrence is removed first and then the failing one, so nothing is left.
  EXPECT_EQ(error_of(args_named<std::int64_t>(bad_last, "digits")), "expected integer, found string @arg1");
  EXPECT_EQ(items_of(bad_last), "()");

  Arguments between = args_of({{nullptr, I(1)}, {"digits", I(2)}, {nullptr, I(3)}});
  EXPECT_EQ(*args_named<std::int64_t>(between, "digits"), 2);
  EXPECT_EQ(items_of(between), "(1, 3)");
}

TEST(ArgsNamed, NamesMatchExactlyAndPositionalItemsAreNeverTaken) {
  Arguments args = args_of({{"Digits", I(1)}, {nullptr, S("digits")}, {"first_line_indent", Pt(1)}});
  // Case counts, and below an underscore does not match a hyphen. A positional string with the
  // same text as the name is not a match either.
  EXPECT_EQ(*args_named<std::int64_t>(args, "digits"), std::nullopt);
  EXPECT_EQ(*args_named<Length>(args, "first-line-indent"), std::nullopt);
  EXPECT_EQ(items_of(args), "(Digits: 1, \"digits\", first_line_indent: 1pt)");
  // Three items are left over; the error is about the first, and stands at the whole item rather
  // than at its value.
  EXPECT_EQ(error_of(args_finish(args)), "unexpected argument: Digits @item0");

  // `none` given by name is present, not absent.
  Arguments with_none = args_of({{"default", Value::none()}});
  const auto d = args_named<Value>(with_none, "default");
  // The result tells whether a cast failed, the optional inside it whether the name was given at
  // all.
  ASSERT_TRUE(d && d->has_value());
  EXPECT_TRUE((*d)->is_none());

  Arguments spanned = args_of({{nullptr, I(255)}, {"base", I(16)}});
  const auto base = *args_named_spanned<std::int64_t>(spanned, "base");
  EXPECT_EQ(base->v, 16);
  // The span belongs to the value 16 alone, not to the item `base: 16`.
  EXPECT_EQ(base->span, value_span(1));
}

TEST(ArgsNamed, SettingReadersCastEveryOccurrence) {
  // `stroke: red, stroke: 2pt` takes the length; a bad first occurrence fails though a valid one follows.
  using StrokeLike = std::optional<Length>;
  Arguments twice = args_of({{"stroke", Pt(1)}, {"stroke", Pt(2)}});
  // The target type is itself an optional, so there are two layers: value() opens the one for
  // presence, and the leading star the one that is empty for `none`.
  EXPECT_EQ(*args_named<StrokeLike>(twice, "stroke")->value(), Length::points(2));
  Arguments bad = args_of({{"stroke", S("x")}, {"stroke", Pt(2)}});
  EXPECT_EQ(error_of(args_named<StrokeLike>(bad, "stroke")), "expected length or none, found string @arg0");

  Arguments step = args_of({{nullptr, I(0)}, {"step", I(0)}});
  EXPECT_EQ(error_of(args_named<NonZeroInt>(step, "step")), "number must not be zero @arg1");
  Arguments day = args_of({{"day", I(300)}, {"hour", I(-1)}, {"year", I(3000000000)}});
  // 300 is above the uint8_t maximum of 255, -1 is below zero, and 3000000000 is above the int32_t
  // maximum of 2147483647. Each read removes only its own name, so the three can share a list.
  EXPECT_EQ(error_of(args_named<std::uint8_t>(day, "day")), "number too large @arg0");
  EXPECT_EQ(error_of(args_named<std::uint8_t>(day, "hour")), "number must be at least zero @arg1");
  EXPECT_EQ(error_of(args_named<std::int32_t>(day, "year")), "number too large @arg2");
  Arguments cell = args_of({{"colspan", I(0)}, {"x", I(-1)}, {"level", Value::auto_()}});
  EXPECT_EQ(error_of(args_named<PositiveInt>(cell, "colspan")), "number must be positive @arg0");
  // AutoOr passes on the message of the inner cast for a bad number, while `auto` itself, read
  // below, skips the number check.
  EXPECT_EQ(error_of(args_named<AutoOr<NonNegInt>>(cell, "x")), "number must be at least zero @arg1");
  EXPECT_TRUE(args_named<AutoOr<PositiveInt>>(cell, "level")->value().is_auto());

  // A symbol given where a string is read is the string of its character.
  Arguments message = args_of({{"message", Value::symbol(Symbol::single(U'!'))}});
  EXPECT_EQ(args_named<Str>(message, "message")->value(), "!");
  Arguments radius = args_of({{"radius", Value::ratio(Ratio::of(0.5))}});
  const auto spanned = args_named_spanned<Ratio>(radius, "radius")->value();
  EXPECT_EQ(spanned.span, value_span(0));
  EXPECT_EQ(spanned.v, Ratio::of(0.5));
}

TEST(ArgsFind, TakesTheFirstCastablePositionalItem) {
  // A named value wins; the positional one stays for later readers or the finishing check.
  Arguments named = args_of({{nullptr, Pt(12)}, {"size", Pt(10)}});
  EXPECT_EQ(args_named_or_find<Length>(named, "size")->value(), Length::points(10));
  EXPECT_EQ(items_of(named), "(12pt)");
  // The named item is gone after the first read, so the same call now falls back to the positional
  // 12pt.
  EXPECT_EQ(args_named_or_find<Length>(named, "size")->value(), Length::points(12));
  EXPECT_EQ(items_of(named), "()");

  // Items that fail the test are passed over and stay.
  Arguments mixed = args_of({{nullptr, S("x")}, {"k", Pt(1)}, {nullptr, Pt(2)}, {nullptr, Pt(3)}});
  // k is a length too and stands earlier, but only positional items are looked at. The search ends
  // at the first match, which leaves 3pt in place.
  EXPECT_EQ(args_find<Length>(mixed)->value(), Length::points(2));
  EXPECT_EQ(items_of(mixed), "(\"x\", k: 1pt, 3pt)");
  Arguments none_castable = args_of({{nullptr, S("x")}});
  // Finding nothing is not an error and leaves the list as it was.
  EXPECT_EQ(*args_find<Length>(none_castable), std::nullopt);
  EXPECT_EQ(items_of(none_castable), "(\"x\")");

  // The cast may still reject a value that passed the test.
  Arguments zero = args_of({{nullptr, S("a")}, {nullptr, I(0)}});
  // The string fails the test and is skipped. Zero passes it as an integer and is then refused by
  // the cast, and by that time it has been removed, as the next line shows.
  EXPECT_EQ(error_of(args_find<PositiveInt>(zero)), "number must be positive @arg1");
  EXPECT_EQ(items_of(zero), "(\"a\")");

  // A test of the content: only known paper names are taken by position.
  const auto paper = [](const Value& v) { return v.is(Tag::Str) && (v.as_str() == "a4" || v.as_str() == "a5"); };
  Arguments page = args_of({{nullptr, S("letterx")}, {nullptr, S("a5")}});
  // The predicate picks the item and the cast runs on that one alone. "letterx" is a string as
  // well, so a test by type would have taken it.
  EXPECT_EQ(**args_named_or_find(page, "paper", paper, CastTo<Str>{}), "a5");
  EXPECT_EQ(items_of(page), "(\"letterx\")");
}

TEST(ArgsPositional, EatExpectAndTheMissingArgument) {
  Arguments args = args_of({{"x", I(0)}, {nullptr, I(1)}, {nullptr, I(2)}});
  // The name does not choose the item: the first positional one is taken. The name serves the
  // messages and the check for an argument that was wrongly given by name.
  EXPECT_EQ(*args_expect<std::int64_t>(args, "a"), 1);
  EXPECT_EQ(items_of(args), "(x: 0, 2)");
  EXPECT_EQ(*args_expect<std::int64_t>(args, "b"), 2);
  EXPECT_EQ(error_of(args_expect<std::int64_t>(args, "c")), "missing argument: c @call");
  // No positional item is left, but one named x is, so the error points at it with a hint. The
  // item is not consumed.
  EXPECT_EQ(error_of(args_expect<std::int64_t>(args, "x")),
            "the argument `x` is positional @item0 [try removing `x:`]");
  EXPECT_EQ(items_of(args), "(x: 0)");
  // Where args_expect fails for want of a positional item, args_eat gives an empty optional.
  EXPECT_EQ(*args_eat<std::int64_t>(args), std::nullopt);

  // A phrase never equals a name.
  Arguments red = args_of({{"red", I(1)}});
  EXPECT_EQ(error_of(args_expect<std::int64_t>(red, "red component")), "missing argument: red component @call");

  // A failed conversion also consumes the argument.
  Arguments wrong = args_of({{nullptr, S("s")}, {nullptr, Arr({})}});
  EXPECT_EQ(error_of(args_expect<Array>(wrong, "self")), "expected array, found string @arg0");
  // What is left is the empty array, printed as () inside the parentheses of the list.
  EXPECT_EQ(items_of(wrong), "(())");

  // `none` is a value like any other.
  Arguments none = args_of({{nullptr, Value::none()}});
  // The cast to Content accepts `none` and yields an element named sequence instead of a type
  // error.
  EXPECT_EQ(content_element_name(*args_expect<Content>(none, "body")), "sequence");

  Arguments spanned = args_of({{nullptr, S("src")}});
  EXPECT_EQ(args_expect_spanned<Str>(spanned, "source")->span, value_span(0));
}

TEST(ArgsReaders, AccessDeniedMessagesGainTheRootHints) {
  const std::string hints =
      " [cannot read file outside of project root] [you can adjust the project root with the --root argument]";
  Arguments named = args_of({{"path", S("x")}});
  // The cast returns a bare message, so the hints can only come from the reader. The same is
  // checked for each way of taking a single argument.
  EXPECT_EQ(error_of(args_named(named, "path", denied)), "file not found (access denied) @arg0" + hints);
  Arguments eat = args_of({{nullptr, S("x")}});
  EXPECT_EQ(error_of(args_expect(eat, "path", denied)), "file not found (access denied) @arg0" + hints);
  Arguments find = args_of({{nullptr, S("x")}});
  // The predicate accepts everything, so that the failing cast is reached.
  EXPECT_EQ(error_of(args_find(find, [](const Value&) { return true; }, denied)),
            "file not found (access denied) @arg0" + hints);
  // The collecting reader adds none.
  Arguments all = args_of({{nullptr, S("x")}});
  const auto r = args_all(all, denied);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().front().hints.empty());
}

TEST(ArgsAll, EveryPositionalItemIsVisitedAndEachFailureReported) {
  Arguments args = args_of({{nullptr, S("(1)")}, {"a", I(0)}, {nullptr, I(1)}, {nullptr, S("x")},
                            {"b", I(0)}, {nullptr, I(2)}, {nullptr, S("y")}});
  // Takes "(1)" out first, so the collecting read starts at the integer 1. The spans 3 and 6
  // expected below still count from the full list.
  ASSERT_TRUE(args_expect<Str>(args, "numbering"));
  const auto r = args_all<NonNegInt>(args);
  ASSERT_FALSE(r);
  // The strings "x" and "y" are reported together. The valid 1 and 2 are not returned, since one
  // failure fails the whole read.
  ASSERT_EQ(r.error().size(), 2u);
  EXPECT_EQ(r.error()[0].message, "expected integer, found string");
  EXPECT_EQ(r.error()[0].span, value_span(3));
  EXPECT_EQ(r.error()[1].span, value_span(6));
  // All positional items are gone even though the read failed; the named ones are untouched.
  EXPECT_EQ(items_of(args), "(a: 0, b: 0)");

  Arguments fine = args_of({{nullptr, I(3)}, {"k", I(0)}, {nullptr, I(4)}});
  const auto values = *args_all<std::int64_t>(fine);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[1].v, 4);
  EXPECT_EQ(values[1].span, value_span(2));
}

TEST(ArgsList, SharedListsAreNotChanged) {
  const Arguments original = args_of({{nullptr, I(1)}, {"x", I(2)}, {nullptr, I(3)}});
  Arguments reading = original;
  ASSERT_TRUE(args_named<std::int64_t>(reading, "x"));
  ASSERT_TRUE(args_expect<std::int64_t>(reading, "a"));
  // The three reads together empty this copy, and the original must still print in full
  // afterwards.
  ASSERT_TRUE(args_all<Value>(reading));
  Arguments consuming = original;
  ASSERT_TRUE(args_consume(consuming, 1));
  args_drop_named(consuming);
  EXPECT_EQ(items_of(original), "(1, x: 2, 3)");
  // Consuming one item took the 1 and dropping the named ones took x, which leaves the 3.
  EXPECT_EQ(items_of(consuming), "(3)");
}

TEST(ArgsList, FinishConsumeAndRepr) {
  EXPECT_TRUE(args_finish(args_of({})));
  // The first leftover is positional, so the message carries no name, although a named item
  // follows it.
  EXPECT_EQ(error_of(args_finish(args_of({{nullptr, I(1)}, {"key", I(2)}}))), "unexpected argument @item0");

  Arguments args = args_of({{"a", I(1)}, {nullptr, I(2)}, {"b", I(3)}, {nullptr, I(4)}, {nullptr, I(5)}});
  // Takes the values 2 and 4 and steps over the named items. Whole items come back with their
  // spans: the 4 stood at place 3.
  const auto taken = *args_consume(args, 2);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].value.as_int(), 2);
  EXPECT_EQ(taken[1].value_span, value_span(3));
  EXPECT_EQ(items_of(args), "(a: 1, b: 3, 5)");
  EXPECT_EQ(args_consume(args, 0)->size(), 0u);
  // Two are asked for and only the 5 is left. The failed call has still removed it, as the next
  // line shows.
  EXPECT_EQ(error_of(args_consume(args, 2)), "not enough arguments @call");
  EXPECT_EQ(items_of(args), "(a: 1, b: 3)");

  // Named items are left out and the positional values keep their order.
  EXPECT_EQ(value_repr(Value::array(args_positional_values(args_of({{nullptr, I(1)}, {"k", I(2)}, {nullptr, I(3)}})))), "(1, 3)");
  Arguments named = args_of({{nullptr, I(1)}, {"k", I(2)}, {nullptr, I(3)}});
  args_drop_named(named);
  EXPECT_EQ(items_of(named), "(1, 3)");

  EXPECT_EQ(value_repr(Value::args(args_of({{nullptr, I(1)}, {nullptr, I(2)}, {"key", I(3)}}))), "(1, 2, key: 3)");
  EXPECT_EQ(value_repr(Value::args(args_of({}))), "()");
  EXPECT_EQ(value_repr(Value::args(args_of({{nullptr, I(1)}}))), "(1)");
}

}  // namespace
}  // namespace zarvo
