// The routines generated from element declarations, on real kinds: construct and set with
// their argument rules and errors, field access with and without styles, filling, the repr,
// equality, and the hash forms (pinned byte for byte with a recording hasher).

#include <string>

#include "tests/fixture_elements.h"
#include "tests/hash_feed.h"
#include "tests/test_util.h"
#include "zarvo/foundations/element_check.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/elements/document.h"
#include "zarvo/foundations/elements/list_items.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/property.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

Content text(std::string_view s) { return pack_text(Str(s)); }
Value T(std::string_view s) { return Value::content(text(s)); }

// Positional arguments come before named ones in the list, and error positions count through both.
// With one positional argument, the first named one is therefore @arg1; with none, it is @arg0.
SourceResult<Value> construct(const ElementDescriptor& e, std::vector<Value> positional, std::vector<Named> named = {}) {
  Arguments args = make_args(std::move(positional), std::move(named));
  auto c = e.routines.construct(nullptr, args);
  if (!c) return std::unexpected(std::move(c.error()));
  return Value::content(std::move(*c));
}
SourceResult<Styles> set_rule(const ElementDescriptor& e, std::vector<Value> positional, std::vector<Named> named = {}) {
  Arguments args = make_args(std::move(positional), std::move(named));
  return e.routines.set(nullptr, args);
}
// Joins the entries in stored order, so a comparison checks their order as well as their values.
std::string debug_of(const Styles& s) {
  std::string out;
  for (const StyleEntry& e : s.entries()) out += (out.empty() ? "" : "; ") + style_debug(e.style).str();
  return out;
}
// Reads a field with the style chain taken into account. "absent" means that no value came back,
// which is different from a field whose value is none and prints as "none".
std::string field_in(const Content& c, FieldId id, const StyleChain& chain) {
  auto v = c.ops()->field_in_styles(*c.record(), id, chain);
  return v ? value_repr(*v).str() : "absent";
}
// Reads just what the element itself stores: an unset field is absent here even if it has a
// default.
std::string field_of(const Content& c, FieldId id) {
  auto v = c.ops()->field(*c.record(), id);
  return v ? value_repr(*v).str() : "absent";
}

TEST(ElementDecl, StrongConstructSetAndStyleReads) {
  // With a repeated named argument the last value wins, but the earlier ones are still cast: in
  // the next check "x" fails although a valid 200 follows it.
  EXPECT_EQ(outcome(construct(StrongElem::kElem, {T("Hi")}, {{"delta", I(100)}, {"delta", I(200)}})),
            "strong(delta: 200, body: [Hi])");
  EXPECT_EQ(outcome(construct(StrongElem::kElem, {T("Hi")}, {{"delta", S("x")}, {"delta", I(200)}})),
            "error: expected integer, found string @arg1");
  EXPECT_EQ(outcome(construct(StrongElem::kElem, {})), "error: missing argument: body @call");

  const Content plain = construct(StrongElem::kElem, {T("Hi")})->as_content();
  // Field 0 is `delta` and field 1 is `body`. A `delta` that was not given is not stored, so it is
  // missing from the repr too.
  EXPECT_FALSE(plain.ops()->has(*plain.record(), 0));
  EXPECT_EQ(field_of(plain, 0), "absent");
  EXPECT_EQ(content_repr(plain), "strong(body: [Hi])");
  const StyleChain empty;
  // Neither the element nor the chain gives a value, so the default of 300 is used.
  EXPECT_EQ(field_in(plain, 0, empty), "300");
  const Styles outer = *set_rule(StrongElem::kElem, {}, {{"delta", I(400)}});
  const Styles inner = *set_rule(StrongElem::kElem, {}, {{"delta", I(500)}});
  const StyleChain c1 = empty.chain(outer);
  const StyleChain c2 = c1.chain(inner);
  EXPECT_EQ(field_in(plain, 0, c2), "500");  // the inner rule wins
  // `c1` ends at the outer rule, so the inner 500 is not visible from it.
  EXPECT_EQ(strong::delta.get(*content_to<StrongElem>(plain), c1), 400);
  EXPECT_EQ(value_repr(*StrongElem::kElem.routines.field_from_styles(0, c2)), "500");
  // `body` belongs to the element and cannot come from styles, so there is nothing to return.
  EXPECT_FALSE(StrongElem::kElem.routines.field_from_styles(1, c2));

  // Filling stores the chain's value once; a second fill changes nothing.
  Content filled = plain;
  filled.ops()->fill_from_styles(content_header_mut(filled), c2);
  EXPECT_EQ(content_repr(filled), "strong(delta: 500, body: [Hi])");
  // Resolving against the empty chain would give 300. The field is already set to 500, so the fill
  // leaves it alone.
  filled.ops()->fill_from_styles(content_header_mut(filled), empty);
  EXPECT_EQ(field_of(filled, 0), "500");
  // `filled` began as a copy of `plain`; filling it must not write through to the original.
  EXPECT_EQ(content_repr(plain), "strong(body: [Hi])");

  // An explicit default is set, not unset: unequal, and hashed apart.
  const Content explicit_default = construct(StrongElem::kElem, {T("Hi")}, {{"delta", I(300)}})->as_content();
  EXPECT_FALSE(content_eq(plain, explicit_default));
  EXPECT_NE(content_element_digest(plain), content_element_digest(explicit_default));
  // A set rule without arguments yields no entries at all, not entries holding defaults.
  EXPECT_TRUE(set_rule(StrongElem::kElem, {})->empty());
}

TEST(ElementDecl, QuoteArgumentsAndFields) {
  // A positional parameter given by name is rejected with its own message, rather than being
  // reported as a missing body.
  EXPECT_EQ(outcome(construct(QuoteElem::kElem, {}, {{"body", T("x")}})),
            "error: the argument `body` is positional @item0");
  // Named fields are read first, so a bad named value is reported before a missing body.
  EXPECT_EQ(outcome(construct(QuoteElem::kElem, {}, {{"block", I(1)}})),
            "error: expected boolean, found integer @arg0");
  // An explicit auto is a stored value: it prints in the repr, where an unset `quotes` would be
  // left out.
  const Content q = construct(QuoteElem::kElem, {T("x")}, {{"quotes", Value::auto_()}})->as_content();
  EXPECT_EQ(field_of(q, 1), "auto");
  EXPECT_EQ(content_repr(q), "quote(quotes: auto, body: [x])");
  const Content by_label =
      construct(QuoteElem::kElem, {T("x")}, {{"attribution", Value::label(Label{pico_str_intern("src")})}})->as_content();
  EXPECT_EQ(field_of(by_label, 2), "<src>");
  const Content by_none = construct(QuoteElem::kElem, {T("x")}, {{"attribution", Value::none()}})->as_content();
  EXPECT_EQ(field_of(by_none, 2), "none");
  EXPECT_EQ(outcome(construct(QuoteElem::kElem, {T("x")}, {{"attribution", I(1)}})),
            "error: expected content, label, or none, found integer @arg1");
  // The internal depth is never a field.
  const StyleChain empty;
  EXPECT_EQ(field_of(q, 4), "absent");
  EXPECT_EQ(field_in(q, 4, empty), "absent");
  EXPECT_FALSE(QuoteElem::kElem.routines.field_from_styles(4, empty));
  EXPECT_FALSE(q.ops()->has(*q.record(), 4));
  // The parameters are the three named fields and the body, ids 0 to 3. The depth at id 4 is not
  // among them, so it cannot be passed as an argument.
  EXPECT_EQ(QuoteElem::kElem.params.get().size(), 4u);
  // A set rule gives one entry per field given, in field order.
  EXPECT_EQ(debug_of(*set_rule(QuoteElem::kElem, {}, {{"attribution", Value::none()}, {"block", B(true)}})),
            "Set(quote.block: true); Set(quote.attribution: none)");
  // Unset and false are different.
  const Content unset = construct(QuoteElem::kElem, {T("x")})->as_content();
  const Content off = construct(QuoteElem::kElem, {T("x")}, {{"block", B(false)}})->as_content();
  EXPECT_FALSE(content_eq(unset, off));
  // The folded internal depth adds up along the chain.
  Styles one;
  one.set(quote::depth.property(1));
  Styles two;
  two.set(quote::depth.property(1));
  const StyleChain d1 = empty.chain(one);
  const StyleChain d2 = d1.chain(two);
  // Each chain link contributes 1, giving 2. A field that does not fold, such as the `delta` of
  // strong, would return the innermost value alone.
  EXPECT_EQ(quote::depth.get(d2), 2);
}

TEST(ElementDecl, ReprBreaksAtFiftyBytes) {
  // Measures the limit on the field text, without the element name or parentheses: "body: [" is 7
  // bytes and "]" is 1, so 42 letters make exactly 50 and stay on one line, while 43 make 51 and
  // break.
  const auto strong_repr = [](std::size_t letters) {
    return content_repr(construct(StrongElem::kElem, {T(std::string(letters, 'a'))})->as_content()).str();
  };
  EXPECT_EQ(strong_repr(42), "strong(body: [" + std::string(42, 'a') + "])");
  EXPECT_EQ(strong_repr(43), "strong(\n  body: [" + std::string(43, 'a') + "],\n)");
  const Content inner = construct(StrongElem::kElem, {T("A sentence that is long enough to pass the limit")})->as_content();
  // The inner element is broken by its own length, and its lines are then indented once more
  // inside the outer one.
  const Content q = construct(QuoteElem::kElem, {Value::content(inner)}, {{"block", B(true)}})->as_content();
  EXPECT_EQ(content_repr(q),
            "quote(\n  block: true,\n  body: strong(\n    body: [A sentence that is long enough to pass the limit],\n  ),\n)");
  // A line break inside a field forces the broken form far below the limit. The continuation line
  // is indented as well, and this form has no trailing comma.
  EXPECT_EQ(content_repr(construct(StrongElem::kElem, {T("a\nb")})->as_content()), "strong(\n  body: [a\n  b]\n)");
  // Labels never print.
  Content labelled = inner;
  content_set_label(labelled, Label{pico_str_intern("x")});
  EXPECT_EQ(content_repr(labelled), content_repr(inner));
}

// Pins the exact bytes an element feeds to the hasher. Reordering fields, changing a width or
// dropping an "unset" marker changes the digest even where equality still works, and this test is
// what shows it.
TEST(ElementDecl, HeadingHashFeed) {
  HeadingElem h;
  h.level.set(AutoOr<PositiveInt>::custom(PositiveInt{2}));
  h.outlined.set(false);
  h.body = text("Intro");
  const Content c = pack(h);
  RecordingSink sink;
  c.ops()->hash_into(*c.record(), sink);
  Feed body;
  // The body is itself content and goes in as a record: one zero word for the missing label, three
  // more zero words, then the digest of the text element. The labelled record further down has the
  // same layout.
  body.u64(0).u64(0).u64(0).u64(0).u128(content_element_digest(h.body));
  Feed expected;
  // The feed opens with the high half of the kind's id. After that, an unset field adds a single
  // 0, and a set one adds 1 followed by its value, so unset and false cannot produce the same
  // bytes. The span closes the feed.
  expected.u64(HeadingElem::kKey.id.hi)
      .u64(1).u64(1).u64(2)  // level: set, custom, 2
      .u64(0)                // depth unset
      .u64(0)                // offset unset
      .u64(0)                // numbering unset
      .u64(0)                // supplement unset
      .u64(1).u8(0)          // outlined: set, false
      .u64(0)                // bookmarked unset
      .raw(body.bytes).u64(Span::kDetached);
  EXPECT_EQ(sink.bytes, expected.bytes);

  // The text element: its kind, then its text.
  RecordingSink t;
  h.body.ops()->hash_into(*h.body.record(), t);
  // The text element's many style fields add nothing here when unset, unlike the heading's, which
  // add a 0 each.
  EXPECT_EQ(t.bytes, Feed().u64(TextElem::kKey.id.hi).str("Intro").bytes);

  // The record feed: label, location, lifecycle, then the element hash.
  Content labelled = c;
  content_set_label(labelled, Label{pico_str_intern("intro")});
  RecordingSink r;
  content_hash_record(labelled, r);
  // The expected digest is taken from the unlabelled `c`. The label therefore enters the record
  // feed but not the element digest, and relabelling leaves that digest as it was.
  EXPECT_EQ(r.bytes, Feed().u64(1).str("intro").u64(0).u64(0).u64(0).u128(content_element_digest(c)).bytes);
  EXPECT_EQ(HeadingElem::kElem.params.get().size(), 8u);
  // Seven style fields, ids 0 to 6, come before the body at 7, so 8 is the first id without a
  // name.
  EXPECT_EQ(HeadingElem::kElem.routines.field_id("body"), std::optional<FieldId>(7));
  EXPECT_EQ(HeadingElem::kElem.routines.field_name(8), std::nullopt);
}

TEST(ElementDecl, GridWithItsCells) {
  const ElementRoutines& g = GridElem::kElem.routines;
  // `gutter` is a parameter but not a field: it has no id of its own, which is why there are 7
  // parameters below but ids run just from 0 to 5.
  EXPECT_FALSE(g.field_id("gutter"));
  EXPECT_EQ(g.field_id("children"), std::optional<FieldId>(5));
  // Field names are matched with regard to case.
  EXPECT_EQ(g.field_id("Columns"), std::nullopt);
  EXPECT_FALSE(g.field_name(6));
  const ParamList& params = GridElem::kElem.params.get();
  ASSERT_EQ(params.size(), 7u);
  EXPECT_EQ(params[2].name, "gutter");
  EXPECT_EQ(params[3].name, "column-gutter");
  EXPECT_TRUE(params[6].variadic && params[6].positional && params[6].required);
  EXPECT_EQ(value_repr(params[0].default_value()), "()");
  // A second `get` returns the very same list, not a rebuilt one.
  EXPECT_EQ(&params, &GridElem::kElem.params.get());

  // `gutter` gives both gutters, each only where not given itself.
  EXPECT_EQ(debug_of(*set_rule(GridElem::kElem, {}, {{"gutter", Pt(2)}, {"row-gutter", Pt(5)}, {"columns", I(2)}})),
            "Set(grid.columns: (auto, auto)); Set(grid.column-gutter: (2pt,)); Set(grid.row-gutter: (5pt,))");
  const Value cell = *construct(GridCellElem::kElem, {T("a")}, {{"colspan", I(2)}});
  // The cell and the plain text are stored as given: construction does not wrap `[b]` in a cell.
  const Value grid = *construct(GridElem::kElem, {cell, T("b")}, {{"gutter", Pt(1)}});
  EXPECT_EQ(value_repr(grid),
            "grid(\n  column-gutter: (1pt,),\n  row-gutter: (1pt,),\n  children: (cell(body: [a], colspan: 2), [b]),\n)");
  EXPECT_EQ(outcome(construct(GridCellElem::kElem, {T("a")}, {{"colspan", I(0)}})),
            "error: number must be positive @arg1");
  // The children sort into cells by kind; a text is no cell.
  const auto& children = content_to<GridElem>(grid.as_content())->children;
  EXPECT_TRUE(content_to<GridCellElem>(children[0]));
  EXPECT_FALSE(content_to<GridCellElem>(children[1]));
  // `rowspan` was not given, so the read through an empty chain falls back to 1.
  EXPECT_EQ(grid_cell::rowspan.get(*content_to<GridCellElem>(children[0]), StyleChain{}).v, 1);
  // One fill against a one-item list of it: different forms, unequal.
  const Value red = Value::color(Color{0, {1, 0, 0, 1}}, nullptr);
  const Value one = *construct(GridElem::kElem, {}, {{"fill", red}});
  const Value listed = *construct(GridElem::kElem, {}, {{"fill", Arr({red})}});
  EXPECT_FALSE(value_equal(one, listed));
  EXPECT_TRUE(value_equal(one, *construct(GridElem::kElem, {}, {{"fill", red}})));
  // Children in another order are another grid.
  EXPECT_FALSE(value_equal(*construct(GridElem::kElem, {T("a"), T("b")}), *construct(GridElem::kElem, {T("b"), T("a")})));
}

TEST(ElementDecl, MetaDataFolds) {
  const StyleChain empty;
  const Content bare = construct(MetaElem::kElem, {})->as_content();
  // Unset and set to an empty array must stay apart: the first stores nothing, the second counts
  // as present, although both read as empty through an empty chain.
  EXPECT_FALSE(bare.ops()->has(*bare.record(), 0));
  EXPECT_EQ(field_of(bare, 0), "absent");
  EXPECT_EQ(content_fields(bare).size(), 0u);
  EXPECT_EQ(field_in(bare, 0, empty), "()");
  const Content set_empty = construct(MetaElem::kElem, {}, {{"data", Arr({})}})->as_content();
  EXPECT_TRUE(set_empty.ops()->has(*set_empty.record(), 0));
  EXPECT_TRUE(set_rule(MetaElem::kElem, {})->empty());
  // An explicitly empty array still makes one style entry, whereas leaving the argument out makes
  // none.
  EXPECT_EQ(set_rule(MetaElem::kElem, {}, {{"data", Arr({})}})->size(), 1u);
  // The bad item is reported by its own type, but the position is that of the whole array
  // argument. When the argument is no array at all, the message asks for an array instead.
  EXPECT_EQ(outcome(construct(MetaElem::kElem, {}, {{"data", Arr({I(1)})}})), "error: expected meta, found integer @arg0");
  EXPECT_EQ(outcome(construct(MetaElem::kElem, {}, {{"data", I(5)}})), "error: expected array, found integer @arg0");

  auto link = [](std::string_view url) { return Meta{Meta::Link{Destination(Str(url))}}; };
  // Strings the link targets together, so that the order of a fold can be read off one short
  // string. Every item must be a link to a plain string; `std::get` throws on another alternative.
  auto urls = [](const Value& v) {
    std::string out;
    for (const Value& item : v.as_array()) {
      const Meta m = *cast_value<Meta>(item);
      out += std::get<Str>(std::get<Meta::Link>(m.v).dest).str();
    }
    return out;
  };
  Styles a, b;
  a.set(meta::data.property(CowVec<Meta>{link("A")}));
  b.set(meta::data.property(CowVec<Meta>{link("B")}));
  const StyleChain ca = empty.chain(a);
  const StyleChain cb = ca.chain(b);
  MetaElem own;
  own.data.set(CowVec<Meta>{link("C")});
  Content c = pack(own);
  // Folding runs from the outside in: A from the outer link, B from the inner one, then the
  // element's own C. The two reads that follow leave out the element's part and the chain's part
  // in turn.
  EXPECT_EQ(urls(*c.ops()->field_in_styles(*c.record(), 0, cb)), "ABC");
  EXPECT_EQ(urls(*MetaElem::kElem.routines.field_from_styles(0, cb)), "AB");
  EXPECT_EQ(urls(*c.ops()->field(*c.record(), 0)), "C");
  // Being set does not exempt a folding field from filling, unlike the `delta` of strong: the
  // chain's A is put in front of the stored C.
  c.ops()->fill_from_styles(content_header_mut(c), ca);
  EXPECT_EQ(urls(*c.ops()->field(*c.record(), 0)), "AC");
  // Items compare and hash by their own rules.
  EXPECT_TRUE(value_equal(link("A").into_value(), link("A").into_value()));
  EXPECT_FALSE(value_equal(link("A").into_value(), Meta{Meta::Hide{}}.into_value()));
  EXPECT_EQ(value_hash128(link("A").into_value()), value_hash128(link("A").into_value()));
  // A backlink: an empty content at the location, as an element item.
  const Location at{Hash128{7, 8}, 2, 0};
  const Content back = content_with_backlink(text("x"), at);
  const auto* styled = content_to<StyledElem>(back);
  // The result is checked before use because the next lines dereference it. The backlink wraps the
  // content in a styled element and carries the link as a `meta` property among its styles.
  ASSERT_TRUE(styled);
  const auto& prop = std::get<Property>(styled->styles.entries()[0].style);
  const auto& items = *style_value_as<CowVec<Meta>>(prop);
  // The location sits on the record of the empty content inside the item, not on the text that was
  // passed in.
  EXPECT_EQ(std::get<Meta::Elem>(items[0].v).content.record()->location, std::optional<Location>(at));
}

TEST(ElementDecl, DocumentIsSetOnly) {
  EXPECT_EQ(outcome(construct(DocumentElem::kElem, {})), "error: can only be used in set rules @call");
  // The arguments are given out of order and come back in field order: title, author, keywords,
  // date. A string title becomes content, a single author becomes a list of one, and an empty
  // keyword list is still recorded.
  EXPECT_EQ(debug_of(*set_rule(DocumentElem::kElem, {},
                               {{"date", Value::auto_()}, {"author", S("Ann")}, {"title", S("T")}, {"keywords", Arr({})}})),
            "Set(document.title: [T]); Set(document.author: (\"Ann\",)); Set(document.keywords: ()); "
            "Set(document.date: auto)");
  EXPECT_EQ(outcome(construct(DocumentElem::kElem, {}, {})), "error: can only be used in set rules @call");
  // Keeps the message of the first error and drops its position, which these checks do not need.
  auto set_error = [](std::vector<Named> named) {
    auto r = set_rule(DocumentElem::kElem, {}, std::move(named));
    return r ? std::string("ok") : r.error().front().message.str();
  };
  EXPECT_EQ(set_error({{"author", Arr({I(1)})}}), "expected string, found integer");
  // A value of the wrong outer type is told of both accepted forms; a wrong item inside an array,
  // as in the check above, is told of the string alone.
  EXPECT_EQ(set_error({{"author", I(1)}}), "expected string or array, found integer");
  EXPECT_EQ(set_error({{"date", S("x")}}), "expected datetime, none, or auto, found string");
  EXPECT_EQ(set_error({{"title", S("x")}, {"date", S("x")}}), "expected datetime, none, or auto, found string");
  const StyleChain empty;
  EXPECT_EQ(value_repr(*DocumentElem::kElem.routines.field_from_styles(1, empty)), "()");
  EXPECT_EQ(value_repr(*DocumentElem::kElem.routines.field_from_styles(3, empty)), "auto");
  // Ids 0 to 3 are the fields that styles can supply; 4 yields nothing.
  EXPECT_FALSE(DocumentElem::kElem.routines.field_from_styles(4, empty));
  // Authors and keywords are two property types: a lookup of one never sees the other.
  Styles s;
  s.set(document::keywords.property(DocumentKeywords{CowVec<Str>{Str("k")}}));
  const StyleChain chain = empty.chain(s);
  EXPECT_EQ(document::author.get(chain).names.size(), 0u);
  EXPECT_EQ(document::keywords.get(chain).words.size(), 1u);
  DocumentElem d;
  d.children.push_back(text("x"));
  const Content doc = pack(d);
  // The child is stored but appears neither in the repr nor among the fields.
  EXPECT_EQ(content_repr(doc), "document()");
  EXPECT_EQ(content_fields(doc).size(), 0u);
}

TEST(ElementDecl, SequenceAndStyled) {
  EXPECT_EQ(content_repr(content_empty()), "[]");
  // A sequence of one keeps its inner parentheses, so it cannot be mistaken for the bare text
  // `[a]`.
  EXPECT_EQ(content_repr(pack(SequenceElem{{text("a")}})), "[([a])]");
  // Each item is 32 bytes long and would fit, but the two together make 64 before any separator
  // and pass the 50-byte limit.
  const Content long_seq = pack(SequenceElem{{text(std::string(30, 'a')), text(std::string(30, 'b'))}});
  EXPECT_EQ(content_repr(long_seq).str(), "[(\n  [" + std::string(30, 'a') + "],\n  [" + std::string(30, 'b') + "],\n)]");
  const Content styled = content_styled(text("x"), Style(Revocation{1}));
  // The styles are shortened to `..` in the repr, although the field list below still contains
  // them under their name.
  EXPECT_EQ(content_repr(styled), "styled(child: [x], ..)");
  const Dict f = content_fields(styled);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f.key_at(0), "child");
  EXPECT_EQ(f.key_at(1), "styles");
  EXPECT_FALSE(styled.ops()->has(*styled.record(), 2));
  EXPECT_FALSE(content_empty().ops()->field(*content_empty().record(), 1));
  EXPECT_FALSE(content_eq(pack(SequenceElem{{text("a"), text("b")}}), pack(SequenceElem{{text("b"), text("a")}})));
  // The element functions of both, called directly.
  EXPECT_EQ(outcome(construct(StyledElem::kElem, {T("x")})), "error: missing argument: styles @call");
  // Both arguments are required, and the child is asked for first, so a call without arguments
  // names the child.
  EXPECT_EQ(outcome(construct(StyledElem::kElem, {})), "error: missing argument: child @call");
  // A string item is converted to text content on the way in, while an integer has no such
  // conversion and fails.
  EXPECT_EQ(outcome(construct(SequenceElem::kElem, {Arr({S("a"), T("b")})})), "[([a], [b])]");
  EXPECT_EQ(outcome(construct(SequenceElem::kElem, {Arr({I(1)})})), "error: expected content, found integer @arg0");
  EXPECT_EQ(outcome(construct(StyledElem::kElem, {T("x"), Value::styles({})})), "styled(child: [x], ..)");
}

TEST(ElementDecl, TextAndRaw) {
  // Quotes in text content print unescaped, since the brackets delimit it; the `text` of a raw
  // element further down is a string and prints in quotes.
  EXPECT_EQ(content_repr(text("say \"hi\"")), "[say \"hi\"]");
  EXPECT_EQ(outcome(construct(TextElem::kElem, {T("x")})), "[x]");
  EXPECT_EQ(outcome(construct(TextElem::kElem, {})), "error: missing argument: body @call");
  // The constructor's parameter is called `body`, but the stored field is `text`.
  EXPECT_EQ(TextElem::kElem.routines.field_id("text"), std::optional<FieldId>(31));
  EXPECT_EQ(TextElem::kElem.routines.field_id("smallcaps"), std::optional<FieldId>(37));
  const Content code = pack_raw_inline(Str("1 + 2"), Str("zvoc"));
  // The inline helper sets `block` to false explicitly, so it prints. The constructed element in
  // the next check left it unset, and there it does not, while an explicit none for `lang` does.
  EXPECT_EQ(content_repr(code), "raw(text: \"1 + 2\", block: false, lang: \"zvoc\")");
  EXPECT_EQ(outcome(construct(RawElem::kElem, {S("x")}, {{"lang", Value::none()}})), "raw(text: \"x\", lang: none)");
}

TEST(ElementDecl, ListItems) {
  // An existing item stays as it is; other content becomes the body of a new one.
  const Content item = pack(ListItemElem{text("a")});
  // Compares record addresses, not contents: the item must be passed through as it is, not rebuilt
  // as an equal one.
  EXPECT_EQ(list_item_from_value(Value::content(item))->record(), item.record());
  const Content wrapped = *list_item_from_value(S("b"));
  ASSERT_TRUE(content_is<ListItemElem>(wrapped));
  EXPECT_EQ(content_repr(wrapped), "item(body: [b])");
  EXPECT_EQ(list_item_from_value(I(1)).error(), "expected content, found integer");
  // The number of a numbered item is positional and optional.
  EXPECT_EQ(outcome(construct(EnumItemElem::kElem, {I(3), T("x")})), "item(number: 3, body: [x])");
  EXPECT_EQ(outcome(construct(EnumItemElem::kElem, {T("x")})), "item(body: [x])");
  EXPECT_EQ(outcome(construct(EnumItemElem::kElem, {I(-1), T("x")})), "error: number must be at least zero @arg0");
  EXPECT_EQ(outcome(construct(TermItemElem::kElem, {T("t")})), "error: missing argument: description @call");
}

// Every kind of this library and of the fixture keeps its table invariants.
TEST(ElementKinds, EveryDeclaredKindKeepsItsInvariants) {
  std::vector<const ElementDescriptor*> kinds(foundations_element_kinds().begin(), foundations_element_kinds().end());
  kinds.insert(kinds.end(), fixture_element_kinds().begin(), fixture_element_kinds().end());
  std::vector<Hash128> ids;
  for (const ElementDescriptor* kind : kinds) {
    // Adds a failure for each fault and carries on, so one run lists the faults of all kinds.
    for (const std::string& fault : element_table_faults(*kind)) ADD_FAILURE() << fault;
    ids.push_back(kind->routines.ops->type_id);
  }
  for (std::size_t a = 0; a < ids.size(); ++a) {
    // Compares the high halves alone because that is the part the element hash starts with. Two
    // kinds sharing it could hash alike even if their low halves differed.
    for (std::size_t b = a + 1; b < ids.size(); ++b) EXPECT_NE(ids[a].hi, ids[b].hi);
  }
  // Pins the number of keys; adding or removing one means changing this count too.
  EXPECT_EQ(kElementKeys.size(), 110u);
}

TEST(ElementKinds, TheCheckFindsBrokenTables) {
  // A descriptor whose table belongs to another kind, and one without routines.
  static const ElementDescriptor wrong{.name = "strong", .qualified_name = "strong",
                                       .routines = QuoteElem::kElem.routines};
  const auto faults = element_table_faults(wrong);
  EXPECT_FALSE(faults.empty());
  static const ElementDescriptor bare{.name = "x", .qualified_name = "x"};
  // Without routines there is nothing further to inspect, so this single fault is the whole
  // result.
  EXPECT_EQ(element_table_faults(bare), std::vector<std::string>{"x: a routine is missing"});
}

}  // namespace
}  // namespace zarvo
