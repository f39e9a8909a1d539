/*
 * Builds small frames by hand, indexes them and checks what the index answers about the elements
 * in them. Helpers make elements with fixed locations, `put` drops them into frames as zero-sized
 * markers, and `Doc::build` turns the frames into one index, which the tests then query by
 * selector, label and location. Later tests record tracked reads and replay them on another index,
 * and check how locators number equal hashes along a chain. The frames have to be filled before
 * `build`, as the index is made from what they hold then.
 */
#include "zarvo/introspection/introspector.h"

#include <gtest/gtest.h>

#include "zarvo/foundations/elements/model.h"
#include "zarvo/introspection/locator.h"
#include "zarvo/layout/frame.h"
#include "zarvo/layout/transform.h"

namespace zarvo {
namespace {

// `d` is the disambiguator of the location. The hash is taken before the location is set, so it
// cannot depend on it, and headings of different text get different locations even with the same
// `d`.
Content heading(std::string_view text, std::uint64_t d, std::optional<std::string_view> label = std::nullopt) {
  HeadingElem h;
  h.body = pack_text(Str(text));
  Content c = pack(std::move(h));
  if (label) content_set_label(c, Label{pico_str_intern(*label)});
  content_set_location(c, Location{content_hash128(c), d, 0});
  return c;
}

// The hash is the same for every element made here, so only `d` tells two of them apart.
Content strong(std::uint64_t d) {
  StrongElem s;
  s.body = pack_text(Str("x"));
  Content c = pack(std::move(s));
  content_set_location(c, Location{hash_of(std::string_view("strong")), d, 0});
  return c;
}

// The marker has no size; what the index learns from it is the element and the point it sits at.
void put(Frame& frame, Point at, const Content& element) {
  frame_push(frame, at, FrameItem::meta(Meta{Meta::Elem{element}}, Size::of(0, 0)));
}

// The element must have a location already, because the optional is dereferenced unchecked. The
// reference points into the element's record, so the element has to outlive it.
const Location& loc(const Content& c) { return *c.record()->location; }

struct Doc {
  std::vector<Frame> frames;
  Introspector index;
  void build() {
    std::vector<IntrospectedPage> pages;
    // The pages point into `frames`, which must not be resized until `rebuild` has returned.
    for (const Frame& f : frames) pages.push_back({&f, nullptr});
    index.rebuild(pages);
  }
};

TEST(Introspector, IndexesElementsInDocumentOrderWithPositions) {
  const Content a = heading("A", 0, "intro");
  const Content b = heading("B", 0);
  const Content s = strong(0);
  Doc doc;
  doc.frames.assign(2, frame_new(Size::of(100, 100), FrameKind::Hard));
  put(doc.frames[0], Point::of(5, 6), a);
  // Inside a group moved by (10, 20) and scaled by 2: (1, 1) lands at (12, 22).
  Frame inner = frame_new(Size::of(10, 10), FrameKind::Hard);
  // The group's offset is added after scaling: 10 + 2 * 1 = 12 across and 20 + 2 * 1 = 22 down.
  put(inner, Point::of(1, 1), s);
  put(inner, Point::of(0, 0), a);  // a second occurrence neither moves it nor adds a label
  frame_push(doc.frames[0], Point::of(10, 20),
             FrameItem::group(GroupItem{inner, Transform::scale(Ratio::of(2), Ratio::of(2)), {}}));
  put(doc.frames[1], Point::of(0, 50), b);
  doc.build();

  EXPECT_EQ(doc.index.pages(), 2u);
  // Four markers were put, but `a` counts once, which leaves `a`, `s` and `b`. Its position stays
  // that of the first marker, (5, 6), not the (10, 20) where the one in the group lands.
  EXPECT_EQ(doc.index.element_count(), 3u);
  EXPECT_EQ(doc.index.position(loc(a)), (Position{1, Abs::points(5), Abs::points(6)}));
  EXPECT_EQ(doc.index.position(loc(s)), (Position{1, Abs::points(12), Abs::points(22)}));
  // Page numbers start at 1, so the second frame is page 2.
  EXPECT_EQ(doc.index.page(loc(b)), 2u);

  const ElemList headings = doc.index.query(Selector::elem(HeadingElem::kElem));
  ASSERT_EQ(headings.size(), 2u);
  EXPECT_EQ(loc(headings[0]), loc(a));
  EXPECT_EQ(loc(headings[1]), loc(b));
  // The label query also gives one result although `a` is marked twice; a repeated marker does not
  // make its label ambiguous.
  EXPECT_EQ(doc.index.query(Selector::label(Label{pico_str_intern("intro")})).size(), 1u);
  EXPECT_TRUE(doc.index.query_label(Label{pico_str_intern("intro")}).has_value());
  EXPECT_EQ(doc.index.query_label(Label{pico_str_intern("nope")}).error().view(),
            "label `<nope>` does not exist in the document");
  EXPECT_EQ(doc.index.query_unique(Selector::elem(HeadingElem::kElem)).error().view(),
            "selector matches multiple elements");
  EXPECT_EQ(doc.index.query_unique(Selector::elem(EmphElem::kElem)).error().view(),
            "selector does not match any element");
}

// Indexes of two layouts answer alike only when every element, its place and every page's
// numbering are the same.
TEST(Introspector, AnswersAlikeOnlyWhenNothingMoved) {
  const Content a = heading("A", 0);
  const Content b = heading("B", 0);
  auto index_of = [](std::vector<std::pair<Point, Content>> items, std::size_t pages = 1) {
    Doc doc;
    doc.frames.assign(pages, frame_new(Size::of(100, 100), FrameKind::Hard));
    for (const auto& [at, element] : items) put(doc.frames[0], at, element);
    doc.build();
    // `doc` and its frames die here and the index lives on, so the comparisons below work on
    // indexes whose frames are gone. The explicit move is needed because a member of a local is
    // not moved out on its own.
    return std::move(doc.index);
  };
  const Introspector base = index_of({{Point::of(1, 2), a}, {Point::of(1, 9), b}});
  EXPECT_TRUE(base.answers_alike(index_of({{Point::of(1, 2), a}, {Point::of(1, 9), b}})));
  // A clone of `a` stands in for it: equality goes by what the element is, not by which object
  // holds it.
  EXPECT_TRUE(base.answers_alike(index_of({{Point::of(1, 2), content_clone(a, a.span())}, {Point::of(1, 9), b}})));
  struct Case {
    const char* name;
    Introspector other;
  };
  // Each case changes one thing. "order" keeps both elements at their places and swaps only the
  // order they are pushed in; "more pages" adds an empty second page and leaves the elements as
  // they were.
  const Case differ[] = {
      {"moved", index_of({{Point::of(1, 3), a}, {Point::of(1, 9), b}})},
      {"order", index_of({{Point::of(1, 9), b}, {Point::of(1, 2), a}})},
      {"missing", index_of({{Point::of(1, 2), a}})},
      {"other element", index_of({{Point::of(1, 2), a}, {Point::of(1, 9), heading("C", 0)}})},
      {"more pages", index_of({{Point::of(1, 2), a}, {Point::of(1, 9), b}}, 2)},
  };
  for (const Case& c : differ) EXPECT_FALSE(base.answers_alike(c.other)) << c.name;
}

TEST(Introspector, EmptyAndUnknownAnswers) {
  const Introspector& empty = introspector_empty();
  const Content a = heading("A", 0);
  // The empty index still reports one page, and an element it does not know is answered with page
  // 1 and the origin rather than an error. Only `query_unique` says that the element is not there.
  EXPECT_EQ(empty.pages(), 1u);
  EXPECT_EQ(empty.page(loc(a)), 1u);
  EXPECT_EQ(empty.position(loc(a)), (Position{1, Abs::zero(), Abs::zero()}));
  EXPECT_FALSE(empty.page_numbering(loc(a)).has_value());
  EXPECT_EQ(empty.query_unique(Selector::location(loc(a))).error().view(), "element does not exist in the document");
  EXPECT_TRUE(empty.query(Selector::any_of({})).empty());
  // An intersection of no selectors matches nothing, not everything.
  EXPECT_TRUE(empty.query(Selector::all_of({})).empty());
}

TEST(Introspector, LabelOnTwoElements) {
  const Content a = heading("A", 0, "twice");
  const Content b = heading("B", 0, "twice");
  Doc doc;
  doc.frames.assign(1, frame_new(Size::of(100, 100), FrameKind::Hard));
  put(doc.frames[0], Point::of(0, 0), a);
  put(doc.frames[0], Point::of(0, 1), b);
  doc.build();
  // A plain query by label returns both elements; `query_label` needs exactly one and turns the
  // second into an error.
  EXPECT_EQ(doc.index.query(Selector::label(Label{pico_str_intern("twice")})).size(), 2u);
  EXPECT_EQ(doc.index.query_label(Label{pico_str_intern("twice")}).error().view(),
            "label `<twice>` occurs multiple times in the document");
}

TEST(Introspector, BeforeAfterOrAnd) {
  std::vector<Content> hs;
  // The letters a to e give five different hashes, so the headings have distinct locations
  // although `d` is 0 for all.
  for (int i = 0; i < 5; ++i) hs.push_back(heading(std::string(1, char('a' + i)), 0));
  const Content marker = strong(0);
  Doc doc;
  doc.frames.assign(1, frame_new(Size::of(100, 100), FrameKind::Hard));
  for (int i = 0; i < 5; ++i) {
    put(doc.frames[0], Point::of(0, i), hs[i]);
    // The marker follows the third heading, which makes the document order a, b, c, marker, d, e.
    // The counts below come from this order: before the marker are 3 headings, after it 2.
    if (i == 2) put(doc.frames[0], Point::of(0, i), marker);
  }
  doc.build();
  const Selector h = Selector::elem(HeadingElem::kElem);
  struct Case {
    Selector selector;
    std::size_t count;
  };
  // The flag tells whether the bound itself belongs to the result: up to and including `hs[2]`
  // there are 3 headings, without it 2. In the union, `hs[0]` is matched by two selectors but
  // counted once, so 5 headings and the marker make 6.
  const Case cases[] = {
      {Selector::before(h, Selector::location(loc(hs[2])), true), 3},
      {Selector::before(h, Selector::location(loc(hs[2])), false), 2},
      {Selector::before(h, Selector::location(loc(marker)), false), 3},  // a bound outside the list cuts at its place
      {Selector::before(h, Selector::elem(EmphElem::kElem), true), 5},   // no bound: everything
      {Selector::after(h, Selector::location(loc(hs[2])), true), 3},
      {Selector::after(h, Selector::location(loc(hs[2])), false), 2},
      {Selector::after(h, Selector::location(loc(marker)), true), 2},
      {Selector::any_of({h, Selector::location(loc(marker)), Selector::location(loc(hs[0]))}), 6},
      {Selector::all_of({h, Selector::location(loc(hs[3]))}), 1},
      {Selector::all_of({h, Selector::location(loc(marker))}), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(doc.index.query(c.selector).size(), c.count) << selector_repr(c.selector).view();
  // Document order of a union.
  const ElemList all = doc.index.query(Selector::any_of({Selector::location(loc(marker)), h}));
  // The marker is named first in the union and still comes fourth, after a, b and c.
  EXPECT_EQ(loc(all[3]), loc(marker));
}

TEST(Introspector, TrackedReadsAreRecordedAndReplayed) {
  const Content a = heading("A", 0);
  Doc first;
  Doc second;
  first.frames.assign(1, frame_new(Size::of(100, 100), FrameKind::Hard));
  put(first.frames[0], Point::of(0, 0), a);
  first.build();
  second.frames.assign(2, frame_new(Size::of(100, 100), FrameKind::Hard));
  put(second.frames[1], Point::of(0, 0), a);
  second.build();

  Constraint<Introspector> constraint;
  // Reads through this handle are noted in `constraint`, which has to outlive it since it is held
  // by address.
  const Tracked<Introspector> handle = Tracked<Introspector>(first.index).recording_into(&constraint);
  EXPECT_EQ(introspector_query(handle, Selector::elem(HeadingElem::kElem)).size(), 1u);
  EXPECT_EQ(introspector_query(handle, Selector::elem(HeadingElem::kElem)).size(), 1u);
  // The same query asked twice leaves a single record.
  EXPECT_EQ(constraint.size(), 1u);
  // Has to come before the page read below: so far only the query is recorded, and the second
  // index answers it with the same heading.
  EXPECT_TRUE(constraint.validate(second.index));  // the same element, on another page
  EXPECT_EQ(introspector_page(handle, loc(a)), 1u);
  // The element is on page 1 in the first index and on page 2 in the second, so replaying the page
  // read gives a different answer.
  EXPECT_FALSE(constraint.validate(second.index));  // ... which the page read sees
  EXPECT_TRUE(constraint.validate(first.index));
}

TEST(Locator, DisambiguatesEqualHashesInOrderAndAcrossChains) {
  const Hash128 h = hash_of(std::string_view("same"));
  Locator root;
  // Equal hashes are numbered from 0 in the order they are asked for, so after these two calls the
  // next free number is 2.
  EXPECT_EQ(root.locate(h).disambiguator, 0u);
  EXPECT_EQ(root.locate(h).disambiguator, 1u);

  // A chained link asks its outer locator once, through the recorded handle.
  Constraint<Locator> constraint;
  Locator link(root.track().recording_into(&constraint));
  // The link starts from the outer locator's 2 and adds its own count, giving 2 and then 3. The
  // outer answer is asked for once and kept, hence the single record below.
  EXPECT_EQ(link.locate(h).disambiguator, 2u);
  EXPECT_EQ(link.locate(h).disambiguator, 3u);
  EXPECT_EQ(constraint.size(), 1u);
  // Holds because `root` still answers 2; had the link advanced it, the recorded answer would no
  // longer match.
  EXPECT_TRUE(constraint.validate(root));
  EXPECT_EQ(root.disambiguator(h), 2u);  // the link does not advance its outer locator

  // An empty link is left out of the chain.
  Locator empty(root.track());
  // `empty` has located nothing, so tracking it yields `root` itself, compared here by address.
  EXPECT_EQ(&empty.track().untracked(), &root);

  // Visiting a frame advances past the located elements in it.
  Content c = heading("A", 0);
  // Replaces the location that `heading` gave, so that the element shares the hash `h` counted
  // above.
  content_set_location(c, Location{h, 6, 0});
  Frame frame = frame_new(Size::of(1, 1), FrameKind::Hard);
  put(frame, Point::of(0, 0), c);
  root.visit_frame(frame);
  // The count jumps from 2 to 6 + 1 = 7, just past the disambiguator found in the frame.
  EXPECT_EQ(root.disambiguator(h), 7u);

  // Undo restores the counts.
  Locator::Snapshot saved = root.copy();
  // Takes number 7 and moves the count to 8, which the restore brings back to 7.
  root.locate(h);
  root.restore(std::move(saved));
  EXPECT_EQ(root.disambiguator(h), 7u);
}

}  // namespace
}  // namespace zarvo
