// The content record: sharing and copy on write, the header, hashing and equality, building,
// the walks, and the bounds that keep deep or repeated content from taking the process down.

#include <string>
#include <vector>

#include "tests/fixture_elements.h"
#include "tests/test_util.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/ops.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/selector.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

Content text(std::string_view s) { return pack_text(Str(s)); }
Content strong_of(Content body, std::optional<std::int64_t> delta = std::nullopt) {
  StrongElem e;
  if (delta) e.delta.set(*delta);
  e.body = std::move(body);
  return pack(std::move(e));
}
const Label kIntro{pico_str_intern("intro")};

std::vector<std::string> texts_of(const Content& c) {
  std::vector<std::string> out;
  auto visit = [&](const Content& leaf) { out.push_back(content_repr(leaf).str()); };
  content_for_each_leaf(c, visit);
  return out;
}

TEST(Content, CopiesShareAndChangesCopyFirst) {
  Content a = strong_of(text("x"), 100);
  content_set_label(a, kIntro);
  const Hash128 digest = content_element_digest(a);
  Content b = a;
  EXPECT_EQ(a.record(), b.record());

  // A change through the second holder copies the record, keeping header and cached hash.
  content_set_lifecycle_bit(b, 3);
  EXPECT_NE(a.record(), b.record());
  EXPECT_EQ(b.record()->label, std::optional<Label>(kIntro));
  EXPECT_EQ(b.record()->element_hash.get(), std::optional<Hash128>(digest));
  EXPECT_FALSE(content_lifecycle_bit(a, 3));
  EXPECT_TRUE(content_lifecycle_bit(b, 3));

  // The only holder changes in place; a field change resets the cached hash.
  const ElementRecord* before = b.record();
  content_payload_mut<StrongElem>(b).delta.set(200);
  EXPECT_EQ(b.record(), before);
  EXPECT_FALSE(b.record()->element_hash.get());
  EXPECT_NE(content_element_digest(b), digest);
  EXPECT_EQ(*content_to<StrongElem>(a)->delta.get(), 100);
}

// A handle given a field of the record it is the only holder of (a walk down the bodies) takes
// the field whole before that record is freed.
TEST(Content, TakesAFieldOfTheRecordItReleases) {
  const Content inner = text("x");
  for (const bool by_move : {false, true}) {
    Content c = strong_of(strong_of(inner));
    if (by_move) {
      c = std::move(content_payload_mut<StrongElem>(c).body);
    } else {
      c = content_to<StrongElem>(c)->body;
    }
    ASSERT_NE(content_to<StrongElem>(c), nullptr) << by_move;
    EXPECT_EQ(c.ops(), strong_of(inner).ops());
    EXPECT_EQ(content_to<StrongElem>(c)->body.record(), inner.record());
  }
}

TEST(Content, HeaderChangesKeepTheElementHashButNotTheRecordHash) {
  Content a = strong_of(text("x"));
  const Hash128 digest = content_element_digest(a);
  const Hash128 record = content_hash128(a);
  Content labelled = a;
  content_set_label(labelled, kIntro);
  EXPECT_EQ(content_element_digest(labelled), digest);
  EXPECT_NE(content_hash128(labelled), record);
  Content located = a;
  content_set_location(located, Location{Hash128{1, 2}, 3, 4});
  EXPECT_NE(content_hash128(located), record);
  // Equality ignores labels, locations and spans.
  Content spanned = a;
  spanned.set_span(Span::from_raw(999));
  EXPECT_TRUE(content_eq(a, labelled));
  EXPECT_TRUE(content_eq(a, located));
  EXPECT_TRUE(content_eq(a, spanned));
  EXPECT_NE(content_hash128(spanned), record);
}

TEST(Content, LifecycleBitsBeyondTheInlineWord) {
  Content a = text("x");
  EXPECT_FALSE(content_lifecycle_bit(a, 64));
  content_set_lifecycle_bit(a, 70);
  EXPECT_TRUE(content_lifecycle_bit(a, 70));
  EXPECT_EQ(a.record()->lifecycle_more.size(), 1u);
  EXPECT_EQ(a.record()->lifecycle_more[0], std::uint64_t{1} << 6);
  EXPECT_FALSE(content_lifecycle_bit(a, 200));
  // A clone has a list of its own.
  Content b = a;
  content_set_lifecycle_bit(b, 71);
  EXPECT_FALSE(content_lifecycle_bit(a, 71));
  EXPECT_TRUE(content_lifecycle_bit(b, 71));
}

TEST(Content, KindsAndFieldsByIdAndName) {
  const Content t = text("x");
  EXPECT_TRUE(content_is<TextElem>(t));
  EXPECT_EQ(content_to<SequenceElem>(t), nullptr);
  EXPECT_FALSE(content_eq(content_empty(), pack(StyledElem{content_empty(), Styles()})));
  EXPECT_FALSE(content_eq(t, pack_raw_inline(Str("x"), Str("zvoc"))));
  for (FieldId id : {FieldId{0}, FieldId{31}, kLabelField}) {
    EXPECT_EQ(t.ops()->field(*t.record(), id).has_value(), id == 31) << int(id);
  }
  // The label as a field: only when set.
  Content q = strong_of(text("x"));
  EXPECT_FALSE(content_field_by_name(q, "label"));
  EXPECT_FALSE(content_has_field(q, "label"));
  content_set_label(q, kIntro);
  EXPECT_EQ(value_repr(*content_field_by_name(q, "label")), "<intro>");
  EXPECT_TRUE(content_has_field(q, "label"));
  EXPECT_FALSE(content_has_field(q, "colour"));
  const Dict fields = content_fields(q);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields.key_at(1), "label");
  // An unpacked element loses its header with the record.
  auto unpacked = content_unpack<StrongElem>(q);
  ASSERT_TRUE(unpacked);
  EXPECT_TRUE(content_eq(unpacked->body, text("x")));
  auto other = content_unpack<QuoteElem>(text("y"));
  ASSERT_FALSE(other);
  EXPECT_TRUE(content_eq(other.error(), text("y")));
}

TEST(ContentBuild, SequencesAndConcatenation) {
  EXPECT_EQ(content_repr(content_sequence({})), "[]");
  Content one = text("a");
  content_set_label(one, kIntro);
  const Content single = content_sequence({one});
  EXPECT_EQ(single.record(), one.record());

  // Two texts make a sequence; a third, added to the unshared result, joins it in place.
  Content ab = content_add(text("a"), text("b"));
  const ElementRecord* rec = ab.record();
  Content abc = content_add(std::move(ab), text("c"));
  EXPECT_EQ(abc.record(), rec);
  EXPECT_EQ(texts_of(abc), (std::vector<std::string>{"[a]", "[b]", "[c]"}));
  // A shared sequence is left as its other holder sees it.
  const Content kept = abc;
  Content grown = content_add(abc, text("d"));
  EXPECT_EQ(texts_of(kept).size(), 3u);
  EXPECT_EQ(texts_of(grown).size(), 4u);
  // A text before a sequence goes first and keeps the sequence's span.
  Content seq = content_add(text("b"), text("c"));
  seq.set_span(Span::from_raw(77));
  const Content front = content_add(text("a"), seq);
  EXPECT_EQ(front.span().raw(), 77u);
  EXPECT_EQ(texts_of(front), (std::vector<std::string>{"[a]", "[b]", "[c]"}));
  // Two sequences join their children.
  EXPECT_EQ(texts_of(content_add(content_add(text("a"), text("b")), content_add(text("c"), text("d")))).size(), 4u);
  Content target = text("a");
  content_add_assign(target, text("b"));
  EXPECT_EQ(content_repr(target), "[([a], [b])]");
  // Nested sequences stay nested; the leaf walk enters them in order.
  const Content nested =
      pack(SequenceElem{{text("a"), pack(SequenceElem{{text("b"), text("c")}}), text("d")}});
  EXPECT_EQ(texts_of(nested), (std::vector<std::string>{"[a]", "[b]", "[c]", "[d]"}));
}

TEST(ContentBuild, RepetitionIsBounded) {
  const Content x = text("x");
  EXPECT_EQ(content_repr(*content_repeat(x, 0)), "[]");
  EXPECT_EQ(content_repeat(x, 1)->record(), x.record());
  const Content three = *content_repeat(x, 3);
  const auto* seq = content_to<SequenceElem>(three);
  ASSERT_TRUE(seq);
  ASSERT_EQ(seq->children.size(), 3u);
  EXPECT_EQ(seq->children[2].record(), x.record());
  EXPECT_EQ(content_repeat(x, kMaxContentRepeat + 1).error(), "cannot repeat this content 1048577 times");
  EXPECT_EQ(content_repeat(x, ~std::uint64_t{0}).error(),
            "cannot repeat this content 18446744073709551615 times");
  // The `*` of the language.
  EXPECT_EQ(value_repr(*op_mul(I(2), Value::content(x))), "[([x], [x])]");
  EXPECT_EQ(op_mul(Value::content(x), I(-1)).error(), "number must be at least zero");
  EXPECT_EQ(op_mul(Value::content(x), I(std::int64_t{1} << 40)).error(), "cannot repeat this content 1099511627776 times");
}

TEST(ContentBuild, StylingKeepsOneWrapper) {
  const Content base = text("x");
  EXPECT_EQ(content_styled_with_list(base, Styles()).record(), base.record());
  const Style x = Style(Revocation{1});
  const Style y = Style(Revocation{2});
  Content styled = content_styled_with_list(base, Styles::of(x));
  styled = content_styled_with_list(std::move(styled), Styles::of(y));
  const auto* s = content_to<StyledElem>(styled);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->child.record(), base.record());
  ASSERT_EQ(s->styles.size(), 2u);
  EXPECT_EQ(style_debug(s->styles.entries()[0].style), "RecipeIndex(2)");
  EXPECT_EQ(style_debug(s->styles.entries()[1].style), "RecipeIndex(1)");
  const Content again = content_styled(styled, Style(Revocation{3}));
  EXPECT_EQ(style_debug(content_to<StyledElem>(again)->styles.entries()[0].style), "RecipeIndex(3)");
  EXPECT_EQ(content_to<StyledElem>(styled)->styles.size(), 2u);
}

// Equal children under different styles are different content, and hash apart: what compares
// equal must look the same on the page.
TEST(ContentMend, StyledEqualityComparesStyles) {
  const Content a = content_styled(text("x"), Style(Revocation{1}));
  const Content b = content_styled(text("x"), Style(Revocation{2}));
  const Content c = content_styled(text("x"), Style(Revocation{1}));
  EXPECT_FALSE(content_eq(a, b));
  EXPECT_NE(content_element_digest(a), content_element_digest(b));
  EXPECT_TRUE(content_eq(a, c));
  EXPECT_EQ(content_element_digest(a), content_element_digest(c));
}

// Nesting as deep as a loop can build: releasing, hashing, comparing and printing take no
// stack in proportion to the depth.
TEST(ContentMend, DeepContentIsSafe) {
  constexpr int kDepth = 200000;
  auto build = [] {
    Content c = text("core");
    for (int i = 0; i < kDepth; ++i) c = strong_of(std::move(c), i % 2 == 0 ? std::optional<std::int64_t>(i) : std::nullopt);
    return c;
  };
  Content a = build();
  const Content b = build();
  EXPECT_EQ(content_element_digest(a), content_element_digest(b));
  EXPECT_TRUE(content_eq(a, b));
  const std::string repr = content_repr(a).str();
  EXPECT_TRUE(repr.starts_with("strong(\n  body: strong(\n    delta: 199998,\n")) << repr.substr(0, 80);
  EXPECT_NE(repr.find(".."), std::string::npos);
  EXPECT_LT(repr.size(), 200000u);
  // Differing only at the innermost element.
  Content c = text("other");
  for (int i = 0; i < kDepth; ++i) c = strong_of(std::move(c), i % 2 == 0 ? std::optional<std::int64_t>(i) : std::nullopt);
  EXPECT_FALSE(content_eq(a, c));
  EXPECT_NE(content_element_digest(a), content_element_digest(c));
  // Deep sequences too.
  Content s = text("x");
  for (int i = 0; i < kDepth; ++i) s = pack(SequenceElem{{std::move(s), text("y")}});
  EXPECT_TRUE(content_plain_text(s).view().starts_with("xy"));
  a = Content();
  s = Content();
}

TEST(Content, PlainTextTraversalAndFirstMatch) {
  EXPECT_EQ(content_plain_text(content_add(text("a"), text("b"))), "ab");
  EXPECT_EQ(content_plain_text(strong_of(text("bold"))), "bold");
  EXPECT_EQ(content_plain_text(pack(StrongElem{Settable<std::int64_t>(1), content_empty()})), "");
  // Outermost first, then in field order.
  const Content inner = content_add(strong_of(text("first")), strong_of(text("second"), 1));
  const Content outer = content_styled(inner, Style(Revocation{0}));
  const auto found = content_query_first(outer, Selector::elem(StrongElem::kElem));
  ASSERT_TRUE(found);
  EXPECT_EQ(content_plain_text(*found), "first");
  std::vector<std::string> order;
  auto visit = [&](const Content& c) { order.push_back(std::string(content_element_name(c))); };
  content_traverse(outer, visit);
  EXPECT_EQ(order, (std::vector<std::string>{"styled", "sequence", "strong", "text", "strong", "text"}));
}

TEST(ContentMethods, FuncHasAtFieldsLocation) {
  const Value type = Value::type(kContentType);
  const Value strong = Value::content(strong_of(text("x")));
  Content labelled_c = strong_of(text("x"), 100);
  content_set_label(labelled_c, kIntro);
  const Value labelled = Value::content(labelled_c);

  const Value func = *call(member(type, "func"), {strong});
  EXPECT_EQ(func.as_func().element_desc(), &StrongElem::kElem);
  EXPECT_EQ(outcome(call(member(type, "has"), {strong, S("body")})), "true");
  EXPECT_EQ(outcome(call(member(type, "has"), {strong, S("delta")})), "false");
  EXPECT_EQ(outcome(call(member(type, "has"), {labelled, S("label")})), "true");
  EXPECT_EQ(outcome(call(member(type, "has"), {strong, S("label")})), "false");
  EXPECT_EQ(outcome(call(member(type, "at"), {labelled, S("label")})), "<intro>");
  EXPECT_EQ(outcome(call(member(type, "at"), {strong, S("label")})),
            "error: content does not contain field \"label\" and no default value was specified @call");
  EXPECT_EQ(outcome(call(member(type, "at"), {strong, S("label")}, {{"default", I(1)}, {"default", I(2)}})), "2");
  EXPECT_EQ(outcome(call(member(type, "at"), {strong})), "error: missing argument: field @call");
  EXPECT_EQ(outcome(call(member(type, "at"), {strong, I(1)})), "error: expected string, found integer @arg1");
  EXPECT_EQ(outcome(call(member(type, "fields"), {labelled})), "(delta: 100, body: [x], label: <intro>)");
  EXPECT_EQ(outcome(call(member(type, "location"), {strong})), "none");
  Content located = strong_of(text("x"));
  content_set_location(located, Location{Hash128{5, 6}, 1, 0});
  const Value loc = *call(member(type, "location"), {Value::content(located)});
  ASSERT_TRUE(location_of(loc));
  EXPECT_EQ(location_of(loc)->disambiguator, 1u);
  // The sequence's function is no global element function, and calling it builds a sequence.
  const Value seq_func = *call(member(type, "func"), {Value::content(content_empty())});
  EXPECT_EQ(seq_func.as_func().element_desc(), &SequenceElem::kElem);
}

}  // namespace
}  // namespace zarvo
