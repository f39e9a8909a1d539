/*
 * Pins how frames are composed and edited: pushing and prepending child frames, moving, resizing,
 * wrapping in groups, hiding and visiting markers. Much of it concerns the item list, which frames
 * may share until one of them changes, so several tests keep a second frame and check that it
 * stays as it was. Structure is mostly compared through the text dump, where order and nesting are
 * visible. The last tests cover rejected sizes and indices, and the dump of whole pages.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/frame_fixture.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/layout/frame_dump.h"

namespace zarvo {
namespace {

using test::frame_with_texts;
using test::shape_item;
using test::text_item;

Meta link(std::string_view url) { return Meta{Meta::Link{Str(url)}}; }
// Marker with empty content, which the dump shows as meta elem sequence.
Meta elem() { return Meta{Meta::Elem{content_empty()}}; }

// A hard child is always grouped. A soft one is inlined if the parent is empty or the child has at
// most five items; otherwise it is grouped too. Grouping adds one item to the parent, inlining
// adds the child's own.
TEST(Frame, PushFrameInlinesSmallSoftChildrenAndGroupsTheRest) {
  struct Case {
    const char* what;
    int parent_items;
    int child_items;
    FrameKind kind;
    bool group;
  };
  const Case cases[] = {
      {"five items inline", 1, 5, FrameKind::Soft, false},
      {"six items group", 1, 6, FrameKind::Soft, true},
      {"any soft child into an empty frame inlines", 0, 50, FrameKind::Soft, false},
      {"a hard child groups even empty", 1, 0, FrameKind::Hard, true},
      {"a hard child groups into an empty frame", 0, 0, FrameKind::Hard, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frame parent = frame_with_texts(Size::of(100, 100), c.parent_items, FrameKind::Soft, "p");
    frame_push_frame(parent, Point::of(10, 20), frame_with_texts(Size::of(10, 10), c.child_items, c.kind));
    // For example, 1 parent item and 6 soft children give 1 + 1 = 2, while 5 children give 1 + 5 =
    // 6.
    const std::size_t expected = c.parent_items + (c.group ? 1 : c.child_items);
    ASSERT_EQ(parent.item_count(), expected);
    if (c.group) {
      // The count alone could not tell a group from a single inlined item, so the kind of the last
      // item is checked as well.
      EXPECT_EQ(parent.items().back().item.kind(), FrameItemKind::Group);
    }
  }
}

TEST(Frame, InlineAtOriginSharesTheChildListAndDropsItsBaseline) {
  Frame child = frame_with_texts(Size::of(10, 10), 3);
  child.set_baseline(Abs::points(7));
  Frame parent = frame_new(Size::of(100, 100), FrameKind::Soft);
  parent.set_baseline(Abs::points(40));
  // An empty parent and a zero offset mean no position has to change, which is what lets the
  // parent take over the child's list without copying. The child's baseline of 7pt is not taken
  // over.
  frame_push_frame(parent, Point{}, child);
  EXPECT_TRUE(parent.shares_items_with(child));
  EXPECT_EQ(parent.baseline_field(), Abs::points(40));
  // A later change to the parent copies the list first: the child is untouched.
  frame_push(parent, Point{}, text_item("x"));
  EXPECT_EQ(child.item_count(), 3u);
  EXPECT_EQ(parent.item_count(), 4u);
}

TEST(Frame, PrependFramePutsTheChildBelowInItsOrder) {
  Frame parent = frame_with_texts(Size::of(100, 100), 2, FrameKind::Soft, "p");
  // The child's items keep their own order in front of the parent's, and the offset is added to
  // each: c1 at (1, 0) lands at (6, 5). The parent's items do not move.
  frame_prepend_frame(parent, Point::of(5, 5), frame_with_texts(Size::of(10, 10), 2, FrameKind::Soft, "c"));
  EXPECT_EQ(frame_dump(parent),
            "frame 100pt × 100pt soft\n"
            "  (5pt, 5pt) text c0\n"
            "  (6pt, 5pt) text c1\n"
            "  (0pt, 0pt) text p0\n"
            "  (1pt, 0pt) text p1\n");
}

TEST(Frame, TranslateAndResize) {
  Frame f = frame_with_texts(Size::of(100, 50), 1);
  frame_translate(f, Point::of(3, 4));
  EXPECT_EQ(f.baseline_field(), std::nullopt);  // an unset baseline stays unset
  // With no baseline set, the effective one is the bottom of the frame, here its height of 50pt.
  EXPECT_EQ(frame_baseline(f), Abs::points(50));
  f.set_baseline(Abs::points(10));
  frame_translate(f, Point::of(3, 4));
  // A set baseline moves with the content, by the vertical part only: 10 + 4 = 14.
  EXPECT_EQ(f.baseline_field(), Abs::points(14));
  // Both translations add up: (0, 0) + (3, 4) + (3, 4).
  EXPECT_EQ(f.items()[0].pos, Point::of(6, 8));

  Frame r = frame_with_texts(Size::of(100, 50), 1);
  // The growth is 20pt by 30pt. Centering takes half of the first and end alignment all of the
  // second, so the content moves by (10, 30), which is also the returned offset.
  EXPECT_EQ(frame_resize(r, Size::of(120, 80), {FixedAlignment::Center, FixedAlignment::End}), Point::of(10, 30));
  EXPECT_EQ(r.size(), Size::of(120, 80));
  EXPECT_EQ(r.items()[0].pos, Point::of(10, 30));
  const Frame shared = r;
  // The size is unchanged, so there is no growth to distribute and the offset is zero whatever the
  // alignment.
  EXPECT_EQ(frame_resize(r, Size::of(120, 80), {FixedAlignment::End, FixedAlignment::End}), Point{});
  EXPECT_TRUE(r.shares_items_with(shared));  // nothing to do copies nothing
}

TEST(Frame, ClipAndTransformWrapInASoftGroup) {
  Frame empty = frame_new(Size::of(10, 10), FrameKind::Hard);
  frame_clip(empty, Rc<test::NamedRecord>::make("path"));
  EXPECT_EQ(empty.kind(), FrameKind::Hard);  // a frame without items is left alone
  EXPECT_FALSE(empty.has_items());

  // Each call wraps the current content in a new soft frame, so the later transform is the outer
  // group and the clip the inner one. The original frame keeps its hard kind inside, and every
  // level repeats the size and baseline. The 200% scale does not alter the outer size.
  Frame hard = frame_with_texts(Size::of(10, 10), 1, FrameKind::Hard);
  hard.set_baseline(Abs::points(8));
  frame_clip(hard, Rc<test::NamedRecord>::make("path"));
  frame_transform(hard, Transform::scale(Ratio::of(2), Ratio::of(1)));
  EXPECT_EQ(frame_dump(hard),
            "frame 10pt × 10pt soft baseline 8pt\n"
            "  (0pt, 0pt) group transform [200% 0% 0% 100% 0pt 0pt]\n"
            "    frame 10pt × 10pt soft baseline 8pt\n"
            "      (0pt, 0pt) group clipped\n"
            "        frame 10pt × 10pt hard baseline 8pt\n"
            "          (0pt, 0pt) text t0\n");
}

TEST(Frame, MetadataAndHiding) {
  Frame f = frame_with_texts(Size::of(20, 10), 1);
  const Meta metas[] = {link("a"), link("b")};
  // Metadata goes below the content in the order of the list, and each entry takes the size of the
  // whole frame.
  frame_prepend_multiple(f, metas);
  EXPECT_EQ(frame_dump(f),
            "frame 20pt × 10pt soft\n"
            "  (0pt, 0pt) meta link \"a\" 20pt × 10pt\n"
            "  (0pt, 0pt) meta link \"b\" 20pt × 10pt\n"
            "  (0pt, 0pt) text t0\n");

  // [link A, hide, link B] over a text and an element marker leaves only the marker.
  Frame g = frame_with_texts(Size::of(20, 10), 1);
  frame_push(g, Point{}, FrameItem::meta(elem(), Size::of(1, 1)));
  // Neither link survives, whether it stands before or after the hide entry.
  const Meta hide[] = {link("a"), Meta{Meta::Hide{}}, link("b")};
  frame_prepend_multiple(g, hide);
  EXPECT_EQ(frame_dump(g), "frame 20pt × 10pt soft\n  (0pt, 0pt) meta elem sequence 1pt × 1pt\n");

  // Hiding drops groups that end up empty and keeps those holding a marker; a shared group
  // is copied, not changed.
  Frame marked = frame_with_texts(Size::of(5, 5), 1, FrameKind::Hard);
  frame_push(marked, Point{}, FrameItem::meta(elem(), Size::of(1, 1)));
  Frame outer = frame_new(Size::of(50, 50), FrameKind::Soft);
  // Holds two texts and no marker, so hiding empties this group and it has to go.
  frame_push_frame(outer, Point::of(1, 1), frame_with_texts(Size::of(5, 5), 2, FrameKind::Hard));
  frame_push_frame(outer, Point::of(2, 2), marked);
  // The copy is taken before hiding, so it shows whether the change reaches lists that are shared,
  // both at the top level and within the group.
  const Frame before = outer;
  frame_hide(outer);
  EXPECT_EQ(frame_dump(outer),
            "frame 50pt × 50pt soft\n"
            "  (2pt, 2pt) group\n"
            "    frame 5pt × 5pt hard\n"
            "      (0pt, 0pt) meta elem sequence 1pt × 1pt\n");
  EXPECT_EQ(before.item_count(), 2u);
  // The second group still has its text and its marker in the copy, though the hidden frame's
  // group holds the marker alone.
  EXPECT_EQ(before.items()[1].item.as_group().frame.item_count(), 2u);
}

TEST(Frame, VisitElemsWalksGroupsDepthFirstAndStopsAtAnError) {
  // The hard kind forces a group even though the page already has an item and the child is tiny,
  // so the second marker sits one level deeper.
  Frame inner = frame_new(Size::of(5, 5), FrameKind::Hard);
  frame_push(inner, Point{}, FrameItem::meta(elem(), Size{}));
  Frame page = frame_new(Size::of(50, 50), FrameKind::Soft);
  frame_push(page, Point{}, FrameItem::meta(elem(), Size{}));
  frame_push_frame(page, Point{}, inner);
  frame_push(page, Point{}, FrameItem::meta(elem(), Size{}));
  int seen = 0;
  EXPECT_TRUE(frame_visit_elems(page, [&](const Content&) -> SourceResult<void> {
    ++seen;
    return {};
  }));
  EXPECT_EQ(seen, 3);
  seen = 0;
  // The second visit happens inside the group. The error must therefore end the inner walk and the
  // outer one as well, and the third marker is not reached.
  auto stopped = frame_visit_elems(page, [&](const Content&) -> SourceResult<void> {
    if (++seen == 2) return error_at(Span::detached(), "stop");
    return {};
  });
  EXPECT_FALSE(stopped);
  EXPECT_EQ(seen, 2);
}

TEST(Frame, SizesThatAreNotFiniteNeverEndTheProcess) {
  const Size inf = Size{{Abs::points(100), abs_inf()}};
  // The plain constructor throws on an infinite side, while the checked one returns an error that
  // can be reported at a source position.
  EXPECT_THROW(frame_new(inf, FrameKind::Soft), LayoutFault);
  auto checked = frame_new_checked(inf, FrameKind::Soft, Span::detached());
  ASSERT_FALSE(checked);
  EXPECT_EQ(std::string_view(checked.error().front().message), "cannot lay out content of infinite size");
  // NaN cannot even be expressed: it becomes 0.
  EXPECT_TRUE(frame_new_checked(Size::of(std::nan(""), 1), FrameKind::Soft, Span::detached()));
  // An empty fragment has no frame to hand out.
  EXPECT_THROW(fragment_into_frame(Fragment{}), LayoutFault);
  Frame f = frame_with_texts(Size::of(1, 1), 1);
  // The frame has one item, so index 5 lies past the end. Inserting an item and inlining a frame
  // both refuse it.
  EXPECT_THROW(frame_insert(f, 5, Point{}, text_item("x")), LayoutFault);
  EXPECT_THROW(frame_inline(f, 5, Point::of(1, 1), frame_with_texts(Size::of(1, 1), 1)), LayoutFault);
}

TEST(FrameDump, PagesItemsAndNesting) {
  Frame page = frame_new(Size::of(200, 100), FrameKind::Soft);
  // Items are listed in the order they were pushed, not by position: the shape at (5, 5) comes
  // before the image at (1, 2).
  frame_push(page, Point::of(5, 5), shape_item("rect"));
  frame_push(page, Point::of(1, 2), FrameItem::image(Rc<test::NamedRecord>::make("png"), Size::of(20, 10), Span::detached()));
  frame_push_frame(page, Point::of(10, 20), frame_with_texts(Size::of(50, 10), 1, FrameKind::Hard));
  // Pages are numbered from 1 in the dump, and an empty page still prints its size and frame line.
  const Frame pages[] = {page, frame_new(Size::of(200, 100), FrameKind::Soft)};
  EXPECT_EQ(pages_dump(pages),
            "page 1: 200pt × 100pt\n"
            "  frame 200pt × 100pt soft\n"
            "    (5pt, 5pt) shape rect\n"
            "    (1pt, 2pt) image 20pt × 10pt png\n"
            "    (10pt, 20pt) group\n"
            "      frame 50pt × 10pt hard\n"
            "        (0pt, 0pt) text t0\n"
            "page 2: 200pt × 100pt\n"
            "  frame 200pt × 100pt soft\n");
}

}  // namespace
}  // namespace zarvo
