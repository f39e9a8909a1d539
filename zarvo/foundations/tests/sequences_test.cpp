// The list-building routines of grid, column and math layout, list realization, gradients and
// plugin calls.

#include "tests/test_util.h"
#include "zarvo/foundations/direction_fields.h"
#include "zarvo/foundations/elements/list_items.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/list_children.h"
#include "zarvo/foundations/math_rows.h"
#include "zarvo/foundations/plugin_params.h"
#include "zarvo/foundations/style_values.h"
#include "zarvo/foundations/track_sequences.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// Unwraps lengths into plain numbers, so a whole result can be compared with a literal list in one
// expectation.
std::vector<double> pts(const std::vector<Abs>& v) {
  std::vector<double> out;
  for (Abs a : v) out.push_back(a.pt.get());
  return out;
}
Abs pt(double v) { return Abs::points(v); }

// Covers the lists that grid and column layout derive from track sizes and region heights.
TEST(TrackSequences, Cases) {
  // The two fractional tracks sit at positions 1 and 3. The result holds those positions in the
  // full track list, so automatic and relative tracks still count towards the index.
  const std::vector<Sizing> mixed = {SizingAuto{}, Fr::of(1), Rel{}, Fr::of(2)};
  EXPECT_EQ(fractional_column_indices(mixed), (std::vector<std::uint64_t>{1, 3}));
  EXPECT_TRUE(fractional_column_indices(std::vector<Sizing>{SizingAuto{}, Rel{}}).empty());

  const std::vector<Abs> recorded = {pt(10), pt(20), pt(30)};
  const std::vector<Abs> following = {pt(100), pt(5)};
  // The first recorded height, 10, is left out and the rest keep their order, followed by the
  // current 50. Both trailing amounts come off each following height: 100 - 4 - 3 = 93 and 5 - 4 -
  // 3 = -2. The negative result is expected as it stands, not raised to zero.
  EXPECT_EQ(pts(rowspan_region_heights(recorded, pt(50), following, pt(4), pt(3))),
            (std::vector<double>{20, 30, 50, 93, -2}));
  // A single recorded height is also the first one, so nothing of it remains and the list starts
  // with the current height.
  EXPECT_EQ(pts(rowspan_region_heights(std::vector<Abs>{pt(10)}, pt(7), {}, pt(0), pt(0))), (std::vector<double>{7}));
  EXPECT_EQ(pts(rowspan_region_heights_unbounded(std::vector<Abs>{pt(1)}, pt(9))), (std::vector<double>{9}));

  // Each region height is repeated once per column and the very first entry is dropped: 100, 100,
  // 200, 200 becomes 100, 200, 200.
  EXPECT_EQ(pts(columns_region_backlog(pt(100), std::vector<Abs>{pt(200)}, 2)), (std::vector<double>{100, 200, 200}));
  // With one column nothing is repeated, so dropping the first entry leaves just the backlog.
  EXPECT_EQ(pts(columns_region_backlog(pt(100), std::vector<Abs>{pt(200), pt(300)}, 1)), (std::vector<double>{200, 300}));
  // An empty backlog still leaves the other columns of the first region: three times 100, less
  // one.
  EXPECT_EQ(pts(columns_region_backlog(pt(100), {}, 3)), (std::vector<double>{100, 100}));
}

struct Frag {
  char kind;  // 'g' glyph, 's' spacing, 'b' line break, 'a' alignment point
  double width;
};
// The layout templates learn about a fragment through these functions alone. Breaks and alignment
// points report zero width whatever their `width` field holds, so they add nothing to a sum.
struct FragTraits {
  static bool is_linebreak(const Frag& f) { return f.kind == 'b'; }
  static bool is_align(const Frag& f) { return f.kind == 'a'; }
  static Abs width(const Frag& f) { return f.kind == 'g' || f.kind == 's' ? pt(f.width) : Abs::zero(); }
};

TEST(MathRows, LinesSegmentsAndCommas) {
  // The breaks cut this row into four lines: one glyph, nothing, one glyph, nothing. Two breaks in
  // a row give an empty line, a trailing break opens an empty last line, and the breaks themselves
  // belong to no line.
  const std::vector<Frag> row = {{'g', 1}, {'b', 0}, {'b', 0}, {'g', 2}, {'b', 0}};
  const auto lines = math_row_lines<FragTraits>(std::span<const Frag>(row));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].size(), 1u);
  EXPECT_TRUE(lines[1].empty());
  EXPECT_TRUE(lines[3].empty());
  // A row without fragments still counts as one empty line, so a caller gets at least one line
  // here.
  EXPECT_EQ(math_row_lines<FragTraits>(std::span<const Frag>()).size(), 1u);
  // Lines are gathered over the rows: four from `row` and one from the single-glyph row.
  EXPECT_EQ(math_lines_of_rows<FragTraits>(std::vector<std::vector<Frag>>{row, {{'g', 3}}}).size(), 5u);

  // Alignment points close a segment: 5 + 1 = 6 before the first, 7 before the second. The point
  // at the end leaves an empty segment of width 0 behind it.
  const std::vector<Frag> line = {{'g', 5}, {'s', 1}, {'a', 0}, {'g', 7}, {'a', 0}};
  EXPECT_EQ(pts(math_segment_widths<FragTraits>(std::span<const Frag>(line))), (std::vector<double>{6, 7, 0}));

  const std::vector<Content> items = {pack_text(Str("a")), pack_text(Str("b")), pack_text(Str("c"))};
  // Three items take two commas, none after the last.
  EXPECT_EQ(content_repr(comma_separated_items(items)), "[([a], [,], [b], [,], [c])]");
  // A single item comes back as itself, not wrapped in a sequence, which is why the output has
  // just one pair of brackets.
  EXPECT_EQ(content_repr(comma_separated_items(std::span<const Content>(items).first(1))), "[a]");
}

TEST(ListChildren, LocalStylesMoveIntoTheItems) {
  // `outer` is the link that every pending item has in its chain, while `local` is added for some
  // of them. Both set the same property, so a mix-up between the two would show in the results.
  Styles outer, local;
  outer.set(property_new(TextElem::kElem, 31, Str("o")));
  local.set(property_new(TextElem::kElem, 31, Str("l")));
  const StyleChain base;
  const StyleChain shared = base.chain(outer);
  const StyleChain inner = shared.chain(local);

  const Content item = pack(ListItemElem{pack_text(Str("x"))});
  const Content other = pack(ListItemElem{pack_text(Str("y"))});
  std::vector<PendingListItem> pending = {{item, inner}, {other, inner}, {pack(ListItemElem{pack_text(Str("z"))}), shared}};
  // The 1 leaves the one shared link out of the result. An item on `inner` therefore keeps one
  // local style, and the item directly on `shared` keeps none.
  const auto locals = list_items_local_styles(pending, 1);
  ASSERT_EQ(locals.size(), 3u);
  EXPECT_TRUE(locals[0].second.ptr_eq(locals[1].second));  // one list for the same chain
  EXPECT_EQ(locals[0].second.size(), 1u);
  EXPECT_TRUE(locals[2].second.empty());

  const CowVec<Content> children = styled_list_children(std::move(pending), 1);
  ASSERT_EQ(children.size(), 3u);
  // The styles wrap the body inside the item. The child itself stays a list item, so code that
  // looks for items still finds one.
  EXPECT_EQ(content_repr(children[0]), "item(body: styled(child: [x], ..))");
  // Without local styles the body gets no wrapper at all.
  EXPECT_EQ(content_repr(children[2]), "item(body: [z])");
  EXPECT_EQ(content_repr(item), "item(body: [x])");  // the caller's shared item is untouched

  // A term item has two content fields, and each of them must receive the local styles.
  std::vector<PendingListItem> terms = {{pack(TermItemElem{pack_text(Str("t")), pack_text(Str("d"))}), inner}};
  EXPECT_EQ(content_repr(styled_list_children(std::move(terms), 1)[0]),
            "item(\n  term: styled(child: [t], ..),\n  description: styled(child: [d], ..),\n)");
  EXPECT_TRUE(styled_list_children({}, 0).empty());
}

TEST(PluginParams, Lengths) {
  // Each argument yields its byte length at its own position. The empty one yields 0 and is not
  // skipped, so lengths and arguments stay paired.
  const std::vector<Bytes> args = {Bytes::copy_of("abc"), Bytes::copy_of("")};
  EXPECT_EQ(plugin_call_params(args), (std::vector<std::uint32_t>{3, 0}));
  EXPECT_TRUE(plugin_call_params({}).empty());
}


TEST(StyleChainValues, OrderAndEnd) {
  // The text field of `text` stands in for any field here.
  Styles outer, inner;
  outer.set(property_new(TextElem::kElem, 31, Str("o1")));
  // A revocation lies between two values of the wanted field. The iterator has to step over it and
  // still reach `o1` behind it.
  outer.push(Style(Revocation{0}));
  outer.set(property_new(TextElem::kElem, 31, Str("o2")));
  // The next two entries match in only one respect each, the element or the field number. Neither
  // may show up in the output, since a value must match in both.
  inner.set(property_new(TextElem::kElem, 30, Str("other field")));
  inner.set(property_new(ListItemElem::kElem, 31, Str("other kind")));
  inner.set(property_new(TextElem::kElem, 31, Str("i")));
  const StyleChain base;
  const StyleChain a = base.chain(outer);
  const StyleChain b = a.chain(inner);
  const Str own("own");
  // Drains the iterator and then asks once more. If a finished iterator started over or produced
  // another value, "again" would appear in the text.
  auto all = [](StyleChainValues<Str> values) {
    std::string out;
    while (auto v = values.next()) out += v->str() + " ";
    if (values.next()) out += "again";
    return out;
  };
  // The element's own value comes first, then the innermost link, and within a link the latest
  // entry before earlier ones.
  EXPECT_EQ(all(StyleChainValues<Str>(&own, b, TextElem::kElem, 31)), "own i o2 o1 ");
  // A null pointer means the element has no value of its own, so the walk begins with the chain.
  EXPECT_EQ(all(StyleChainValues<Str>(nullptr, b, TextElem::kElem, 31)), "i o2 o1 ");
  EXPECT_EQ(all(StyleChainValues<Str>(&own, base, TextElem::kElem, 31)), "own ");
}

TEST(StyleChainValuesDeathTest, ReadingAnotherTypeIsAFault) {
  Styles s;
  s.set(property_new(TextElem::kElem, 31, Str("x")));
  const StyleChain base;
  const StyleChain chain = base.chain(s);
  // The property was written as a string but is read here as a boolean. The mismatch has to end
  // the process with a message naming the field, and the death test observes that in a child
  // process.
  StyleChainValues<bool> values(nullptr, chain, TextElem::kElem, 31);
  EXPECT_DEATH(values.next(), "attempted to read a value of a different type than was written text.text: ");
}


TEST(DirectionFields, PropertiesHashByTypeAndValue) {
  // Hashes a value through its field operations, the sink passing everything on to `h`. The digest
  // is read after the hash call, when the whole value has gone in.
  auto digest = [](auto value) {
    Hasher h;
    HashSinkFor<Hasher> sink(h);
    FieldOps<decltype(value)>::hash(sink, value);
    return h.finish();
  };
  EXPECT_EQ(digest(Direction::Ttb), digest(Direction::Ttb));
  EXPECT_NE(digest(Direction::Ttb), digest(Direction::Btt));
  // Values of two different types must not share a digest, so that properties of different types
  // stay distinguishable by hash.
  EXPECT_NE(digest(Direction::Ltr), digest(align_h(HAlign::Start)));
  EXPECT_EQ(value_repr(FieldOps<Direction>::into(Direction::Rtl)), "rtl");
  // An alignment with both axes is shown with the horizontal part first.
  EXPECT_EQ(value_repr(FieldOps<Alignment>::into(align_both(HAlign::Left, VAlign::Top))), "left + top");
}

}  // namespace
}  // namespace zarvo
