#include "zarvo/text/text_item.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <vector>

#include "font_fixture.h"
#include "zarvo/layout/frame_dump.h"
#include "zarvo/visualize/color.h"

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
  Glyph moved = other.glyphs[1];
  moved.x_offset = Em::of(0.1);
  other.glyphs.set(1, moved);
  EXPECT_FALSE(other == item);
  EXPECT_NE(item_hash(item), item_hash(other));

  // Strokes held apart compare and hash by what they are, not where they are held.
  TextItem stroked = item, stroked_too = item, thicker = item;
  stroked.stroke = FixedStroke{};
  stroked_too.stroke = std::optional<FixedStroke>(FixedStroke{});
  FixedStroke thick;
  thick.thickness = Abs::points(3);
  thicker.stroke = thick;
  EXPECT_TRUE(stroked == stroked_too);
  EXPECT_EQ(item_hash(stroked), item_hash(stroked_too));
  EXPECT_FALSE(stroked == item);
  EXPECT_FALSE(stroked == thicker);
  EXPECT_NE(item_hash(stroked), item_hash(thicker));
  EXPECT_NE(item_hash(stroked), item_hash(item));
  ASSERT_TRUE(thicker.stroke.has_value());
  EXPECT_EQ(thicker.stroke->thickness, Abs::points(3));
}

// An item's fill reads back as the paint it was given, to the bit: black is held as no paint,
// and a colour that only compares equal to black (a luma that rounds to the same byte) is not.
TEST(TextItem, FillReadsAsGiven) {
  const Paint near_black = Paint::solid(make_luma(0.001f));
  ASSERT_TRUE(near_black == Paint());
  for (const Paint& given : {Paint(), near_black, Paint::solid(make_rgb(0.2f, 0.4f, 0.6f, 0.5f))}) {
    const ItemPaint fill(given);
    EXPECT_EQ(fill->kind(), PaintKind::Solid);
    EXPECT_TRUE(fill->as_solid() == given.as_solid());
    EXPECT_TRUE(ItemPaint(fill) == fill);
  }
  EXPECT_TRUE(ItemPaint()->as_solid() == Paint().as_solid());
}

// The packed list gives back every glyph as it was pushed, read in order or at any index, with
// and without the font's units: clusters of one byte after the one before, longer, empty, shared
// by two glyphs, saturated and going back, spans that change, come back and repeat, span offsets that
// follow the clusters and then step away (a curly quote typed as a straight one) or fall below
// them, offsets of every sign (a negative zero included), advances of whole units and of none
// (a justified space), past the packed range, negative and not finite.
TEST(TextItem, GlyphListKeepsEveryGlyph) {
  const Span a = *Span::from_number(3, 100), b = *Span::from_number(3, 101), c = *Span::from_number(7, 5);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto units = [](int n, double upem) { return Em::of(n / upem); };
  const std::vector<Glyph> glyphs = {
      {.id = 1, .range_start = 0, .range_end = 1, .span_offset = 0, .x_advance = Em::of(0.5), .x_offset = {}, .span = a},
      {.id = 2, .range_start = 1, .range_end = 3, .span_offset = 1, .x_advance = Em::of(0.25), .x_offset = Em::of(-0.0), .span = a},
      {.id = 3, .range_start = 3, .range_end = 3, .span_offset = 0, .x_advance = Em::of(-0.0), .x_offset = {}, .span = b},
      {.id = 4, .range_start = 3, .range_end = 4, .span_offset = 9, .x_advance = Em::of(inf), .x_offset = Em::of(0.1), .span = a},
      {.id = 5, .range_start = 4, .range_end = 5, .span_offset = 10, .x_advance = Em::of(1), .x_offset = Em::of(-inf), .span = a},
      {.id = 7, .range_start = 5, .range_end = 8, .span_offset = 11, .x_advance = units(556, 1000), .x_offset = {}, .span = a},
      {.id = 8, .range_start = 8, .range_end = 9, .span_offset = 12, .x_advance = units(556, 1000), .x_offset = {}, .span = a},
      {.id = 9, .range_start = 9, .range_end = 10, .span_offset = 13, .x_advance = units(1229, 2048), .x_offset = {}, .span = a},
      {.id = 10, .range_start = 10, .range_end = 11, .span_offset = 3, .x_advance = units(-61, 1000), .x_offset = {}, .span = a},
      {.id = 11, .range_start = 11, .range_end = 12, .span_offset = 4, .x_advance = Em::of(0.278 + 1e-9), .x_offset = {}, .span = a},
      {.id = 12, .range_start = 12, .range_end = 13, .span_offset = 5, .x_advance = units(40000, 1000), .x_offset = {}, .span = a},
      {.id = 13, .range_start = 13, .range_end = 14, .span_offset = 6, .x_advance = Em::of(nan), .x_offset = {}, .span = a},
      {.id = 14, .range_start = 14, .range_end = 15, .span_offset = 7, .x_advance = units(1, 1000), .x_offset = {}, .span = a},
      // The largest unit counts either way, and one past them.
      {.id = 18, .range_start = 15, .range_end = 16, .span_offset = 8, .x_advance = units(32767, 1000), .x_offset = {}, .span = a},
      {.id = 19, .range_start = 16, .range_end = 17, .span_offset = 9, .x_advance = units(-32767, 1000), .x_offset = {}, .span = a},
      {.id = 20, .range_start = 17, .range_end = 18, .span_offset = 10, .x_advance = units(-32768, 1000), .x_offset = {}, .span = a},
      {.id = 6, .range_start = 18, .range_end = 0xFFFF, .span_offset = 0xFFFF, .x_advance = Em::of(2), .x_offset = {}, .span = Span::detached()},
      {.id = 0xFFFF, .range_start = 0xFFFF, .range_end = 0xFFFF, .span_offset = 0, .x_advance = Em::of(3), .x_offset = Em::of(1e-300), .span = c},
      // Clusters that go back (right to left), then one that follows the one before again.
      {.id = 15, .range_start = 20, .range_end = 21, .span_offset = 0, .x_advance = Em::of(1), .x_offset = {}, .span = c},
      {.id = 16, .range_start = 19, .range_end = 20, .span_offset = 0, .x_advance = Em::of(1), .x_offset = {}, .span = c},
      {.id = 17, .range_start = 20, .range_end = 21, .span_offset = 1, .x_advance = Em::of(1), .x_offset = {}, .span = c},
  };
  const auto bits = [](Em e) { return std::bit_cast<std::uint64_t>(e.v.get()); };
  const auto same = [&](const Glyph& x, const Glyph& y) {
    return x.id == y.id && x.range_start == y.range_start && x.range_end == y.range_end &&
           x.span_offset == y.span_offset && x.span == y.span && bits(x.x_advance) == bits(y.x_advance) &&
           bits(x.x_offset) == bits(y.x_offset);
  };
  for (const double upem : {0.0, 1000.0, 2048.0, 1000.5}) {
    SCOPED_TRACE(upem);
    GlyphList list;
    list.set_units_per_em(upem);
    for (const Glyph& g : glyphs) list.push_back(g);
    ASSERT_EQ(list.size(), glyphs.size());
    std::size_t i = 0;
    double sum = 0;
    for (const Glyph& g : list) {
      EXPECT_TRUE(same(g, glyphs[i])) << "in order, glyph " << i;
      sum += glyphs[i++].x_advance.v.get();
    }
    EXPECT_EQ(i, glyphs.size());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(list.advance_sum()), std::bit_cast<std::uint64_t>(sum));
    for (std::size_t k = glyphs.size(); k-- > 0;) EXPECT_TRUE(same(list[k], glyphs[k])) << "at index " << k;
    EXPECT_TRUE(same(list.front(), glyphs.front()));
    EXPECT_TRUE(same(list.back(), glyphs.back()));

    // A copy reads alike and stays apart; a replaced glyph changes that one alone, with the
    // units kept.
    GlyphList changed = list;
    Glyph moved = glyphs[2];
    moved.span = c;
    moved.x_offset = Em::of(0.5);
    moved.x_advance = units(500, 1000);
    changed.set(2, moved);
    EXPECT_FALSE(changed == list);
    for (std::size_t k = 0; k < glyphs.size(); ++k) EXPECT_TRUE(same(changed[k], k == 2 ? moved : glyphs[k])) << k;
    for (std::size_t k = 0; k < glyphs.size(); ++k) EXPECT_TRUE(same(list[k], glyphs[k])) << k;
    changed = list;
    EXPECT_TRUE(changed == list);

    // Built in the thread's room, a list reads as the pushed one does, and so does the next
    // list the builder makes; a builder given nothing makes an empty list.
    GlyphList::Builder builder(upem);
    for (int round = 0; round < 2; ++round) {
      for (const Glyph& g : glyphs) builder.push_back(g);
      const GlyphList built = builder.finish();
      ASSERT_EQ(built.size(), glyphs.size());
      for (std::size_t k = 0; k < glyphs.size(); ++k) EXPECT_TRUE(same(built[k], glyphs[k])) << round << ", " << k;
      EXPECT_TRUE(built == list);
    }
    EXPECT_TRUE(builder.finish().empty());
  }
  // The units come before the glyphs: given later, they change nothing already packed.
  GlyphList late = {glyphs[5], glyphs[6]};
  late.set_units_per_em(1000);
  late.push_back(glyphs[7]);
  EXPECT_TRUE(same(late[0], glyphs[5]) && same(late[1], glyphs[6]) && same(late[2], glyphs[7]));

  // A span that changes at the second glyph, from none.
  Glyph none_first, then_c;
  none_first.id = 1;
  then_c.id = 2;
  then_c.span = c;
  const GlyphList two = {none_first, then_c};
  EXPECT_EQ(two[0].span, Span::detached());
  EXPECT_EQ(two[1].span, c);
  EXPECT_EQ((*++two.begin()).span, c);
  EXPECT_TRUE(GlyphList().empty());
  EXPECT_EQ(GlyphList().begin(), GlyphList().end());
}

}  // namespace
}  // namespace zarvo
