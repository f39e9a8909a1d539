#include "layout_harness.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/layout/footnote_hooks.h"

namespace zarvo::layout_test {
namespace {

// Footnotes as the tests see them: the text element "note" (see the test paragraphs), with an
// entry of a given height, a 5pt separator, 10pt clearance and a 4pt gap.
double g_entry_height = 12;

Content entry_of(const Content&) {
  Laying l;
  return l.eval("#v(0pt)#block(breakable: false, width: 20pt, height: " + std::to_string(g_entry_height) + "pt)");
}

void install_footnotes() {
  FootnoteHooks hooks;
  hooks.is_footnote = [](const Content& c) {
    const auto* t = content_to<TextElem>(c);
    return t && std::string_view(t->text) == "note";
  };
  hooks.entry = &entry_of;
  hooks.separator = [](const StyleChain&) { return pack_block(content_empty()); };
  hooks.clearance = [](const StyleChain&) { return Length::points(10); };
  hooks.gap = [](const StyleChain&) { return Length::points(4); };
  register_footnote_hooks(hooks);
}

Regions root_pages(double height) {
  Regions r = Regions::repeat(Size::of(100, height), Axes<bool>{true, true});
  r.root = true;
  return r;
}

struct FootnoteTest : ::testing::Test {
  void SetUp() override { install_footnotes(); }
  void TearDown() override { register_footnote_hooks(FootnoteHooks{}); }
};

TEST_F(FootnoteTest, EntriesSitAtTheBottomBelowTheSeparator) {
  Laying l;
  g_entry_height = 12;
  // The separator here is an empty block: 0pt, grown by the 10pt clearance.
  auto frag = l.fragment("note", root_pages(300));
  ASSERT_TRUE(frag.has_value()) << frag.error()[0].message.str();
  ASSERT_EQ(frag->size(), 1u);
  // footnote height 10 + 4 + 12 = 26: separator at 274, entry at 288.
  EXPECT_EQ(frame_dump(frag->front()),
            "frame 100pt × 300pt soft\n"
            "  (0pt, 0pt) meta elem text 0pt × 0pt\n"
            "  (0pt, 274pt) group\n"
            "    frame 0pt × 10pt hard\n"
            "  (0pt, 288pt) group\n"
            "    frame 20pt × 12pt hard\n");
}

TEST_F(FootnoteTest, ALineMovesWithAFootnoteThatDoesNotFit) {
  Laying l;
  g_entry_height = 30;
  auto frag = l.fragment("#block(width: 10pt, height: 60pt, below: 0pt)\n\nnote", root_pages(100));
  ASSERT_TRUE(frag.has_value()) << frag.error()[0].message.str();
  ASSERT_EQ(frag->size(), 2u);
  EXPECT_EQ(frag->at(0).item_count(), 1u) << frame_dump(frag->at(0));
  // The line (its marker), the separator and the entry.
  EXPECT_EQ(frag->at(1).item_count(), 3u) << frame_dump(frag->at(1));
}

TEST_F(FootnoteTest, NonRootFlowsPlaceNoFootnotes) {
  Laying l;
  g_entry_height = 12;
  Regions r = root_pages(300);
  r.root = false;
  auto frag = l.fragment("note", r);
  ASSERT_TRUE(frag.has_value());
  EXPECT_EQ(frag->front().item_count(), 1u);
}

}  // namespace
}  // namespace zarvo::layout_test
