// Style lists, entries and their cached hashes, chains and their lookups, property values,
// recipes, and selectors.

#include <thread>
#include <vector>

#include "tests/fixture_elements.h"
#include "tests/hash_feed.h"
#include "tests/test_util.h"
#include "zarvo/foundations/args.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/property.h"
#include "zarvo/foundations/selector.h"
#include "zarvo/foundations/styles.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

Content text(std::string_view s) { return pack_text(Str(s)); }
Property delta(std::int64_t v) { return strong::delta.property(v); }
std::string debug_of(const Styles& s) {
  std::string out;
  for (const StyleEntry& e : s.entries()) out += (out.empty() ? "" : "; ") + style_debug(e.style).str();
  return out;
}

TEST(Styles, ListsApplyAndAppend) {
  Styles inner;
  inner.set(delta(1));
  Styles outer;
  outer.set(delta(2));
  Styles joined = inner;
  joined.apply(outer);
  EXPECT_EQ(debug_of(joined), "Set(strong.delta: 2); Set(strong.delta: 1)");
  EXPECT_EQ(debug_of(inner), "Set(strong.delta: 1)");  // the shared list was copied first
  Styles same = inner;
  same.apply(Styles());
  EXPECT_TRUE(same.ptr_eq(inner));
  Styles empty;
  empty.apply(outer);
  EXPECT_TRUE(empty.ptr_eq(outer));
  EXPECT_EQ(value_repr(joined.into_value()), "..");
  EXPECT_EQ(styles_from_value(I(1)).error(), "expected styles, found integer");
  EXPECT_TRUE(styles_from_value(joined.into_value())->ptr_eq(joined));
}

TEST(Styles, LookupsWalkFromTheInnermostEntry) {
  Styles outer;
  outer.set(delta(1));
  outer.push(Style(Revocation{0}));  // recipes and revocations do not stop the walk
  Styles inner;
  inner.set(delta(2));
  inner.set(delta(3));
  inner.set(quote::depth.property(9));  // another element, other field
  const StyleChain root;
  const StyleChain c1 = root.chain(outer);
  const StyleChain c2 = c1.chain(inner);
  const StyleChain c3 = c2.chain(Styles());
  EXPECT_EQ(c3.links(), 2u);
  EXPECT_EQ(c3.tail, c2.tail);
  EXPECT_EQ(strong::delta.get(c2), 3);
  EXPECT_EQ(strong::delta.get(c1), 1);
  EXPECT_EQ(strong::delta.get(root), 300);
  StrongElem own;
  own.delta.set(7);
  EXPECT_EQ(strong::delta.get(own, c2), 7);
  // The property of the same id on another element is not a candidate.
  Styles other;
  other.set(quote::block.property(true));
  EXPECT_EQ(strong::delta.get(root.chain(other)), 300);

  EXPECT_EQ(debug_of(style_chain_to_map(c2)),
            "Set(strong.delta: 1); RecipeIndex(0); Set(strong.delta: 2); Set(strong.delta: 3); Set(quote.depth: 9)");
  EXPECT_EQ(debug_of(style_chain_suffix(c2, 1)), "Set(strong.delta: 2); Set(strong.delta: 3); Set(quote.depth: 9)");
  EXPECT_TRUE(style_chain_suffix(c2, 2).empty());
  EXPECT_EQ(debug_of(style_chain_suffix(c2, 0)), debug_of(style_chain_to_map(c2)));
  // A list rebuilt from the chain gives the same answers.
  const Styles flat = style_chain_to_map(c2);
  EXPECT_EQ(strong::delta.get(root.chain(flat)), 3);

  EXPECT_EQ(styles_interruption(inner, StrongElem::kElem), std::optional<std::optional<Span>>(std::in_place));
  EXPECT_EQ(styles_interruption(inner, HeadingElem::kElem), std::nullopt);
  Styles recipes;
  recipes.push(Style(Recipe{Span::from_raw(44), Selector::label(Label{pico_str_intern("x")}), Transformation(text("x"))}));
  recipes.push(Style(Recipe{Span::from_raw(45), Selector::elem(HeadingElem::kElem), Transformation(text("x"))}));
  EXPECT_EQ(styles_interruption(recipes, HeadingElem::kElem), std::optional<std::optional<Span>>(Span::from_raw(45)));
}

TEST(Styles, EntryHashesAreCachedAndReset) {
  Styles s;
  s.set(delta(1));
  const Hash128 h = style_entry_hash(s.entries()[0]);
  EXPECT_EQ(s.entries()[0].hash.get(), std::optional<Hash128>(h));
  // A span stamped afterwards resets the cell and changes the hash (and the chain's).
  const Hash128 chain_before = style_chain_hash128(StyleChain{}.chain(s));
  StyleEntry& e = s.entries_mut()[0];
  std::get<Property>(e.style).span = Span::from_raw(42);
  e.hash.reset();
  EXPECT_NE(style_entry_hash(s.entries()[0]), h);
  EXPECT_NE(style_chain_hash128(StyleChain{}.chain(s)), chain_before);
  // Equal values hash equally; a bool and a one-byte value of another type do not.
  EXPECT_EQ(style_entry_hash(StyleEntry{HashCell(), Style(delta(5))}),
            style_entry_hash(StyleEntry{HashCell(), Style(delta(5))}));
  const auto as_bool = property_new(StrongElem::kElem, 0, true);
  const auto as_byte = property_new(StrongElem::kElem, 0, std::int64_t{1});
  EXPECT_NE(style_entry_hash(StyleEntry{HashCell(), Style(as_bool)}),
            style_entry_hash(StyleEntry{HashCell(), Style(as_byte)}));
  // Two fields of one element with equal values differ by their ids.
  EXPECT_NE(style_entry_hash(StyleEntry{HashCell(), Style(property_new(StrongElem::kElem, 0, true))}),
            style_entry_hash(StyleEntry{HashCell(), Style(property_new(StrongElem::kElem, 1, true))}));
}

TEST(Styles, HashFeeds) {
  // A property: its variant, the element's identity, the field, the value's type word and
  // value, and whether a span follows.
  RecordingSink p;
  style_hash(Style(delta(5)), p);
  EXPECT_EQ(p.bytes, Feed().u64(0).u128(StrongElem::kKey.id).u8(0).u64(kTypeIdentity<std::int64_t>.lo).u64(5).u64(0).bytes);
  // A chain: per link its count, the entries' hashes, whether an outer link follows.
  Styles a;
  a.set(delta(1));
  Styles b;
  b.set(delta(2));
  const StyleChain ca = StyleChain{}.chain(a);
  const StyleChain cb = ca.chain(b);
  RecordingSink c;
  style_chain_hash(cb, c);
  EXPECT_EQ(c.bytes, Feed()
                         .u64(1).u128(style_entry_hash(b.entries()[0])).u64(1)
                         .u64(1).u128(style_entry_hash(a.entries()[0])).u64(0)
                         .bytes);
  // A styled element: its kind, the child with its span, the count and the entries' hashes.
  const Content child = text("x");
  const Content styled = content_styled_with_list(child, a);
  RecordingSink s;
  styled.ops()->hash_into(*styled.record(), s);
  Feed child_feed;
  child_feed.u64(0).u64(0).u64(0).u64(0).u128(content_element_digest(child)).u64(Span::kDetached);
  EXPECT_EQ(s.bytes,
            Feed().u64(StyledElem::kKey.id.hi).raw(child_feed.bytes).u64(1).u128(style_entry_hash(a.entries()[0])).bytes);
}

// A list shared by many threads: every thread that hashes it fills in the same cells.
TEST(StylesThreads, SharedListsHashTheSameEverywhere) {
  Styles s;
  for (int i = 0; i < 64; ++i) s.set(delta(i));
  const Content c = content_styled_with_list(text("x"), s);
  std::vector<Hash128> seen(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      seen[t] = style_chain_hash128(StyleChain{}.chain(s));
      (void)content_element_digest(c);
    });
  }
  for (auto& t : threads) t.join();
  for (const Hash128& h : seen) EXPECT_EQ(h, seen[0]);
  EXPECT_EQ(style_chain_hash128(StyleChain{}.chain(s)), seen[0]);
}

// Concurrent first use of an element's parameter list builds it once.
TEST(StylesThreads, ParameterListsBuildOnce) {
  std::vector<const ParamList*> seen(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { seen[t] = &HeadingElem::kElem.params.get(); });
  for (auto& t : threads) t.join();
  for (const ParamList* p : seen) EXPECT_EQ(p, seen[0]);
}

TEST(StylesDeath, ReadingAnotherTypeIsAFault) {
  Styles s;
  s.set(property_new(StrongElem::kElem, 0, true));
  const StyleChain chain = StyleChain{}.chain(s);
  EXPECT_DEATH((void)strong::delta.get(chain), "attempted to read a value of a different type than was written");
}

SourceResult<Value> wrap_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(body, args_expect(args, "body", content_from_value));
  return Value::content(content_add(text("<"), content_add(std::move(body), text(">"))));
}
const FuncDescriptor kWrap{.call = &wrap_call, .name = "wrap", .qualified_name = "test.wrap"};
SourceResult<Value> fail_call(Engine*, Context*, Arguments& args) { return error_at(args.span, "broken"); }
const FuncDescriptor kFail{.call = &fail_call, .name = "broken", .qualified_name = "test.broken"};

TEST(Recipes, TransformationsAndApplication) {
  EXPECT_EQ(transformation_from_value(I(1)).error(), "expected content or function, found integer");
  EXPECT_EQ(transformation_from_value(Value::dict({})).error(), "expected content or function, found dictionary");
  EXPECT_TRUE(std::holds_alternative<Content>(*transformation_from_value(S("x"))));
  // Content without a span takes the recipe's; content with one keeps it.
  const Recipe replace{Span::from_raw(50), std::nullopt, Transformation(text("new"))};
  EXPECT_EQ(recipe_apply(nullptr, nullptr, replace, text("old"))->span().raw(), 50u);
  Content spanned = text("new");
  spanned.set_span(Span::from_raw(60));
  EXPECT_EQ(recipe_apply(nullptr, nullptr, Recipe{Span::from_raw(50), std::nullopt, Transformation(spanned)},
                         text("old"))->span().raw(), 60u);
  // A function is called with the element; without a selector the recipe applies at once.
  const Recipe wrap{Span::from_raw(50), std::nullopt, Transformation(Function::native(kWrap))};
  EXPECT_EQ(content_plain_text(*content_styled_with_recipe(nullptr, nullptr, text("x"), wrap)), "<x>");
  // With a selector it styles the content instead.
  const Recipe selected{Span::from_raw(50), Selector::elem(TextElem::kElem), Transformation(Function::native(kWrap))};
  const Content styled = *content_styled_with_recipe(nullptr, nullptr, text("x"), selected);
  ASSERT_TRUE(content_is<StyledElem>(styled));
  EXPECT_EQ(style_debug(content_to<StyledElem>(styled)->styles.entries()[0].style), "Show(text, wrap)");
  // Errors away from a matched element point back at it.
  Content matched = text("x");
  matched.set_span(Span::from_raw(70));
  const Recipe failing{Span::from_raw(50), Selector::elem(TextElem::kElem), Transformation(Function::native(kFail))};
  const auto err = recipe_apply(nullptr, nullptr, failing, matched);
  ASSERT_FALSE(err);
  ASSERT_EQ(err.error().front().trace.size(), 1u);
  EXPECT_EQ(err.error().front().trace[0].what, "show text");
  const Recipe unselected{Span::from_raw(50), std::nullopt, Transformation(Function::native(kFail))};
  EXPECT_TRUE(recipe_apply(nullptr, nullptr, unselected, matched).error().front().trace.empty());
  // A style transformation styles the element.
  Styles s;
  s.set(delta(1));
  const Content restyled = *recipe_apply(nullptr, nullptr, Recipe{Span::from_raw(50), std::nullopt, Transformation(s)}, text("x"));
  EXPECT_TRUE(content_is<StyledElem>(restyled));
}

// A regular expression stands in as a record that finds its pattern as a substring.
struct FakeRegex : Record {
  static const RecordOps kOps;
  explicit FakeRegex(Str p) : Record(&kOps), pattern(std::move(p)) {}
  Str pattern;
};
bool fake_match(const Record& r, std::string_view text) {
  return text.find(static_cast<const FakeRegex&>(r).pattern.view()) != std::string_view::npos;
}
void fake_hash(const Record& r, HashSink& sink) { sink.write_str(static_cast<const FakeRegex&>(r).pattern.view()); }
Str fake_repr(const Record& r) { return Str("regex(\"" + static_cast<const FakeRegex&>(r).pattern.str() + "\")"); }
std::string_view fake_pattern(const Record& r) { return static_cast<const FakeRegex&>(r).pattern.view(); }
const RegexSearchOps kFakeSearch{&fake_match, &fake_pattern};
const RecordOps FakeRegex::kOps{.kind = "test.regex", .destroy = &destroy_record<FakeRegex>, .hash = &fake_hash,
                                .repr = &fake_repr, .ext = &kFakeSearch};

TEST(Selectors, MatchingAndRepr) {
  HeadingElem h1;
  h1.level.set(AutoOr<PositiveInt>::custom(PositiveInt{1}));
  h1.body = text("ab");
  const Content own_level = pack(h1);
  HeadingElem bare;
  bare.body = text("ab");
  const Content styled_level = pack(bare);
  const Selector where = Selector::elem(HeadingElem::kElem, {SelectorFilter{0, I(1)}});
  EXPECT_TRUE(selector_matches(where, own_level, nullptr));
  EXPECT_FALSE(selector_matches(where, styled_level, nullptr));
  Styles level_rule;
  level_rule.set(heading::level.property(AutoOr<PositiveInt>::custom(PositiveInt{1})));
  const StyleChain chain = StyleChain{}.chain(level_rule);
  EXPECT_TRUE(selector_matches(where, styled_level, &chain));
  EXPECT_FALSE(selector_matches(Selector::elem(HeadingElem::kElem, {SelectorFilter{42, I(1)}}), own_level, &chain));
  EXPECT_EQ(selector_repr(where), "heading.where(level: 1)");

  const Label intro{pico_str_intern("intro")};
  Content labelled = text("x");
  content_set_label(labelled, intro);
  EXPECT_TRUE(selector_matches(Selector::label(intro), labelled, nullptr));
  EXPECT_FALSE(selector_matches(Selector::label(intro), text("x"), nullptr));
  EXPECT_TRUE(selector_matches(Selector::elem(TextElem::kElem, {SelectorFilter{kLabelField, Value::label(intro)}}),
                               labelled, nullptr));

  const Selector regex = Selector::regex(Rc<FakeRegex>::make(Str("ab")));
  EXPECT_TRUE(selector_matches(regex, text("cab"), nullptr));
  EXPECT_FALSE(selector_matches(regex, own_level, nullptr));
  EXPECT_TRUE(selector_matches(Selector::can(PlainTextCapability::kId), text("x"), nullptr));
  EXPECT_FALSE(selector_matches(Selector::can(PlainTextCapability::kId), own_level, nullptr));

  const Selector heading = Selector::elem(HeadingElem::kElem);
  EXPECT_FALSE(selector_matches(Selector::any_of({}), own_level, nullptr));
  EXPECT_TRUE(selector_matches(Selector::all_of({}), own_level, nullptr));
  EXPECT_TRUE(selector_matches(Selector::any_of({heading}), own_level, nullptr));
  EXPECT_TRUE(selector_matches(Selector::all_of({heading}), own_level, nullptr));
  const Selector before = Selector::before(heading, Selector::label(intro), true);
  EXPECT_FALSE(selector_matches(before, own_level, nullptr));

  EXPECT_EQ(selector_repr(Selector::any_of({heading, Selector::elem(TextElem::kElem)})), "or(heading, text)");
  EXPECT_EQ(selector_repr(before), "heading.before(<intro>)");
  EXPECT_EQ(selector_repr(Selector::after(heading, Selector::label(intro), false)),
            "heading.after(<intro>, inclusive: false)");
  EXPECT_EQ(selector_repr(Selector::location(Location{})), "..");
  EXPECT_EQ(selector_repr(regex), "regex(\"ab\")");

  // Equality and hashing agree.
  auto hash = [](const Selector& s) {
    Hasher h;
    HashSinkFor<Hasher> sink(h);
    selector_hash(s, sink);
    return h.finish();
  };
  const Selector where_again = Selector::elem(HeadingElem::kElem, {SelectorFilter{0, I(1)}});
  EXPECT_TRUE(selector_eq(where, where_again));
  EXPECT_EQ(hash(where), hash(where_again));
  EXPECT_FALSE(selector_eq(where, heading));
  EXPECT_NE(hash(where), hash(heading));
  EXPECT_FALSE(selector_eq(before, Selector::before(heading, Selector::label(intro), false)));
  // An empty filter list is a filter list: `heading.where()` selects what `heading` selects but
  // is another selector, and hashes differently.
  const Selector where_nothing = Selector::elem_where(HeadingElem::kElem, {});
  EXPECT_FALSE(selector_eq(where_nothing, heading));
  EXPECT_NE(hash(where_nothing), hash(heading));
  EXPECT_TRUE(selector_eq(where_nothing, Selector::elem_where(HeadingElem::kElem, {})));
  EXPECT_TRUE(selector_matches(where_nothing, own_level, nullptr));
  EXPECT_EQ(selector_repr(where_nothing), "heading.where(:)");
}

// The bytes each kind of selector feeds: its index, then its parts, each in the common forms
// (a text and its terminator, a count before the members, the flag of the filter list before
// the filters, which come only with it).
TEST(Selectors, HashFeeds) {
  const Hash128 heading_id = HeadingElem::kElem.routines.ops->type_id;
  const Label intro{pico_str_intern("intro")};
  const Selector heading = Selector::elem(HeadingElem::kElem);
  const Value one = I(1);
  RecordingSink one_feed;
  value_hash(one, one_feed);
  const Location here{Hash128{5, 6}, 7, 8};
  const CapabilityId plain = PlainTextCapability::kId;
  const auto elem = [&] { return Feed().u64(0).u128(heading_id); };
  struct Case {
    Selector selector;
    std::string feed;
  };
  const Case cases[] = {
      {heading, elem().u64(0).bytes},
      {Selector::elem_where(HeadingElem::kElem, {}), elem().u64(1).u64(0).bytes},
      {Selector::elem(HeadingElem::kElem, {SelectorFilter{0, one}}), elem().u64(1).u64(1).u8(0).raw(one_feed.bytes).bytes},
      {Selector::location(here), Feed().u64(1).u128(here.hash).u64(7).u64(8).bytes},
      {Selector::label(intro), Feed().u64(2).str("intro").bytes},
      {Selector::regex(Rc<FakeRegex>::make(Str("a.b"))), Feed().u64(3).str("a.b").bytes},
      {Selector::can(plain), Feed().u64(4).u64(plain.id.hi).bytes},
      {Selector::any_of({heading, Selector::label(intro)}),
       Feed().u64(5).u64(2).raw(elem().u64(0).bytes).u64(2).str("intro").bytes},
      {Selector::all_of({}), Feed().u64(6).u64(0).bytes},
      {Selector::before(heading, Selector::label(intro), false),
       Feed().u64(7).raw(elem().u64(0).bytes).u64(2).str("intro").u8(0).bytes},
      {Selector::after(heading, Selector::label(intro), true),
       Feed().u64(8).raw(elem().u64(0).bytes).u64(2).str("intro").u8(1).bytes},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    selector_hash(c.selector, sink);
    EXPECT_EQ(sink.bytes, c.feed) << selector_repr(c.selector).view();
  }
  // Half of a capability's identity is fed and all of it compared: two capabilities that share
  // that half hash alike and are different selectors.
  const CapabilityId twin{Hash128{plain.id.lo ^ 1, plain.id.hi}};
  RecordingSink a, b;
  selector_hash(Selector::can(plain), a);
  selector_hash(Selector::can(twin), b);
  EXPECT_EQ(a.bytes, b.bytes);
  EXPECT_FALSE(selector_eq(Selector::can(plain), Selector::can(twin)));
}

}  // namespace
}  // namespace zarvo
