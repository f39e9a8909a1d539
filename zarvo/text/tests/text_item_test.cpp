#include "zarvo/text/text_item.h"

#include <gtest/gtest.h>

#include "font_fixture.h"
#include "zarvo/layout/frame_dump.h"

namespace zarvo {
namespace {

Hash128 item_hash(const TextItem& item) {
  Hasher h;
  HashSinkFor<Hasher> sink(h);
  item.hash_into(sink);
  return h.finish();
}

TEST(TextItem, InFramesAndDumps) {
  auto font = test::load_font(test::kDejaVuDir / "DejaVuSans.ttf");
  ASSERT_TRUE(font);
  TextItem item{*font, Abs::points(10), Paint(), std::nullopt, kLangEnglish, Str("ab"), {}};
  item.glyphs.push_back({.id = *font->glyph_of('a'), .range_start = 0, .range_end = 1, .x_advance = Em::of(0.5), .x_offset = {}});
  item.glyphs.push_back({.id = *font->glyph_of('b'), .range_start = 1, .range_end = 2, .x_advance = Em::of(0.75), .x_offset = {}});
  EXPECT_EQ(item.width(), Abs::points(12.5));

  Frame frame = frame_new(Size{{Abs::points(20), Abs::points(10)}}, FrameKind::Soft);
  frame_push(frame, Point{{Abs::points(1), Abs::points(8)}}, make_text_frame_item(item));
  const FrameItem& pushed = frame.items()[0].item;
  ASSERT_EQ(pushed.kind(), FrameItemKind::Text);
  ASSERT_NE(text_item_if(pushed), nullptr);
  EXPECT_EQ(text_item_of(pushed), item);
  EXPECT_NE(frame_dump(frame).find("(1pt, 8pt) text \"ab\" DejaVu Sans 10pt width 12.5pt"), std::string::npos)
      << frame_dump(frame);

  // Equal items hash alike; a changed glyph changes the hash.
  TextItem other = item;
  EXPECT_EQ(item_hash(item), item_hash(other));
  other.glyphs[1].x_offset = Em::of(0.1);
  EXPECT_FALSE(other == item);
  EXPECT_NE(item_hash(item), item_hash(other));
}

}  // namespace
}  // namespace zarvo
