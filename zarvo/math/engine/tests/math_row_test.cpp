// Rows of math: class spacing, source spaces, alignment points, several lines and the pieces an
// inline equation gives the paragraph.

#include <gtest/gtest.h>

#include "math_test_font.h"


#include <cstring>

#include "zarvo/layout/frame_dump.h"
#include "zarvo/math/math_row.h"

namespace zarvo::math {
namespace {

class Rows : public test::MathFontTest {
 protected:
  // Fragments written as text: a letter or symbol each, '&' an alignment point, '\n' a line
  // break, '_' a source space.
  std::vector<MathFragment> row_of(std::u32string_view text) const {
    std::vector<MathFragment> out;
    for (char32_t c : text) {
      if (c == U'&') out.emplace_back(AlignFragment{});
      else if (c == U'\n') out.emplace_back(LinebreakFragment{});
      else if (c == U'_') out.emplace_back(SpaceFragment{Abs::points(3)});
      else out.emplace_back(glyph(c));
    }
    return out;
  }
  // The row's kinds: the characters of glyphs, "[w]" for a spacing of w points, "&", "|" for a
  // line break, "_" for a surviving source space.
  static std::string shape(const MathRow& row) {
    std::string out;
    for (const MathFragment& f : row.fragments) {
      if (auto* glyph = std::get_if<GlyphFragment>(&f)) {
        out += glyph->c < 0x80 ? static_cast<char>(glyph->c) : '?';
      } else if (auto* spacing = std::get_if<SpacingFragment>(&f)) {
        char w[16];
        std::snprintf(w, sizeof w, "[%.3g]", spacing->width.pt.get());
        out += w;
      } else if (std::holds_alternative<AlignFragment>(f)) {
        out += '&';
      } else if (std::holds_alternative<LinebreakFragment>(f)) {
        out += '|';
      } else if (std::holds_alternative<SpaceFragment>(f)) {
        out += '_';
      }
    }
    return out;
  }
  std::string row_shape(std::u32string_view text) const { return shape(math_row_new(row_of(text))); }
};

TEST_F(Rows, SpacingFollowsTheClasses) {
  // 10pt: thin 1.67, medium 2.22, thick 2.78.
  const std::pair<std::u32string_view, std::string> cases[] = {
      {U"x&=y", "x[2.78]&=[2.78]y"},      // the thick space stays in the left column
      {U"a\u2212b", "a[2.22]?[2.22]b"},   // a minus after a letter is binary
      {U"\u2212b", "?b"},                 // at the start it stays unary
      {U"(\u2212b", "(?b"},               // and after an opening
      {U"a,b", "a,[1.67]b"},
      {U"a_b", "ab"},                     // a source space between letters goes
      {U"a_\n", "a|"},
      {U"a_\n_b", "a|b"},                 // nor at the start of a line
      {U"a_|", "a_|"},                     // beside a fence it survives
      {U"a|", "a|"},                       // without one nothing is put there
      {U"_a", "a"},
      {U"=_=", "=="},                     // two relations: nothing
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(row_shape(text), expected);
  // Script sizes drop the binary spaces.
  style_.math_size = MathSize::Script;
  EXPECT_EQ(row_shape(U"a+b"), "a+b");
}

TEST_F(Rows, LinesShareTheirAlignmentPoints) {
  const LineSetting setting{Abs::points(5), FixedAlignment::Center};
  const MathRow row = math_row_new(row_of(U"a&=b\nccc&=d"));
  const std::vector<MathRow> lines = {math_row_new(row_of(U"a&=b")), math_row_new(row_of(U"ccc&=d"))};
  const RowAlignments alignments = math_row_alignments(lines);
  ASSERT_EQ(alignments.points.size(), 2u);
  const MultilineFrameBuilder builder = math_row_multiline(row, setting);
  ASSERT_EQ(builder.lines.size(), 2u);
  // Both equals signs start at the first point: in each line the first column ends there.
  for (const auto& [line, at] : builder.lines) {
    EXPECT_EQ(at.x, Abs::zero());
    ASSERT_GE(line.item_count(), 2u);
  }
  const auto equals_x = [](const Frame& line) {
    // The equals sign is the glyph that follows the thick space: the second-to-last placed
    // glyph before the right-hand side.
    return line.items()[line.item_count() - 2].pos.x;
  };
  EXPECT_EQ(equals_x(builder.lines[0].first), equals_x(builder.lines[1].first));
  EXPECT_EQ(builder.lines[1].second.y, builder.lines[0].first.height() + Abs::points(5));

  // Lines without points are centred on the widest.
  const MultilineFrameBuilder centred = math_row_multiline(math_row_new(row_of(U"a\nbbb")), setting);
  ASSERT_EQ(centred.lines.size(), 2u);
  EXPECT_GT(centred.lines[0].second.x, Abs::zero());
  EXPECT_EQ(centred.lines[1].second.x, Abs::zero());

  // A trailing line break adds no empty line; one line break alone makes a frame of height 0.
  EXPECT_EQ(math_row_multiline(math_row_new(row_of(U"a\n")), setting).lines.size(), 1u);
  const Frame only_break = math_row_into_frame(math_row_new(row_of(U"\n")), setting);
  EXPECT_EQ(only_break.height(), Abs::zero());
  const MathFragment one = math_row_into_fragment(math_row_new(row_of(U"\n")), style_, setting);
  EXPECT_TRUE(std::holds_alternative<LinebreakFragment>(one));
  const Frame empty = math_row_into_frame(MathRow{}, setting);
  EXPECT_EQ(empty.size(), Size{});
  EXPECT_EQ(empty.baseline_field(), Abs::zero());
}

TEST_F(Rows, InlineEquationsBreakAfterOperators) {
  auto kinds = [](const std::vector<MathParItem>& items) {
    std::string out;
    for (const MathParItem& item : items) {
      if (auto* space = std::get_if<MathParSpace>(&item)) {
        char w[16];
        std::snprintf(w, sizeof w, "S%.3g ", space->width.pt.get());
        out += w;
      } else {
        out += "F ";
      }
    }
    return out;
  };
  EXPECT_EQ(kinds(math_row_into_par_items(math_row_new(row_of(U"a+b=c")))), "F S2.22 F S2.78 F ");
  EXPECT_EQ(kinds(math_row_into_par_items(math_row_new(row_of(U"a:=b")))), "F S2.78 F ");
  // A binary operator before a closing gets no spacing: a zero-width break follows it.
  EXPECT_EQ(kinds(math_row_into_par_items(math_row_new(row_of(U"(a+)")))), "F S0 F ");
  // Each piece's baseline lies at its ascent.
  const auto items = math_row_into_par_items(math_row_new(row_of(U"a+b")));
  const Frame& first = std::get<Frame>(items.front());
  ASSERT_TRUE(first.baseline_field());
  EXPECT_GT(first.baseline_field()->pt.get(), 0);
  EXPECT_LE(*first.baseline_field(), first.height());
}

// A glyph goes into a row's frame as its text item alone: each lands exactly where the glyph's
// own frame, inlined, would have put it (to the bit, the sign of a zero included), into an empty
// frame and after other items, at the origin and elsewhere, shifted off its baseline or not.
TEST_F(Rows, AGlyphWithoutAFrameLandsWhereItsFrameWouldPutIt) {
  const auto same_bits = [](Abs a, Abs b) {
    const double x = a.pt.get(), y = b.pt.get();
    return std::memcmp(&x, &y, sizeof x) == 0;
  };
  for (const double shift : {0.0, -0.0, 1.25}) {
    for (const Point pos : {Point{}, Point{{Abs::points(-0.0), Abs::points(-0.0)}}, Point::of(3.5, -2.125)}) {
      for (const bool filled : {false, true}) {
        GlyphFragment g = glyph(U'x');
        g.shift = Abs::points(shift);
        g.ascent = Abs::points(-0.0);  // the item then sits at a zero of either sign
        Frame direct = frame_new(Size::of(20, 20), FrameKind::Soft);
        Frame framed = direct;
        if (filled) {
          push_fragment_frame(direct, Point::of(1, 1), MathFragment{glyph(U'a')});
          frame_push_frame(framed, Point::of(1, 1), glyph_fragment_into_frame(glyph(U'a')));
        }
        push_fragment_frame(direct, pos, MathFragment{g});
        frame_push_frame(framed, pos, glyph_fragment_into_frame(g));
        ASSERT_EQ(direct.item_count(), framed.item_count());
        for (std::size_t i = 0; i < direct.item_count(); ++i) {
          EXPECT_TRUE(same_bits(direct.items()[i].pos.x, framed.items()[i].pos.x)) << shift << " " << filled << " " << i;
          EXPECT_TRUE(same_bits(direct.items()[i].pos.y, framed.items()[i].pos.y)) << shift << " " << filled << " " << i;
        }
        EXPECT_EQ(frame_dump(direct), frame_dump(framed));
      }
    }
  }
}

// A row's ascent and descent are the largest of its fragments', whatever their sign: a top
// brace lies wholly above its baseline and a bottom brace wholly below it, and the frame of a
// row that holds one reaches no further than the glyph's ink. An empty row has neither.
TEST_F(Rows, AscentAndDescentMayBeNegative) {
  const GlyphFragment top = glyph(U'\u23DE'), bottom = glyph(U'\u23DF');
  ASSERT_LT(top.descent.pt.get(), 0) << "the font's top brace lies above its baseline";
  ASSERT_LT(bottom.ascent.pt.get(), 0) << "the font's bottom brace lies below its baseline";
  const MathRow over = math_row_new({MathFragment{top}});
  EXPECT_EQ(math_row_ascent(over), top.ascent);
  EXPECT_EQ(math_row_descent(over), top.descent);
  const Frame over_frame = math_row_into_aligned_frame(over, {}, AlignmentSide::Right);
  EXPECT_NEAR(over_frame.height().pt.get(), (top.ascent + top.descent).pt.get(), 1e-9);
  EXPECT_EQ(over_frame.baseline_field(), top.ascent);

  const MathRow under = math_row_new({MathFragment{bottom}});
  EXPECT_EQ(math_row_ascent(under), bottom.ascent);
  EXPECT_NEAR(math_row_into_aligned_frame(under, {}, AlignmentSide::Right).height().pt.get(),
              (bottom.ascent + bottom.descent).pt.get(), 1e-9);

  // Beside a glyph that reaches the baseline, the largest wins.
  const MathRow both = math_row_new({MathFragment{top}, MathFragment{glyph(U'x')}});
  EXPECT_EQ(math_row_descent(both), glyph(U'x').descent);
  EXPECT_EQ(math_row_ascent(math_row_new({})), Abs::zero());
  EXPECT_EQ(math_row_descent(math_row_new({})), Abs::zero());
}

}  // namespace
}  // namespace zarvo::math
